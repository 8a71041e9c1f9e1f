// The program's style draws like the desktop's style (Fusion here), and a
// group box frame costs no image-format plugin (the test main installs the
// style as the program's entry does).
#include "platform/ui/ProgramStyle.h"
#include "tests/platform/ChildHelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Picture(QStyle* AStyle, const QString& ATitle, bool ACheckable, bool AEnabled)
{
    QGroupBox Box(ATitle);
    Box.setStyle(AStyle);
    Box.setCheckable(ACheckable);
    Box.setEnabled(AEnabled);
    auto* L = new QVBoxLayout(&Box);
    auto* C = new QCheckBox(QStringLiteral("Inside"), &Box);
    C->setStyle(AStyle);
    L->addWidget(C);
    Box.resize(180, 90);
    return Box.grab().toImage();
}

} // namespace

TEST(ProgramStyle, GroupBoxesLookAsTheDesktopStyleDrawsThem)
{
    ASSERT_TRUE(dynamic_cast<jx::platform::TProgramStyle*>(QApplication::style()));
    jx::platform::TProgramStyle Program;
    std::unique_ptr<QStyle> Fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct {
        const char* Title;
        bool Checkable, Enabled;
    } Cases[] = {{"Conditions", false, true}, {"", false, true}, {"", true, true}, {"Output", true, false}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Title);
        const QImage Mine = Picture(&Program, QString::fromLatin1(C.Title), C.Checkable, C.Enabled);
        EXPECT_EQ(Mine, Picture(Fusion.get(), QString::fromLatin1(C.Title), C.Checkable, C.Enabled));
    }
}

// Helper: in a fresh process, a group box painted in the program's style.
TEST(ProgramStyleChild, DISABLED_PaintGroupBox)
{
    if (jx::platform::testing::HelperArg().isEmpty())
        GTEST_SKIP();
    ASSERT_FALSE(jx::platform::testing::Mapped("/imageformats/"));
    const QImage I = Picture(QApplication::style(), QStringLiteral("Conditions"), false, true);
    ASSERT_FALSE(I.isNull());
    EXPECT_FALSE(jx::platform::testing::Mapped("/imageformats/"));
}

TEST(ProgramStyle, AGroupBoxLoadsNoImagePlugin)
{
    EXPECT_TRUE(jx::platform::testing::RunHelper("ProgramStyleChild.DISABLED_PaintGroupBox", "paint"));
}
