// Measurement list: formula cells, actions and their menu, grid events,
// limit marks, the column layout of the other model family and editing on
// the on-screen keyboard.
#include "foundation/JXConsts.h"
#include "tests/support/ScriptedUiServices.h"
#include "touchui/AscInputForm.h"
#include "touchui/ControlSet.h"
#include "views/FStringGridAdapter.h"
#include "views/JXMeasList.h"
#include "MeasListFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTest>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::views;
namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;
using jx::viewstest::TFakeSource;

namespace {

// The grid in List holds its header in row 0, so the row numbers passed to the helpers and checks
// below start at 1 for the first record.
class MeasListDetailTest : public jx::viewstest::TMeasListFixture {
protected:
    // Replaces the selection instead of extending it. The Rows flag widens the one index in column
    // 0 to the full row. Selecting through the selection model leaves the current index where it
    // was, so a test that depends on the current row has to call SetRow itself.
    void SelectRows(std::initializer_list<int> ARows)
    {
        auto* G = List->sgMeasData;
        G->clearSelection();
        for (int R : ARows)
            G->selectionModel()->select(G->model()->index(R, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Three rows "a", "b", "c".
    void ThreeRows()
    {
        // The -1 is the sequence number of a record taken outside a sequence. In a grid with just
        // its header, the records land in rows 1, 2 and 3.
        for (const char* D : {"a", "b", "c"})
            List->AddMeasurement(false, QString::fromLatin1(D), -1);
    }
};

} // namespace

TEST(MeasListFormulaText, ResultsWithTheirUnitAndRejectedFormulas)
{
    // Code is what the formula parser returned. The expected texts also fix the scaling: 0.0012 A
    // becomes 1.2 mA, whereas 0.5 % keeps its number, since percent and per mille take no prefix.
    struct TCase { int Code; double Result; const char* Unit; QString Expected; };
    const TCase Cases[] = {
        {0, 12.5, "%", QStringLiteral("12.5 %")},
        {0, 0.0012, "A", QStringLiteral("1.2 mA")},
        {0, 2.0, "\u2030", QStringLiteral("2 \u2030")},
        {7, 3.0, "V", QStringLiteral("3 V")},   // column out of range: the result still counts
        {11, 0.5, "%", QStringLiteral("0.5 %")}, // double expected: likewise
        {3, 1.0, "V", QStringLiteral("#Division by zero")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Code);
        // The error text is passed in every case, so codes 7 and 11 prove that it is ignored when
        // the result counts; with code 3 it replaces the result, behind a "#". The unit is read as
        // UTF-8 because the per mille sign takes several bytes, which fromLatin1 would turn into
        // separate characters.
        EXPECT_EQ(FormulaCellText(C.Code, C.Result, QString::fromUtf8(C.Unit), QStringLiteral("Division by zero")),
                  C.Expected);
    }
}

TEST_F(MeasListDetailTest, FormulaColumnIsComputedForTheNewRow)
{
    auto F = Doc.JX().MeasData().Grid().Formula();
    F.SetTitle(QStringLiteral("Ratio"));
    F.SetFormula(QStringLiteral("C5/C6"));
    F.SetUnit(QStringLiteral("%"));
    // Positions count from 1 in the source's catalogue. After the five fixed columns 0 to 4,
    // position 1 (U eff) becomes grid column 5 and position 3, the formula, becomes column 6, the
    // column the callback is later asked for.
    BuildMeasListTitles(*List->sgMeasData, Src, QStringLiteral("1, 3"), QStringLiteral("Ratio"));
    ASSERT_EQ(Cell(6, 0), QStringLiteral("Ratio"));
    // Starting at -1 makes the checks below fail if the callback is not called at all.
    int SeenCol = -1, SeenRow = -1;
    QString SeenFormula;
    // Takes the place of the parser: it notes what it was asked and answers code 0 with 12.5,
    // which the list then formats with the formula's unit. It holds references to locals of this
    // test, so it must not be called after they are gone.
    List->OnParseFormula = [&](const QString& Formula, int ACol, int ARow, double& Result, QString& Error) {
        SeenFormula = Formula;
        SeenCol = ACol;
        SeenRow = ARow;
        Result = 12.5;
        Error.clear();
        return 0;
    };
    List->AddMeasurement(false, QStringLiteral("x"), -1);
    EXPECT_EQ(SeenFormula, QStringLiteral("C5/C6"));
    EXPECT_EQ(SeenCol, 6);
    EXPECT_EQ(SeenRow, 1);
    EXPECT_EQ(Cell(6, 1), QStringLiteral("12.5 %"));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("10.00 kV"));

    // A rejected formula does not stop the record.
    List->OnParseFormula = [](const QString&, int, int, double&, QString& Error) {
        // Result is left unwritten here; the cell has to be built from the error text alone.
        Error = QStringLiteral("Unknown column");
        return 5;
    };
    List->AddMeasurement(false, QStringLiteral("y"), -1);
    EXPECT_EQ(Cell(6, 2), QStringLiteral("#Unknown column"));
    // The description is checked as well, to show that the row was added and filled despite the
    // failed formula.
    EXPECT_EQ(Cell(2, 2), QStringLiteral("y"));
}

TEST_F(MeasListDetailTest, HeaderRebuildTakesCataloguePositions)
{
    // Formula is the caption given to the formula column. When it is empty, the column keeps the
    // catalogue's own caption, as the second case shows against the third.
    struct TCase { const char* Cols; QString Formula; QStringList Expected; };
    const TCase Cases[] = {
        {"2, 1", QString(), {QStringLiteral("Cx"), QStringLiteral("U eff")}},
        {"3", QString(), {QStringLiteral("Formula")}},
        {"3", QStringLiteral("Loss"), {QStringLiteral("Loss")}},
        {"1, 2, 1, 2, 1", QString(), {QStringLiteral("U eff"), QStringLiteral("Cx"), QStringLiteral("U eff"),
                                      QStringLiteral("Cx")}}, // no more columns than catalogue entries
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Cols);
        BuildMeasListTitles(*List->sgMeasData, Src, QString::fromLatin1(C.Cols), C.Formula);
        const QStringList H = List->sgMeasData->Rows(0);
        EXPECT_EQ(H.mid(0, 5), (QStringList{JXConsts::SStartTime(), JXConsts::SSqNr(), JXConsts::SDescr(),
                                            JXConsts::SConn(), JXConsts::SLabel()}));
        // Cuts off the five fixed captions in front and the comment at the end. With two value
        // columns the header has 8 entries, so mid(5, 2) remains.
        EXPECT_EQ(H.mid(5, H.size() - 6), C.Expected);
        EXPECT_EQ(H.last(), JXConsts::SComment());
        EXPECT_EQ(List->sgMeasData->FixedCols(), 5);
    }
}

TEST_F(MeasListDetailTest, VisibleColumnsReadBackFromTheGrid)
{
    BuildMeasListTitles(*List->sgMeasData, Src, QStringLiteral("2, 1, 3"), QStringLiteral("Loss"));
    // The formula column is recognised by its caption regardless of case: "loss" finds the column
    // titled "Loss" and gives back position 3.
    EXPECT_EQ(GetVisibleCols(*List->sgMeasData, Src, QStringLiteral("loss")), QStringLiteral("2, 1, 3"));
    // A width of -1 marks a column as hidden. Column 6 holds the second position of "2, 1, 3", so
    // the 1 drops out and "2, 3" is left.
    List->sgMeasData->SetColWidths(6, -1); // a hidden column is left out
    EXPECT_EQ(GetVisibleCols(*List->sgMeasData, Src, QStringLiteral("Loss")), QStringLiteral("2, 3"));
    // With every value column hidden, the answer is the source's default list and not an empty
    // string.
    for (int c = 5; c < List->sgMeasData->ColCount(); ++c)
        List->sgMeasData->SetColWidths(c, -1);
    EXPECT_EQ(GetVisibleCols(*List->sgMeasData, Src, QString()), DefaultVisibleColsOf(Src));
}

TEST_F(MeasListDetailTest, MenuHoldsEveryActionAndHidesUseAsLimit)
{
    QStringList Captions;
    // actions() also returns hidden actions, so Print Row(s) and Use As Limit are in the list
    // although the checks below find them invisible.
    for (QAction* A : List->pmMeasData->actions())
        Captions << A->text();
    EXPECT_EQ(Captions, (QStringList{"Record", "Edit Description", "Define Columns", "Edit Note", "Show Note",
                                     "New Series", "Delete Row(s)", "Delete All Rows", "Print Row(s)",
                                     "Signal Analysis", "Test Conditions", "Record Timer", "Use As Limit"}));
    EXPECT_FALSE(List->acUseAsLimit->isVisible());
    EXPECT_FALSE(List->acPrintRow->isVisible()) << "no strip printer";
    // State numbers of bnTools differ from menu positions: counted from 0, Print Row(s) is entry 8
    // of the menu but state 10 of the button. Its caption is there even while the action is
    // hidden.
    EXPECT_EQ(List->bnTools->GetCaptionOf(10), QStringLiteral("Print Row(s)"));
    EXPECT_EQ(List->bnTools->GetImgIndexOf(9), 140);

    // The menu item runs its action.
    List->acRecord->trigger();
    EXPECT_EQ(Cell(2, 1), JXConsts::SManual());
}

TEST_F(MeasListDetailTest, PrintRowsOnlyWithAnActivePrinterOutsideSimulation)
{
    struct TCase { bool Printer, Simulation, Visible; };
    for (const TCase C : {TCase{true, false, true}, TCase{true, true, false}, TCase{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << C.Printer << C.Simulation);
        TFakeSource S;
        S.Printer = C.Printer;
        S.Simulation = C.Simulation;
        // The flags of S are set before the list is constructed, so the checks cover what the
        // constructor makes of them. S is declared first and therefore outlives L, which refers to
        // it.
        TJXMeasList L(nullptr, S, &Doc, nullptr, QString());
        EXPECT_EQ(L.acPrintRow->isVisible(), C.Visible);
        // Printing is the last state, so leaving it out lowers the maximum from 10 to 9 and the
        // other states keep their numbers.
        EXPECT_EQ(L.bnTools->StateMax(), C.Visible ? 10 : 9);
    }
}

TEST_F(MeasListDetailTest, ToolsStatesRunTheirActions)
{
    ThreeRows();
    // Collects the questions the actions ask, so no real dialog blocks the test. It is declared
    // before the override and is thus destroyed after it.
    TScriptedUiServices Ui;
    TUiServicesOverride O(Ui);
    List->sgMeasData->SetRow(1);
    List->RunToolsState(8); // Test Conditions
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains(QStringLiteral("Alice")));
    SelectRows({2});
    List->RunToolsState(3); // Show Note: nothing written yet
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrNoCommentAssigned());
    // The note is stored with its line break escaped, as the four characters \r\n spelled out;
    // Show Note has to turn them back into a real CR and LF.
    List->sgMeasData->SetCells(List->sgMeasData->ColCount() - 1, 2, QStringLiteral("hot\\r\\nspot"));
    SelectRows({2});
    List->RunToolsState(3);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("hot\r\nspot"));

    // The print callback runs once for each selected row, in ascending order; row 2 lies between
    // them and must be left out.
    std::vector<int> Printed;
    List->OnLinePrint = [&](int R) { Printed.push_back(R); };
    SelectRows({1, 3});
    List->RunToolsState(10);
    EXPECT_EQ(Printed, (std::vector<int>{1, 3}));
}

