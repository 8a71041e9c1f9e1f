#include "platform/Process.h"

#include "ChildHelper.h"
#include "tests/support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace jx::platform;
using jx::platform::testing::HelperArg;
using jx::platform::testing::StartHelper;
using jx::testsupport::TTempDir;

namespace {

QString UniqueName() { return "jxtest-" + QUuid::createUuid().toString(QUuid::Id128); }

// Waits until the child wrote Line to its standard output.
bool WaitForLine(QProcess& P, const QByteArray& Line)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        P.waitForReadyRead(200);
        got += P.readAllStandardOutput();
        if (got.contains(Line))
            return true;
        if (P.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

} // namespace

// Helper: holds the named lock, says so, and waits to be killed.
TEST(ProcessChild, DISABLED_HoldLock)
{
    if (HelperArg().isEmpty())
        GTEST_SKIP();
    TSingleInstanceLock lock(HelperArg());
    ASSERT_TRUE(lock.TryLock());
    std::fputs("\nlocked\n", stdout);
    std::fflush(stdout);
    for (;;)
        QThread::msleep(50);
}

// Helper: just stays alive; with the argument "ignore-term" it ignores SIGTERM.
TEST(ProcessChild, DISABLED_Idle)
{
    if (HelperArg().isEmpty())
        GTEST_SKIP();
    if (HelperArg() == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);
    std::fputs("\nready\n", stdout);
    std::fflush(stdout);
    for (;;)
        QThread::msleep(50);
}

TEST(Process, SingleInstanceLockAcrossTwoProcesses)
{
    const QString name = UniqueName();
    QProcess child;
    StartHelper(child, "ProcessChild.DISABLED_HoldLock", name);
    ASSERT_TRUE(WaitForLine(child, "locked"));
    TSingleInstanceLock lock(name);
    EXPECT_FALSE(lock.TryLock()) << "the other process holds it";
    EXPECT_EQ(lock.OwnerPid(), child.processId());
    child.kill(); // SIGKILL: the lock file stays behind, the kernel releases the lock
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_TRUE(lock.TryLock()) << "a dead owner's lock is taken over";
    EXPECT_TRUE(lock.IsLocked());
    TSingleInstanceLock second(name);
    EXPECT_FALSE(second.TryLock()) << "the lock holds within one process too";
    lock.Unlock();
    EXPECT_TRUE(second.TryLock());
}

// Helper: tries the named lock once and says whether it got it.
TEST(ProcessChild, DISABLED_TryLock)
{
    if (HelperArg().isEmpty())
        GTEST_SKIP();
    TSingleInstanceLock lock(HelperArg());
    std::fputs(lock.TryLock() ? "\ntaken\n" : "\nrefused\n", stdout);
    std::fflush(stdout);
}

TEST(Process, SingleInstanceLockIsInTheUsersRuntimeFolder)
{
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    TTempDir tmp;
    struct TCase {
        const char* What;
        QString Xdg;
        QString Folder;
    };
    const TCase cases[] = {
        {"the session's folder", tmp.Path(), tmp.Path()},
        {"no session folder: Qt's runtime location", QString(),
         QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)},
        {"a session folder that is missing", tmp.File("missing"), QString()},
    };
    for (const TCase& c : cases) {
        if (c.Xdg.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", c.Xdg.toLocal8Bit());
        const QString expected = c.Folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                                     : c.Folder;
        TSingleInstanceLock lock(UniqueName());
        EXPECT_EQ(QFileInfo(lock.LockFileName()).absolutePath(), QFileInfo(expected).absoluteFilePath()) << c.What;
        EXPECT_TRUE(lock.TryLock()) << c.What;
        lock.Unlock();
        QFile::remove(lock.LockFileName());
    }
    if (old.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", old);
}

// A holder's process id means nothing in another PID namespace: the lock
// must hold there all the same.
TEST(Process, SingleInstanceLockHoldsAcrossPidNamespaces)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a PID namespace";
    const QString name = UniqueName();
    TSingleInstanceLock lock(name);
    ASSERT_TRUE(lock.TryLock());
    auto tryInNamespace = [&](QByteArray& out) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("JX_HELPER_ARG", name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start("unshare", {"--pid", "--fork", QCoreApplication::applicationFilePath(),
                                "--gtest_filter=ProcessChild.DISABLED_TryLock", "--gtest_also_run_disabled_tests"});
        if (!child.waitForStarted(30000) || !child.waitForFinished(60000))
            return false;
        out = child.readAllStandardOutput();
        return child.exitCode() == 0;
    };
    QByteArray out;
    if (!tryInNamespace(out))
        GTEST_SKIP() << "no PID namespace here: " << out.constData();
    EXPECT_TRUE(out.contains("\nrefused\n")) << out.constData();
    lock.Unlock();
    ASSERT_TRUE(tryInNamespace(out));
    EXPECT_TRUE(out.contains("\ntaken\n")) << out.constData();
    QFile::remove(lock.LockFileName());
}

TEST(Process, LockNameCannotLeaveTheLockFolder)
{
    TSingleInstanceLock lock("../../etc/evil name");
    EXPECT_FALSE(lock.LockFileName().contains(".."));
    EXPECT_TRUE(lock.LockFileName().endsWith("etcevilname.lock"));
}

TEST(Process, OtherInstancesAreListedAndTerminated)
{
    struct {
        const char* arg;
    } cases[] = {{"plain"}, {"ignore-term"}};
    for (auto& c : cases) {
        QProcess child;
        StartHelper(child, "ProcessChild.DISABLED_Idle", c.arg);
        ASSERT_TRUE(WaitForLine(child, "ready"));
        const qint64 pid = child.processId();
        const QList<TProcessInfo> others = FindOtherInstances();
        EXPECT_TRUE(std::any_of(others.begin(), others.end(), [&](const TProcessInfo& p) { return p.Pid == pid; }))
            << c.arg;
        EXPECT_FALSE(std::any_of(others.begin(), others.end(),
                                 [](const TProcessInfo& p) { return p.Pid == ::getpid(); }));
        for (const TProcessInfo& p : others)
            EXPECT_EQ(p.ExeName, CurrentExeName());
        EXPECT_TRUE(TerminateProcess(pid, 300)) << c.arg;
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_FALSE(ProcessExists(pid));
    }
    EXPECT_FALSE(TerminateProcess(::getpid()));
    EXPECT_FALSE(TerminateProcess(1));
}

TEST(Process, StartProgramPassesArgumentsWithoutShell)
{
    TTempDir tmp;
    const QString odd = tmp.File("a b;touch injected");
    int code = -1;
    ASSERT_TRUE(StartProgram("touch", {odd}, true, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFile::exists(odd));
    EXPECT_FALSE(QFile::exists("injected"));
    EXPECT_FALSE(QFile::exists(tmp.File("injected")));

    ASSERT_TRUE(StartProgram("false", {}, true, &code));
    EXPECT_EQ(code, 1);
    QString err;
    EXPECT_FALSE(StartProgram(tmp.File("no-such-program"), {}, true, &code, -1, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(StartProgram(tmp.File("no-such-program"), {}, false));
    EXPECT_FALSE(StartProgram("sleep", {"30"}, true, &code, 100)) << "time-out";
}

TEST(Process, OpenDocumentRefusesWhatIsNeitherFileNorUrl)
{
    EXPECT_FALSE(OpenDocument(""));
    EXPECT_FALSE(OpenDocument("C:\\Manuals\\missing.pdf"));
    EXPECT_FALSE(OpenDocument("no-such-file.pdf"));
}

namespace {

QList<QUrl> OpenedUrls;
bool RecordUrl(const QUrl& Url)
{
    OpenedUrls << Url;
    return true;
}

} // namespace

// Documents reach the desktop through the opener the widgets side installs;
// without one nothing is opened.
TEST(Process, OpenDocumentGoesThroughTheInstalledOpener)
{
    jx::testsupport::TTempDir tmp;
    const QString doc = tmp.File("manual.pdf");
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const TUrlOpener before = SetUrlOpener(nullptr);
    EXPECT_FALSE(OpenDocument(doc));
    OpenedUrls.clear();
    SetUrlOpener(&RecordUrl);
    EXPECT_TRUE(OpenDocument(doc));
    EXPECT_TRUE(OpenDocument("https://example.invalid/help"));
    EXPECT_FALSE(OpenDocument("no-such-file.pdf"));
    SetUrlOpener(before);
    ASSERT_EQ(OpenedUrls.size(), 2);
    EXPECT_EQ(OpenedUrls[0], QUrl::fromLocalFile(QFileInfo(doc).absoluteFilePath()));
    EXPECT_EQ(OpenedUrls[1], QUrl("https://example.invalid/help"));
}

TEST(Process, FoldersAndPaths)
{
    EXPECT_TRUE(GetExeFolder().endsWith('/'));
    EXPECT_TRUE(QFile::exists(GetExeFolder() + CurrentExeName()));
    EXPECT_TRUE(QFileInfo(GetAppDataFolder()).isDir());
    struct {
        const char* stored;
        const char* local;
    } cases[] = {{"Data\\Tests\\a.xml", "Data/Tests/a.xml"},
                 {"\\\\server\\share\\x", "//server/share/x"},
                 {"/already/local", "/already/local"},
                 {"dir\\\\double", "dir/double"}};
    for (auto& c : cases)
        EXPECT_EQ(ToLocalPath(c.stored), c.local) << c.stored;
    EXPECT_EQ(ToWindowsPath("a/b"), "a\\b");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x/"), "/x/");
}

TEST(Paths, WildcardMatch)
{
    const struct {
        const char* Pattern;
        const char* Name;
        bool Match;
    } Cases[] = {
        {"*.lng", "Deutsch.lng", true},      {"*.lng", "Deutsch.LNG", true},   {"*.lng", "Deutsch.lng.bak", false},
        {"*.lng", ".lng", true},             {"*", "", true},                  {"", "", true},
        {"", "a", false},                    {"a?c", "abc", true},             {"a?c", "ac", false},
        {"doc.xml.*.tmp", "doc.xml.1.tmp", true}, {"doc.xml.*.tmp", "doc.xml.tmp", false},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*ab*ab", "xabyabab", true},        {"fw*", "fw0", true},             {"fw*", "xfw0", false},
        {"do[c].xml", "do[c].xml", true},    {"do[c].xml", "doc.xml", false},  {"**.x", "a.x", true},
        {"\u00c4*", "\u00e4rger", true},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(WildcardMatch(QString::fromUtf8(C.Pattern), QString::fromUtf8(C.Name)), C.Match)
            << C.Pattern << " " << C.Name;
    EXPECT_FALSE(WildcardMatch(u"*.lng", u"Deutsch.LNG", Qt::CaseSensitive));
}

// For patterns without brackets the listing is QDir's own: its filters and
// order, the patterns matching letters of either case unless told otherwise.
// A bracket is a character of the name.
TEST(Paths, EntryListWithPatterns)
{
    TTempDir tmp;
    for (const char* Name : {"b.xml", "A.XML", "c.txt", "[x].xml", "x.xml"}) {
        QFile F(tmp.File(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly)) << Name;
    }
    ASSERT_TRUE(QDir(tmp.Path()).mkdir("d.xml"));
    const QDir D(tmp.Path());
    const struct {
        QStringList Patterns;
        QDir::Filters Filters;
        QDir::SortFlags Sort;
    } Cases[] = {
        {{"*.xml"}, QDir::Files, QDir::Name | QDir::IgnoreCase},
        {{"*.xml"}, QDir::Files | QDir::CaseSensitive, QDir::Name},
        {{"*.txt", "a*"}, QDir::Files, QDir::Name | QDir::IgnoreCase},
        {{"*.xml"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort},
        {{"?.xml"}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed},
        {{}, QDir::Files, QDir::Name},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(qPrintable(C.Patterns.join(' ')));
        EXPECT_EQ(EntryList(D, C.Patterns, C.Filters, C.Sort), D.entryList(C.Patterns, C.Filters, C.Sort));
    }
    EXPECT_EQ(EntryList(D, {"[x].xml"}, QDir::Files), QStringList{"[x].xml"});
    EXPECT_EQ(D.entryList({"[x].xml"}, QDir::Files), QStringList{"x.xml"}); // QDir's own reads a class
    EXPECT_TRUE(EntryList(QDir(tmp.File("missing")), {"*"}, QDir::Files).isEmpty());
}

namespace {
// A stand-in reader: writes its arguments, one per line, into a file.
QString FakeReader(TTempDir& tmp, const QString& name, const QString& out)
{
    const QString path = tmp.File(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(out).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList WaitForLines(const QString& file)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(file) && t.elapsed() < 20000)
        QThread::msleep(20);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
} // namespace

TEST(Process, PdfOpensAtThePageWithTheFirstReaderFound)
{
    TTempDir tmp;
    // A name holding the page placeholder must reach the reader as it is.
    const QString doc = tmp.File("Manual %2.pdf");
    QFile(doc).open(QIODevice::WriteOnly);
    const QString out = tmp.File("args.txt");
    const QString reader = FakeReader(tmp, "reader", out);
    const QList<TPdfReader> readers{{tmp.File("not-installed"), {"-x", "%1"}},
                                    {reader, {"--page=%2", "%1"}},
                                    {reader, {"never-used"}}};
    ASSERT_TRUE(OpenPdfAtPage(doc, 7, readers));
    EXPECT_EQ(WaitForLines(out), (QStringList{"--page=7", doc}));

    QFile::remove(out);
    const QString out2 = tmp.File("args2.txt");
    ASSERT_TRUE(OpenPdfAtPage(doc, 3, {{FakeReader(tmp, "reader2", out2), {"%1#%2"}}}));
    EXPECT_EQ(WaitForLines(out2), (QStringList{doc + "#3"}));

    EXPECT_FALSE(OpenPdfAtPage(tmp.File("missing.pdf"), 7, readers));
    EXPECT_FALSE(OpenPdfAtPage(QString(), 7, readers));
    EXPECT_FALSE(QFile::exists(out)) << "nothing is started for a missing manual";
}
