// Remote load and save of the test document through the program's LAN
// server on 127.0.0.1: the sequence page stores and opens the named files,
// and a failure sets the document bit of the device-dependent register.
#include "AppFixture.h"

#include "document/QVXML.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include <QFileInfo>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

TEST_F(TAppFixture, RemoteLoadAndSaveOfTheDocument)
{
    Start({"/SIM", "/6145"});
    TRemoteTestClient C;
    ASSERT_TRUE(ConnectRemoteHost(*Program, C));

    jx::document::TQVXML& D = *Program->Document();
    const QString Open = D.GetFileName();
    EXPECT_EQ(C.Ask("FILE?"), "\"" + Open.toLatin1() + "\"");

    // Same name: stored without its working copy.
    QFile(Open + ".save").open(QIODevice::WriteOnly);
    C.Send("SAVE '" + Open.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_TRUE(QFileInfo::exists(Open));
    EXPECT_FALSE(QFileInfo::exists(Open + ".save"));

    // Another name: the document moves there with its files (the CSV
    // companion and the logo of the report beside it).
    {
        QFile Logo(QFileInfo(Open).path() + "/company.jpg");
        ASSERT_TRUE(Logo.open(QIODevice::WriteOnly));
        Logo.write("logo");
    }
    const QString Other = Tmp.Path() + "/docs/Other.xml";
    C.Send("SAVE '" + Other.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_TRUE(QFileInfo::exists(Other));
    EXPECT_TRUE(QFileInfo::exists(Tmp.Path() + "/docs/Other.csv"));
    {
        QFile Logo(Tmp.Path() + "/docs/company.jpg");
        ASSERT_TRUE(Logo.open(QIODevice::ReadOnly));
        EXPECT_EQ(Logo.readAll(), QByteArray("logo"));
    }
    EXPECT_EQ(D.GetFileName(), Other);
    EXPECT_EQ(C.Ask("FILE?"), "\"" + Other.toLatin1() + "\"");
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("0"));

    // Back to the first file by remote load.
    C.Send("LOAD '" + Open.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(D.GetFileName(), Open);
    EXPECT_EQ(D.JX().GetName(), QFileInfo(Open).completeBaseName());

    // A file that does not read: the open document stays, the host is told.
    const QString Broken = Tmp.Path() + "/docs/Broken.xml";
    {
        QFile F(Broken);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("no document");
    }
    C.Send("LOAD '" + Broken.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(D.GetFileName(), Open);
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("2"));

    // A save into a folder that does not exist fails the same way and keeps the name.
    C.Send("SAVE '" + (Tmp.Path() + "/missing/x.xml").toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(D.GetFileName(), Open);
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("2"));
    C.Send("GTL\r\n");
    EXPECT_TRUE(C.Quiet(200));
}
