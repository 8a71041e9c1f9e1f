/*
 * Drives the IP settings form against a real network adapter inside a namespace: it selects the
 * veth adapter, applies the form's preset address, then restores the starting configuration. After
 * each click the outcome is checked twice, in the form's caption and in a fresh adapter listing,
 * so a form that only changed its own display would fail. Answers to the form's questions are
 * queued before the click that asks them.
 */
#include "platform/NetAdapters.h"
#include "tests/support/NetNsFixture.h"
#include "tests/support/ScriptedUiServices.h"
#include "tools/ipsettings/IPSettingsForm.h"
#include "touchui/PanelButton.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace jx::ipsettings;
using namespace jx::platform;
using jx::testsupport::TNetNsPair;

namespace {

// The form on the real adapters of the computer's namespace, whose veth end
// (192.168.7.10/24) carries the computer's default route.
class IpSettingsNsTest : public jx::testsupport::NetNsFixture {
protected:
    IpSettingsNsTest()
    {
        Ns.PcAddr = "192.168.7.10";
        Ns.UnitAddr = "192.168.7.1";
    }
    TScriptedUiServices Ui;
    // Declared after Ui, so it is destroyed first and never outlives the object it refers to.
    TUiServicesOverride Override{Ui};
};

TEST_F(IpSettingsNsTest, SetZavraIpAfterAYesThenRestoreGivesTheStartBack)
{
    ASSERT_TRUE(Ns.Ip({"-n", Ns.PcNs, "route", "add", "default", "via", "192.168.7.1", "dev", Ns.PcIf, "metric", "50"}))
        << Ns.Error.toStdString();
    ASSERT_TRUE(TNetNsPair::RunHere(Ns.PcNs, [&] {
        TIpSettingsForm F;
        int Veth = -1;
        for (int i = 0; i < F.bnAdapter->StateCount(); ++i)
            if (F.bnAdapter->GetCaptionOf(i).startsWith(Ns.PcIf + ":\r\nIP Address:192.168.7.10\r\n"))
                Veth = i;
        // -1 means no caption matched; the assertion then leaves the lambda before SetState can
        // take a bad index.
        ASSERT_GE(Veth, 0);
        F.bnAdapter->SetState(Veth);

        Ui.QueueResult(mrYes);
        F.bnTestIt->click();
        ASSERT_EQ(Ui.QuestionCount(), 1) << Ui.LastQuestion().Text.toStdString();
        EXPECT_TRUE(Ui.LastQuestion().Text.contains("may lose its network connection"));
        EXPECT_TRUE(F.bnAdapter->GetCaptionOf(Veth).startsWith(Ns.PcIf + ":\r\nIP Address:192.168.0.44\r\n"));
        QList<TNetAdapter> L;
        ASSERT_TRUE(ListNetAdapters(L));
        // Looked up by interface index, because the address has just changed and no longer
        // identifies the adapter.
        const TNetAdapter& A = L[FindNetAdapterByIndex(L, F.ActCfgAr[Veth].InterfaceIndex)];
        ASSERT_TRUE(A.DefaultRoute(AF_INET));
        EXPECT_EQ(A.DefaultRoute(AF_INET)->Gateway, "192.168.0.2");
        EXPECT_GT(A.DefaultRoute(AF_INET)->Metric, 50u);

        Ui.QueueResult(mrYes);
        F.bnRestore->click();
        EXPECT_EQ(Ui.QuestionCount(), 2);
        EXPECT_TRUE(F.bnAdapter->GetCaptionOf(Veth).startsWith(Ns.PcIf + ":\r\nIP Address:192.168.7.10\r\n"));
        // A refers into L, which is refilled here, so the adapter is looked up again as B.
        ASSERT_TRUE(ListNetAdapters(L));
        const TNetAdapter& B = L[FindNetAdapterByIndex(L, F.ActCfgAr[Veth].InterfaceIndex)];
        ASSERT_TRUE(B.DefaultRoute(AF_INET));
        EXPECT_EQ(B.DefaultRoute(AF_INET)->Gateway, "192.168.7.1");
        EXPECT_EQ(B.DefaultRoute(AF_INET)->Metric, 50u);
    }));
}

} // namespace
