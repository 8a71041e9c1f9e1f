#pragma once
// TJXMeasList: the table of recorded results of the open test document. All
// lists of the program show the same document grid; every change is stored
// into it and announced on the notification bus so the others re-read it.
#include "document/QVXML.h"
#include "foundation/WinMsgList.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "views/JXMessages.h"
#include "views/MeasSource.h"

#include <QWidget>
#include <functional>

namespace jx::views {

// Column list used when a document names none.
inline constexpr char DefaultVisibleCols[] = "11, 1, 24, 16, 15";

// Header row and column count from a column list.
void BuildMeasListTitles(jx::touchui::TFStringGrid& Grid, const IJXMeasSource& MeasValList,
                         const QString& VisibleCols, const QString& FormulaTitle);
// The column list of the visible measured-value columns of a grid.
QString GetVisibleCols(jx::touchui::TFStringGrid& Grid, const IJXMeasSource& MeasValList, const QString& FormulaTitle);
int FindMeasListCol(const jx::touchui::TFStringGrid& Grid, const QString& Title);
int LimitStateToImage(int State);

class TJXMeasList : public QWidget {
public:
    TJXMeasList(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                jx::foundation::TWinMsgList* AMsgList, const QString& ACfgFileName);
    ~TJXMeasList() override;

    jx::platform::HWND Handle() const { return FHandle; }
    jx::touchui::TFStringGrid* sgMeasData = nullptr;
    jx::touchui::TPanelButton* bnTools = nullptr;

    int RecordTime = 0; // seconds
    bool RecordTimeEnabled = false;
    bool DoPrintHeader = true;

    void AddMeasurement(bool NewLine, const QString& Description, int ASeqRow);
    void AppendMeasInfo(int ARow);
    void GetMeasInfo(int ARow, QString& Text) const;
    void DoNotifyDocChangement(QObject* Sender);
    void LoadFromXML(int Option);
    void LoadSettings();
    void StoreSettings();
    void SetColWidths();

    // Actions.
    void acRecordExecute();
    void acEditDescriptionExecute();
    void acEditNoteExecute();
    void acShowNoteExecute();
    void acNewMeasSerieExecute();
    void acDeleteRowExecute();
    void acDeleteAllRowsExecute();
    void acTestConditionsExecute();
    void acRecordTimerExecute();
    void acSignalAnalysisExecute();
    void acDefineColumnsExecute();
    // Runs the action of a tools-button state (1 .. 10).
    void RunToolsState(int AState);

    // Hooks of the host: the record-timer dialog (seconds and switch in and
    // out, true on OK), the signal analysis window, the column chooser and
    // the grid-formula calculator (result text of a formula cell, true when
    // it is to be written).
    std::function<bool(int& Seconds, bool& Enabled)> OnRecordTimerDialog;
    std::function<void()> OnSignalAnalysis;
    std::function<bool(QString& VisibleCols)> OnDefineColumns;
    std::function<bool(const QString& Formula, const QString& Unit, int ACol, int ARow, QString& Text)> OnEvalFormula;
    std::function<void(int ARow)> OnLinePrint;

    // Program-wide: the first record after the start separates itself from loaded rows.
    static bool FirstMeasurement;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void EditColumn(int ACol, const QString& ASection);
    void StoreIntoDocument();
    QString FormulaTitle() const;

    IJXMeasSource& FSource;
    jx::document::TQVXML* FDoc;
    jx::foundation::TWinMsgList* FMsgList;
    QString FCfgFileName;
    jx::platform::TNotifyTarget* FHandle = nullptr;
};

} // namespace jx::views
