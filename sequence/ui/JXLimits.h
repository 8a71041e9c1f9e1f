#pragma once
// TJXLimit: the tolerance limits editor "Edit Tolerance Conditions for PASS
// and ATTENTION (Limits)". It edits the limits of one labelled field of the
// sequence grid: one row per measured item with its reference value and the
// two tolerance bands PASS and ATTENTION. Every change is written into the
// test document at once; a preview chart shows the item's bands over all
// sequence rows.
#include "document/QVXML.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"

#include <QChartView>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>
#include <functional>
#include <vector>

class QAreaSeries;
class QLineSeries;

namespace jx::sequence::ui {

// What the editor reads of the measured-value catalogue.
class ILimitCatalog {
public:
    virtual ~ILimitCatalog() = default;
    virtual int Count() const = 0;
    virtual QString Caption(int AIndex) const = 0;
    // Position of the entry of that caption (blanks ignored), -1 if none.
    virtual int IndexOf(const QString& ACaption) const = 0;
    // Display text of a value of the entry (prefix and unit).
    virtual QString ValueText(const QString& ACaption, double AValue) const = 0;
    virtual QString Unit(int AIndex) const = 0;
    virtual int FracLen(int AIndex) const = 0;
    virtual int FixedLen(int AIndex) const = 0;
    // Models of the Zavra family: the connection of a field is its column header.
    virtual bool IsZavra() const = 0;
};

// A numeric edit as the editor opens it.
struct TLimitNumEdit {
    QString Label, Text, Unit;
    int FracLen = 0, FixedLen = 0;
    double Value = 0;
    bool HasLimits = false;
    double Min = 0, Max = 0;
};

class TJXLimit : public QDialog {
public:
    // Band grid columns.
    enum : int { lcItem = 0, lcValue = 1, lcRel = 2, lcMinTol = 3, lcMaxTol = 4, lcAction = 5, lcCount = 6 };
    // Sequence grid: the label columns.
    static constexpr int FirstConnCol = 4, LastConnCol = 10;

    TJXLimit(QWidget* AOwner, jx::touchui::TFStringGrid* AsgSeq, jx::document::TQVXML* ADoc,
             const ILimitCatalog& ACatalog);
    ~TJXLimit() override;

    QString GetConnection() const;
    void XMLToData(pugi::xml_node ANode, const QString& AConnStr);
    void DataToXML(pugi::xml_node ANode, const QString& AConnStr);
    void DispLimiters();
    void SetGridValues(bool ACopy);
    void EditLimit(jx::touchui::TFStringGrid* AGrid, int ACol, int ARow);
    void DispCell(jx::touchui::TFStringGrid* AGrid, int ARow, bool AChangeToRelative);
    void DeleteRow(jx::touchui::TFStringGrid* AGrid, int ARow);
    void SetWidths();

    void MeasValClick();
    void bnEditLimitClick();
    void bnAddClick();
    void bnDeleteClick();
    void bnRelativeClick();
    void bnNextClick();
    void bnPrevClick();
    void bnApplyToAllClick();
    void FormShow();

    // The row node of the sequence grid's cursor row.
    pugi::xml_node CursorRowNode() const;
    // The grid of the shown tab and the other one.
    jx::touchui::TFStringGrid* ActiveGrid() const;
    jx::touchui::TFStringGrid* PassiveGrid() const;
    // The measured-item button of a band grid row (none for the header row).
    jx::touchui::TPanelButton* ItemButton(jx::touchui::TFStringGrid* AGrid, int ARow) const;
    QString ItemCaption(jx::touchui::TFStringGrid* AGrid, int ARow) const;
    // Chooses a measured item in a row as the popup does.
    void ChooseItem(jx::touchui::TFStringGrid* AGrid, int ARow, int AIndex);
    // The preview's points: (row, value) of the reference line and the
    // bands' borders, in the order of the series.
    struct TPreviewSeries {
        QList<QPointF> Data, OkMax, AttentionMin, AttentionMax, FailMin, FailMax;
        double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
        // The points are scaled by the factor; the left axis shows the unit text.
        double YMultiplier = 1;
        QString YAxeUnit;
    };
    const TPreviewSeries& Preview() const { return FPreview; }

    QLabel* lbSeqInfo = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* tbAttention = nullptr;
    QWidget* tbFailure = nullptr;
    jx::touchui::TFStringGrid* sgAttention = nullptr;
    jx::touchui::TFStringGrid* sgFailure = nullptr;
    jx::touchui::TFStringGrid* sgData = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;
    jx::touchui::TPanelButton* bnAdd = nullptr;
    jx::touchui::TPanelButton* bnDelete = nullptr;
    jx::touchui::TPanelButton* bnRelative = nullptr;
    jx::touchui::TPanelButton* bnApplyToAll = nullptr;
    jx::touchui::TPanelButton* bnEditLimit = nullptr;
    jx::touchui::TPanelButton* bnPrev = nullptr;
    jx::touchui::TPanelButton* bnNext = nullptr;
    jx::touchui::TPanelButton* bnHelp = nullptr;
    QChartView* FChart1 = nullptr;

    // Reloads the sequence grid from the document (the page's loader).
    std::function<void()> OnReloadSeqGrid;

protected:
    void showEvent(QShowEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    void InitGrid(jx::touchui::TFStringGrid* AGrid);
    void AddButtonRow(jx::touchui::TFStringGrid* AGrid, int AState);
    void PlaceButtons(jx::touchui::TFStringGrid* AGrid);
    std::vector<pugi::xml_node> FieldLimits(pugi::xml_node ANode, const QString& AConnStr) const;
    bool FindField(bool ANext, int& ACol, int& ARow) const;
    void Navigate(bool ANext);
    bool IsLabelCell(int ACol, int ARow) const;
    void UpdateNavButtons();
    std::vector<jx::touchui::TPanelButton*>& Buttons(jx::touchui::TFStringGrid* AGrid);
    const std::vector<jx::touchui::TPanelButton*>& Buttons(jx::touchui::TFStringGrid* AGrid) const;
    int CatalogIndexOfRow(jx::touchui::TFStringGrid* AGrid, int ARow) const;

    jx::touchui::TFStringGrid* sgSeq;
    jx::document::TQVXML* JXDoc;
    const ILimitCatalog& FCatalog;
    // The buttons of the rows 1 .. of each grid (index 0 = row 1).
    std::vector<jx::touchui::TPanelButton*> FAttButtons, FFailButtons;
    int FActiveTab = 0;
    TPreviewSeries FPreview;
    QAreaSeries *srFailMax = nullptr, *srAttentionMax = nullptr, *srOkMax = nullptr, *srAttentionMin = nullptr,
                *srOkMin = nullptr, *srFailMin = nullptr;
    QLineSeries* srData = nullptr;
};

// A tolerance cell as a plain number in base units ("-5 %" gives "-5",
// "-20 pF" gives "-2E-11"); empty when it does not read.
QString TolPlainNumber(const QString& AText);

} // namespace jx::sequence::ui