TEST_F(MeasListDetailTest, RecordTimerDialogStartsSwitchedOnAndKeepsTheIntervalOnOk)
{
    List->RecordTime = 30;
    // Cancel comes first. The dialog writes 90 in both passes, so seeing 30 again in the second
    // pass proves that the cancelled value was thrown away.
    for (const bool Ok : {false, true}) {
        SCOPED_TRACE(Ok);
        int Shown = -1;
        bool ShownOn = false;
        // Both parameters go in and out: the list passes its interval and the switch, and takes
        // the changed values over when the callback returns true. The switch arrives on even
        // though RecordTimeEnabled is still false after the cancelled pass.
        List->OnRecordTimerDialog = [&](int& S, bool& E) {
            Shown = S;
            ShownOn = E;
            S = 90;
            E = true;
            return Ok;
        };
        List->acRecordTimerExecute();
        EXPECT_EQ(Shown, 30);
        EXPECT_TRUE(ShownOn);
        EXPECT_EQ(List->RecordTime, Ok ? 90 : 30);
        EXPECT_EQ(List->RecordTimeEnabled, Ok);
    }
    // A new list on the same configuration file picks up the 90 in its constructor, with no
    // separate load call.
    TJXMeasList Other(nullptr, Src, &Doc, nullptr, Tmp.File("JX6105a.cfg"));
    EXPECT_EQ(Other.RecordTime, 90) << "stored on OK";
}

