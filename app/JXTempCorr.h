#pragma once
// TTempCorrTable: the table of temperature-correction factors of insulations.
// Row 0 holds the temperature points in °C, row 1 the same points in °F
// (columns 3 .. last); every further row is a type of insulation, column 0
// naming a new group (empty: the group of the row above), column 1 the type
// and columns 3 .. the factor K = DF(T) / DF(20 °C) at each point. The
// setup page shows the groups as a tree and one type's row as a three-row
// display grid; the remote commands ask the same object whether a type is
// listed. Headless: no widget is touched here.
#include "touchui/FStringGridCore.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace jx::app {

// A node of the insulation tree: Group >= 0, Type -1 for a group node, the
// index of the type below it otherwise. Invalid when Group < 0.
struct TTempCorrNode {
    int Group = -1;
    int Type = -1;
    bool IsValid() const { return Group >= 0; }
    bool IsType() const { return Group >= 0 && Type >= 0; }
    bool operator==(const TTempCorrNode&) const = default;
};

struct TTempCorrType {
    QString Name;
    int Row = -1; // row of the table
};

struct TTempCorrGroup {
    QString Name; // empty for types listed before any group
    std::vector<TTempCorrType> Types;
};

// Result of a factor look-up.
struct TTempCorrResult {
    double K = 1.0;
    bool Valid = false;
    // Columns of the display grid that the look-up selects (-1: none).
    int SelLeft = -1, SelRight = -1;
};

class TTempCorrTable {
public:
    // Join and split of "group : type".
    static constexpr char Separator[] = " : ";

    // The table file for a language file: "TempCorrFactors_XX.csv" in the
    // language folder when the language file's name holds "_XX" and that
    // file exists, else "TempCorrFactors.csv" in the program folder.
    static QString TableFileName(const QString& AAppLangFile, const QString& ALanguageFolder,
                                 const QString& AProgramFolder);

    // Loads the file (";" separated) and rebuilds the tree. False when the
    // file is missing or unreadable, or when its first two lines are not the
    // temperature points in °C and the same points in °F (BadLine names the
    // line); the table and tree stay as they were.
    bool Load(const QString& AFileName);
    // The line (1: °C, 2: °F) that refused the last Load, 0 when none did.
    int BadLine() const { return FBadLine; }
    // 0 when row 0 of ATable holds rising temperature points in °C and row 1
    // the same points in °F (columns 3 .. last), else the line (1 or 2) at fault.
    static int CheckTemperatureRows(const jx::touchui::TFStringGridCore& ATable);
    QString FileName() const { return FFileName; }
    const jx::touchui::TFStringGridCore& Table() const { return FTable; }

    // ---- tree
    const std::vector<TTempCorrGroup>& Groups() const { return FGroups; }
    QString NodeText(const TTempCorrNode& N) const;
    // "group : type" of a type node, empty otherwise.
    QString InsulationText(const TTempCorrNode& N) const;
    // First of the nodes Start, Start+1, ... among the siblings Names whose
    // text equals the trimmed AText ignoring case; -1 when none.
    static int FindSiblingNode(const QStringList& Names, int Start, const QString& AText);
    // Splits AInsulation at its first ":" (both parts trimmed): the type node
    // when group and type are listed; an invalid node when the group is
    // listed but the type is not; the first group node when the group is not
    // listed (invalid when the tree is empty).
    TTempCorrNode Find(const QString& AInsulation) const;
    // True exactly when the text names a listed group and a type below it.
    bool IsInTempCorrList(const QString& AInsulation) const;

    // ---- display grid of one type (rows "°C", "°F", "K")
    // Rebuilt for the selected node: a type fills one column per point; a
    // group or no node leaves three empty rows.
    void SetSelected(const TTempCorrNode& N);
    TTempCorrNode Selected() const { return FSelected; }
    const jx::touchui::TFStringGridCore& Display() const { return FDisplay; }

    // Factor at temperature T of the selected type, interpolated linearly
    // between the neighbouring points of row 0 (Celsius) or row 1. Outside
    // the points, next to an empty factor, for no type and for a factor that
    // is not above 0 the result is K = 1 and invalid.
    TTempCorrResult CalcFactor(double T, bool ACelsius) const;

private:
    void BuildTree();

    QString FFileName;
    int FBadLine = 0;
    jx::touchui::TFStringGridCore FTable;
    jx::touchui::TFStringGridCore FDisplay;
    std::vector<TTempCorrGroup> FGroups;
    TTempCorrNode FSelected;
};

} // namespace jx::app
