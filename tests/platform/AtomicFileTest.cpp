#include "platform/AtomicFile.h"

#include "ChildHelper.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace jx::platform;
using jx::testsupport::TTempDir;

namespace {
QByteArray ReadAll(const QString& f)
{
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

TEST(AtomicFile, WritesNewAndReplacesOldKeepingPermissions)
{
    TTempDir tmp;
    const QString f = tmp.File("Config.cfg");
    QString err;
    ASSERT_TRUE(WriteFileAtomic(f, "first", &err)) << err.toStdString();
    EXPECT_EQ(ReadAll(f), "first");
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(f, "second", &err)) << err.toStdString();
    EXPECT_EQ(ReadAll(f), "second");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(tmp.Path()), QStringList{"Config.cfg"}) << "no temporary file may be left";
    ASSERT_TRUE(WriteFileAtomic(f, QByteArray(), &err));
    EXPECT_EQ(ReadAll(f), "");
}

TEST(AtomicFile, FailuresReportAnErrorAndKeepTheOldFile)
{
    TTempDir tmp;
    QString err;
    EXPECT_FALSE(WriteFileAtomic(tmp.File("missing/sub/x.cfg"), "x", &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(WriteFileAtomic(tmp.Path(), "x", &err)) << "a folder is not replaced";
    EXPECT_FALSE(WriteFileAtomic(QString(), "x", &err));
}

// The write itself fails half way (file-size limit): the old content stays.
TEST(AtomicFile, WriteFailingHalfWayLeavesOldContent)
{
    TTempDir tmp;
    const QString f = tmp.File("data.xml");
    ASSERT_TRUE(WriteFileAtomic(f, "old content"));
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString err;
    const bool ok = WriteFileAtomic(f, QByteArray(100000, 'n'), &err);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(ReadAll(f), "old content");
    EXPECT_EQ(Entries(tmp.Path()), QStringList{"data.xml"});
}

TEST(AtomicFile, SymbolicLinkTargetIsReplaced)
{
    TTempDir tmp;
    const QString real = tmp.File("real.cfg");
    ASSERT_TRUE(WriteFileAtomic(real, "a"));
    ASSERT_TRUE(QFile::link(real, tmp.File("link.cfg")));
    ASSERT_TRUE(WriteFileAtomic(tmp.File("link.cfg"), "b"));
    EXPECT_TRUE(QFileInfo(tmp.File("link.cfg")).isSymLink());
    EXPECT_EQ(ReadAll(real), "b");
}

// Helper process: rewrites the file with alternating contents until killed.
TEST(AtomicFileChild, DISABLED_RewriteForever)
{
    const QString f = jx::platform::testing::HelperArg();
    if (f.isEmpty())
        GTEST_SKIP();
    const QByteArray a(1 << 20, 'a'), b(1 << 20, 'b');
    for (unsigned i = 0;; ++i) {
        WriteFileAtomic(f, (i & 1) ? b : a);
        std::printf("w\n"); // one line per finished write: the parent kills after some
        std::fflush(stdout);
    }
}

TEST(AtomicFile, ProcessKilledMidWriteLeavesOldOrNewNeverTorn)
{
    TTempDir tmp;
    const QString f = tmp.File("doc.xml");
    ASSERT_TRUE(WriteFileAtomic(f, QByteArray(1 << 20, 'a')));
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        jx::platform::testing::StartHelper(child, "AtomicFileChild.DISABLED_RewriteForever", f);
        ASSERT_TRUE(child.waitForStarted(30000));
        // Kill after a few finished writes (more each round), while the next one runs.
        int writes = 0;
        while (writes < 2 + round && child.waitForReadyRead(30000))
            writes += int(child.readAllStandardOutput().count('\n'));
        ASSERT_GE(writes, 2 + round);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray got = ReadAll(f);
        ASSERT_EQ(got.size(), 1 << 20);
        const char c = got[0];
        EXPECT_TRUE(c == 'a' || c == 'b');
        EXPECT_EQ(got.count(c), got.size()) << "torn file in round " << round;
    }
}

TEST(LockedTemporary, NamesOfTemporaries)
{
    struct TCase {
        const char* Name;
        bool IsTemporary;
    };
    const TCase Cases[] = {
        {"doc.xml.1234.tmp", true},
        {"doc.xml.1234-aB3xYz.tmp", true},
        {"doc.xml.1.tmp", true},
        {"doc.xml.tmp", false},           // no writer id
        {"doc.xml.12a4.tmp", false},      // not a process id
        {"doc.xml.1234-abc.tmp", false},  // short random part
        {"doc.xml.1234.tmp.bak", false},
        {"doc.xml.backup", false},        // a user's copy
        {"other.xml.1234.tmp", false},
        {"xdoc.xml.1234.tmp", false},
        {"doc.xml", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(IsTemporaryOf("/data/doc.xml", C.Name), C.IsTemporary) << C.Name;
}

// Only temporaries nobody holds locked are leftovers; names that merely
// look alike and other files' temporaries stay.
TEST(LockedTemporary, LeftoversAreRemovedTemporariesInUseAreKept)
{
    TTempDir tmp;
    const QString f = tmp.File("doc.xml");
    const QString other = tmp.File("other.xml");
    for (const QString& name : {f, f + ".4711.tmp", f + ".4711-Qw3rty.tmp", f + ".backup", f + ".tmp",
                                other + ".4711.tmp"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(name);
        file.write("x");
    }
    QString inUse;
    const int fd = CreateLockedTemporary(f, inUse);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(IsTemporaryOf(f, inUse)) << qPrintable(inUse);

    EXPECT_EQ(RemoveStaleTemporaries({f}), 2);
    QStringList expected{"doc.xml", "doc.xml.backup", "doc.xml.tmp", "other.xml.4711.tmp",
                         QFileInfo(inUse).fileName()};
    expected.sort();
    EXPECT_EQ(Entries(tmp.Path()), expected);

    ::close(fd); // the writer is done (or gone): its temporary is a leftover now
    EXPECT_EQ(RemoveStaleTemporaries({f}), 1);
    EXPECT_FALSE(QFile::exists(inUse));
}

// A bracket, star or question mark in a document's name is part of the name:
// its own leftovers go, those of a name it would match as a pattern stay.
TEST(LockedTemporary, NamesWithPatternCharactersAreTakenLiterally)
{
    TTempDir tmp;
    for (const char* Name : {"do[c].xml", "do?.xml", "d*.xml"}) {
        SCOPED_TRACE(Name);
        const QString f = tmp.File(Name);
        for (const QString& name : {f + ".4711.tmp", tmp.File("doc.xml.4711.tmp"), tmp.File("dox.xml.4711.tmp")}) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(name);
        }
        EXPECT_EQ(RemoveStaleTemporaries({f}), 1);
        EXPECT_FALSE(QFile::exists(f + ".4711.tmp"));
        EXPECT_TRUE(QFile::exists(tmp.File("doc.xml.4711.tmp")));
        EXPECT_TRUE(QFile::exists(tmp.File("dox.xml.4711.tmp")));
    }
}

// Helper process: creates a locked temporary, reports its name and waits to be killed.
TEST(LockedTemporaryChild, DISABLED_HoldTemporary)
{
    const QString f = jx::platform::testing::HelperArg();
    if (f.isEmpty())
        GTEST_SKIP();
    QString name;
    if (CreateLockedTemporary(f, name) < 0)
        std::abort();
    std::printf("%s\n", qPrintable(name));
    std::fflush(stdout);
    for (;;)
        ::pause(); // until killed
}

// The kernel releases the lock of a writer killed with SIGKILL.
TEST(LockedTemporary, TemporaryOfAKilledWriterIsALeftover)
{
    TTempDir tmp;
    const QString f = tmp.File("doc.xml");
    QProcess child;
    jx::platform::testing::StartHelper(child, "LockedTemporaryChild.DISABLED_HoldTemporary", f);
    ASSERT_TRUE(child.waitForStarted(30000));
    QString name; // the helper's line naming its temporary
    QByteArray out;
    while (name.isEmpty() && child.waitForReadyRead(30000)) {
        out += child.readAllStandardOutput();
        for (const QByteArray& l : out.split('\n'))
            if (l.startsWith('/') && l.endsWith(".tmp"))
                name = QString::fromLocal8Bit(l);
    }
    ASSERT_TRUE(QFile::exists(name)) << out.constData();

    EXPECT_EQ(RemoveStaleTemporaries({f}), 0); // its writer is alive
    EXPECT_TRUE(QFile::exists(name));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(RemoveStaleTemporaries({f}), 1);
    EXPECT_FALSE(QFile::exists(name));
}
