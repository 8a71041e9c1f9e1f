// The default column list of a new measurement list: the catalogue's entries "U rms",
// "DF (tan δ)", "I fe (Rp)", "Frequency" and "Ix rms", in that order, for every model and
// user mode (their catalogue indexes differ), and the voltage column shows what was set
// and measured.
#include "AppFixture.h"

#include "foundation/JXConsts.h"
#include "instrument/FWGlobal.h"
#include "views/JXMeasList.h"

using namespace jx::apptest;
namespace JXConsts = jx::foundation::JXConsts;

namespace {

class DefaultColumns : public TAppFixture {
protected:
    // The value columns' titles of the sequence page's list (5 .. the note column).
    QStringList Titles()
    {
        const auto& G = *Main().SequenceML->sgMeasData;
        QStringList R;
        for (int c = 5; c + 1 < G.ColCount(); ++c)
            R << G.Cells(c, 0).trimmed();
        return R;
    }
    QString DocColumns()
    {
        return QString::fromUtf8(
            Program->Document()->JX().Sequence().Node().child("FieldSelection").attribute("Value").value());
    }
};

const QStringList Wanted()
{
    return {JXConsts::SrlUEff(), JXConsts::SrlTgDelta(), JXConsts::SrlIfe(), JXConsts::SrlFrequency(),
            JXConsts::SrlIEffTest()};
}

TEST_F(DefaultColumns, EveryModelGetsTheTablesEntries)
{
    const QStringList Models[] = {{"/SIM"}, {"/SIM", "/6145"}, {"/SIM", "/6085"}, {"/SIM", "/6125"},
                                  {"/SIM", "/EXPERT"}, {"/SIM", "/6145", "/EXPERT"}};
    for (const QStringList& Args : Models) {
        SCOPED_TRACE(Args.join(' ').toStdString());
        Start(Args);
        EXPECT_EQ(Titles(), Wanted());
        // The column list names the same entries in this model's catalogue.
        const QStringList Idx = jx::views::DefaultVisibleColsOf(*Program->Adapter()).split(", ");
        ASSERT_EQ(Idx.size(), 5);
        QStringList Captions;
        for (const QString& I : Idx)
            Captions << Program->Adapter()->CatalogCaption(I.toInt());
        EXPECT_EQ(Captions, Wanted());
        // A new document stores it.
        FW().WinMsgList()->SendNotifyAll(jx::WM_NEW_DOC, 0, 0);
        Pump();
        EXPECT_EQ(DocColumns(), Idx.join(", "));
        Program.reset();
    }
}

TEST_F(DefaultColumns, VoltageColumnShowsTheSetVoltage)
{
    Start({"/SIM", "/6145"});
    auto& G = FW();
    G.SetOpMode(jx::instrument::opMeasure);
    auto* L = Main().SequenceML;
    ASSERT_EQ(Titles().value(0), JXConsts::SrlUEff());
    const struct {
        double U;
        const char* Text;
    } Cases[] = {{2000, "2.000 kV"}, {5000, "5.000 kV"}, {10000, "10.000 kV"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        G.Source().SetACVoltage(C.U, true);
        G.SetHVOn();
        Tick(30);
        L->AddMeasurement(false, QStringLiteral("at %1").arg(C.U), -1);
        const auto& Grid = *L->sgMeasData;
        const QString Cell = Grid.Cells(5, Grid.RowCount() - 1).trimmed();
        EXPECT_EQ(Cell.simplified(), QString::fromLatin1(C.Text).simplified()) << Cell.toStdString();
        G.SetHVOff();
        Tick(2);
    }
}

} // namespace
