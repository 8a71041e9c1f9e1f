// The remote interface setup dialog under the offscreen platform.
#include "FakeRemoteHost.h"
#include "RemoteTestClient.h"

#include "remote/JXRemote.h"
#include "remote/ui/JXI3ESetupDlg.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <poll.h>
#include <pty.h>
#include <termios.h>

using namespace jx::remote;
using jx::remote::ui::TJXI3ESetupDlg;

TEST(SetupDialog, FieldsGoIntoTheChosenInterfaceOnlyOnOK)
{
    jx::bus::TLANServer Lan;
    jx::bus::TRS232Device Port;
    Lan.SetPort(23451);
    {
        TJXI3ESetupDlg D;
        auto* F = D.I3ESetupFrame1;
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Setup Remote Interface"));
        D.SetInterfaces(&Lan, &Port, &Lan);
        EXPECT_TRUE(F->rbLAN->isChecked());
        EXPECT_TRUE(F->rb488->isHidden());
        EXPECT_EQ(F->edPort->text(), "23451");
        F->edPort->SetText("23500");
        F->CancelBtn->click();
        EXPECT_EQ(D.result(), int(QDialog::Rejected));
        EXPECT_EQ(Lan.GetPort(), 23451);
    }
    {
        TJXI3ESetupDlg D;
        auto* F = D.I3ESetupFrame1;
        D.SetInterfaces(&Lan, &Port, &Port);
        EXPECT_TRUE(F->rbRS232->isChecked());
        EXPECT_FALSE(F->pnRS232->isHidden());
        F->cbRSPort->setCurrentIndex(2);
        F->cbRSBaud->setCurrentIndex(3);
        F->cbRSParity->setCurrentIndex(2);
        F->OKBtn->click();
        EXPECT_EQ(D.result(), int(QDialog::Accepted));
        EXPECT_EQ(D.ChosenInterface(), &Port);
        EXPECT_EQ(Port.GetComPort(), jx::bus::rsCOM3);
        EXPECT_EQ(Port.GetBaudRate(), 19200u);
        EXPECT_EQ(Port.GetParity(), jx::bus::rsEven);
    }
}

TEST(SetupDialog, OKMovesTheServerAndStoresTheSettings)
{
    jx::testsupport::TTempDir Dir;
    jx::remote::test::TFakeRemoteHost Host;
    Host.ConfigFile = Dir.File("JX6105a.cfg");
    {
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[JXRemote]\r\nLANPort=0\r\n");
    }
    TJXRemote R(&Host);
    ASSERT_TRUE(R.Parser->IsRunning());
    // Choose another free port and confirm: the server listens there.
    uint16_t Free;
    {
        jx::bus::TLANServer Probe;
        Probe.SetPort(0);
        Probe.Open();
        Free = Probe.GetPort();
    }
    QTimer::singleShot(0, [&] {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(D, nullptr);
        auto* F = D->findChild<jx::bus::ui::TI3ESetupFrame*>();
        ASSERT_NE(F, nullptr);
        F->rbLAN->setChecked(true);
        F->edPort->SetText(QString::number(Free));
        F->OKBtn->click();
    });
    EXPECT_EQ(TJXI3ESetupDlg::Execute(R), int(QDialog::Accepted));
    ASSERT_TRUE(R.Parser->IsRunning());
    EXPECT_EQ(R.LANServer->GetPort(), Free);
    jx::remote::test::TRemoteTestClient C;
    ASSERT_TRUE(C.Connect(Free));
    EXPECT_EQ(C.Ask("*IDN?"), QByteArray("Kestrow Test AG, JX 6105a, 0, 3.1.4"));
    QFile F(Host.ConfigFile);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_TRUE(F.readAll().contains("LANPort=" + QByteArray::number(Free)));
}

// OK with the serial port chosen moves the server to it: a host on the other
// end of a pseudo-terminal gets its answer there.
TEST(SetupDialog, OKMovesTheServerToASerialPort)
{
    jx::testsupport::TTempDir Dir;
    jx::remote::test::TFakeRemoteHost Host;
    Host.ConfigFile = Dir.File("JX6105a.cfg");
    {
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[JXRemote]\r\nLANPort=0\r\n");
    }
    int Master = -1, Slave = -1;
    char Name[256] = {};
    ASSERT_EQ(::openpty(&Master, &Slave, Name, nullptr, nullptr), 0);
    termios Raw{};
    ::tcgetattr(Master, &Raw);
    ::cfmakeraw(&Raw);
    ::tcsetattr(Master, TCSANOW, &Raw);
    jx::bus::TRS232Device::SetComPortPath(2, Name); // "Com 2"
    TJXRemote R(&Host);
    ASSERT_TRUE(R.Parser->IsRunning());
    QTimer::singleShot(0, [&] {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(D, nullptr);
        auto* F = D->findChild<jx::bus::ui::TI3ESetupFrame*>();
        ASSERT_NE(F, nullptr);
        F->rbRS232->setChecked(true);
        F->cbRSPort->setCurrentIndex(1);
        F->cbEOS->setCurrentIndex(int(jx::bus::eosCRLF));
        F->OKBtn->click();
    });
    EXPECT_EQ(TJXI3ESetupDlg::Execute(R), int(QDialog::Accepted));
    EXPECT_EQ(R.Parser->GetActDevice(), R.RS232Device);
    ASSERT_TRUE(R.Parser->IsRunning());
    ::close(Slave);
    ASSERT_EQ(::write(Master, "*IDN?\r\n", 7), 7);
    QByteArray Got;
    QElapsedTimer T;
    T.start();
    while (!Got.endsWith("\r\n") && T.elapsed() < 20000) {
        jx::remote::test::PumpEvents(20);
        pollfd P{Master, POLLIN, 0};
        if (::poll(&P, 1, 20) > 0) {
            char B[256];
            const ssize_t N = ::read(Master, B, sizeof B);
            if (N > 0)
                Got.append(B, N);
        }
    }
    EXPECT_TRUE(Got.startsWith("Kestrow Test AG")) << Got.constData();
    R.Parser->SetActive(false);
    ::close(Master);
    jx::bus::TRS232Device::ResetComPortPaths();
}