TEST_F(MeasListDetailTest, NewSeriesAppendsAtTheEndAndInsertsElsewhere)
{
    ThreeRows();
    // Row 3 is the last one, so the separator is appended as row 4 and becomes the current row.
    List->sgMeasData->SetRow(3);
    List->acNewMeasSerieExecute();
    ASSERT_EQ(Rows(), 5);
    EXPECT_TRUE(Cell(0, 4).isEmpty());
    EXPECT_EQ(List->sgMeasData->Row(), 4);

    // From row 2 the separator goes in at row 2 itself and pushes "b" down to row 3. The
    // document's row count has to follow the grid.
    List->sgMeasData->SetRow(2);
    List->acNewMeasSerieExecute();
    ASSERT_EQ(Rows(), 6);
    EXPECT_TRUE(Cell(0, 2).isEmpty());
    EXPECT_EQ(Cell(2, 3), QStringLiteral("b"));
    EXPECT_EQ(List->sgMeasData->Row(), 2);
    EXPECT_EQ(Doc.JX().MeasData().Grid().GetRowCount(), 6);
    // A record after a separator starts a series of its own.
    List->AddMeasurement(false, QStringLiteral("d"), -1);
    // The rows are now header, a, separator, b, c, separator, so "d" lands in row 6. Its node
    // carries an Info child because the row before it is a separator.
    EXPECT_TRUE(Doc.JX().MeasData().Grid().GetRowNode(6).child("Info"));
}

