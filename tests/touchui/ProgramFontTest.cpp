// Whatever fonts the machine has, every font the program, its tools and the
// chart library ask for resolves to the program's own families (the test main
// installs them as the program's entry does).
#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QChart>
#include <QFontInfo>
#include <QLabel>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace {

struct TFamilyCase {
    const char* Requested;
    bool Mono;
};

const TFamilyCase cFamilyCases[] = {
    {"Arial", false},       {"arial", false},      {"Helvetica", false}, {"MS Sans Serif", false},
    {"Tahoma", false},      {"Sans Serif", false}, {"sans-serif", false}, {"Courier New", true},
    {"Courier", true},      {"monospace", true},
};

TEST(ProgramFont, EveryRequestedFamilyResolvesToTheProgramFamilies)
{
    for (const TFamilyCase& C : cFamilyCases) {
        const QString Want = C.Mono ? jx::platform::ProgramMonoFontFamily() : jx::platform::ProgramFontFamily();
        EXPECT_EQ(QFontInfo(QFont(QString::fromLatin1(C.Requested), 10)).family(), Want) << C.Requested;
        QFont Bold(QString::fromLatin1(C.Requested), 10);
        Bold.setBold(true);
        EXPECT_EQ(QFontInfo(Bold).family(), Want) << C.Requested << " bold";
    }
}

TEST(ProgramFont, TheApplicationAndItsWidgetsUseTheProgramFontAtItsSize)
{
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), jx::platform::ProgramFontFamily());
    EXPECT_EQ(QApplication::font().pointSize(), jx::platform::ProgramFont().pointSize());
    QLabel L(QStringLiteral("10.0000 kV"));
    EXPECT_EQ(QFontInfo(L.font()).family(), jx::platform::ProgramFontFamily());
    EXPECT_EQ(QFontInfo(QFont()).family(), jx::platform::ProgramFontFamily());
}

TEST(ProgramFont, ChartThemesAskForTheProgramFamily)
{
    QChart Chart;
    auto* Axis = new QValueAxis;
    Chart.addAxis(Axis, Qt::AlignLeft);
    EXPECT_EQ(QFontInfo(Axis->labelsFont()).family(), jx::platform::ProgramFontFamily());
    EXPECT_EQ(QFontInfo(Axis->titleFont()).family(), jx::platform::ProgramFontFamily());
    EXPECT_EQ(QFontInfo(Chart.titleFont()).family(), jx::platform::ProgramFontFamily());
}

} // namespace
