// The sequence page's grid offscreen: rows inserted, blanked and deleted
// with their limits, numbering of pause rows, editing and keys.
#include "SeqPageFixture.h"

#include "foundation/JXConsts.h"

#include <QKeyEvent>
#include <QTest>

using namespace jx::app;
using namespace jx::apptest;

namespace {

class TSeqPage : public TSeqMachine {
protected:
    jx::document::TXMLSequenceType Seq() { return FW.Doc.JX().Sequence(); }
    void AddLimit(int ARow, const char* AValue)
    {
        Seq().AddLimit(ARow, QStringLiteral(" UST A"), QStringLiteral("V16"), QString::fromLatin1(AValue), false, 0, 16,
                       1.0);
    }
    // The limit values of the rows, in row order ("" for a row without).
    QStringList LimitValues()
    {
        QStringList L;
        const auto G = Seq().Grid();
        for (int r = 1; r < G.GetRowCount(); ++r) {
            pugi::xml_node N = G.GetRowNode(r).child("Limit");
            L << (N ? QString::fromUtf8(N.attribute("Value").value()) : QString());
        }
        return L;
    }
};

} // namespace

TEST_F(TSeqPage, InsertAndDeleteMoveTheLimitsWithTheirRows)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}, {" 3 kV", {{4, "c"}}, ""}});
    AddLimit(1, "L1");
    AddLimit(2, "L2");
    AddLimit(3, "L3");
    ASSERT_EQ(LimitValues(), QStringList({"L1", "L2", "L3"}));

    Page->sgSequence->SetRow(1);
    Page->acInsertRowExecute();
    ASSERT_EQ(Page->sgSequence->RowCount(), 5);
    // The new row is a copy of row 1 after it; the last row takes the last voltage.
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 2), QStringLiteral("Row 1"));
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 3), QStringLiteral("Row 2"));
    EXPECT_EQ(LimitValues(), QStringList({"L1", "", "L2", "L3"}));

    // Delete rows 2 and 3 (the copy and old row 2).
    Page->sgSequence->setCurrentIndex(Page->sgSequence->Model().index(2, 1));
    Page->sgSequence->selectionModel()->select(
        QItemSelection(Page->sgSequence->Model().index(2, 1), Page->sgSequence->Model().index(3, 1)),
        QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrOk);
    Page->acDeleteRowsExecute();
    ASSERT_EQ(Page->sgSequence->RowCount(), 3);
    EXPECT_EQ(Page->sgSequence->Cells(scDescr, 2), QStringLiteral("Row 3"));
    EXPECT_EQ(LimitValues(), QStringList({"L1", "L3"}));
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgDeleteSelRows());
}

TEST_F(TSeqPage, InsertIntoAnEmptyGridFillsTheDefaults)
{
    Page->sgSequence->SetRowCount(1);
    Page->acInsertRowExecute();
    ASSERT_EQ(Page->sgSequence->RowCount(), 2);
    const QStringList Expected{"1", " Side", "5 kV", " 50 Hz", " x ", " x ", "   ", "   ", "   ", "   ", "   ", "None", ""};
    EXPECT_EQ(Page->sgSequence->Rows(1).mid(0, SeqColCount), Expected);
}

TEST_F(TSeqPage, PauseRowsHaveNoNumberAndBlankRowAsksFirst)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    Page->sgSequence->SetRow(1);
    Ui.QueueResult(jx::platform::mrCancel);
    Page->acBlankRowExecute();
    EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 1), QStringLiteral(" 1 kV"));
    Ui.QueueResult(jx::platform::mrOk);
    Page->acBlankRowExecute();
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgClearSelLine());
    EXPECT_TRUE(Page->sgSequence->Cells(scVoltage, 1).isEmpty());
    EXPECT_TRUE(Page->sgSequence->Cells(scNr, 1).isEmpty());
    EXPECT_EQ(Page->sgSequence->Cells(scNr, 2), QStringLiteral("2"));
    // Stored into the document file.
    jx::document::TQVXML Stored;
    ASSERT_TRUE(Stored.Load(FW.Doc.GetFileName()));
    EXPECT_TRUE(Stored.JX().Sequence().Grid().GetCell(scVoltage, 1).trimmed().isEmpty());
}

