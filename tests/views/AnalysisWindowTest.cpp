// The analysis file list and the analysis window over documents in a
// temporary folder.
#include "document/QVXML.h"
#include "document/StringTable.h"
#include "foundation/JXConsts.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "views/JXAnalysis.h"
#include "touchui/FChart.h"
#include "views/JXFileLists.h"
#include "MeasListFixture.h"

#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QChart>
#include <QFile>
#include <QValueAxis>
#include <QTimer>
#include <QApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace jx::views;
namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;

namespace {

// Answers the folder and document questions from public fields that the fixture fills. The data
// folder and the document root both return Data, so one folder serves for both. Doc is a plain
// pointer that this class does not own; the fixture points it at its own Open member.
class TFolderSource : public jx::viewstest::TFakeSource {
public:
    QString Data, Config;
    jx::document::TQVXML* Doc = nullptr;
    QString DataFolder() const override { return Data; }
    QString DocumentRootFolder() const override { return Data; }
    QString ConfigFolder() const override { return Config; }
    jx::document::TQVXML* Document() override { return Doc; }
};

// A file that cannot be opened gives an empty array, the same result as an empty file. A before
// and after comparison therefore only means something for a file that is known to exist.
QByteArray ReadAll(const QString& F)
{
    QFile f(F);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets its own temporary folder, used as data, document root and configuration folder at
// once, with one open document saved in it. The scripted dialogue answers are in force for as long
// as the fixture lives.
class AnalysisWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters: the Add test expects the file dialogue's initial folder to
        // equal this string, slash included.
        Src.Data = Tmp.Path() + QLatin1Char('/');
        Src.Config = Tmp.Path() + QLatin1Char('/');
        Open.New();
        // The "open" in column 2 of row 1 is the marker that the joining test reads back at its
        // end, to see that the document in memory kept its own grid.
        Open.JX().MeasData().Grid().SetGrid(Table({"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Note"},
                                                  {{"t0", "1", "open", "UST A", "", "1 kV", ""}}));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without
        // Open.xml on disk. The name is set on the document because the default list is expected
        // to show exactly this path in its first row.
        ASSERT_TRUE(Open.Save(Tmp.File("Open.xml"), false, false));
        Open.SetFileName(Tmp.File("Open.xml"));
        Src.Doc = &Open;
        // Only the path is set, nothing is written here. The first dialogue of a test therefore
        // finds no stored list name and has to start the default list.
        Cfg = Tmp.File("JX6105a.cfg");
    }
    // Builds a grid with the header in row 0 and the data from row 1 on. Two headers and two data
    // rows give 2 columns and 3 rows, and Rows[1] lands in grid row 2. The header alone sets the
    // column count, so a data row must not be longer than it; a shorter one leaves its last cells
    // unset.
    static jx::document::TStringTable Table(const QStringList& Header, const QList<QStringList>& Rows)
    {
        jx::document::TStringTable T;
        T.SetColCount(int(Header.size()));
        T.SetRowCount(int(Rows.size()) + 1);
        for (int c = 0; c < Header.size(); ++c)
            T.SetCell(c, 0, Header[c]);
        for (int r = 0; r < Rows.size(); ++r)
            for (int c = 0; c < Rows[r].size(); ++c)
                T.SetCell(c, r + 1, Rows[r][c]);
        T.SetFixedRows(1);
        return T;
    }
    // Returns the full path, which is what the file lists hold. The save is checked with EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    QString MakeDoc(const QString& Name, const QStringList& Header, const QList<QStringList>& Rows)
    {
        jx::document::TQVXML D;
        D.New();
        auto T = Table(Header, Rows);
        D.JX().MeasData().Grid().SetGrid(T);
        const QString F = Tmp.File(Name);
        EXPECT_TRUE(D.Save(F, false, false));
        return F;
    }
    // Opens the configuration anew at each call, so it reports what a dialogue has written to the
    // file and not what one still holds in memory. With no entry stored it returns an empty
    // string.
    QString Stored() const
    {
        jx::platform::TMemIniFile Ini(Cfg);
        return Ini.ReadString("JXAnalysis", "LastListName", "");
    }

    // The order of these members counts, since they are destroyed from the bottom up: the override
    // is undone while Ui still exists, and the folder goes last, after the document that was saved
    // in it.
    jx::testsupport::TTempDir Tmp;
    TFolderSource Src;
    jx::document::TQVXML Open;
    QString Cfg;
    TScriptedUiServices Ui;
    TUiServicesOverride Override{Ui};
};