TEST_F(MeasListDetailTest, NotifyingKeepsCurrentRowAndSelection)
{
    ThreeRows();
    // Current row and selection are set separately, as the notification has to preserve both.
    // SelectRows comes last because it replaces the selection without moving the current index.
    List->sgMeasData->SetRow(3);
    SelectRows({1, 3});
    List->DoNotifyDocChangement(nullptr);
    EXPECT_EQ(List->sgMeasData->SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(List->sgMeasData->Row(), 3);
}

TEST_F(MeasListDetailTest, FirstRecordAfterTheStartNeedsNoSecondSeparator)
{
    List->AddMeasurement(false, QStringLiteral("loaded"), -1);
    List->sgMeasData->SetRow(1);
    List->acNewMeasSerieExecute(); // the loaded document ends with a separator
    ASSERT_EQ(Rows(), 3);
    // FirstMeasurement is a static member shared by all lists, so the test sets it itself just
    // before the record it matters for.
    TJXMeasList::FirstMeasurement = true;
    List->AddMeasurement(false, QStringLiteral("new"), 4);
    // Four rows are the header, the loaded record, the existing separator and the new record; a
    // second separator would make it five.
    ASSERT_EQ(Rows(), 4);
    EXPECT_TRUE(Cell(0, 2).trimmed().isEmpty());
    EXPECT_EQ(Cell(2, 3), QStringLiteral("new"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("4"));
}

TEST_F(MeasListDetailTest, SeparatorBeforeTheFirstRecordKeepsTheRecordsRowNumber)
{
    // Here the loaded document ends with a record, so the first measurement has to put a separator
    // in between: header, record, separator, new record.
    List->AddMeasurement(false, QStringLiteral("loaded"), -1);
    TJXMeasList::FirstMeasurement = true;
    List->AddMeasurement(false, QStringLiteral("in sequence"), 7);
    ASSERT_EQ(Rows(), 4);
    EXPECT_TRUE(List->sgMeasData->Rows(2).join(QString()).trimmed().isEmpty()) << "an empty separator";
    // The 7 is the sequence number passed in. The inserted separator shifts the grid row to 3 but
    // must not alter that number.
    EXPECT_EQ(Cell(1, 3), QStringLiteral("7"));
}

TEST_F(MeasListDetailTest, DeleteKeyDeletesTheSelectedRowsAfterTheQuestion)
{
    ThreeRows();
    TScriptedUiServices Ui;
    TUiServicesOverride O(Ui);
    // Cancel is answered first and must leave all three rows, because the OK pass selects rows 1
    // and 2 again and expects "a" and "b" there.
    for (const int Answer : {jx::platform::mrCancel, jx::platform::mrOk}) {
        SCOPED_TRACE(Answer);
        // The answer has to be queued before the event is sent: sendEvent handles the key, and
        // with it the question, before it returns.
        Ui.QueueResult(Answer);
        SelectRows({1, 2});
        // The list acts on the release of the key; no press is sent.
        QKeyEvent Release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(List->sgMeasData, &Release);
        EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SMsgDeleteSelRows());
    }
    ASSERT_EQ(Rows(), 2);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("c"));
    EXPECT_EQ(Doc.JX().MeasData().Grid().GetCell(2, 1), QStringLiteral("c"));
    EXPECT_EQ(List->sgMeasData->Row(), 1);
}

