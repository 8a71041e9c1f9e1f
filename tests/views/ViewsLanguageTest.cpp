// The views' windows are translated through the language the program sets,
// given as its two operations: no language manager is needed.
#include "foundation/LangManager.h"
#include "views/ViewsServices.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace jx::views;

namespace {

// A language that counts the windows linked to it and knows one text.
class ViewsLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { SetViewsLanguage(Language()); }
    void TearDown() override { SetViewsLanguage({}); }
    TViewsLanguage Language()
    {
        return {[this](jx::foundation::TLangComponent* C) { Linked << C; },
                [](const QString& ASection, const QString& AName, QString& AValue) {
                    if (ASection == "JXFileList" && AName == "SCaption")
                        AValue = QStringLiteral("Dateiliste");
                    return true;
                }};
    }
    QList<jx::foundation::TLangComponent*> Linked;
};

} // namespace

TEST_F(ViewsLanguageTest, AWindowIsLinkedOncePerLanguage)
{
    QWidget W;
    TranslateWindow(&W);
    ASSERT_EQ(Linked.size(), 1);
    EXPECT_EQ(Linked[0]->parent(), &W);
    TranslateWindow(&W); // made once, used again: still linked
    EXPECT_EQ(Linked.size(), 1);

    // A newer language links the window again, in place of the old link.
    SetViewsLanguage(Language());
    TranslateWindow(&W);
    ASSERT_EQ(Linked.size(), 2);
    EXPECT_EQ(W.findChildren<jx::foundation::TLangComponent*>().size(), 1);
}

TEST_F(ViewsLanguageTest, TextsComeFromTheLanguageOrStayEnglish)
{
    EXPECT_EQ(ViewsText("JXFileList", "SCaption", "File List"), "Dateiliste");
    EXPECT_EQ(ViewsText("JXFileList", "SOther", "Other"), "Other");
    SetViewsLanguage({});
    EXPECT_EQ(ViewsText("JXFileList", "SCaption", "File List"), "File List");
    QWidget W;
    TranslateWindow(&W);
    EXPECT_TRUE(W.findChildren<jx::foundation::TLangComponent*>().isEmpty());
}
