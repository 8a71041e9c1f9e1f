// The saved state of the test document on a full file system. The program in
// simulation keeps its test documents on a small memory file system of their
// own, which random steps fill up and free again between records, edits,
// remote saves and loads. After every step, whatever failed:
//
// - each file's last explicit save is on disk, whole: in its saved-state copy
//   (".save") while there is one, else in the file itself;
// - each test file reads as a document, and no temporary file is left;
// - the open document is the one the last successful SAVE or LOAD named;
// - a SAVE or LOAD that did not write or open its file says so (DDR 2), and
//   so does a record whose store did not reach the disk;
// - once there is room again, the next store puts the changes on disk.
//
// The small file system needs a mount namespace: the test runs itself again
// under "unshare -m" and is skipped where the machine does not allow that.
// Seeded: JX_DOCSTATE_SEED replays a run (the seed is printed on failure).
#include "AppFixture.h"

#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <random>
#include <sys/statvfs.h>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

constexpr int cFileSystemKiB = 1024;

class TDocFullDiskChild : public TAppFixture {
protected:
    QByteArray Quoted(const QString& F) { return "'" + F.toLocal8Bit() + "'"; }
    QString Name(int I) { return Folder + QStringLiteral("/f%1.xml").arg(I); }
    // A line carried out (the query behind it is answered once the server has
    // taken it), then what it posted; DDR? after it, which also clears it.
    QByteArray Do(const QByteArray& ALine)
    {
        C.Ask(ALine + ";*TST?");
        Pump();
        return C.Ask("DDR?");
    }
    QString Notes() { return Program->Document()->DUTGeneral().Notes().GetValue(); }
    int Rows() { return Program->Document()->JX().MeasData().Grid().GetRowCount(); }
    // The working file holds what the open document holds.
    bool OnDisk(const QString& F) { return OnDisk(F, nullptr); }
    bool OnDisk() { return OnDisk(Cur, nullptr); }
    bool OnDisk(const QString& F, QString* AWhy)
    {
        jx::document::TQVXML Disk;
        if (!Disk.Load(F)) {
            if (AWhy)
                *AWhy = F + " does not read (" + QString::number(QFileInfo(F).size()) + " bytes): " + Disk.LastError();
            return false;
        }
        if (Disk.DUTGeneral().Notes().GetValue() != Notes() || Disk.JX().MeasData().Grid().GetRowCount() != Rows()) {
            if (AWhy)
                *AWhy = QStringLiteral("%1 holds notes \"%2\" and %3 rows, the document \"%4\" and %5")
                            .arg(F, Disk.DUTGeneral().Notes().GetValue())
                            .arg(Disk.JX().MeasData().Grid().GetRowCount())
                            .arg(Notes())
                            .arg(Rows());
            return false;
        }
        return true;
    }
    // Leaves about AKiB of the file system free (the filler takes the rest).
    void Fill(int AKiB)
    {
        QFile::remove(Filler);
        struct statvfs S {};
        if (::statvfs(QFile::encodeName(Folder).constData(), &S) != 0)
            return;
        const qint64 Free = qint64(S.f_bavail) * qint64(S.f_frsize);
        const qint64 Size = Free - qint64(AKiB) * 1024;
        QFile F(Filler);
        if (Size > 0 && F.open(QIODevice::WriteOnly)) {
            const QByteArray Block(4096, 'f');
            for (qint64 Done = 0; Done + Block.size() <= Size; Done += Block.size())
                if (F.write(Block) != Block.size())
                    break;
        }
    }
    bool Check(QString& Why)
    {
        if (Program->Document()->GetFileName() != Cur) {
            Why = "open document " + Program->Document()->GetFileName() + ", expected " + Cur;
            return false;
        }
        for (const auto& [F, Explicit] : Saved) {
            const QString Holder = QFileInfo::exists(F + ".save") ? F + ".save" : F;
            if (Sha(Holder) != Explicit) {
                Why = F + ": the bytes of the last explicit save are gone (" + QFileInfo(Holder).fileName() + ")";
                return false;
            }
            jx::document::TQVXML Disk;
            if (!Disk.Load(F)) {
                Why = F + " does not read: " + Disk.LastError();
                return false;
            }
        }
        const QStringList Left = QDir(Folder).entryList({"*.tmp"}, QDir::Files);
        if (!Left.isEmpty()) {
            Why = "temporary files left: " + Left.join(", ");
            return false;
        }
        return true;
    }

    TRemoteTestClient C;
    QString Folder, Filler, Cur;
    std::map<QString, QByteArray> Saved; // file -> sha-256 of its last explicit save
};

} // namespace

