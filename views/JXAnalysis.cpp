/*
 * Joins the measurement tables of several documents into one list and shows it in a dialog, under
 * the chart of an analysis frame. LoadList has the document loader fill a table that has no view,
 * assigns the result to the frame's list grid and then puts its columns in their final order. The
 * filter handler and FormShow both rely on that order and on the fixed columns, so the list has to
 * be loaded before the dialog is shown. The list's file name is kept for the window title and goes
 * to and from an ini file.
 */
#include "views/JXAnalysis.h"
#include "views/ViewsServices.h"

#include "document/QVXML.h"
#include "foundation/JXConsts.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "views/DualListDlg.h"

#include <QFileInfo>
#include <QLocale>
#include <QVBoxLayout>

namespace jx::views {

namespace JXConsts = jx::foundation::JXConsts;
using jx::touchui::TFStringGridCore;

namespace {

// The joined table as the document loader fills it: column 0 is kept for the
// file names, the documents' columns follow, matched by header, new headers
// at the right. Built without a view, handed to the list grid in one piece.
class TJoinTable : public jx::document::IStringGrid {
public:
    TFStringGridCore Core;
    QString GetName() const override { return QStringLiteral("MeasData"); }
    int GetRowCount() const override { return Core.RowCount(); }
    void SetRowCount(int V) override { Core.SetRowCount(std::max(V, 1)); }
    int GetColCount() const override { return Core.ColCount(); }
    void SetColCount(int V) override { Core.SetColCount(std::max(V, 1)); }
    int GetFixedRows() const override { return Core.FixedRows(); }
    void SetFixedRows(int V) override { Core.SetFixedRows(V); }
    int GetFixedCols() const override { return Core.FixedCols(); }
    void SetFixedCols(int V) override { Core.SetFixedCols(V); }
    QString GetCell(int C, int R) const override { return Core.Cells(C, R); }
    void SetCell(int C, int R, const QString& S) override { Core.SetCells(C, R, S); }
    int GetColWidth(int C) const override { return Core.ColWidths(C); }
    void SetColWidth(int C, int W) override { Core.SetColWidths(C, W); }
    void GridToCopyStr() override {}
    void AdjustWidths(bool, bool) override {}
    void Append(const jx::document::IStringGrid& AOther) override
    {
        if (Core.RowCount() < 1)
            Core.SetRowCount(1);
        // Target[c] is the column of this table that takes column c of AOther.
        std::vector<int> Target;
        for (int c = 0; c < AOther.GetColCount(); ++c) {
            const QString H = AOther.GetCell(c, 0);
            int Found = -1;
            // The search starts at 1, so a document column never lands in the file name column.
            // Columns already taken are passed over, which keeps repeated headers apart: two
            // columns headed "A" go to columns 1 and 2, not both to 1.
            for (int k = 1; k < Core.ColCount() && Found < 0; ++k)
                if (Core.Cells(k, 0) == H && !Used(Target, k))
                    Found = k;
            if (Found < 0) {
                Found = std::max(Core.ColCount(), 1);
                Core.SetColCount(Found + 1);
                Core.SetCells(Found, 0, H);
            }
            Target.push_back(Found);
        }
        const int Start = Core.RowCount();
        // At least one row of AOther counts as header even if it reports no fixed rows: 5 rows
        // with 0 or 1 fixed add 4 rows, with 2 fixed they add 3.
        const int Add = AOther.GetRowCount() - std::max(AOther.GetFixedRows(), 1);
        // A document without data rows still leaves its new headers in the table.
        if (Add <= 0)
            return;
        Core.SetRowCount(Start + Add);
        for (int r = 0; r < Add; ++r) {
            // The row is read whole, changed and written back; columns that AOther lacks keep what
            // the new row held. Every index in Target is below the column count, as missing
            // columns were added above.
            QStringList Row = Core.Rows(Start + r);
            for (int c = 0; c < int(Target.size()); ++c)
                Row[Target[size_t(c)]] = AOther.GetCell(c, std::max(AOther.GetFixedRows(), 1) + r);
            Core.SetRows(Start + r, Row);
        }
    }

private:
    static bool Used(const std::vector<int>& T, int K) { return std::find(T.begin(), T.end(), K) != T.end(); }
};

} // namespace

QChar AnalysisListSeparator()
{
    // Where the comma is the decimal sign it can't also separate fields, so "1,5" stays one field
    // and ";" divides them.
    return QLocale().decimalPoint() == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(',');
}

TAnalysis::TAnalysis(QWidget* AOwner, IJXMeasSource& ASource, const QString& ACfgFileName)
    : QDialog(AOwner), FSource(ASource), FCfgFileName(ACfgFileName)
{
    setObjectName(QStringLiteral("Analysis"));
    setWindowTitle(QStringLiteral("Analysis"));
    resize(701, 552);
    auto* L = new QVBoxLayout(this);
    frAnalysis = new TJXAnalysisFrame(this, ASource, nullptr, nullptr, QString());
    frAnalysis->setObjectName(QStringLiteral("frAnalysis"));
    L->addWidget(frAnalysis, 1);
    StateButton7 = new jx::touchui::TPanelButton(this);
    StateButton7->setObjectName(QStringLiteral("StateButton7"));
    StateButton7->SetCaption(QStringLiteral("OK"));
    StateButton7->setFixedSize(120, 42);
    StateButton7->OnClick = [this](jx::touchui::TPanelButton*) { StateButton7Click(); };
    L->addWidget(StateButton7, 0, Qt::AlignRight);
    // No filter buttons before the data is there.
    frAnalysis->ML->sgMeasData->Core().OnHasFilter = nullptr;
    frAnalysis->ML->bnTools->hide();
    frAnalysis->bnView->hide();
    InstallContextHelp(this, 12);
    // The caption names the list after every translation.
    TranslateWindow(this, [this] {
        if (!LastListName.isEmpty())
            setWindowTitle(QStringLiteral("Measurements Analysis - ") + QFileInfo(LastListName).fileName());
    });
}

bool TAnalysis::LoadList(const QString& AFileName)
{
    // Set before the file is read, so the name is kept for the title and the settings even if
    // loading fails.
    LastListName = AFileName;
    auto& G = *frAnalysis->ML->sgMeasData;
    TJoinTable T;
    // Column 0 exists from the start, so the first document's columns begin at 1.
    T.Core.SetColCount(1);
    T.Core.SetRowCount(1);
    bool Ok = QFileInfo::exists(AFileName);
    if (Ok) {
        try {
            jx::document::LoadDocumentGrids(T, AFileName, FSource.DataFolder(), false);
        } catch (const jx::document::EAbort&) {
            Ok = false;
        }
    }
    if (!Ok) {
        jx::platform::UiServices().MessageBox(jx::platform::Format(JXConsts::SErrReadXMLFile(), {AFileName}),
                                              QString(), {jx::platform::mbOK}, jx::platform::mtInformation,
                                              jx::platform::mbOK);
        // Whatever was joined before the abort is dropped. Two columns are needed because the
        // exchange below swaps columns 0 and 1 in this case too.
        T.Core = TFStringGridCore();
        T.Core.SetColCount(2);
        T.Core.SetRowCount(1);
    }
    G.Core().Assign(T.Core);
    // Time first, then the file names; the exchange moves the data with them.
    ExchangeGridCols(G, 0, 1);
    G.SetFixedRows(1);
    G.AdjustWidths(true, true);
    G.GridToCopyStr();
    // Six columns are fixed only if the list has that many; FormShow takes the fixed count as the
    // index of the chart's Y column, here 6, the first one to the right of them.
    if (G.ColCount() > 5)
        G.SetFixedCols(6);
    G.Core().OnHasFilter = [this](int ACol, jx::touchui::TSGSelection& HasFilter, bool& Sorted) {
        JXAnalysisFrame1sgMeasDataHasFilter(ACol, HasFilter, Sorted);
    };
    G.AddStrGridColPopups();
    // A manual record has no sequence row: its "-1" is shown blank (the
    // bands skip it either way).
    for (int c = 0; c < G.ColCount(); ++c)
        if (G.Cells(c, 0).trimmed() == QLatin1String("SqNr"))
            for (int r = 1; r < G.RowCount(); ++r)
                if (G.Cells(c, r).trimmed() == QLatin1String("-1"))
                    G.SetCells(c, r, QString());
    setWindowTitle(QStringLiteral("Measurements Analysis - ") + QFileInfo(AFileName).fileName());
    return Ok;
}

void TAnalysis::JXAnalysisFrame1sgMeasDataHasFilter(int ACol, jx::touchui::TSGSelection& HasFilter, bool& Sorted)
{
    Sorted = false;
    // Counted after the column exchange: 0 to 3 allow several filter values, 4 and 5 a single one,
    // and columns from 6 on have no filter.
    HasFilter = ACol <= 3 ? jx::touchui::fsMulti : ACol <= 5 ? jx::touchui::fsSingle : jx::touchui::fsNone;
}

void TAnalysis::FormShow()
{
    auto& G = *frAnalysis->ML->sgMeasData;
    // The column count is one past the last index, so X names no column of the list. Chart() comes
    // first because UpdateStatistics uses the chart without asking for it to be made.
    frAnalysis->Chart()->SetXSelection(G.ColCount());
    frAnalysis->Chart()->SetYSelection(G.FixedCols());
    frAnalysis->Chart()->BuildSeries();
    frAnalysis->OnSelectionChange(frAnalysis->Chart());
    // The statistics of the column built now, with its unit.
    frAnalysis->UpdateStatistics();
}

void TAnalysis::showEvent(QShowEvent* E)
{
    QDialog::showEvent(E);
    // The list two fifths, the chart the rest: the chart's plot keeps room
    // for its curve below the title and above the axis labels and the
    // statistics line.
    layout()->activate();
    // Read after the layout is activated, so that the height is the one being shown. The chart's
    // share is the remainder, so rounding loses no pixel: 501 gives 200 and 301. The split is set
    // anew on each show event.
    const int H = frAnalysis->Splitter1->height();
    if (H > 0)
        frAnalysis->Splitter1->setSizes({H * 2 / 5, H - H * 2 / 5});
    FormShow();
}

void TAnalysis::StateButton7Click()
{
    // The dialog has no result to hand back: its OK button ends it with the Rejected code.
    reject();
}

void TAnalysis::LoadSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    // Only the name is restored, the list itself isn't loaded; without a stored entry the name
    // becomes empty.
    LastListName = Ini.ReadString(QStringLiteral("JXAnalysis"), QStringLiteral("LastListName"), QString());
}

void TAnalysis::StoreSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteString(QStringLiteral("JXAnalysis"), QStringLiteral("LastListName"), LastListName);
    // The ini file is held in memory, and the new value reaches the disk only with this call.
    Ini.UpdateFile();
}

} // namespace jx::views
