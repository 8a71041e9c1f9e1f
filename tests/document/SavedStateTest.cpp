// The document's saved state: a continuous store writes only a change, the
// companion ".save" exists exactly while the content differs from the last
// explicit save (or the file as opened), a copy leaves the state alone.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

using jx::document::TQVXML;
using jx::testsupport::TTempDir;

namespace {

QByteArray Bytes(const QString& F)
{
    QFile File(F);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

void Set(TQVXML& D, const QString& AJob) { D.DUTGeneral().Job().SetValue(AJob); }

} // namespace

TEST(SavedState, ContinuousStoresFollowTheContent)
{
    TTempDir Dir;
    const QString F = Dir.File("T.xml");
    TQVXML D;
    Set(D, "saved");
    ASSERT_TRUE(D.Save(F, true, false)); // explicit, indented
    const QByteArray Saved = Bytes(F);
    // (step, job before the store, companion afterwards, file afterwards is the saved one)
    const struct {
        const char* What;
        const char* Job;
        bool Companion, FileIsSaved;
    } Steps[] = {
        {"unchanged", "saved", false, true},
        {"a change", "changed", true, false},
        {"another change", "changed again", true, false},
        {"back to the saved content", "saved", false, true},
        {"unchanged again", "saved", false, true},
    };
    for (const auto& S : Steps) {
        Set(D, S.Job);
        ASSERT_TRUE(D.Save(F, false, true)) << S.What;
        EXPECT_EQ(QFileInfo::exists(F + ".save"), S.Companion) << S.What;
        EXPECT_EQ(D.IsModified(), S.Companion) << S.What;
        EXPECT_EQ(Bytes(F) == Saved, S.FileIsSaved) << S.What;
        if (S.Companion)
            EXPECT_EQ(Bytes(F + ".save"), Saved) << S.What << ": the companion holds the explicit save";
    }
}

TEST(SavedState, OpeningTakesTheFileOrItsCompanionAsTheSavedState)
{
    TTempDir Dir;
    const QString F = Dir.File("T.xml");
    {
        TQVXML W;
        Set(W, "saved");
        ASSERT_TRUE(W.Save(F, true, false));
        Set(W, "changed");
        ASSERT_TRUE(W.Save(F, false, true));
        ASSERT_TRUE(QFileInfo::exists(F + ".save"));
    }
    const QByteArray Working = Bytes(F), Companion = Bytes(F + ".save");
    TQVXML D;
    ASSERT_TRUE(D.Load(F));
    EXPECT_TRUE(D.IsModified());
    EXPECT_FALSE(D.MatchesSavedState()) << "the unsaved changes of the file are changes";
    ASSERT_TRUE(D.Save(F, false, true));
    EXPECT_EQ(Bytes(F), Working) << "the same changes are not written again";
    EXPECT_EQ(Bytes(F + ".save"), Companion);
    // Keeping them makes them the saved state.
    ASSERT_TRUE(D.KeepChanges(F));
    EXPECT_FALSE(QFileInfo::exists(F + ".save"));
    EXPECT_TRUE(D.MatchesSavedState());
    ASSERT_TRUE(D.Save(F, false, true));
    EXPECT_FALSE(QFileInfo::exists(F + ".save"));
    EXPECT_EQ(Bytes(F), Working);
}

TEST(SavedState, ACopyLeavesTheOpenDocumentsStateAlone)
{
    TTempDir Dir;
    const QString F = Dir.File("T.xml"), C = Dir.File("Copy.xml");
    TQVXML D;
    Set(D, "saved");
    ASSERT_TRUE(D.Save(F, false, false));
    Set(D, "changed");
    ASSERT_TRUE(D.Save(F, false, true));
    QSignalSpy Spy(&D, &TQVXML::SavedStateChanged);
    ASSERT_TRUE(D.SaveCopy(C, true));
    EXPECT_GE(Spy.count(), 1);
    EXPECT_EQ(D.GetFileName(), F);
    EXPECT_TRUE(D.IsModified());
    EXPECT_FALSE(QFileInfo::exists(C + ".save"));
    TQVXML Copy;
    ASSERT_TRUE(Copy.Load(C));
    EXPECT_EQ(Copy.DUTGeneral().Job().GetValue(), QStringLiteral("changed"));
    // Back to the saved content: the file returns to its explicit save.
    Set(D, "saved");
    ASSERT_TRUE(D.Save(F, false, true));
    EXPECT_FALSE(D.IsModified());
    // A copy into a folder that does not exist fails and changes nothing.
    Set(D, "changed");
    ASSERT_TRUE(D.Save(F, false, true));
    EXPECT_FALSE(D.SaveCopy(Dir.File("missing/x.xml"), true));
    EXPECT_EQ(D.GetFileName(), F);
    EXPECT_TRUE(D.IsModified());
}
