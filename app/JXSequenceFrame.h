#pragma once
// TJXSequenceFrame: the sequence page. It shows the test sequence of the
// open test document (one grid row per test step) above the page's
// measurement list and lets the operator edit it; it drives the run of the
// rows (jx::sequence::TSequenceRun, one step per new set of results) and
// gives the run its grid, its list, its windows and the rows' commands. It is
// the part of the program that writes the test document to disk (backup,
// working copy, CSV companion).
#include "app/JXInstrument.h"
#include "platform/MessageIds.h"
#include "sequence/JXCmdParser.h"
#include "sequence/JXSequencer.h"
#include "sequence/SeqTuning.h"
#include "sequence/SequenceRun.h"
#include "touchui/AscEdit.h"
#include "touchui/FStringGrid.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"
#include "views/JXMeasList.h"

#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace jx::sequence::ui {
class TJXLimit;
class ILimitCatalog;
class TSeqDialogs;
} // namespace jx::sequence::ui

namespace jx::app {

// The run's states, the grid's columns and the connection set are the run's
// (sequence/SequenceRun.h).
using jx::sequence::TConnectionSet;
using jx::sequence::TSeqColumn;
using jx::sequence::TSeqState;
using jx::sequence::SeqStateName;
using enum jx::sequence::TSeqState;
using enum jx::sequence::TSeqColumn;

using jx::sequence::ICatchValue;

class TJXSequenceFrame : public QWidget,
                         public jx::sequence::ICmdTarget,
                         public jx::sequence::ISeqHostCommands,
                         public jx::sequence::ISeqRunPage {
public:
    TJXSequenceFrame(QWidget* AOwner, IJXInstrument& AFW);
    ~TJXSequenceFrame() override;

    jx::platform::HWND Handle() const { return FHandle; }

    // ---- operations used by other parts (the run's, TSequenceRun)
    void StartSequence() { Run.Start(); }
    void StopSequence() override { Run.Stop(); }
    void ContinueSequence() { Run.Continue(); }
    void ExecuteActRow() { Run.ExecuteActRow(); }
    bool IsSequenceRunning() const { return Run.IsRunning(); }
    bool LoadSeqFile(const QString& AFileName);
    bool SaveAsCSV(const QString& AFileName);

    // ---- step machine
    void ProcessSequence() { Run.Process(); }
    bool CheckSeqVoltages() { return Run.CheckSeqVoltages(); }
    bool CreateSequence() { return Run.CreateSequence(); }

    // ---- document
    bool SaveJXDocFile(const QString& AFileName, int AnOption);
    void DoNotifyDocChangement(int AnOption);
    void DoJXDocRead();
    void NewJXDoc();
    void RestoreOldSequence() override;
    void StartupInit();
    void RemoteLoad(const QString& AFileName);
    void RemoteSave(const QString& AFileName);
    void SaveCSVInfo(const QString& AFileName, QChar ASep);
    QString CSVInfoText(QChar ASep) const;

    // ---- grid
    void BuildSeqTitles();
    void RenumberRows();
    void InsertSeqRow(const QString& AVoltage = QString(), const QString& ATemperature = QString());
    void acInsertRowExecute();
    void acBlankRowExecute();
    void acDeleteRowsExecute();
    void acDeleteLimitsExecute();
    // Runs an entry of the tools button (1 .. 6: Edit, Edit Limit, Delete
    // Limit(s), Insert Row, Blank Row, Delete Row(s)).
    void RunTool(int AState);
    void LanguageChanged();
    // ---- tolerance limits
    // "Edit Limit": the limits editor for the field under the cursor.
    void bnEditLimitsClick();
    // "Use As Limit": the selected list values become limits of the fields
    // from the cursor on.
    void acUseAsLimitExecute();
    // A label cell whose field has limits (its mark in the grid).
    bool HasLimitMark(int ACol, int ARow) const;
    // Limit check of a list cell: 0 none or passed, 1 attention, 2 failed.
    int ListLimitState(int ACol, int ARow) const;
    // Shows the editor modally; its modal result (the dialog's own run by default).
    std::function<int(jx::sequence::ui::TJXLimit&)> OnShowLimitEditor;
    // Runs an entry of the list's tools button (1 .. 11).
    void RunListTool(int AState);
    class QMenu* mnSeq = nullptr;
    bool IsPauseRow(int ARow) const;
    // The connection text of a label column (its header on models of the
    // Zavra family, the label otherwise).
    QString ConnectionText(int ACol, int ARow) const;
    void LoadSettings();
    void StoreSettings();
    // Edits one cell (Edit, double click, a typed character, F2); true when
    // something was committed. In standard operation the column's editor is
    // placed over the cell and takes the keys: it commits when it is left or
    // closed with Enter, Down or Up, and Escape cancels. In touch operation the
    // editor opens its keypad or keyboard and commits on OK.
    bool EditSeqCell(int ACol, int ARow);
    // The editor of a column: a TNumEdit, TAscEdit or TAscMemo; none for the
    // number and picture columns.
    // The text editors are made when they are first asked for.
    QWidget* ColumnEditor(int ACol) const;
    // The editor open over a cell (standard operation), none otherwise.
    QWidget* sgSeqEdit = nullptr;
    // Closes the open cell editor: with ACommit its text is committed when a
    // number lies within the editor's limits (AShowLimits: a rejected number
    // shows the limits); true when something was committed.
    bool CloseSeqEdit(bool ACommit, bool AShowLimits = false);
    // Offers the cursor cell's text for every selected cell of a qualifying
    // selection; true when the selection qualified.
    bool CheckMultipleCellSelected();
    // Writes a value with the leading-blank rule of the editors.
    void CommitCellText(int ACol, int ARow, const QString& AText);
    // Picture of a row: the stored text for the chosen file ("None", a path
    // relative to the document root, a copy in the picture folder); false
    // when the edit is abandoned.
    bool PictureCellText(const QString& AChosen, QString& ACellText);
    // A key of the grid or of the open cell editor; true when the page handled it.
    bool GridKey(int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText);

    // ---- components and state
    jx::touchui::TFStringGrid* sgSequence = nullptr;
    // The grid's panel above the list; the settings place the panel and the
    // grid in it. pnTop holds the buttons above the panel.
    QSplitter* Splitter1 = nullptr;
    QWidget* pnSequence = nullptr;
    QWidget* pnTop = nullptr;
    // A document named on the command line (an existing file), opened at start-up.
    QString CmdLineDocName;
    // Opens a document on the sequence page (start-up with a named document).
    bool OpenStartupDocument(const QString& AFileName);
    jx::views::TJXMeasList* ML = nullptr;
    jx::touchui::TPanelButton* bnTools = nullptr;
    jx::touchui::TPanelButton* bnInfoSeq = nullptr;
    QLabel* Label1 = nullptr;

    QString FileNameSave;
    // Raised by a store that failed (a remote save then answers the failure).
    bool FRemoteSaveFailed = false;
    int SeqRow = 1, SeqCol = 1;
    bool Loading = false;

    std::unique_ptr<jx::sequence::TJXCmdParser> CmdParser;
    // The scripts' run-time dialogs (their windows are freed at every end of a run).
    std::unique_ptr<jx::sequence::ui::TSeqDialogs> ScriptDialogs;
    std::unique_ptr<jx::sequence::TJXSequencer> Sequencer;
    std::unique_ptr<ICatchValue> CatchValue;

    // ---- hooks of the host (plain stand-ins until the windows are given)
    // Instructions of a row: the modal result (1 Continue, 2 Break, 0 none shown).
    std::function<int(int ARow, bool AFromSequence, QString& AText)> OnShowSeqInfo;
    // The instructions dialog: picture path (empty for none), text, edit mode;
    // the modal result, AText the memo's text.
    std::function<int(const QString& APicture, const QString& AText, bool AIsInfo, QString& AOut)> OnCmdInfoDialog;
    std::function<std::unique_ptr<ICatchValue>()> OnCreateCatchValue;
    // The script host's window (after a failed compilation).
    std::function<void()> OnShowSequencer;
    // A remote load or store failed (device-dependent error bit 2).
    std::function<void()> OnRemoteDocumentFailed;
    // Copies the document and its companions to a new name.
    std::function<bool(const QString& AFrom, const QString& ATo)> OnCopyAllFiles;
    // Messages are processed after each step for this long (ms).
    int StepMessageTime = 5;

    int ShowSeqInfo(int ARow, bool AFromSequence, QString& AText);

    // ---- row commands (ICmdTarget)
    void SetEnableAutoRange(bool AValue) override { FW.SetEnableAutoRange(AValue); }
    void Pause(int AMs) override;
    int GetMeasDisplay(int AIndex) override;
    void SetMeasDisplay(int AIndex, int AValue) override;
    void NotifyDocChanged() override;
    int SeqRowCount() override { return sgSequence->RowCount(); }
    void SetActRow(int ARow) override { Run.actRow = ARow; }
    void NewMeasSerie() override { ML->acNewMeasSerieExecute(); }
    std::complex<double> GetZx() override { return FW.SeqResults().Zx; }
    void ApplyStray(std::complex<double> AStrayY) override;
    void ShowMessage(const QString& AText) override;
    void Trace(const QString& AText) override;

    // ---- script commands (ISeqHostCommands)
    double GetMeasData(int ASelector) override;
    int ListColCount() override { return ML->sgMeasData->ColCount(); }
    int ListRowCount() override { return ML->sgMeasData->RowCount(); }
    QString ListCell(int ACol, int ARow) override { return ML->sgMeasData->Cells(ACol, ARow); }
    void SetListCell(int ACol, int ARow, const QString& AText) override { ML->sgMeasData->SetCells(ACol, ARow, AText); }
    int ListActRow() override { return ML->sgMeasData->Row(); }
    void GotoSeqLine(int ARow) override;

    // ---- the run's view of the page (ISeqRunPage)
    QString SeqCell(int ACol, int ARow) const override { return sgSequence->Cells(ACol, ARow); }
    bool SeqModified() const override { return sgSequence->Modified(); }
    int CursorRow() const override { return sgSequence->Row(); }
    int CursorCol() const override { return sgSequence->Col(); }
    void SetCursorRow(int ARow) override { sgSequence->SetRow(ARow); }
    void SelectRow(int ARow) override;
    void SelectCell(int ACol, int ARow) override;
    void OpenSeries() override;
    void AddMeasurement(const QString& ALabel, int ASeqRow) override;
    int ShowRowInfo(int ARow, QString& AText) override { return ShowSeqInfo(ARow, true, AText); }
    bool AwaitAlarms() override;
    void RunRowCommands(const QString& AText) override { CmdParser->ParseAll(AText); }
    void ShowCatchValue(double AValue, double ATarget) override;
    ICatchValue* CatchValueWindow() override { return CatchValue.get(); }
    jx::sequence::TJXSequencer* ScriptHost() override { return Sequencer.get(); }
    jx::sequence::TJXSequencer& CreateScriptHost() override;
    void ShowScriptError() override;
    void FreeScriptWindows() override;
    QString DocumentFileName() const override;
    void PostStop() override;
    QString TimeStamp() const override;
    void RunStateChanged() override { FKeysChanged(); }
    void ShowRunState() override { UpdateStatusLabel(); }
    void AfterStep() override;

protected:
    bool eventFilter(QObject* O, QEvent* E) override;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void AfterCommit();
    void FKeysChanged();
    void UpdateStatusLabel();
    QString CsvName(const QString& AFileName) const;
    void StoreGridsIntoDocument();
    void LoadSequenceGrid();
    jx::document::TQVXML* Doc() const { return FW.Document(); }
    jx::views::IPageBus& Bus() { return FW; }
    bool Zavra() const { return FW.IsZavra(); }

    void CreateColumnEditors();
public:
    // The grid's SI conversion: the text a cell gets from a stored SI value.
    QString ConvertSeqSI(int ACol, double AValue, const QString& ADefault) const;
private:
    bool TouchInput() const { return FW.OnScreenInput(); }
    void DrawSeqCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected);
    void DrawListCell(QPainter& P, int ACol, int ARow, const QRect& Rect, bool Selected);
    void BuildListTools();

    IJXInstrument& FW;
    jx::platform::TNotifyTarget* FHandle = nullptr;
    std::unique_ptr<jx::sequence::ui::ILimitCatalog> FLimitCatalog;
    std::function<void(QPainter&, int, int, const QRect&, bool)> FListDraw;
    std::array<QPointer<QWidget>, SeqColCount> FColEditors;
    // The text editors still to be made, with their hints.
    std::array<bool, SeqColCount> FColEditorLate{};
    std::array<QString, SeqColCount> FColEditorHints;
    void MakeColumnEditor(int ACol);
    // The cell the open editor belongs to.
    int FEditCol = -1, FEditRow = -1;

public:
    // The run of the sequence, and its state as the page's callers read it.
    jx::sequence::TSequenceRun Run{FW, *this};
    const TSeqState& SeqState = Run.SeqState;
};

} // namespace jx::app