TEST_F(TSeqPage, KeysOpenTheEditorOfTheCursorColumn)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    auto& G = *Page->sgSequence;
    G.setCurrentIndex(G.Model().index(1, scDescr));
    const struct {
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
        bool Opens;
    } Cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", true},     {Qt::Key_F2, Qt::NoModifier, "", true},
        {Qt::Key_Home, Qt::NoModifier, "", false},  {Qt::Key_End, Qt::NoModifier, "", false},
        {Qt::Key_F1, Qt::NoModifier, "", false},    {Qt::Key_A, Qt::ShiftModifier, "A", false},
        {Qt::Key_Insert, Qt::ShiftModifier, "", false},
    };
    for (const auto& C : Cases) {
        Ui.Clear();
        Ui.QueueCancel();
        QKeyEvent E(QEvent::KeyPress, C.Key, C.Mods, QString::fromLatin1(C.Text));
        QCoreApplication::sendEvent(&G, &E);
        EXPECT_EQ(Ui.QuestionCount() == 1 && Ui.LastQuestion().Kind == jx::platform::uqInputQuery, C.Opens)
            << C.Key << " " << C.Text;
    }
    EXPECT_EQ(G.RowCount(), 2);
    // Right skips nothing on the Zavra grid; Insert adds a row.
    QKeyEvent Ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QCoreApplication::sendEvent(&G, &Ins);
    EXPECT_EQ(G.RowCount(), 3);
}

TEST_F(TSeqPage, CommittedValuesFollowTheBlankRuleAndTheLimits)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}});
    FW.MaxVolt = 10000;
    const struct {
        int Col;
        const char* Before;
        const char* Typed;
        const char* After;
    } Cases[] = {
        {scVoltage, " 1 kV", "7 kV", "7 kV"},
        {scVoltage, " 1 kV", "12 kV", " 1 kV"}, // above the maximum: not committed
        {scFrequency, " 50 Hz", "60 Hz", "60 Hz"},
        {scFrequency, " 50 Hz", "1000 Hz", " 50 Hz"},
        {scDescr, "HV side", "LV side", " LV side"},
        {scFirstConn, " a ", "C hl", "C hl"},
    };
    for (const auto& C : Cases) {
        Page->sgSequence->SetCells(C.Col, 1, QString::fromUtf8(C.Before));
        Ui.QueueText(QString::fromUtf8(C.Typed));
        Page->EditSeqCell(C.Col, 1);
        EXPECT_EQ(Page->sgSequence->Cells(C.Col, 1), QString::fromUtf8(C.After)) << C.Typed;
    }
    // The instruction is stored escaped, and the edit reaches the document file.
    Ui.QueueText(QStringLiteral("Line 1\r\n#AutoRange=1"));
    EXPECT_TRUE(Page->EditSeqCell(scText, 1));
    EXPECT_EQ(Page->sgSequence->Cells(scText, 1), QStringLiteral("Line 1\\r\\n#AutoRange=1"));
    jx::document::TQVXML Stored;
    ASSERT_TRUE(Stored.Load(FW.Doc.GetFileName()));
    EXPECT_EQ(Stored.JX().Sequence().Grid().GetCell(scText, 1), QStringLiteral("Line 1\\r\\n#AutoRange=1"));
    EXPECT_FALSE(FW.MeasStopped); // measuring resumed
}

