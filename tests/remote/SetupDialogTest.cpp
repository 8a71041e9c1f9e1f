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

using namespace jx::remote;
using jx::remote::ui::TJXI3ESetupDlg;

TEST(SetupDialog, FieldsGoIntoTheChosenInterfaceOnlyOnOK)
{
    jx::bus::TLANServer Lan;
    jx::bus::TRS232Device Port;
    Lan.SetPort(23451);
    {
        TJXI3ESetupDlg D;
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Setup Remote Interface"));
        D.SetInterfaces(&Lan, &Port, &Lan);
        EXPECT_TRUE(D.LANBtn->isChecked());
        EXPECT_EQ(D.PortEdit->value(), 23451);
        D.PortEdit->setValue(23500);
        D.CancelBtn->click();
        EXPECT_EQ(D.result(), int(QDialog::Rejected));
        EXPECT_EQ(Lan.GetPort(), 23451);
    }
    {
        TJXI3ESetupDlg D;
        D.SetInterfaces(&Lan, &Port, &Port);
        EXPECT_TRUE(D.RS232Btn->isChecked());
        EXPECT_FALSE(D.PortEdit->isEnabled());
        D.ComPortBox->setCurrentIndex(2);
        D.BaudBox->setCurrentIndex(D.BaudBox->findText("19200"));
        D.ParityBox->setCurrentIndex(2);
        D.OKBtn->click();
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
        D->findChild<QSpinBox*>()->setValue(Free);
        for (auto* B : D->findChildren<QPushButton*>())
            if (B->text() == "OK")
                B->click();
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