TEST_F(AnalysisWindowTest, NewDialogStartsTheDefaultList)
{
    // With no list name stored, the constructor has to put the open document into a new default
    // list, write that list to disk and store its name; the checks below follow these three
    // results.
    TJXFileList D(nullptr, Src, Cfg);
    // One header row and one file.
    EXPECT_EQ(D.sgFiles->RowCount(), 2);
    EXPECT_EQ(D.sgFiles->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(D.sgFiles->Cells(1, 1), Tmp.File("Open.xml"));
    EXPECT_EQ(D.LastListName, Tmp.File("Zavra6145.LST"));
    EXPECT_TRUE(QFile::exists(Tmp.File("Zavra6145.LST")));
    EXPECT_EQ(Stored(), Tmp.File("Zavra6145.LST"));
    // A list that was just started leaves the title plain. The list name is appended only for the
    // second dialogue below, which loads the list from the stored name.
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Analysis File Selection"));
    // A second dialog loads the stored list.
    TJXFileList E(nullptr, Src, Cfg);
    EXPECT_EQ(E.sgFiles->Cells(1, 1), Tmp.File("Open.xml"));
    EXPECT_EQ(E.windowTitle(), QStringLiteral("Analysis File Selection - Zavra6145.LST"));
}

TEST_F(AnalysisWindowTest, RemoveAllThenAddNumbersFromOne)
{
    TJXFileList D(nullptr, Src, Cfg);
    // Answers are queued before the click, because the handler asks its question and takes the
    // answer before it returns.
    Ui.QueueResult(jx::platform::mrOk);
    D.bnRemoveAllClick();
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SMsgRemoveAllFiles());
    // An emptied list still has two rows, the header and one blank row. The first Add has to fill
    // that blank row: three files then give 4 rows, not 5.
    EXPECT_EQ(D.sgFiles->RowCount(), 2);
    EXPECT_TRUE(D.sgFiles->Cells(0, 1).isEmpty());
    for (const char* F : {"a.xml", "b.xml", "c.xml"}) {
        Ui.QueueText(Tmp.File(F));
        D.bnAddClick();
    }
    EXPECT_EQ(Ui.LastQuestion().InitialDir, Src.Data);
    ASSERT_EQ(D.sgFiles->RowCount(), 4);
    EXPECT_EQ(D.sgFiles->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(D.sgFiles->Cells(1, 1), Tmp.File("a.xml"));
    EXPECT_EQ(D.sgFiles->Cells(0, 3), QStringLiteral("3"));
    // Removing the second keeps the numbers of the others.
    D.sgFiles->SetRow(2);
    Ui.QueueResult(jx::platform::mrOk);
    D.bnRemoveClick();
    // Rows close up but numbers stay with their files: a.xml keeps 1 in row 1, and c.xml moves
    // from row 3 to row 2 with its number 3.
    ASSERT_EQ(D.sgFiles->RowCount(), 3);
    EXPECT_EQ(D.sgFiles->Cells(0, 1), QStringLiteral("1"));
    EXPECT_EQ(D.sgFiles->Cells(0, 2), QStringLiteral("3"));
    // A cancelled Add changes nothing.
    Ui.QueueCancel();
    D.bnAddClick();
    EXPECT_EQ(D.sgFiles->RowCount(), 3);
}

TEST_F(AnalysisWindowTest, LoadListOfAMissingFileSaysSo)
{
    TJXFileList D(nullptr, Src, Cfg);
    Ui.QueueText(Tmp.File("missing.LST"));
    D.bnLoadListClick();
    EXPECT_EQ(Ui.LastQuestion().Text,
              QStringLiteral("Error reading file:\r\n\"%1\"\r\nIt is not possible to load file.").arg(Tmp.File("missing.LST")));
    // The failed load must not take over the missing name, or the next store would point at a list
    // that does not exist. The default list stays current.
    EXPECT_EQ(D.LastListName, Tmp.File("Zavra6145.LST"));
}

TEST_F(AnalysisWindowTest, TwoDocumentsJoinedAndTheOpenDocumentUntouched)
{
    // The two documents differ in one column each: A has "Cx" and no "tan d", B the reverse. The
    // joined grid must hold both columns and leave a blank where a document has no value.
    const QString A = MakeDoc("A.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Cx", "Note"},
                              {{"t1", "1", "a1", "UST A", "", "10 kV", "1 nF", ""},
                               {"t2", "2", "a2", "UST A", "", "11 kV", "2 nF", "n"}});
    const QString B = MakeDoc("B.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "tan d", "Note"},
                              {{"t3", "1", "b1", "UST B", "", "12 kV", "0.1 %", ""}});
    const QByteArray OpenBefore = ReadAll(Tmp.File("Open.xml"));
    TJXFileList D(nullptr, Src, Cfg);
    Ui.QueueResult(jx::platform::mrOk);
    D.bnRemoveAllClick();
    Ui.QueueText(A);
    D.bnAddClick();
    Ui.QueueText(B);
    D.bnAddClick();
    // Save As with a name without extension: the saved list becomes current.
    Ui.QueueText(Tmp.File("Joined"));
    // The typed name "Joined" has no extension, so the handler has to add .LST before it writes
    // the file, keeps the name and stores it in the configuration.
    D.bnSaveListClick();
    EXPECT_TRUE(QFile::exists(Tmp.File("Joined.LST")));
    EXPECT_EQ(D.LastListName, Tmp.File("Joined.LST"));
    EXPECT_EQ(Stored(), Tmp.File("Joined.LST"));
    // Taken after Save As, when Joined.LST is already the current list. A later difference in the
    // default list would mean that opening the analysis wrote to the wrong file.
    const QByteArray DefaultBefore = ReadAll(Tmp.File("Zavra6145.LST"));

    // The window is gone when StateButton1Click returns, so the timer copies what it sees into
    // these locals and the checks run on the copies.
    QStringList Header, Row1, Gap, Row3, Title;
    int Fixed = 0;
    bool ReadOnly = false, ToolsHidden = false;
    // The timer must be started before the click. StateButton1Click returns only after the window
    // has closed, and the lambda runs in the event loop that is active meanwhile. Started after
    // the click, it would find no window.
    QTimer::singleShot(0, [&] {
        TAnalysis* W = TJXFileList::AnalysisWindow();
        // ASSERT leaves only the lambda here, not the test. The failure is recorded, and the
        // locals keep their starting values.
        ASSERT_TRUE(W);
        auto& G = *W->frAnalysis->ML->sgMeasData;
        Header = G.Rows(0);
        Row1 = G.Rows(1);
        Gap = G.Rows(3);
        Row3 = G.Rows(4);
        Fixed = G.FixedCols();
        ReadOnly = !G.Editable();
        ToolsHidden = !W->frAnalysis->ML->bnTools->isVisible() && !W->frAnalysis->bnView->isVisible();
        Title << W->windowTitle();
        // Closes the window and so lets StateButton1Click return. It has to be the last step, as W
        // must not be used after this.
        W->StateButton7->Click();
    });
    D.StateButton1Click();
    // "File Name" is inserted after "Time", the columns of A follow in their order, and "tan d",
    // which only B has, goes to the end. That gives index 6 for "U eff", 7 for "Cx" and 9 for "tan
    // d".
    EXPECT_EQ(Header, QStringList({"Time", "File Name", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Cx", "Note",
                                   "tan d"}));
    EXPECT_EQ(Row1.mid(0, 8), QStringList({"t1", "A.xml", "1", "a1", "UST A", "", "10 kV", "1 nF"}));
    // Row 0 is the header, rows 1 and 2 come from A, row 3 is the gap and row 4 is B's only row.
    EXPECT_TRUE(Gap.join(QString()).isEmpty()) << "one empty row between the documents";
    EXPECT_EQ(Row3.value(1), QStringLiteral("B.xml"));
    EXPECT_TRUE(Row3.value(7).isEmpty()) << "a column the document lacks stays empty";
    EXPECT_EQ(Row3.value(9), QStringLiteral("0.1 %"));
    // The six columns from "Time" to "Label" stay fixed; "U eff", at index 6, is the first one
    // that scrolls.
    EXPECT_EQ(Fixed, 6);
    EXPECT_TRUE(ReadOnly);
    EXPECT_TRUE(ToolsHidden);
    EXPECT_EQ(Title.value(0), QStringLiteral("Measurements Analysis - Joined.LST"));
    EXPECT_FALSE(TJXFileList::AnalysisWindow()) << "freed after it closed";
    // Only the list shown was written; the open document is as it was.
    EXPECT_EQ(ReadAll(Tmp.File("Zavra6145.LST")), DefaultBefore);
    EXPECT_EQ(ReadAll(Tmp.File("Open.xml")), OpenBefore);
    EXPECT_EQ(Open.JX().MeasData().Grid().GetCell(2, 1), QStringLiteral("open"));
}