TEST_F(TSeqPage, OneValueForSeveralSelectedCells)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}, {" 3 kV", {{4, "c"}}, ""}});
    auto& G = *Page->sgSequence;
    G.setCurrentIndex(G.Model().index(1, 4));
    G.selectionModel()->select(QItemSelection(G.Model().index(1, 4), G.Model().index(3, 8)),
                               QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrOk);
    EXPECT_TRUE(Page->CheckMultipleCellSelected());
    EXPECT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to apply 'a' for all selected fields?"));
    for (int r = 1; r <= 3; ++r)
        for (int c = 4; c <= 8; ++c)
            EXPECT_EQ(G.Cells(c, r), QStringLiteral("a")) << c << "," << r;
    // A single cell, or cells outside the labels over several columns, do not qualify.
    G.selectionModel()->select(G.Model().index(1, 2), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(Page->CheckMultipleCellSelected());
    G.selectionModel()->select(QItemSelection(G.Model().index(1, 1), G.Model().index(2, 2)),
                               QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(Page->CheckMultipleCellSelected());
    EXPECT_EQ(Ui.QuestionCount(), 1);
}

TEST_F(TSeqPage, PicturesAreStoredRelativeToTheDocumentRoot)
{
    FW.Root = Tmp.Path() + "/root";
    FW.Bitmap = FW.Root + "/Bitmap";
    QDir().mkpath(FW.Root + "/Pics");
    QDir().mkpath(Tmp.Path() + "/other");
    auto Touch = [](const QString& F, const QByteArray& B = "BM") {
        QFile f(F);
        f.open(QIODevice::WriteOnly);
        f.write(B);
    };
    Touch(FW.Root + "/Pics/a.bmp");
    Touch(Tmp.Path() + "/other/b.bmp", "BM-other");
    const struct {
        QString Chosen;
        QList<int> Answers;
        QString Cell;
    } Cases[] = {
        {FW.Root + "/Pics/a.bmp", {}, "Pics\\a.bmp"},
        {Tmp.Path() + "/other/b.bmp", {}, "Bitmap\\b.bmp"},
        {Tmp.Path() + "/other/b.bmp", {jx::platform::mrCancel}, "unchanged"}, // exists: Cancel abandons
        {Tmp.Path() + "/other/b.bmp", {jx::platform::mrOk}, "Bitmap\\b.bmp"},
        {Tmp.Path() + "/other/none.bmp", {}, "None"},
        {Tmp.Path() + "/other/missing.bmp", {}, "None"},
    };
    for (const auto& C : Cases) {
        Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("unchanged"));
        Ui.QueueAnswer({jx::platform::mrOk, true, C.Chosen});
        for (int A : C.Answers)
            Ui.QueueResult(A);
        Page->EditSeqCell(scPicture, 1);
        EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), C.Cell) << C.Chosen.toStdString();
    }
    EXPECT_EQ(jx::testsupport::ReadFileBytes(FW.Bitmap + "/b.bmp"), QByteArray("BM-other"));

    // A failed copy is reported and stores nothing: the picture folder is a file.
    QDir(FW.Bitmap).removeRecursively();
    Touch(FW.Bitmap);
    Page->sgSequence->SetCells(scPicture, 1, QStringLiteral("unchanged"));
    Ui.QueueAnswer({jx::platform::mrOk, true, Tmp.Path() + "/other/b.bmp"});
    const int Asked = Ui.QuestionCount();
    Page->EditSeqCell(scPicture, 1);
    EXPECT_EQ(Page->sgSequence->Cells(scPicture, 1), QStringLiteral("unchanged"));
    EXPECT_EQ(Ui.QuestionCount(), Asked + 2); // the file dialog and the message
}

TEST_F(TSeqPage, DeleteLimitsOfTheSelectedFields)
{
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}});
    AddLimit(1, "L1");
    AddLimit(2, "L2");
    auto& G = *Page->sgSequence;
    G.setCurrentIndex(G.Model().index(2, 4));
    G.selectionModel()->select(G.Model().index(2, 4), QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrCancel);
    Page->RunTool(3);
    EXPECT_EQ(LimitValues(), QStringList({"L1", "L2"}));
    Ui.QueueResult(jx::platform::mrOk);
    Page->RunTool(3);
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SMsgDeleteSelLimits());
    EXPECT_EQ(LimitValues(), QStringList({"L1", ""}));
}
