/*
 * Exercises the IP settings form against adapters held in memory and scripted message boxes, so
 * that no test changes the machine's real network. The fixture owns the fake adapter source and
 * the scripted answers; a test builds a form on them, presses its buttons and then reads the log
 * of requested changes, the captions and the questions asked. DHCP requests run on the form's
 * worker thread, so tests that press that button run the event loop until the wait is over before
 * they check the outcome.
 */
#include "tests/support/ScreenGeometry.h"
#include "tests/support/ScriptedUiServices.h"
#include "tools/ipsettings/IPSettingsForm.h"
#include "touchui/PanelButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <QScrollBar>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>
#include <sys/socket.h>

using namespace jx::ipsettings;
using namespace jx::platform;

namespace {

// Adapters in memory; a change rewrites the adapter's addresses and routes.
class TFakeSource : public IAdapterSource {
public:
    QList<TNetAdapter> Net;
    // What CanChange reports; tests set it before they build the form.
    bool Rights = true;
    QString FailWith; // non-empty: the next change fails with it
    // Requested changes in order, logged before the failure check, so a refused change appears
    // too. DHCP entries are added on the worker thread; tests read them once the wait has ended.
    QStringList Calls;
    TNetSnapshot Restored;

    // Index and MAC address must both match. The pointer leads into Net and is good only until
    // that list changes.
    TNetAdapter* Find(int Index, const QString& MAC)
    {
        for (TNetAdapter& A : Net)
            if (A.Index == Index && A.MACAddress == MAC)
                return &A;
        return nullptr;
    }
    // Error must not be null while FailWith is set. The text is not cleared here, so one setting
    // makes a whole series of changes fail.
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
        // Replaces the whole list, IPv6 entries included, so the caption read back afterwards
        // shows the new address alone.
        A->Addresses = {{AF_INET, Cfg.Address, MaskToPrefix(Cfg.Mask)}};
        return true;
    }
    // Runs on the form's worker thread. With Hold set it waits, like the DHCP
    // client for a lease, until the test releases it or the form cancels.
    std::atomic<bool> Hold{false};
    // Tells a cancelled wait from one that ended by itself. Atomic because the worker sets it
    // while the test thread reads it.
    std::atomic<bool> SawCancel{false};
    bool ApplyDhcp(int Index, const QString& MAC, QString* Error, const std::atomic<bool>* Cancel) override
    {
        Calls << QString("dhcp %1 %2").arg(Index).arg(MAC);
        // At most 2000 rounds of 5 ms, about 10 seconds, so a hold that nobody releases cannot
        // hang the test run. Without Hold the body is skipped and Cancel is not looked at.
        for (int i = 0; Hold && i < 2000; ++i) {
            if (Cancel && *Cancel) {
                SawCancel = true;
                *Error = "cancelled";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A successful lease leaves the adapter's addresses as they were; it shows only in Calls.
        return !Fail(Error);
    }
    bool ApplySnapshot(const TNetSnapshot& S, QString* Error) override
    {
        Calls << QString("restore %1 %2").arg(S.Index).arg(S.MACAddress);
        // Kept for the test to compare; the adapters in Net do not change.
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

// Lets the form's DHCP wait end and its result come back to the form.
void WaitForDhcp(TIpSettingsForm& F)
{
    // The result reaches the form through this thread's event loop, so sleeping alone would not
    // end the wait. Returns after about 10 seconds at the latest, and skips the loop when no wait
    // is running, as after a declined question.
    for (int i = 0; F.IsWaiting() && i < 2000; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QCoreApplication::processEvents();
}

// Each test gets a fresh fixture. Override is declared after Ui, so it is destroyed first and
// never refers to a dead object.
class IpSettingsFormTest : public ::testing::Test {
protected:
    IpSettingsFormTest()
    {
        // Only eth0, at position 0, has a default route. Tests that want no confirmation question
        // choose eth1 at position 1.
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
    EXPECT_TRUE(F.Memo1->toPlainText().contains("Select the Network Adaptor below for communication with the Zavra\n"));
    for (const QChar C : F.Memo1->toPlainText())
        EXPECT_TRUE(C == '\n' || C.isPrint()) << "non-printing character " << int(C.unicode());
    ASSERT_EQ(F.bnAdapter->StateCount(), 2);
    // The prefix length is left out, and only the first address carries the "IP Address:" label.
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
    // The form is not shown here, so isVisible would be false for every label; isHidden tells
    // whether this one was hidden on purpose.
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
    // eth1 moved from position 1 to 2. A choice kept by position would now point at eth0 and
    // change the wrong adapter.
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
        // The answer has to be queued before the click that raises the question.
        Ui.QueueResult(C.Answer);
        F.bnDHCP->click();
        WaitForDhcp(F);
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
        // Cleared for each button, so that the expected count is one every time.
        Ui.Clear();
        B->click();
        WaitForDhcp(F);
        ASSERT_EQ(Ui.QuestionCount(), 1) << B->text().toStdString();
        EXPECT_EQ(Ui.LastQuestion().Type, mtError);
        EXPECT_TRUE(Ui.LastQuestion().Text.contains(Src.FailWith)) << Ui.LastQuestion().Text.toStdString();
    }
}

TEST_F(IpSettingsFormTest, TheDhcpWaitKeepsTheFormAliveAndCancelEndsIt)
{
    const struct {
        bool Cancel;
        // Zero in both cases: a cancel makes ApplyDhcp return false with an error text, yet the
        // user must not get an error box for it.
        int ErrorBoxes;
    } Cases[] = {{false, 0}, {true, 0}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Cancel ? "cancelled" : "leased");
        Src.Calls.clear();
        Src.SawCancel = false;
        Ui.Clear();
        TIpSettingsForm F(&Src);
        F.show();
        F.bnAdapter->SetState(1);
        // Set before the click; otherwise the worker could finish before the waiting state is
        // checked.
        Src.Hold = true;
        F.bnDHCP->click(); // returns at once: the wait runs beside the form
        ASSERT_TRUE(F.IsWaiting());
        QCoreApplication::processEvents();
        EXPECT_TRUE(F.lbWait->isVisible());
        for (QWidget* W : std::initializer_list<QWidget*>{F.bnTestIt, F.bnDHCP, F.bnRestore, F.bnOk, F.bnAdapter})
            EXPECT_FALSE(W->isEnabled()) << W->objectName().toStdString();
        EXPECT_TRUE(F.bnCancel->isEnabled());
        if (C.Cancel) {
            F.bnCancel->click(); // ends the wait, not the form
            EXPECT_TRUE(F.isVisible());
        } else {
            Src.Hold = false; // the lease comes
        }
        WaitForDhcp(F);
        EXPECT_FALSE(F.IsWaiting());
        EXPECT_EQ(bool(Src.SawCancel), C.Cancel);
        EXPECT_TRUE(F.isVisible());
        EXPECT_FALSE(F.lbWait->isVisible());
        EXPECT_TRUE(F.bnDHCP->isEnabled());
        EXPECT_EQ(Ui.QuestionCount(), C.ErrorBoxes);
        EXPECT_EQ(Src.Calls, QStringList{"dhcp 7 02:00:00:00:00:07"});
    }
}

TEST_F(IpSettingsFormTest, ClosingTheFormDuringTheDhcpWaitStopsTheWait)
{
    Src.Hold = true;
    {
        TIpSettingsForm F(&Src);
        F.bnAdapter->SetState(1);
        F.bnDHCP->click();
        ASSERT_TRUE(F.IsWaiting());
    }
    // Read right after the form is gone, with no event loop in between: the form's destruction
    // itself must cancel the worker and wait for it.
    EXPECT_TRUE(Src.SawCancel);
}

TEST_F(IpSettingsFormTest, EveryTextHasRoomOnTheForm)
{
    Src.Rights = false;
    TIpSettingsForm F(&Src);
    const QFontMetrics M = F.bnAdapter->fontMetrics();
    // An adapter with two addresses: three lines on the button and in its popup.
    EXPECT_GE(F.bnAdapter->height(), 3 * M.lineSpacing() + 6);
    for (QLabel* L : {F.lbNoRights, F.lbWait}) {
        // heightForWidth gives the height the wrapped text needs at the label's present width.
        EXPECT_GE(L->height(), L->heightForWidth(L->width())) << L->objectName().toStdString();
        EXPECT_LE(L->geometry().bottom(), F.height()) << L->objectName().toStdString();
    }
    EXPECT_LE(F.bnCancel->geometry().bottom(), F.lbNoRights->y());
}

// The message is read whole, without scrolling; the adapters' texts, a long
// description among them, keep a margin inside their box.
TEST_F(IpSettingsFormTest, TheMessageIsWholeAndTheAdapterTextHasAMargin)
{
    Src.Net.append(Adapter(9, "Intel(R) Ethernet Connection I219-LM of the measuring PC", "02:00:00:00:00:09",
                           {"172.16.0.9/16", "172.16.0.10/16"}, false));
    TIpSettingsForm F(&Src);
    F.show();
    QCoreApplication::processEvents();
    QPlainTextEdit* M = F.Memo1;
    EXPECT_TRUE(M->toPlainText().contains("with the Zavra\n\nand confirm it"));
    // A scroll range that ends at 0 means that no line lies outside the box.
    EXPECT_EQ(M->verticalScrollBar()->maximum(), 0) << "the message scrolls";
    const QFontMetrics FM = F.bnAdapter->fontMetrics();
    const int Inner = F.bnAdapter->width() - 2 * jx::touchui::TPanelButton::WrapMargin;
    for (int i = 0; i <= F.bnAdapter->StateMax(); ++i) {
        const QString T = F.bnAdapter->GetCaptionOf(i);
        // The height of 10000 is only a generous limit, so the result is the real height of the
        // text wrapped to the inner width.
        const QRect R = FM.boundingRect(QRect(0, 0, Inner, 10000), Qt::AlignCenter | Qt::TextWordWrap, T);
        EXPECT_LE(R.height() + 4, F.bnAdapter->height()) << T.toStdString();
        // Wrapping breaks between words, so a single word wider than the inner width would stick
        // out; each is measured alone.
        for (const QString& L : T.split(QRegularExpression("\\r?\\n")))
            for (const QString& Word : L.split(' ', Qt::SkipEmptyParts))
                EXPECT_LE(FM.horizontalAdvance(Word), Inner) << Word.toStdString();
    }
    EXPECT_LE(F.geometry().height(), 600);
}

TEST_F(IpSettingsFormTest, WithoutTheRightToChangeAddressesTheFormSaysSo)
{
    Src.Rights = false;
    TIpSettingsForm F(&Src);
    EXPECT_FALSE(F.lbNoRights->isHidden());
    EXPECT_TRUE(F.lbNoRights->text().contains("may not change network addresses"));
    for (QPushButton* B : {F.bnTestIt, F.bnDHCP, F.bnRestore})
        EXPECT_FALSE(B->isEnabled());
    // Qt ignores click() on a disabled button, so nothing may reach the log.
    F.bnTestIt->click();
    EXPECT_TRUE(Src.Calls.isEmpty());
}

} // namespace

namespace {

// The form on the instrument's 800 x 600 screen, with and without the right
// to change addresses and while it waits for DHCP.
TEST_F(IpSettingsFormTest, TheFormFitsTheScreen)
{
    for (const bool Rights : {true, false}) {
        Src.Rights = Rights;
        TIpSettingsForm F(&Src);
        F.show();
        QCoreApplication::processEvents();
        const QStringList G = jx::screencheck::ShotFaults(&F, Rights ? "Tool-IPSettings" : "Tool-IPSettings-NoRights",
                                                          jx::screencheck::TextOf);
        EXPECT_TRUE(G.isEmpty()) << G.join("\n  ").toStdString();
        // The first click opens the adapter list, whose panel is checked separately from the form;
        // the second click closes it again.
        F.bnAdapter->Click();
        QCoreApplication::processEvents();
        if (F.bnAdapter->IsPopupOpen()) {
            const QStringList P = jx::screencheck::ShotFaults(F.bnAdapter->PopupPanel, "Tool-IPSettings-Adapters",
                                                              jx::screencheck::TextOf);
            EXPECT_TRUE(P.isEmpty()) << P.join("\n  ").toStdString();
            F.bnAdapter->Click();
        }
    }
}

} // namespace