TEST_F(AnalysisWindowTest, WindowFiltersAndChart)
{
    const QString A = MakeDoc("A.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Note"},
                              {{"t1", "1", "a1", "UST A", "", "10 kV", ""}});
    jx::document::TStringTable L = Table({"Nr", "FileName"}, {{"1", A}, {"2", Tmp.File("gone.xml")}});
    // The list is written with the separator that the window itself uses for reading. Its second
    // entry names a document that was never created, to show that one missing file does not stop
    // the load.
    L.SaveAsCSV(Tmp.File("L.LST"), AnalysisListSeparator(), false, false, true);
    TAnalysis W(nullptr, Src, Cfg);
    ASSERT_TRUE(W.LoadList(Tmp.File("L.LST")));
    auto& G = *W.frAnalysis->ML->sgMeasData;
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("A.xml"));
    // The loop accepts a blank separator row after the first document as well as none; it only
    // rejects rows with content.
    for (int r = 2; r < G.RowCount(); ++r)
        EXPECT_TRUE(G.Rows(r).join(QString()).isEmpty()) << "a missing document is skipped";
    // The indexes count in the joined grid, with "File Name" at 1: time, file name and description
    // allow several choices, connection and label one, and the voltage at 6 no filter.
    struct TCase { int Col; jx::touchui::TSGSelection Kind; };
    for (const TCase C : {TCase{0, jx::touchui::fsMulti}, TCase{1, jx::touchui::fsMulti}, TCase{3, jx::touchui::fsMulti},
                          TCase{4, jx::touchui::fsSingle}, TCase{5, jx::touchui::fsSingle}, TCase{6, jx::touchui::fsNone}}) {
        jx::touchui::TSGSelection K = jx::touchui::fsNone;
        // Starts as true, so that the false expected below can only come from the handler.
        bool Sorted = true;
        W.JXAnalysisFrame1sgMeasDataHasFilter(C.Col, K, Sorted);
        EXPECT_EQ(K, C.Kind) << C.Col;
        EXPECT_FALSE(Sorted);
    }
    W.FormShow();
    // The X selection equals the column count, here 8, which is one past the last column index. It
    // therefore names no column of the grid, while Y starts at 6, the "U eff" column.
    EXPECT_EQ(W.frAnalysis->Chart()->XSelection(), G.ColCount());
    EXPECT_EQ(W.frAnalysis->Chart()->YSelection(), 6);
}