TEST_F(MeasListDetailTest, DoubleClickOpensTheMenuAtTheCurrentCell)
{
    ThreeRows();
    List->resize(600, 400);
    List->show();
    List->sgMeasData->SetRow(2);
    // Lets the shown grid be laid out before visualRect is asked for a cell's place.
    QApplication::processEvents();
    // Model indexes take the row first, while Cell and SetCells take the column first. visualRect
    // answers in viewport coordinates, which is why the events go to the viewport.
    const QPoint At = List->sgMeasData->visualRect(List->sgMeasData->model()->index(2, 2)).center();
    QMouseEvent Dbl(QEvent::MouseButtonDblClick, At, List->sgMeasData->viewport()->mapToGlobal(At), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List->sgMeasData->viewport(), &Dbl);
    EXPECT_TRUE(List->pmMeasData->isVisible());
    // The menu must be closed again, or the visibility check after the context menu event would
    // pass without that event doing anything.
    List->pmMeasData->close();
    ASSERT_FALSE(List->pmMeasData->isVisible());
    // The grid's context menu is the same menu.
    QContextMenuEvent Ctx(QContextMenuEvent::Mouse, At, List->sgMeasData->viewport()->mapToGlobal(At));
    QApplication::sendEvent(List->sgMeasData->viewport(), &Ctx);
    EXPECT_TRUE(List->pmMeasData->isVisible());
    List->pmMeasData->close();
}

