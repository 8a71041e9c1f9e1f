// Measurement list: recording, series, test conditions, editing, and the
// exchange with the test document on disk.
#include "document/QVXML.h"
#include "foundation/JXConsts.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "views/FStringGridAdapter.h"
#include "views/JXMeasList.h"
#include "MeasListFixture.h"

#include <gtest/gtest.h>

using namespace jx::views;
using jx::document::TQVXML;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;
using jx::viewstest::TFakeSource;

using MeasListTest = jx::viewstest::TMeasListFixture;

// A blank grid is a header plus one empty row. The first record must fill that row, so the count
// is 2 afterwards, and only the second record adds a row.
TEST_F(MeasListTest, FirstRecordFillsTheEmptyRowAndReachesTheDocument)
{
    const QStringList Header = List->sgMeasData->Rows(0);
    ASSERT_EQ(Header.value(5), QStringLiteral("U eff"));
    ASSERT_EQ(Header.value(6), QStringLiteral("Cx"));
    EXPECT_EQ(Header.last(), jx::foundation::JXConsts::SComment());

    List->AddMeasurement(false, QStringLiteral("Manual"), -1);
    ASSERT_EQ(Rows(), 2);
    EXPECT_FALSE(Cell(0, 1).isEmpty());
    // The third argument of AddMeasurement ends up as text in column 1: -1 here, 3 for the second
    // record below.
    EXPECT_EQ(Cell(1, 1), QStringLiteral("-1"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Manual"));
    EXPECT_EQ(Cell(3, 1), QStringLiteral("UST A"));
    EXPECT_EQ(Cell(5, 1), QStringLiteral("10.00 kV"));
    EXPECT_EQ(Cell(6, 1), QStringLiteral("1.000 nF"));

    const auto Grid = Doc.JX().MeasData().Grid();
    EXPECT_EQ(Grid.GetCell(5, 1), QStringLiteral("10.00 kV"));
    pugi::xml_node Info = Grid.GetRowNode(1).child("Info");
    // Stops here if the node is missing, because pugixml returns empty attribute values from a
    // null node and the checks below would then fail less clearly.
    ASSERT_TRUE(Info);
    EXPECT_STREQ(Info.attribute("Operator").value(), "Alice");
    EXPECT_STREQ(Info.attribute("StrayErrCorr").value(), "no");
    // A pugixml attribute converts to false only when it is absent, so this asks for no CC
    // attribute at all, not for an empty one.
    EXPECT_FALSE(Info.attribute("CC"));

    List->AddMeasurement(false, QStringLiteral("second"), 3);
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("3"));
    EXPECT_FALSE(Grid.GetRowNode(2).child("Info")) << "only the first row of a series carries the conditions";
}

TEST_F(MeasListTest, TestConditionsOfAFollowingRowComeFromTheSeriesStart)
{
    Src.Info.StrayCalcWithParams = true;
    // Admittance of a pure capacitance: 2 * pi * 50 Hz * 1E-12 F = 314.159E-12 S. The zero real
    // part means no loss, hence "C=1E-12 TanD= 0%" in the text expected below.
    Src.Info.StrayY = {0.0, 314.15926535897932384e-12};
    Src.Info.CT_XEnable = true;
    Src.Info.CT_XRatioHgh = 1000;
    Src.Info.CT_XRatioLow = 5;
    Src.Info.CCMeasuringMode = 2;
    // The conditions have to be set before this call, since the first row of a series is the one
    // that stores them.
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    List->AddMeasurement(false, QStringLiteral("c"), -1);
    QString Text;
    // Row 3 is the third record, as row 0 is the header. It has no conditions of its own, so the
    // lookup has to go back to row 1.
    List->GetMeasInfo(3, Text);
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Operator        \t\tAlice\r\n"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Current Comparator:\t1000:5, Mode C"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("yes C=1E-12 TanD= 0%"))) << Text.toStdString();

    // A new document has no series start to fall back on. Text still holds the previous answer, so
    // the comparison also shows that it gets replaced.
    TQVXML Other;
    Other.New();
    TJXMeasList Empty(nullptr, Src, &Other, nullptr, QString());
    Empty.GetMeasInfo(1, Text);
    EXPECT_EQ(Text, jx::foundation::JXConsts::SErrNoMeasInfo());
}

