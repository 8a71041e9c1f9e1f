#include "tests/support/ScriptedUiServices.h"
#include "tools/ipsettings/IPSettingsForm.h"
#include "touchui/PanelButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace jx::ipsettings;
using namespace jx::platform;

namespace {

// Adapters in memory; a change rewrites the adapter's addresses and routes.
class TFakeSource : public IAdapterSource {
public:
    QList<TNetAdapter> Net;
    bool Rights = true;
    QString FailWith; // non-empty: the next change fails with it
    QStringList Calls;
    TNetSnapshot Restored;

    TNetAdapter* Find(int Index, const QString& MAC)
    {
        for (TNetAdapter& A : Net)
            if (A.Index == Index && A.MACAddress == MAC)
                return &A;
        return nullptr;
    }
    bool Fail(QString* Error)
    {
        if (FailWith.isEmpty())
            return false;
        *Error = FailWith;
        return true;
    }
    bool List(QList<TNetAdapter>& Adapters, QString*) override
    {
        Adapters = Net;
        return true;
    }
    bool Snapshot(int Index, const QString& MAC, TNetSnapshot& S, QString*) override
    {
        const TNetAdapter* A = Find(Index, MAC);
        if (!A)
            return false;
        S = {};
        S.Index = Index;
        S.MACAddress = MAC;
        S.Name = A->Name;
        for (const TNetAddress& N : A->Addresses)
            if (N.Family == AF_INET)
                S.Addresses.append({N.Address, N.PrefixLen});
        return true;
    }
    bool ApplyStatic(int Index, const QString& MAC, const TStaticIp4& Cfg, QString* Error) override
    {
        Calls << QString("static %1 %2 %3/%4 gw %5").arg(Index).arg(MAC, Cfg.Address, Cfg.Mask, Cfg.Gateway);
        if (Fail(Error))
            return false;
        TNetAdapter* A = Find(Index, MAC);
        A->Addresses = {{AF_INET, Cfg.Address, MaskToPrefix(Cfg.Mask)}};
        return true;
    }
    bool ApplyDhcp(int Index, const QString& MAC, QString* Error) override
    {
        Calls << QString("dhcp %1 %2").arg(Index).arg(MAC);
        return !Fail(Error);
    }
    bool ApplySnapshot(const TNetSnapshot& S, QString* Error) override
    {
        Calls << QString("restore %1 %2").arg(S.Index).arg(S.MACAddress);
        Restored = S;
        return !Fail(Error);
    }
    bool CanChange() override { return Rights; }
};

TNetAdapter Adapter(int Index, const QString& Name, const QString& MAC, const QStringList& Addrs, bool DefaultRoute)
{
    TNetAdapter A;
    A.Index = Index;
    A.Name = Name;
    A.MACAddress = MAC;
    for (const QString& S : Addrs)
        A.Addresses.append({S.contains(':') ? AF_INET6 : AF_INET, S.section('/', 0, 0), S.section('/', 1).toInt()});
    if (DefaultRoute)
        A.DefaultRoutes.append({AF_INET, "10.0.0.1", 100});
    return A;
}

class IpSettingsFormTest : public ::testing::Test {
protected:
    IpSettingsFormTest()
    {
        Src.Net = {Adapter(2, "eth0", "02:00:00:00:00:02", {"10.0.0.5/24", "fe80::2/64"}, true),
                   Adapter(7, "eth1", "02:00:00:00:00:07", {"192.168.5.5/24"}, false)};
    }
    TFakeSource Src;
    TScriptedUiServices Ui;
    TUiServicesOverride Override{Ui};
};

TEST_F(IpSettingsFormTest, ShowsTheAdaptersTextsAndDefaults)
{
    TIpSettingsForm F(&Src);
    EXPECT_EQ(F.windowTitle(), "IP Settings");
    EXPECT_EQ(F.bnTestIt->text(), "Set Zavra Ip");
    EXPECT_EQ(F.bnDHCP->text(), "DHCP on");
    EXPECT_EQ(F.bnRestore->text(), "Restore Ip");
    EXPECT_TRUE(F.Memo1->toPlainText().startsWith("It is not possible to communicate with the Zavra.\n\n"));
    EXPECT_TRUE(F.Memo1->toPlainText().contains("Select the Network Adaptor below for communication with the Zavra\v"));
    ASSERT_EQ(F.bnAdapter->StateCount(), 2);
    EXPECT_EQ(F.bnAdapter->GetCaptionOf(0), "eth0:\r\nIP Address:10.0.0.5\r\nfe80::2\r\n");
    EXPECT_EQ(F.bnAdapter->GetCaptionOf(1), "eth1:\r\nIP Address:192.168.5.5\r\n");
    EXPECT_EQ(F.bnAdapter->StateMax(), 1);
    EXPECT_TRUE(F.bnAdapter->Popup());
    EXPECT_FALSE(F.bnAdapter->PopupButton());
    EXPECT_TRUE(F.bnAdapter->PopupAutoClose);
    EXPECT_EQ(F.DefaultSettings().IPAddress, "192.168.0.44");
    EXPECT_EQ(F.DefaultSettings().IPSubNetMask, "255.255.255.0");
    EXPECT_EQ(F.DefaultSettings().DefaultGateWay, "192.168.0.2");
    EXPECT_FALSE(F.DefaultSettings().DHCP);
    EXPECT_EQ(F.InitSnapshots.size(), 2);
    EXPECT_TRUE(F.lbNoRights->isHidden());
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(IpSettingsFormTest, SetZavraIpActsOnTheChosenAdapterByIndexAndMac)
{
    TIpSettingsForm F(&Src);
    F.bnAdapter->SetState(1);
    // A new adapter appears in front of the chosen one before the click.
    Src.Net.prepend(Adapter(1, "usb0", "02:00:00:00:00:01", {"172.16.0.1/16"}, false));
    F.UpdateIps(F.ActCfgAr);
    ASSERT_EQ(F.bnAdapter->State(), 2);
    F.bnTestIt->click();
    EXPECT_EQ(Src.Calls, QStringList{"static 7 02:00:00:00:00:07 192.168.0.44/255.255.255.0 gw 192.168.0.2"});
    EXPECT_EQ(F.bnAdapter->GetCaptionOf(2), "eth1:\r\nIP Address:192.168.0.44\r\n");
    EXPECT_EQ(F.bnAdapter->State(), 2);
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(IpSettingsFormTest, TheAdapterWithTheDefaultRouteNeedsAYes)
{
    const struct {
        int Answer;
        bool Applied;
    } Cases[] = {{mrYes, true}, {mrNo, false}};
    for (const auto& C : Cases) {
        Src.Calls.clear();
        Ui.Clear();
        TIpSettingsForm F(&Src);
        F.bnAdapter->SetState(0);
        Ui.QueueResult(C.Answer);
        F.bnDHCP->click();
        ASSERT_EQ(Ui.QuestionCount(), 1);
        EXPECT_TRUE(Ui.LastQuestion().Text.contains("may lose its network connection"));
        EXPECT_TRUE(Ui.LastQuestion().Buttons.Contains(mbYes));
        EXPECT_EQ(Ui.LastQuestion().DefaultButton, mbNo);
        EXPECT_EQ(Src.Calls, C.Applied ? QStringList{"dhcp 2 02:00:00:00:00:02"} : QStringList{}) << C.Answer;
    }
}

TEST_F(IpSettingsFormTest, RestoreGivesBackTheStartSnapshot)
{
    TIpSettingsForm F(&Src);
    F.bnAdapter->SetState(1);
    F.bnTestIt->click();
    F.bnRestore->click();
    EXPECT_EQ(Src.Calls.last(), "restore 7 02:00:00:00:00:07");
    EXPECT_EQ(Src.Restored.Addresses, (QList<TNetAddr4>{{"192.168.5.5", 24}}));
}

TEST_F(IpSettingsFormTest, EveryFailureIsShownWithItsReason)
{
    TIpSettingsForm F(&Src);
    F.bnAdapter->SetState(1);
    Src.FailWith = "Unable to add the route 0.0.0.0/0 via 192.168.0.2 through eth1: No route to host";
    for (QPushButton* B : {F.bnTestIt, F.bnDHCP, F.bnRestore}) {
        Ui.Clear();
        B->click();
        ASSERT_EQ(Ui.QuestionCount(), 1) << B->text().toStdString();
        EXPECT_EQ(Ui.LastQuestion().Type, mtError);
        EXPECT_TRUE(Ui.LastQuestion().Text.contains(Src.FailWith)) << Ui.LastQuestion().Text.toStdString();
    }
}

TEST_F(IpSettingsFormTest, WithoutTheRightToChangeAddressesTheFormSaysSo)
{
    Src.Rights = false;
    TIpSettingsForm F(&Src);
    EXPECT_FALSE(F.lbNoRights->isHidden());
    EXPECT_TRUE(F.lbNoRights->text().contains("may not change network addresses"));
    for (QPushButton* B : {F.bnTestIt, F.bnDHCP, F.bnRestore})
        EXPECT_FALSE(B->isEnabled());
    F.bnTestIt->click();
    EXPECT_TRUE(Src.Calls.isEmpty());
}

} // namespace
