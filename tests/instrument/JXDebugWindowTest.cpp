/*
 * Checks that the window shows trace lines from its own level upward, also those from another
 * thread, and that its host gets the edit and later a null. Trace lines go through DbgLog to the
 * window's edit, which is read after the event loop has run. DbgLevel is shared by the whole
 * process, so each test restores it on leaving.
 */
#include "foundation/WinTools.h"
#include "instrument/ui/JXDebugWindow.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <thread>

using jx::foundation::DbgLevel;
using jx::foundation::DbgLog;
using jx::instrument::ui::TJXDebugWindow;

namespace {

struct TLevelGuard {
    int Old = DbgLevel;
    ~TLevelGuard() { DbgLevel = Old; }
};

} // namespace

TEST(JXDebugWindow, ReceivesTraceLinesOfLevelThreeAndAbove)
{
    TLevelGuard G;
    // With the general level at 0, only the window's own limit can hold back the level 2 line
    // below.
    DbgLevel = 0;
    auto* W = new TJXDebugWindow();
    EXPECT_EQ(W->windowTitle(), "Debug Window");
    EXPECT_EQ(W->height(), 150);
    EXPECT_TRUE(W->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(W->Memo()->toPlainText(), "Debug Window");

    DbgLog(3, nullptr, "Ref.ADCFindRanges %d", {2});
    DbgLog(2, nullptr, "below the window's level");
    std::thread Worker([] { DbgLog(4, nullptr, "from the capture thread"); });
    // After the join the worker's call has returned, so the event loop below can deliver its line.
    Worker.join();
    QCoreApplication::processEvents();

    const QString Text = W->Memo()->toPlainText();
    EXPECT_TRUE(Text.contains("Ref.ADCFindRanges 2"));
    EXPECT_TRUE(Text.contains("from the capture thread"));
    EXPECT_FALSE(Text.contains("below the window's level"));

    delete W;
    DbgLog(5, nullptr, "after the window closed"); // no window any more: nothing to crash on
    QCoreApplication::processEvents();
}

namespace {
// A host that records the edit it is handed.
class TFakeDebugHost : public jx::instrument::ui::IDebugWindowHost {
public:
    bool Wanted = false;
    bool DebugWindowWanted() const override { return Wanted; }
    void SetDebugMemo(QObject* AMemo) override { Memos << AMemo; }
    // Null is kept as well, so the size counts the calls: one on opening, a second on destruction.
    QList<QObject*> Memos;
};
} // namespace

TEST(JXDebugWindowOnAFake, OpensOnlyWhenWantedAndHandsItsEditToTheHostUntilItGoes)
{
    TLevelGuard G;
    DbgLevel = 5;
    TFakeDebugHost H;
    EXPECT_EQ(jx::instrument::ui::CreateDebugWindow(H), nullptr);
    EXPECT_TRUE(H.Memos.isEmpty());
    EXPECT_EQ(DbgLevel, 5) << "without the switch the trace level stays";

    H.Wanted = true;
    TJXDebugWindow* W = jx::instrument::ui::CreateDebugWindow(H);
    ASSERT_NE(W, nullptr);
    EXPECT_TRUE(W->isVisible());
    EXPECT_EQ(DbgLevel, 0);
    ASSERT_EQ(H.Memos.size(), 1);
    EXPECT_EQ(H.Memos[0], W->Memo());
    delete W;
    ASSERT_EQ(H.Memos.size(), 2);
    EXPECT_EQ(H.Memos[1], nullptr);
}