TEST_F(AnalysisWindowTest, MissingListGivesTheMessageAndAnEmptyAnalysis)
{
    TAnalysis W(nullptr, Src, Cfg);
    EXPECT_FALSE(W.LoadList(Tmp.File("none.LST")));
    EXPECT_EQ(Ui.LastQuestion().Text,
              QStringLiteral("Error reading file:\r\n\"%1\"\r\nIt is not possible to load file.").arg(Tmp.File("none.LST")));
    // At most a header row may remain; a data row would mean that something was loaded despite the
    // message.
    EXPECT_LE(W.frAnalysis->ML->sgMeasData->RowCount(), 1);
}

} // namespace

// Shown, the list gives its paths the grid's whole width without scrolling;
// a path longer than that is shortened in the middle, so that the
// document's own name stays readable.
TEST_F(AnalysisWindowTest, FileListShowsTheDocumentNames)
{
    const QString Long = MakeDoc(QStringLiteral("Transformer 4711 substation north, phase A, 2026-12-19.xml"),
                                 {"Time", "U eff"}, {{"t0", "1 kV"}});
    TJXFileList D(nullptr, Src, Cfg);
    // Row 1 already holds the open document from the default list. Rows 2 and 3 are filled by hand
    // with a long file name and with a deep path that exists only as text.
    D.sgFiles->SetRowCount(4);
    D.sgFiles->SetCells(0, 2, QStringLiteral("2"));
    D.sgFiles->SetCells(1, 2, Long);
    D.sgFiles->SetCells(0, 3, QStringLiteral("3"));
    D.sgFiles->SetCells(1, 3, Tmp.Path() + QStringLiteral("/a deep folder/").repeated(8) + QStringLiteral("Bushing 7.xml"));
    // The widths are read after the grid has been shown and its events have run, since the column
    // sizes follow from the layout.
    D.show();
    QApplication::processEvents();
    const int Room = D.sgFiles->viewport()->width();
    // The two columns must fill the viewport to within 2 pixels and must not exceed it, as a wider
    // sum would need horizontal scrolling.
    EXPECT_GE(D.sgFiles->columnWidth(0) + D.sgFiles->columnWidth(1), Room - 2);
    EXPECT_LE(D.sgFiles->columnWidth(0) + D.sgFiles->columnWidth(1), Room);
    const QFontMetrics FM(D.sgFiles->font());
    for (int r = 1; r <= 3; ++r) {
        const QString Shown = D.ShownPath(r);
        // The shortening may only take away the middle, so the shown text has to end with the
        // complete file name and still fit the column in the grid's own font.
        EXPECT_TRUE(Shown.endsWith(QFileInfo(D.sgFiles->Cells(1, r)).fileName())) << Shown.toStdString();
        EXPECT_LE(FM.horizontalAdvance(Shown), D.sgFiles->columnWidth(1)) << Shown.toStdString();
    }
    EXPECT_EQ(D.ShownPath(1), Tmp.File("Open.xml")) << "a path that fits is shown as it is";
}