TEST_F(MeasListDetailTest, HintShowsTheTestConditionsOfTheRowUnderTheMouse)
{
    ThreeRows();
    List->resize(600, 400);
    List->show();
    QApplication::processEvents();
    // A known old hint makes it visible that moving over the header leaves the hint untouched,
    // neither cleared nor replaced.
    List->sgMeasData->setToolTip(QStringLiteral("old"));
    const QPoint Header = List->sgMeasData->visualRect(List->sgMeasData->model()->index(0, 2)).center();
    List->sgMeasDataMouseMove(Header);
    EXPECT_EQ(List->sgMeasData->toolTip(), QStringLiteral("old")) << "the header row has no conditions";
    const QPoint At = List->sgMeasData->visualRect(List->sgMeasData->model()->index(3, 2)).center();
    // The second move goes through a real event on the viewport, which also checks that the grid
    // is connected to the handler called directly above.
    QMouseEvent Move(QEvent::MouseMove, At, List->sgMeasData->viewport()->mapToGlobal(At), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(List->sgMeasData->viewport(), &Move);
    EXPECT_TRUE(List->sgMeasData->toolTip().startsWith(QStringLiteral("Operator"))) << List->sgMeasData->toolTip().toStdString();
}

TEST_F(MeasListDetailTest, AlignmentAndFilterButtonsByColumn)
{
    // The columns run from five fixed ones over the values to the note, so Last - 1 is the last
    // value column.
    const int Last = List->sgMeasData->ColCount() - 1;
    auto& Align = List->sgMeasData->Model().OnGetAlignment;
    ASSERT_TRUE(Align);
    EXPECT_EQ(Align(2, 1), Qt::AlignLeft);
    EXPECT_EQ(Align(5, 1), Qt::AlignRight);
    EXPECT_EQ(Align(Last - 1, 1), Qt::AlignRight);
    EXPECT_EQ(Align(Last, 1), Qt::AlignLeft) << "the note";
    auto& Filter = List->sgMeasData->Core().OnHasFilter;
    ASSERT_TRUE(Filter);
    const jx::touchui::TSGSelection Expected[] = {jx::touchui::fsMulti,  jx::touchui::fsMulti, jx::touchui::fsMulti,
                                                  jx::touchui::fsSingle, jx::touchui::fsSingle, jx::touchui::fsNone};
    for (int c = 0; c < 6; ++c) {
        jx::touchui::TSGSelection S = jx::touchui::fsNone;
        // Set to true beforehand so that the check below proves the callback wrote false. For
        // column 5 this is the only sign of it, as fsNone is the starting value of S too.
        bool Sorted = true;
        Filter(c, S, Sorted);
        EXPECT_EQ(S, Expected[c]) << c;
        EXPECT_FALSE(Sorted);
    }
}

TEST_F(MeasListDetailTest, LimitMarksOfSequenceRows)
{
    auto Seq = Doc.JX().Sequence();
    Seq.Grid().InitGrid();
    Seq.Grid().SetRowCount(3);
    // The limit belongs to sequence row 1 and stands at 9000. The source measures 10.00 kV for U
    // eff, which is 1000 above it.
    Seq.AddLimit(1, QStringLiteral("UST A"), QStringLiteral("U eff"), QStringLiteral("9 kV"), false, 0, 1, 9000);
    // The sequence number 1 ties this record to the limit of sequence row 1; the next record has
    // -1 and so has no limit to be judged by.
    List->AddMeasurement(false, QStringLiteral("in sequence"), 1);
    List->AddMeasurement(false, QStringLiteral("manual"), -1);
    EXPECT_EQ(List->CellLimitImage(5, 1), -1) << "no tolerances: nothing judged";
    // Attention tolerances of -500 and 500: the deviation of 1000 lies outside, so the cell gets
    // image 0.
    Seq.SetLimitTolerances(false, QStringLiteral("U eff"), false, QStringLiteral("-500"), QStringLiteral("500"),
                           QString(), QString());
    EXPECT_EQ(List->CellLimitImage(5, 1), 0) << "attention";
    // Fail tolerances of -800 and 800 are exceeded as well. Both kinds now apply, and fail wins
    // over attention.
    Seq.SetLimitTolerances(true, QStringLiteral("U eff"), false, QStringLiteral("-800"), QStringLiteral("800"),
                           QString(), QString());
    EXPECT_EQ(List->CellLimitImage(5, 1), 1) << "fail";
    EXPECT_EQ(List->CellLimitImage(5, 2), -1) << "a record outside a sequence";
    EXPECT_EQ(List->CellLimitImage(2, 1), -1) << "a fixed column";
    EXPECT_EQ(List->CellLimitImage(6, 1), -1) << "no limit of that value";

    // The mark is painted into the corner of the cell.
    List->resize(600, 300);
    List->show();
    QApplication::processEvents();
    const QRect R = List->sgMeasData->visualRect(List->sgMeasData->model()->index(1, 5));
    const QImage Shot = List->sgMeasData->viewport()->grab().toImage();
    // The grabbed image and visualRect share the viewport's origin, so a point 3 right and 3 down
    // from the cell's corner can be read directly. This expects one image pixel per viewport unit.
    EXPECT_EQ(QColor(Shot.pixel(R.topLeft() + QPoint(3, 3))), QColor(220, 0, 0));
}

TEST_F(MeasListDetailTest, ColumnMoveStoresTheNewColumnListForAllLists)
{
    TJXMeasList Second(nullptr, Src, &Doc, &Pages, QString());
    // The second list has to be registered on the bus, as it learns of the new column order by
    // message.
    Bus.RegisterHWND(Second.Handle());
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    ASSERT_EQ(Doc.JX().Sequence().FieldSelection().GetValue(), QStringLiteral("1, 2"));
    List->sgMeasData->Core().MoveColumn(6, 5);
    EXPECT_EQ(Cell(5, 0), QStringLiteral("Cx"));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("1.000 nF"));
    // MoveColumn changes the grid; this handler, given the same two positions, writes the order to
    // the document and lets the other lists know.
    List->sgMeasDataColumnMoved(6, 5);
    EXPECT_EQ(Doc.JX().Sequence().FieldSelection().GetValue(), QStringLiteral("2, 1"));
    EXPECT_EQ(Second.sgMeasData->Cells(5, 0), QStringLiteral("Cx"));
}

