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
