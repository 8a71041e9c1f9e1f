// The interface setup frame under the offscreen platform: the choices map to
// the interfaces' values both ways, settings without keys, and the ping
// scans on the loopback addresses (one at a time, cancelled, restarted,
// stopped by closing).
#include "bus/ui/I3ESetupFrames.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using namespace jx::bus;
using jx::bus::ui::TI3ESetupFrame;

namespace {

// Processes events until the scan has ended (bounded).
bool WaitScan(TI3ESetupFrame& F, int Ms = 10000)
{
    QElapsedTimer T;
    T.start();
    while (F.Scanning() && T.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();
    return !F.Scanning();
}

QStringList Lines(const TI3ESetupFrame& F) { return F.mmResults->toPlainText().split('\n', Qt::SkipEmptyParts); }

TEST(I3ESetupFrame, SerialChoicesMapBothWays)
{
    TRS232Device D;
    TI3ESetupFrame F;
    struct Case {
        uint32_t Baud;
        int BaudIdx;
        uint32_t BaudBack;
        TRs232Protocol Prot;
        int ProtIdx;
        TEndOfSequence EOS;
        QString EOSText;
        TRs232Parity Parity;
        uint8_t Stop;
        int StopIdx;
    };
    const Case Cases[] = {
        {1200, 2, 9600, rsXOn_XOff, 1, eosNone, "None", rsNone, 1, 0},
        {115200, 6, 115200, rsRTS_CTS, 2, eosEOT, "EOT", rsOdd, 0, 1},
        {9600, 2, 9600, rsNoProtocol, 0, eosCRLF, "CR&LF", rsEven, 1, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Baud);
        D.SetBaudRate(C.Baud);
        D.SetProtocol(C.Prot);
        D.SetEOS(C.EOS);
        D.SetParity(C.Parity);
        D.SetStopBits(C.Stop);
        F.SetRS232Device(&D);
        EXPECT_EQ(F.cbRSBaud->currentIndex(), C.BaudIdx);
        EXPECT_EQ(F.cbHandShake->currentIndex(), C.ProtIdx);
        EXPECT_EQ(F.cbEOS->currentText(), C.EOSText);
        EXPECT_EQ(F.cbRSParity->currentIndex(), int(C.Parity));
        EXPECT_EQ(F.cbRSStopBits->currentIndex(), C.StopIdx);
        // Nothing changed in the fields: storing gives the same values back,
        // except a rate the list does not offer.
        F.FieldsToData(dvRS232);
        EXPECT_EQ(D.GetBaudRate(), C.BaudBack);
        EXPECT_EQ(D.GetProtocol(), C.Prot);
        EXPECT_EQ(D.GetEOS(), C.EOS);
        EXPECT_EQ(D.GetParity(), C.Parity);
        EXPECT_EQ(D.GetStopBits(), C.Stop);
    }
    F.cbRSPort->setCurrentIndex(2);
    F.SetActDevice(dvRS232);
    EXPECT_EQ(F.GetDevSettings(", "), "Com 3, 9600, 8, 1, Even, None, CR&LF");
}

TEST(I3ESetupFrame, SettingsWithoutKeysAndBack)
{
    jx::testsupport::TTempDir Tmp;
    TRS232Device D;
    D.setObjectName("RS232");
    TLANServer L;
    L.setObjectName("LAN");
    L.SetPort(4321);
    D.SetBaudRate(1200);
    D.SetParity(rsOdd);
    D.SetStopBits(0);
    TI3ESetupFrame F;
    F.SetRS232Device(&D);
    F.SetLANDevice(&L);
    {
        jx::platform::TMemIniFile Ini(Tmp.File("empty.cfg"));
        F.LoadSettings(Ini);
    }
    EXPECT_EQ(D.GetBaudRate(), 9600u);
    EXPECT_EQ(D.GetDataBits(), 8);
    EXPECT_EQ(D.GetStopBits(), 1);
    EXPECT_EQ(D.GetParity(), rsNone);
    EXPECT_EQ(D.GetComPort(), rsCOM1);
    EXPECT_EQ(L.GetPort(), 4321);
    // Stored and read again by a second frame.
    F.SetActDevice(dvRS232);
    F.cbRSBaud->setCurrentIndex(4);
    F.cbHandShake->setCurrentIndex(1);
    F.FieldsToData(dvRS232);
    F.cbIPList->insertItem(0, "127.0.0.9");
    {
        jx::platform::TMemIniFile Ini(Tmp.File("s.cfg"));
        F.StoreSettings(Ini);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    TRS232Device D2;
    D2.setObjectName("RS232");
    TLANServer L2;
    L2.setObjectName("LAN");
    TI3ESetupFrame F2;
    F2.SetRS232Device(&D2);
    F2.SetLANDevice(&L2);
    jx::platform::TMemIniFile Ini(Tmp.File("s.cfg"));
    F2.LoadSettings(Ini);
    EXPECT_EQ(F2.ActDevice(), dvRS232);
    EXPECT_EQ(D2.GetBaudRate(), 38400u);
    EXPECT_EQ(D2.GetProtocol(), rsXOn_XOff);
    EXPECT_EQ(L2.GetPort(), 4321);
    EXPECT_EQ(F2.cbIPList->itemText(0), "127.0.0.9");
}

// An owner without a frame (the setup page before its dialog is shown) reads
// and writes the interfaces' settings as a frame does and shows the serial
// settings as the frame's fields would.
TEST(I3ESetupFrame, DeviceSettingsWithoutAFrameAsTheFrameHasThem)
{
    jx::testsupport::TTempDir Tmp;
    struct Case {
        TRs232Port Port;
        uint32_t Baud;
        uint8_t Bits, Stop;
        TRs232Parity Parity;
        TRs232Protocol Prot;
        TEndOfSequence EOS;
        TComDevice Act;
        const char* Text;
    };
    const Case Cases[] = {
        {rsCOM1, 9600, 8, 1, rsNone, rsNoProtocol, eosCRLF, dvLAN, "Com 1, 9600, 8, 1, None, None, CR&LF"},
        {rsCOM3, 115200, 7, 0, rsOdd, rsRTS_CTS, eosEOT, dvRS232, "Com 3, 115200, 7, 2, Odd, RTS / CTS, EOT"},
        // a rate the list does not offer shows as 9600; ports past the list as its last
        {TRs232Port(15), 1200, 8, 1, rsEven, rsXOn_XOff, eosNone, dvRS232, "Com 10, 9600, 8, 1, Even, XOn / XOff, None"},
    };
    int n = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        TRS232Device D;
        D.SetComPort(C.Port);
        D.SetBaudRate(C.Baud);
        D.SetDataBits(C.Bits);
        D.SetStopBits(C.Stop);
        D.SetParity(C.Parity);
        D.SetProtocol(C.Prot);
        D.SetEOS(C.EOS);
        TLANServer L;
        L.SetPort(uint16_t(5025 + n));
        TI3ESetupFrame F;
        F.SetRS232Device(&D);
        F.SetLANDevice(&L);
        F.SetActDevice(C.Act);
        EXPECT_EQ(TI3ESetupFrame::RS232SettingsText(D, ", "), F.GetRS232Settings(", "));
        EXPECT_EQ(TI3ESetupFrame::RS232SettingsText(D, ", "), QString::fromLatin1(C.Text));
        // The frame's file and the owner's give the same interfaces and choice.
        const QString ByFrame = Tmp.File(QStringLiteral("frame%1.cfg").arg(n));
        const QString ByOwner = Tmp.File(QStringLiteral("owner%1.cfg").arg(n));
        ++n;
        {
            jx::platform::TMemIniFile Ini(ByFrame);
            F.StoreSettings(Ini);
            ASSERT_TRUE(Ini.UpdateFile());
            jx::platform::TMemIniFile Own(ByOwner);
            TI3ESetupFrame::StoreDeviceSettings(Own, "I3ESetupFrame1", C.Act, &D, &L, nullptr);
            ASSERT_TRUE(Own.UpdateFile());
        }
        for (const QString& File : {ByFrame, ByOwner}) {
            SCOPED_TRACE(File.toStdString());
            TRS232Device D2;
            TLANServer L2;
            jx::platform::TMemIniFile Ini(File);
            const TComDevice Other = C.Act == dvLAN ? dvRS232 : dvLAN;
            EXPECT_EQ(TI3ESetupFrame::LoadDeviceSettings(Ini, "I3ESetupFrame1", Other, &D2, &L2, nullptr), C.Act);
            EXPECT_EQ(TI3ESetupFrame::RS232SettingsText(D2, ", "), TI3ESetupFrame::RS232SettingsText(D, ", "));
            EXPECT_EQ(D2.GetBaudRate(), C.Baud);
            EXPECT_EQ(L2.GetPort(), L.GetPort());
        }
    }
    // Without a stored choice the owner's stays.
    TRS232Device D;
    jx::platform::TMemIniFile Empty(Tmp.File("empty.cfg"));
    EXPECT_EQ(TI3ESetupFrame::LoadDeviceSettings(Empty, "I3ESetupFrame1", dvRS232, &D, nullptr, nullptr), dvRS232);
}

TEST(I3ESetupFrame, ScanDefaultsLieInTheInstrumentSubnet)
{
    TI3ESetupFrame F;
    EXPECT_EQ(F.edIPAddress->text(), "192.168.0.1");
    EXPECT_EQ(F.edLast->text(), "254");
    for (int i = 0; i < F.cbIPList->count(); ++i)
        EXPECT_TRUE(F.cbIPList->itemText(i).startsWith("192.168.0.")) << F.cbIPList->itemText(i).toStdString();
}

TEST(I3ESetupFrame, LoopbackRangeAndListScans)
{
    TI3ESetupFrame F;
    F.edIPAddress->setText("127.0.0.1");
    F.edLast->setText("3");
    F.ScanClick();
    ASSERT_TRUE(WaitScan(F));
    EXPECT_EQ(Lines(F), (QStringList{"IP: 127.0.0.1 found", "IP: 127.0.0.2 found", "IP: 127.0.0.3 found"}));
    // A last number below the first: nothing pinged, nothing shown.
    F.edLast->setText("0");
    F.ScanClick();
    ASSERT_TRUE(WaitScan(F));
    EXPECT_TRUE(Lines(F).isEmpty());
    // A list entry typed in goes first; silent ones are listed as such.
    F.OnPing = [](const QByteArray& A) { return A.startsWith("127."); };
    F.cbIPList->clear();
    F.cbIPList->addItems({"10.255.255.1"});
    F.cbIPList->setEditText("127.0.0.5");
    F.bnScanListClick();
    ASSERT_TRUE(WaitScan(F));
    EXPECT_EQ(Lines(F), (QStringList{"IP: 127.0.0.5 found", "IP: 10.255.255.1 NOT found"}));
}

TEST(I3ESetupFrame, CancelRestartAndNoNesting)
{
    TI3ESetupFrame F;
    std::atomic<int> Pinged{0};
    F.OnPing = [&](const QByteArray&) {
        ++Pinged;
        QThread::msleep(20);
        return false;
    };
    F.edIPAddress->setText("10.0.0.1");
    F.edLast->setText("50");
    F.ScanClick();
    ASSERT_TRUE(F.Scanning());
    F.ScanClick(); // ignored while a scan runs
    F.bnScanListClick();
    F.CancelBtn->click();
    ASSERT_TRUE(WaitScan(F));
    EXPECT_LT(Pinged.load(), 50);
    // Restarted, it runs to the end.
    Pinged = 0;
    F.edLast->setText("5");
    F.ScanClick();
    ASSERT_TRUE(WaitScan(F));
    EXPECT_EQ(Pinged.load(), 5);
    EXPECT_EQ(F.mmResults->toPlainText(), ".....");
}

TEST(I3ESetupFrame, ClosingOrOKStopsARunningScan)
{
    std::atomic<int> Pinged{0};
    auto Slow = [&](const QByteArray&) {
        ++Pinged;
        QThread::msleep(20);
        return false;
    };
    {
        auto* F = new TI3ESetupFrame;
        F->OnPing = Slow;
        F->edIPAddress->setText("10.0.0.1");
        F->edLast->setText("200");
        F->ScanClick();
        delete F; // waits for the current address only
    }
    EXPECT_LT(Pinged.load(), 200);
    Pinged = 0;
    TI3ESetupFrame F;
    F.OnPing = Slow;
    F.edIPAddress->setText("10.0.0.1");
    F.edLast->setText("200");
    F.ScanClick();
    F.OKBtn->click();
    EXPECT_FALSE(F.Scanning());
    EXPECT_LT(Pinged.load(), 200);
}

} // namespace