TEST_F(MeasListDetailTest, DocumentOfTheOtherFamilyBringsItsOwnColumnLayout)
{
    // Columns: Time SqNr Descr. Conn. Label Comment U Connection Cx, flags one a column plus one.
    auto Grid = Doc.JX().MeasData().Grid();
    const QStringList Header{"Time", "SqNr", "Descr.", "Conn.", "Label", "Comment", "U", "Connection", "Cx"};
    jx::touchui::TFStringGrid G;
    G.SetColCount(Header.size());
    G.SetRowCount(2);
    G.SetRows(0, Header);
    G.SetRows(1, {"t", "-1", "d", "c3", "l", "note", "1 kV", "UST B", "2 nF"});
    TFStringGridAdapter A(G);
    Grid.SetGrid(A);
    Grid.Node().append_child("UserFilters");
    // Makes sure the document built here really counts as one of the other family; otherwise the
    // checks on the rearranged columns would mean nothing.
    ASSERT_TRUE(Doc.IsZavraMicroFile());
    Grid.VisibleCols().SetValue(QStringLiteral("1010111101"));
    List->LoadFromXML(0);
    const QStringList Now = List->sgMeasData->Rows(0);
    // Connection has moved from index 7 to 3 and Comment from 5 to the end; the others keep their
    // order among themselves.
    EXPECT_EQ(Now, (QStringList{"Time", "SqNr", "Descr.", "Connection", "Conn.", "Label", "U", "Cx", "Comment"}))
        << Now.join('|').toStdString();
    // The column now at the connection's old place is hidden and flagged so.
    EXPECT_EQ(Grid.VisibleCols().GetValue(), QStringLiteral("1010111001"));
    // The cells have to move along with their titles: row 1 now has the value of Connection in
    // column 3.
    EXPECT_EQ(List->sgMeasData->Cells(3, 1), QStringLiteral("UST B"));

    // With the flags passed in, the result lists grid columns counted from 0 and not catalogue
    // positions. The ones in 1010111101 at indices 0, 2, 4, 5, 6 and 7 give the list; the tenth
    // character belongs to no column.
    QString Cols = GetVisibleCols(*List->sgMeasData, Src, QString(), true, QStringLiteral("1010111101"));
    EXPECT_EQ(Cols, QStringLiteral("0, 2, 4, 5, 6, 7"));
    EXPECT_TRUE(Src.Assigned);
    EXPECT_EQ(Src.Captions.size(), 9);
}

TEST_F(MeasListDetailTest, CommentColumnOfTheOtherFamilyMovesToTheEnd)
{
    auto Grid = Doc.JX().MeasData().Grid();
    jx::touchui::TFStringGrid G;
    G.SetColCount(8);
    G.SetRowCount(2);
    G.SetRows(0, {"Time", "SqNr", "Descr.", "Conn.", "Label", "Comment", "U", "Cx"});
    G.SetRows(1, {"t", "-1", "d", "c", "l", "note", "1 kV", "2 nF"});
    TFStringGridAdapter A(G);
    Grid.SetGrid(A);
    Grid.Node().append_child("UserFilters");
    // Eight columns take nine flags. As all are 1, moving Comment to the end must leave the string
    // as it is.
    Grid.VisibleCols().SetValue(QStringLiteral("111111111"));
    List->LoadFromXML(0);
    EXPECT_EQ(List->sgMeasData->Rows(0).last(), QStringLiteral("Comment"));
    EXPECT_EQ(List->sgMeasData->Rows(1).last(), QStringLiteral("note"));
    EXPECT_EQ(Grid.VisibleCols().GetValue(), QStringLiteral("111111111"));
}