TEST_F(MeasListTest, FirstRecordAfterStartSeparatesItselfFromLoadedRowsOnce)
{
    List->AddMeasurement(false, QStringLiteral("loaded"), -1);
    // The flag is a static member, so it belongs to the class and not to this one list.
    TJXMeasList::FirstMeasurement = true; // as after a new start with this document
    List->AddMeasurement(false, QStringLiteral("new"), -1);
    // Header, "loaded", the separator and "new" make 4 rows, which puts the new record in row 3.
    ASSERT_EQ(Rows(), 4);
    EXPECT_TRUE(Cell(0, 2).trimmed().isEmpty()) << "separator row";
    EXPECT_EQ(Cell(2, 3), QStringLiteral("new"));
    EXPECT_TRUE(Doc.JX().MeasData().Grid().GetRowNode(3).child("Info")) << "a new series gets its conditions";
    // The record before used up the flag, so this one adds a single row and no further separator:
    // 4 becomes 5.
    List->AddMeasurement(false, QStringLiteral("later"), -1);
    EXPECT_EQ(Rows(), 5);
    EXPECT_EQ(Cell(2, 4), QStringLiteral("later"));
}

TEST_F(MeasListTest, RecordWhileAutomaticRecordingOnlyStopsIt)
{
    List->RecordTimeEnabled = true;
    List->acRecordExecute();
    EXPECT_FALSE(List->RecordTimeEnabled);
    // The first call was spent on switching the timer off, so the row is still blank. The second
    // call below does record.
    EXPECT_TRUE(Cell(1, 1).trimmed().isEmpty());
    List->acRecordExecute();
    EXPECT_EQ(Cell(2, 1), jx::foundation::JXConsts::SManual());
}

