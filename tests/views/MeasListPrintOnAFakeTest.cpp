// The measurement list prints through its source's strip-printer operations
// alone: a source that only records them stands for the printer.
#include "MeasListFixture.h"
#include "tests/support/ScriptedUiServices.h"

#include <gtest/gtest.h>

using namespace jx::views;

namespace {

class MeasListPrintOnAFake : public jx::viewstest::TMeasListFixture {
protected:
    void SetUp() override
    {
        TMeasListFixture::SetUp();
        Src.Printer = true;
        Src.PrintMode = lpAlways;
        Doc.DUTGeneral().Location().SetValue(QStringLiteral("Substation 7"));
    }
};

} // namespace

TEST_F(MeasListPrintOnAFake, HeaderOnceThenOneBlockPerRecordInOrder)
{
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    const QStringList& P = Src.Printed;
    // Low-power mode and the logo, the header's ten lines and its pause, the
    // pause before the first row.
    ASSERT_GE(P.size(), 14);
    EXPECT_EQ(P[0], "<low power>");
    EXPECT_EQ(P[1], "<picture logo.pcx>");
    EXPECT_EQ(P[2], "1:");
    EXPECT_EQ(P[4], "1:  MEASUREMENTS RESULTS");
    EXPECT_EQ(P[8], "1:Site: Substation 7");
    EXPECT_EQ(P[12], "<pause 50>");
    EXPECT_EQ(P[13], "<pause 500>");
    EXPECT_EQ(P.count("<low power>"), 1);
    const QString Conn = QStringLiteral("2:Connection          =         UST A");
    EXPECT_EQ(P[14], Conn);
    EXPECT_EQ(P.count(Conn), 2);
    EXPECT_EQ(P.count("2:" + QString(42, QLatin1Char('*'))), 2);
    EXPECT_FALSE(List->DoPrintHeader);
}

TEST_F(MeasListPrintOnAFake, NothingGoesToAnInactiveOrEmptyPrinter)
{
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    Src.Printer = false;
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    EXPECT_TRUE(Src.Printed.isEmpty());
    EXPECT_EQ(Ui.QuestionCount(), 0);
    Src.Printer = true;
    Src.PaperEnd = true;
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    EXPECT_TRUE(Src.Printed.isEmpty());
    EXPECT_EQ(Ui.QuestionCount(), 2); // the header and the row
}