// Runs inside the mount namespace that the test below makes (JX_FULLDISK_DIR).
TEST_F(TDocFullDiskChild, DISABLED_Walk)
{
    const QString Dir = qEnvironmentVariable("JX_FULLDISK_DIR");
    if (Dir.isEmpty())
        GTEST_SKIP() << "started by FullFileSystemKeepsEveryExplicitSave";
    const QByteArray SeedText = qgetenv("JX_DOCSTATE_SEED");
    const unsigned Seed = SeedText.isEmpty() ? std::random_device{}() : SeedText.toUInt();
    SCOPED_TRACE(::testing::Message() << "seed " << Seed << " (replay: JX_DOCSTATE_SEED=" << Seed << ")");
    std::mt19937 R(Seed);
    auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(R)); };

    Start({"/SIM", "/6145"});
    FW().Config().SetUserInterface(jx::instrument::uiStandard);
    Main().ReportWaitMs = 10;
    Main().OnOpenDocument = [](const QString&) { return true; };
    Folder = Dir + "/walk";
    Filler = Dir + "/filler";
    ASSERT_TRUE(QDir().mkpath(Folder));
    ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    ASSERT_EQ(Do("SAVE " + Quoted(Name(0))), QByteArray("0"));
    Cur = Name(0);
    Saved[Cur] = Sha(Cur);
    QString Why;
    QStringList Trail;
    int Edits = 0, Full = 0, Failed = 0;
    for (int i = 0; i < 150; ++i) {
        QString Log;
        switch (Pick(9)) {
        case 0:
        case 1: {
            Log = "REC";
            const QByteArray Ddr = Do("REC");
            ASSERT_TRUE(OnDisk() || Ddr == "2") << "step " << i << ": a record whose store failed was not reported";
            break;
        }
        case 2: {
            Log = QStringLiteral("edit %1").arg(++Edits);
            Program->Document()->DUTGeneral().Notes().SetValue(Log);
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
            Pump();
            C.Ask("DDR?");
            break;
        }
        case 3: {
            // Done when the document took the name and its file holds it
            // without a saved-state copy; otherwise it must say it failed
            // and leave the open document as it was. (DDR 2 can also come
            // from the store of the changes before it.)
            const QString Target = Name(Pick(3));
            Log = "SAVE " + QFileInfo(Target).fileName();
            const QByteArray Ddr = Do("SAVE " + Quoted(Target));
            QString Disk;
            if (Program->Document()->GetFileName() == Target && !QFileInfo::exists(Target + ".save") &&
                OnDisk(Target, &Disk)) {
                Cur = Target;
                Saved[Cur] = Sha(Cur);
            } else {
                Log += " (failed)";
                ASSERT_EQ(Ddr, QByteArray("2"))
                    << "step " << i << ": a SAVE that did not write its file said done (open "
                    << Program->Document()->GetFileName().toStdString() << ", .save "
                    << QFileInfo::exists(Target + ".save") << ", " << Disk.toStdString() << ")\nlast steps: "
                    << Trail.join(" | ").toStdString();
            }
            break;
        }
        case 4: {
            const QString Target = Name(Pick(3));
            if (!Saved.count(Target))
                continue;
            Log = "LOAD " + QFileInfo(Target).fileName();
            const QByteArray Ddr = Do("LOAD " + Quoted(Target));
            if (Program->Document()->GetFileName() == Target) {
                Cur = Target;
            } else {
                Log += " (failed)";
                ASSERT_EQ(Ddr, QByteArray("2")) << "step " << i << ": a LOAD that did not open its file said done";
            }
            break;
        }
        case 5:
        case 6: {
            const int KiB = Pick(24);
            Log = QStringLiteral("fill (%1 KiB left)").arg(KiB);
            Fill(KiB);
            ++Full;
            break;
        }
        case 7: {
            // Room again: the next store puts the changes on disk.
            Log = "free, then edit";
            QFile::remove(Filler);
            Program->Document()->DUTGeneral().Notes().SetValue(QStringLiteral("edit %1").arg(++Edits));
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
            Pump();
            C.Ask("DDR?");
            ASSERT_TRUE(OnDisk()) << "step " << i << ": with room again the changes did not reach the disk";
            break;
        }
        default:
            Log = "tick";
            Tick(1);
            break;
        }
        Trail << Log;
        Failed += Log.endsWith("(failed)");
        if (Trail.size() > 12)
            Trail.removeFirst();
        ASSERT_TRUE(Check(Why)) << "step " << i << " (" << Log.toStdString() << "): " << Why.toStdString()
                                << "\nlast steps: " << Trail.join(" | ").toStdString();
    }
    EXPECT_GT(Full, 0);
    std::printf("%d of the saves and loads failed for want of room\n", Failed);
}

TEST(TDocFullDisk, FullFileSystemKeepsEveryExplicitSave)
{
    const QString Unshare = QStandardPaths::findExecutable("unshare");
    if (Unshare.isEmpty())
        GTEST_SKIP() << "no unshare on this machine";
    jx::testsupport::TTempDir Tmp;
    const QString Mount = Tmp.Path() + "/small";
    ASSERT_TRUE(QDir().mkpath(Mount));
    const QString Script =
        QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$JX_FULLDISK_DIR\" || exit 77; "
                       "exec \"$0\" --gtest_also_run_disabled_tests --gtest_filter=TDocFullDiskChild.DISABLED_Walk")
            .arg(cFileSystemKiB);
    QProcess P;
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert("JX_FULLDISK_DIR", Mount);
    E.insert("QT_QPA_PLATFORM", "offscreen");
    P.setProcessEnvironment(E);
    P.setProcessChannelMode(QProcess::MergedChannels);
    // A network namespace as well: the child's remote port is its own.
    P.start(Unshare, {"-m", "-n", "sh", "-c", "ip link set lo up 2>/dev/null; " + Script,
                      QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(P.waitForStarted(30000));
    ASSERT_TRUE(P.waitForFinished(280000)) << "the walk did not end";
    const QByteArray Out = P.readAll();
    if (P.exitCode() == 77 || (P.exitCode() != 0 && !Out.contains("[==========]")))
        GTEST_SKIP() << "no mount namespace with a memory file system here: " << Out.left(300).toStdString();
    EXPECT_EQ(P.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains("[  PASSED  ] 1 test")) << Out.toStdString();
    for (const QByteArray& L : Out.split('\n'))
        if (L.contains("for want of room"))
            std::printf("%s\n", L.constData());
}