TEST_F(MeasListTest, EditingDescriptionsAndNotes)
{
    List->AddMeasurement(false, QStringLiteral("one"), -1);
    List->AddMeasurement(false, QStringLiteral("two"), -1);
    const int NoteCol = List->sgMeasData->ColCount() - 1;
    struct TCase { bool Note; bool Ok; };
    // The four cases run on the same list, so both cells are written anew each time to remove what
    // the case before left.
    for (const TCase C : {TCase{false, true}, TCase{false, false}, TCase{true, true}, TCase{true, false}}) {
        SCOPED_TRACE(testing::Message() << "note " << C.Note << " ok " << C.Ok);
        const int Col = C.Note ? NoteCol : 2;
        List->sgMeasData->SetCells(Col, 1, QStringLiteral("first"));
        List->sgMeasData->SetCells(Col, 2, QStringLiteral("second"));
        List->sgMeasData->clearSelection();
        List->sgMeasData->selectRow(1);
        // selectRow replaces the selection, so the second row is added through the selection
        // model. Row 1 stays first and supplies the text offered for editing.
        List->sgMeasData->selectionModel()->select(List->sgMeasData->model()->index(2, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // A new script for each case keeps the question count at 1 and carries no answer over to
        // the next case.
        TScriptedUiServices Ui;
        TUiServicesOverride O(Ui);
        if (C.Ok)
            Ui.QueueText(QStringLiteral("line1\r\nline2"));
        else
            Ui.QueueCancel();
        Src.Stopped = false;
        if (C.Note)
            List->acEditNoteExecute();
        else
            List->acEditDescriptionExecute();
        ASSERT_EQ(Ui.QuestionCount(), 1);
        EXPECT_EQ(Ui.LastQuestion().Value, QStringLiteral("first"));
        EXPECT_FALSE(Src.Stopped) << "measuring resumes";
        if (C.Ok) {
            // The line break is kept as the visible characters \r\n, so the entry stays on one
            // line in the cell. Both selected rows receive it, and so does the document.
            EXPECT_EQ(Cell(Col, 1), QStringLiteral("line1\\r\\nline2"));
            EXPECT_EQ(Cell(Col, 2), QStringLiteral("line1\\r\\nline2"));
            EXPECT_EQ(Doc.JX().MeasData().Grid().GetCell(Col, 2), QStringLiteral("line1\\r\\nline2"));
        } else {
            EXPECT_EQ(Cell(Col, 1), QStringLiteral("first"));
            EXPECT_EQ(Cell(Col, 2), QStringLiteral("second")) << "cancel copies nothing into the other rows";
        }
    }
}

TEST_F(MeasListTest, DeleteAllRowsLeavesHeaderAndOneEmptyRow)
{
    List->AddMeasurement(false, QStringLiteral("one"), -1);
    List->AddMeasurement(false, QStringLiteral("two"), -1);
    TScriptedUiServices Ui;
    TUiServicesOverride O(Ui);
    // Each call takes one queued answer. Cancel leaves the header and both records, 3 rows; OK
    // then reduces grid and document alike to the header and one empty row.
    Ui.QueueResult(jx::platform::mrCancel);
    List->acDeleteAllRowsExecute();
    EXPECT_EQ(Rows(), 3);
    Ui.QueueResult(jx::platform::mrOk);
    List->acDeleteAllRowsExecute();
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(Cell(2, 1).isEmpty());
    EXPECT_EQ(Doc.JX().MeasData().Grid().GetRowCount(), 2);
}

TEST_F(MeasListTest, OtherModelsKeepTheDescriptionInTheHiddenConnectionColumn)
{
    Src.Zavra = false;
    List->AddMeasurement(false, QStringLiteral("desc"), -1);
    // With Zavra off the description goes to column 3 instead of 2. The cell can be read although
    // its width of -1 hides the column.
    EXPECT_EQ(Cell(3, 1), QStringLiteral("desc"));
    EXPECT_EQ(List->sgMeasData->ColWidths(3), -1);
    EXPECT_EQ(List->sgMeasData->ColWidths(1), -1);
    EXPECT_EQ(List->sgMeasData->ColWidths(4), -1);
}

TEST_F(MeasListTest, ToolsWithoutPrinterEndAtRecordTimer)
{
    EXPECT_EQ(List->bnTools->StateMax(), 9);
}

TEST_F(MeasListTest, AllListsAgreeAfterAChangeAndTheDocumentKeepsTheRowOnDisk)
{
    TJXMeasList Second(nullptr, Src, &Doc, &Pages, QString());
    // Second never loads anything itself. It sees the new row only because its handle is
    // registered to be told about changes.
    Bus.RegisterHWND(Second.Handle());
    List->AddMeasurement(false, QStringLiteral("shared"), -1);
    EXPECT_EQ(Second.sgMeasData->Cells(2, 1), QStringLiteral("shared"));

    const QString File = Tmp.File("test.xml");
    ASSERT_TRUE(Doc.Save(File, true, false)) << Doc.LastError().toStdString();
    // Reading into a separate document makes sure that the rows in Third come from the file and
    // not from the document in memory.
    TQVXML Loaded;
    ASSERT_TRUE(Loaded.Load(File));
    TJXMeasList Third(nullptr, Src, &Loaded, nullptr, QString());
    Third.LoadFromXML(1);
    EXPECT_EQ(Third.sgMeasData->Cells(2, 1), QStringLiteral("shared"));
    EXPECT_EQ(Third.sgMeasData->Cells(5, 1), QStringLiteral("10.00 kV"));
    QString Info;
    // The test conditions have to survive saving and loading as well, not just the cells.
    Third.GetMeasInfo(1, Info);
    EXPECT_TRUE(Info.contains(QStringLiteral("Alice")));
}

TEST_F(MeasListTest, RecordTimeIsASetting)
{
    List->RecordTime = 42;
    List->StoreSettings();
    // No load call follows, so the constructor itself must read the value, from the settings file
    // named here.
    TJXMeasList Other(nullptr, Src, &Doc, nullptr, Tmp.File("JX6105a.cfg"));
    EXPECT_EQ(Other.RecordTime, 42);
    EXPECT_FALSE(Other.RecordTimeEnabled) << "automatic recording is off after every start";
}