TEST_F(MeasListDetailTest, OnScreenInputEditsOnTheKeyboard)
{
    ThreeRows();
    Src.OnScreen = true;
    // These are globals shared with other tests. The list file is pointed into the temporary
    // directory so that the keyboard does not work on the usual one.
    const bool OldLists = jx::touchui::UseInputLists;
    const bool OldTouch = jx::touchui::TouchOperation;
    const QString OldFile = jx::touchui::ListFileName;
    jx::touchui::ListFileName = Tmp.File("lists.cfg");
    for (const bool Confirm : {false, true}) {
        SCOPED_TRACE(Confirm);
        SelectRows({1, 2});
        QString Section, Shown;
        // Editing blocks in a modal dialog, so the answer is queued first and runs inside the
        // dialog's own event loop. The lambda may refer to the locals of the loop body because it
        // has run by the time the edit call returns.
        QTimer::singleShot(0, [&] {
            auto* K = qobject_cast<jx::touchui::TAscInputForm*>(QApplication::activeModalWidget());
            if (!K)
                return;
            Section = K->SectionName();
            Shown = K->edText->text();
            // Contains a real tab, which must end up in the cell as a backslash and a t.
            K->edText->setText(QStringLiteral("on\ttouch"));
            if (Confirm)
                K->Key(QStringLiteral("pnOK"))->Click();
            else
                K->reject();
        });
        List->acEditDescriptionExecute();
        EXPECT_EQ(Section, QStringLiteral("JXManual.Description"));
        // The field opens with the text of the first selected row. This holds in the second pass
        // too, because the rejected first pass changed nothing.
        EXPECT_EQ(Shown, QStringLiteral("a"));
        EXPECT_EQ(jx::touchui::TouchOperation, OldTouch) << "the switch is given back";
        EXPECT_FALSE(Src.Stopped);
        EXPECT_EQ(Cell(2, 1), Confirm ? QStringLiteral("on\\ttouch") : QStringLiteral("a"));
        EXPECT_EQ(Cell(2, 2), Confirm ? QStringLiteral("on\\ttouch") : QStringLiteral("b"));
    }
    // The checks in the loop are EXPECTs, which do not leave the function on failure, so the
    // globals are restored. An ASSERT there could skip this.
    jx::touchui::UseInputLists = OldLists;
    jx::touchui::ListFileName = OldFile;
}

TEST_F(MeasListDetailTest, WithoutADocumentNothingIsLoaded)
{
    TJXMeasList L(nullptr, Src, nullptr, nullptr, QString());
    const int Before = L.sgMeasData->RowCount();
    // Cleared first so that an unchanged flag shows that the load gave up before reaching it.
    L.DoPrintHeader = false;
    L.LoadFromXML(1);
    EXPECT_EQ(L.sgMeasData->RowCount(), Before);
    EXPECT_FALSE(L.DoPrintHeader);
    List->DoPrintHeader = false;
    List->LoadFromXML(0);
    EXPECT_FALSE(List->DoPrintHeader);
    // With a document present, the argument decides: 0 leaves DoPrintHeader alone and 1 sets it.
    List->LoadFromXML(1);
    EXPECT_TRUE(List->DoPrintHeader);
}

namespace {

TEST_F(MeasListDetailTest, DraggingAValueTitleReordersTheDocumentsColumns)
{
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    ASSERT_EQ(Doc.JX().Sequence().FieldSelection().GetValue(), QStringLiteral("1, 2"));
    EXPECT_EQ(List->sgMeasData->Core().DefaultColWidth(), 77);
    // Five fixed columns, two values and the note need 616 at the default width of 77, so both
    // titles used below are in view.
    List->resize(900, 400);
    List->show();
    QApplication::processEvents();
    jx::touchui::TFStringGrid& G = *List->sgMeasData;
    const QPoint From = G.visualRect(G.Model().index(0, 6)).center();
    const QPoint To = G.visualRect(G.Model().index(0, 5)).center();
    // Pressed on the title of Cx and released on that of U eff, with no move event in between.
    // Unlike the test that calls the handler by hand, this goes all the way from the mouse to the
    // document.
    QTest::mousePress(G.viewport(), Qt::LeftButton, {}, From);
    QTest::mouseRelease(G.viewport(), Qt::LeftButton, {}, To);
    QApplication::processEvents();
    EXPECT_EQ(Cell(5, 0), QStringLiteral("Cx"));
    EXPECT_EQ(Doc.JX().Sequence().FieldSelection().GetValue(), QStringLiteral("2, 1"));
}

} // namespace
