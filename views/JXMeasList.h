#pragma once
// TJXMeasList: the table of recorded results of the open test document. All
// lists of the program show the same document grid; every change is stored
// into it and announced on the notification bus so the others re-read it.
#include "document/QVXML.h"
#include "views/PageBus.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "views/GridFormulas.h"
#include "platform/MessageIds.h"
#include "views/MeasSource.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace jx::views {

// Second parameter of the WM_DOC_READ a record sends: the document's list
// grew by the recorded row at its end.
inline constexpr intptr_t DocReadRecorded = 1;

// Column list used when a document names none, as the catalogue's table numbers
// its entries (from 1, over the full table): "U rms", "DF (tan δ)", "I fe (Rp)",
// "Frequency" and "Ix rms". A column list holds catalogue indexes, which count
// from 0 and depend on the model and the user mode: DefaultVisibleColsOf gives
// the list for the catalogue in use.
inline constexpr char DefaultVisibleCols[] = "11, 1, 24, 16, 15";
// The default column list as indexes of the catalogue that AIndexOf looks captions up in.
QString DefaultVisibleColsOf(const std::function<int(const QString&)>& AIndexOf);
QString DefaultVisibleColsOf(const IJXMeasSource& ASource);

// Header row and column count from a column list.
void BuildMeasListTitles(jx::touchui::TFStringGrid& Grid, const IJXMeasSource& MeasValList,
                         const QString& VisibleCols, const QString& FormulaTitle);
// The column list of the visible measured-value columns of a grid. For a
// document of the other model family (AMicroFile) the column flags
// AMicroVisibleCols ("1" shown, "0" hidden, one character a column) give the
// list, and the catalogue takes the grid's header texts.
QString GetVisibleCols(jx::touchui::TFStringGrid& Grid, IJXMeasSource& MeasValList, const QString& FormulaTitle,
                       bool AMicroFile = false, const QString& AMicroVisibleCols = QString());
// Column of a header, compared without blanks and case; the formula entry's
// caption finds the column titled FormulaTitle when that is not blank. -1 if none.
int FindMeasListCol(const jx::touchui::TFStringGrid& Grid, const QString& Title,
                    const QString& FormulaTitle = QString());
int LimitStateToImage(int State);
// Text of a formula cell: the result with its unit ("%" and the per-mille
// sign as fixed-point with a blank, any other unit directly after the
// SI-prefix form), or "#" and the error text for a rejected formula.
QString FormulaCellText(int ErrorCode, double Result, const QString& AUnit, const QString& AErrorText);

class TJXMeasList : public QWidget {
    Q_OBJECT
public:
    TJXMeasList(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                IPageBus* AMsgList, const QString& ACfgFileName);
    ~TJXMeasList() override;

    jx::platform::HWND Handle() const { return FHandle; }
    jx::touchui::TFStringGrid* sgMeasData = nullptr;
    jx::touchui::TPanelButton* bnTools = nullptr;
    QVBoxLayout* ToolsColumn = nullptr; // the tools button's column beside the grid

    int RecordTime = 0; // seconds
    bool RecordTimeEnabled = false;
    bool DoPrintHeader = true;

    void AddMeasurement(bool NewLine, const QString& Description, int ASeqRow);
    void AppendMeasInfo(int ARow);
    // The test conditions of the series row ARow (as the list shows it) belongs to.
    void GetMeasInfo(int ARow, QString& Text) const;
    void DoNotifyDocChangement(QObject* Sender);
    void LoadFromXML(int Option);
    // After a record (DocReadRecorded): follows the document table, grown by
    // the recorded row at its end, without reading the whole table again:
    // the row is appended (the recording list's own list of texts, shared),
    // or is found there already (the list that recorded). False when the
    // list does not show the table the record grew; LoadFromXML reads it then.
    bool FollowRecordedRow();
    // Texts of the document table's row ARow (cells 0 .. ACols - 1): the
    // recorded row's list itself when its texts are these, so that every
    // list showing the row holds one copy of it.
    jx::foundation::TTextRow DocumentRowTexts(int ARow, int ACols) const;
    void LoadMicroFile();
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
    void acPrintRowExecute();
    // Strip-printer output: the header once per list and document, then one
    // block per row. The pauses the printer needs are queued with the text.
    void LinePrint();
    // False when nothing could be printed (no printer, paper end).
    bool PrintHeader();
    void PrintMeasData(int ARow);
    QByteArray FormatPrintField(const QString& Text, bool RightAlign, int Width) const;
    // Runs the action of a tools-button state (1 .. 10).
    void RunToolsState(int AState);

    // Grid events.
    void sgMeasDataDblClick();
    void sgMeasDataKeyUp(int AKey);
    void sgMeasDataMouseMove(const QPoint& APos);
    void sgMeasDataColumnMoved(int AFromIndex, int AToIndex);
    // Limit-check icon of a cell (image index, -1 none).
    int CellLimitImage(int ACol, int ARow) const;

    // The actions (captions and image indices as the popup menu shows them).
    QAction* acRecord = nullptr;
    QAction* acEditDescription = nullptr;
    QAction* acDefineColumns = nullptr;
    QAction* acEditNote = nullptr;
    QAction* acShowNote = nullptr;
    QAction* acNewMeasSerie = nullptr;
    QAction* acDeleteRow = nullptr;
    QAction* acDeleteAllRows = nullptr;
    QAction* acPrintRow = nullptr;
    QAction* acSignalAnalysis = nullptr;
    QAction* acTestConditions = nullptr;
    QAction* acRecordTimer = nullptr;
    QAction* acUseAsLimit = nullptr;
    QMenu* pmMeasData = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label5 = nullptr;

    // Hooks of the host: the record-timer dialog (seconds and switch in and
    // out, true on OK), the signal analysis window, the column chooser, the
    // grid-formula calculator over sgMeasData (evaluates Formula for a cell,
    // gives its result and error text back and returns the error code) and
    // the strip printer (prints one row instead of the list's own output).
    std::function<bool(int& Seconds, bool& Enabled)> OnRecordTimerDialog;
    std::function<void()> OnSignalAnalysis;
    std::function<bool(QString& VisibleCols)> OnDefineColumns;
    std::function<int(const QString& Formula, int ACol, int ARow, double& Result, QString& ErrorText)> OnParseFormula;
    std::function<void(int ARow)> OnLinePrint;
    // The list's own formula parser over sgMeasData; OnParseFormula uses it.
    std::unique_ptr<TGridParser> Parser;

    // Program-wide: the first record after the start separates itself from loaded rows.
    static bool FirstMeasurement;

protected:
    bool eventFilter(QObject* O, QEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    QAction* MakeAction(const char* AName, const QString& ACaption, int AImage, void (TJXMeasList::*ARun)());
    void DrawCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected);
    void EditColumn(int ACol, const QString& ASection);
    void StoreIntoDocument();
    QString FormulaTitle() const;

    IJXMeasSource& FSource;
    jx::document::TQVXML* FDoc;
    IPageBus* FMsgList; // the pages' bus (none: the list tells no page)
    QString FCfgFileName;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FColumnMovedOff = false;
    bool FNotifyRecord = false; // AddMeasurement announces its row
    // The row the last record stored, shared with the recording list's grid.
    static jx::foundation::TTextRow FRecordedRow;
};

} // namespace jx::views