namespace {

// Axes of the chart that no series is attached to, and a second axis of
// either orientation: either shows a scale nothing is drawn on.
QStringList StrayAxes(const QChart* C)
{
    // Each finding is one line of text, so an empty list means that the axes are in order.
    QStringList F;
    int Bottom = 0, Left = 0;
    for (QAbstractAxis* A : C->axes()) {
        // An axis counts as used when at least one series is attached to it. An unused one is
        // reported even if it is hidden, whereas the count of axes per direction takes visible
        // ones only.
        bool Used = false;
        for (QAbstractSeries* S : C->series())
            Used = Used || S->attachedAxes().contains(A);
        if (!Used)
            F << QStringLiteral("axis %1 without a series").arg(A->orientation() == Qt::Horizontal ? "X" : "Y");
        (A->orientation() == Qt::Horizontal ? Bottom : Left) += A->isVisible() ? 1 : 0;
    }
    if (Bottom > 1 || Left > 1)
        F << QStringLiteral("%1 X and %2 Y axes shown").arg(Bottom).arg(Left);
    return F;
}

} // namespace

// The window's chart through what its users do with it: X and Y columns
// switched, the time column as X, reopened with another list, named views
// and limit bands; never an axis that no series is drawn on.
TEST_F(AnalysisWindowTest, ChartNeverShowsAnAxisWithoutASeries)
{
    const QString A = MakeDoc("A.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Cx", "Note"},
                              {{"09/12/2025 12:00:01", "1", "a1", "UST A", "", "10 kV", "1 nF", ""},
                               {"09/12/2025 12:00:02", "2", "a2", "UST A", "", "11 kV", "2 nF", ""},
                               {"09/12/2025 12:00:03", "3", "a3", "UST A", "", "12 kV", "3 nF", ""}});
    const QString B = MakeDoc("B.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Cx", "Note"},
                              {{"10/12/2025 08:00:00", "1", "b1", "UST B", "", "5 kV", "4 nF", ""}});
    jx::document::TStringTable L1 = Table({"Nr", "FileName"}, {{"1", A}});
    L1.SaveAsCSV(Tmp.File("L1.LST"), AnalysisListSeparator(), false, false, true);
    jx::document::TStringTable L2 = Table({"Nr", "FileName"}, {{"1", A}, {"2", B}});
    L2.SaveAsCSV(Tmp.File("L2.LST"), AnalysisListSeparator(), false, false, true);
    // Round 0 opens the short list and reloads the longer one in the same window; round 1 starts a
    // new window and goes the other way. Growing and shrinking data are both covered.
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        TAnalysis W(nullptr, Src, Cfg);
        W.resize(790, 560);
        ASSERT_TRUE(W.LoadList(Tmp.File(Round == 0 ? "L1.LST" : "L2.LST")));
        W.show();
        W.FormShow();
        QApplication::processEvents();
        jx::touchui::TFChart& C = *W.frAnalysis->Chart();
        // Nine columns here. As a selection, Cols is one past the last index and stands for the X
        // setting that a freshly shown window has.
        const int Cols = W.frAnalysis->ML->sgMeasData->ColCount();
        EXPECT_TRUE(StrayAxes(C.chart()).isEmpty()) << "shown: " << StrayAxes(C.chart()).join(", ").toStdString();
        struct TStep {
            int X, Y;
        };
        // Pairs of X and Y column: 0 is the time, 6 "U eff", 7 "Cx". The order switches between
        // time, values and no column, and ends with the same column on both axes.
        for (const TStep S : {TStep{7, 6}, TStep{0, 7}, TStep{Cols, 6}, TStep{6, 7}, TStep{0, 6}, TStep{7, 7}}) {
            C.SetXSelection(S.X);
            C.SetYSelection(S.Y);
            C.DoChange(&C);
            QApplication::processEvents();
            EXPECT_TRUE(StrayAxes(C.chart()).isEmpty())
                << S.X << "/" << S.Y << ": " << StrayAxes(C.chart()).join(", ").toStdString();
        }
        // A text column as X: nothing to draw, and no scale for it either.
        C.ChooseColumn(true, 3);
        QApplication::processEvents();
        // Column 3 holds descriptions, which give no numbers to plot. Labels left over from the
        // column before would show a scale for points that are not there.
        for (const QValueAxis* Ax : {C.ValueAxisX(), C.AxisY()})
            for (const QString& T : C.AxisLabels(Ax))
                EXPECT_TRUE(T.trimmed().isEmpty()) << "a scale without points: " << T.toStdString();
        // Back to a numeric column: the labels must return, so blanking them for text must not be
        // permanent.
        C.ChooseColumn(true, 6);
        QApplication::processEvents();
        EXPECT_FALSE(C.AxisLabels(C.ValueAxisX()).join(QString()).trimmed().isEmpty()) << "values again";
        // The column popups of both axes, as the axis buttons open them.
        C.ChooseColumn(true, 0);
        C.ChooseColumn(false, 6);
        QApplication::processEvents();
        EXPECT_TRUE(StrayAxes(C.chart()).isEmpty()) << "popup: " << StrayAxes(C.chart()).join(", ").toStdString();
        // Reopened with the other list in the same window.
        ASSERT_TRUE(W.LoadList(Tmp.File(Round == 0 ? "L2.LST" : "L1.LST")));
        // C still refers to the same chart, because the window was kept and only its list changed.
        W.FormShow();
        QApplication::processEvents();
        EXPECT_TRUE(StrayAxes(C.chart()).isEmpty()) << "reloaded: " << StrayAxes(C.chart()).join(", ").toStdString();
    }
}

