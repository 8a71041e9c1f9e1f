// Translated format strings against their originals.
#include "foundation/FormatCheck.h"

#include <gtest/gtest.h>

using namespace jx::foundation;

namespace {

TEST(FormatCheck, TranslationMustReadTheSameArguments)
{
    struct TCase {
        const char* Original;
        const char* Translated;
        bool Fits;
    };
    const TCase Cases[] = {
        {"File %s missing", "Datei %s fehlt", true},
        {"File %s missing", "Datei fehlt", false},                 // argument dropped
        {"File %s missing", "Datei %s %s fehlt", false},           // one too many
        {"File %s missing", "Datei %d fehlt", false},              // wrong kind
        {"Channel %d (%s)", "Kanal %d (%s)", true},
        {"Channel %d (%s)", "(%s) Kanal %d", false},               // swapped without index
        {"Channel %d (%s)", "(%1:s) Kanal %0:d", true},            // reordered by index
        {"Channel %d (%s)", "Kanal %u (%s)", true},                // same kind
        {"at %.1f Hz, +/- 5 %%", "bei %.1f Hz, +/- 5 %%", true},
        {"at %.1f Hz, +/- 5 %%", "bei %.1f Hz, +/- 5 %", false},   // broken specifier
        {"at %.1f Hz", "bei %5.2f Hz", true},
        {"at %.1f Hz", "bei %g Hz", true},
        {"at %.1f Hz", "bei %s Hz", false},
        {", CC= %g:%g", ", CC= %g:%g", true},
        {"%*d", "%*d", true},
        {"%*d", "%d", false},
        {"Idle", "Ruhe", true},
        {"Idle", "Ruhe %s", false},                                // nothing to fill it with
        {"Set Voltage [%]", "Spannung [%]", true},                 // lone "%" in captions
        {"Set Voltage [%]", "Spannung", true},
        {"Idle", "Ruhe 5 %", true},
        {"Rate %d %", "Rate %d %", true},
        {"Rate %d %", "Rate %s %", false},
        {"%s", "%1:s", false},                                     // reads another argument
        {"%s", "%0:s", true},
        {"%s", "%*:s", false},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(SameFormatArguments(QString::fromUtf8(C.Original), QString::fromUtf8(C.Translated)), C.Fits)
            << C.Original << " -> " << C.Translated;
}

TEST(FormatCheck, ArgumentClasses)
{
    bool Valid = false;
    const auto M = FormatArgumentClasses("%s %d %.2f %*x %p %%", &Valid);
    EXPECT_TRUE(Valid);
    const QMap<int, TFormatArgClass> Expected{{0, fcString}, {1, fcInteger}, {2, fcFloat},
                                              {3, fcInteger}, {4, fcInteger}, {5, fcPointer}};
    EXPECT_EQ(M, Expected);
    FormatArgumentClasses("%0:s %0:d", &Valid);
    EXPECT_FALSE(Valid); // one argument read as two kinds
    FormatArgumentClasses("50 % off", &Valid);
    EXPECT_FALSE(Valid);
}

} // namespace
