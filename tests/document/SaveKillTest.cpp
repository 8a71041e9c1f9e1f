// A save killed at any moment leaves the working file holding either the old
// or the new version, never a broken one. The child is this test executable
// itself, started with a filter that selects the saving loop.
#include "document/QVXML.h"
#include "platform/AtomicFile.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace jx::document;
using namespace jx::document::test;

namespace {

QStringList Entries(const QString& ADir)
{
    QStringList l = QDir(ADir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    l.sort();
    return l;
}

const char* const ChildEnv = "JX_DOC_SAVE_CHILD";

void Fill(TQVXML& ADoc, const QString& AVersion)
{
    ADoc.DUTGeneral().Job().SetValue(AVersion);
    TStringTable t;
    t.SetColCount(30);
    t.SetRowCount(400);
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 30; ++c)
            t.SetCell(c, r, QString("%1-%2-%3").arg(AVersion).arg(r).arg(c));
    ADoc.JX().MeasData().Grid().SetGrid(t);
}

// Child side: saves versions A and B in turn until it is killed.
TEST(DocSaveChild, Loop)
{
    const QString f = qEnvironmentVariable(ChildEnv);
    if (f.isEmpty())
        GTEST_SKIP() << "runs only as the child of SaveKill tests";
    TQVXML a, b;
    Fill(a, "A");
    Fill(b, "B");
    for (unsigned n = 0;; ++n) {
        TQVXML& d = (n % 2) ? b : a;
        if (!d.Save(f, false, true))
            std::abort();
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}

TEST(SaveKill, KilledSaveLeavesOldOrNewFile)
{
    jx::testsupport::TTempDir dir;
    const QString f = dir.File("Kill.xml");
    TQVXML a, b;
    Fill(a, "A");
    Fill(b, "B");
    a.SetFileName(f);
    b.SetFileName(f);
    const QByteArray fileA = a.FileText(false), fileB = b.FileText(false);
    ASSERT_TRUE(a.Save(f, false, false));

    for (int round = 0; round < 6; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(ChildEnv, f);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DocSaveChild.Loop"});
        ASSERT_TRUE(child.waitForStarted(30000));
        // Let it get into its loop, then kill it at a random moment.
        const int wanted = 2 + round;
        int seen = 0;
        while (seen < wanted && child.waitForReadyRead(60000))
            seen += child.readAll().count("saved");
        ASSERT_GE(seen, wanted) << "child did not save";
        QThread::usleep(QRandomGenerator::global()->bounded(20000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(30000));

        const QByteArray now = ReadBytes(f);
        EXPECT_TRUE(now == fileA || now == fileB) << "round " << round << ": " << now.size() << " bytes";
        TQVXML check;
        ASSERT_TRUE(check.Load(f)) << qPrintable(check.LastError());
        const QString job = check.DUTGeneral().Job().GetValue();
        EXPECT_TRUE(job == "A" || job == "B");
        // The load removed whatever temporaries the killed save left.
        EXPECT_EQ(Entries(dir.Path()), QStringList({"Kill.xml", "Kill.xml.save", "Kill.~xml"})) << "round " << round;
    }
}

// Leftovers of killed saves next to the document, its backup and its
// saved-state copy go with the next save or load; temporaries of a save
// still at work, other documents' temporaries and look-alike names stay.
TEST(SaveKill, NextSaveOrLoadRemovesLeftoversOfKilledSaves)
{
    for (const bool viaSave : {true, false}) {
        jx::testsupport::TTempDir dir;
        const QString f = dir.File("Doc.xml");
        TQVXML doc;
        Fill(doc, "A");
        ASSERT_TRUE(doc.Save(f, false, true));
        Fill(doc, "B");
        ASSERT_TRUE(doc.Save(f, false, true)); // a change: with backup and saved-state copy
        const QStringList leftovers{"Doc.xml.812.tmp", "Doc.xml.812-Ab3dEf.tmp", "Doc.~xml.812.tmp",
                                    "Doc.xml.save.77.tmp"};
        const QStringList kept{"Doc.xml.backup", "Other.xml.812.tmp", "Doc.xml.tmp"};
        for (const QString& name : leftovers + kept) {
            QFile file(dir.File(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("partial");
        }
        QString inUse;
        const int fd = jx::platform::CreateLockedTemporary(f, inUse);
        ASSERT_GE(fd, 0);

        TQVXML next;
        if (viaSave)
            Fill(doc, "C");
        ASSERT_TRUE(viaSave ? doc.Save(f, false, true) : next.Load(f)) << qPrintable(doc.LastError());
        QStringList expected = kept + QStringList{"Doc.xml", "Doc.xml.save", "Doc.~xml", QFileInfo(inUse).fileName()};
        expected.sort();
        EXPECT_EQ(Entries(dir.Path()), expected) << (viaSave ? "save" : "load");
        ::close(fd);
    }
}

} // namespace