// Opened twice from the file selection, as the operator does.
TEST_F(AnalysisWindowTest, WindowOpenedAgainFromTheFileListHasOneAxisPair)
{
    const QString A = MakeDoc("A.xml", {"Time", "SqNr", "Descr.", "Conn.", "Label", "U eff", "Cx", "Note"},
                              {{"09/12/2025 12:00:01", "1", "a1", "UST A", "", "10 kV", "1 nF", ""},
                               {"09/12/2025 12:00:02", "2", "a2", "UST A", "", "11 kV", "2 nF", ""}});
    TJXFileList D(nullptr, Src, Cfg);
    Ui.QueueResult(jx::platform::mrOk);
    D.bnRemoveAllClick();
    Ui.QueueText(A);
    D.bnAddClick();
    // The same file dialogue opens the window twice, and each round gets a new window, since the
    // earlier one was freed when it closed.
    for (int Round = 0; Round < 2; ++Round) {
        QStringList Found;
        QTimer::singleShot(0, [&] {
            TAnalysis* W = TJXFileList::AnalysisWindow();
            ASSERT_TRUE(W);
            jx::touchui::TFChart& C = *W->frAnalysis->Chart();
            // The timer can fire before the new window has handled its first events, so they are
            // run here before the axes are looked at.
            QApplication::processEvents();
            Found << StrayAxes(C.chart());
            C.ChooseColumn(true, 6);
            QApplication::processEvents();
            Found << StrayAxes(C.chart());
            C.ChooseColumn(true, 0);
            QApplication::processEvents();
            Found << StrayAxes(C.chart());
            W->StateButton7->Click();
        });
        D.StateButton1Click();
        // An empty Found also results when no window was there, but in that case the ASSERT inside
        // the lambda has already failed the test.
        EXPECT_TRUE(Found.isEmpty()) << Round << ": " << Found.join(", ").toStdString();
    }
}
