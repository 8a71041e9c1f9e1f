#include "platform/AtomicFile.h"

#include "ChildHelper.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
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
    for (unsigned i = 0;; ++i)
        WriteFileAtomic(f, (i & 1) ? b : a);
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
        QThread::msleep(150 + 70 * round);
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));
        const QByteArray got = ReadAll(f);
        ASSERT_EQ(got.size(), 1 << 20);
        const char c = got[0];
        EXPECT_TRUE(c == 'a' || c == 'b');
        EXPECT_EQ(got.count(c), got.size()) << "torn file in round " << round;
    }
}
