// Runs the parser's fuzz body over deterministic pseudo-random lines and
// mutations of valid command lines.
#include "ParseFuzz.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(ParseFuzz, EveryLineEndsAtRest)
{
    const QByteArray Seeds[] = {
        "*IDN?;*STB?;*ESR?",        "ACS:MODE EXT;FRQ 50;REFV 1e3;HV ON;HV?",
        "INSUL:TYPE 'a''b;c';TYPE?", "REN '5716';GTL",
        "DBG:RPER ON;SET?;HELP?",    "LONG?;LONG?;LONG?;LONG?;LONG?",
        "CNT 5,6;CNT?;*SRE 32",      "LOAD \"x\";REC;ACS:REFV 10 kV",
    };
    std::mt19937 Rng(4711);
    const char Alphabet[] = "*?:;, '\"ACSMODEXTHVONFRQREFVINSULTYPELONGCNT0123456789.-+eE\t\r\n\x01\xff";
    auto Run = [](const QByteArray& S) {
        return jx::remote::test::FuzzParse(reinterpret_cast<const uint8_t*>(S.constData()), size_t(S.size()));
    };
    for (int i = 0; i < 3000; ++i) {
        QByteArray S(1, char(Rng() & 3));
        if (i % 2) {
            const int Len = int(Rng() % 80);
            for (int k = 0; k < Len; ++k)
                S += Alphabet[Rng() % (sizeof Alphabet - 1)];
        } else {
            QByteArray M = Seeds[Rng() % std::size(Seeds)];
            const int Edits = 1 + int(Rng() % 4);
            for (int k = 0; k < Edits && !M.isEmpty(); ++k) {
                const int Pos = int(Rng() % M.size());
                switch (Rng() % 3) {
                case 0: M[Pos] = Alphabet[Rng() % (sizeof Alphabet - 1)]; break;
                case 1: M.remove(Pos, 1 + int(Rng() % 3)); break;
                default: M.insert(Pos, M.mid(int(Rng() % M.size()), 1 + int(Rng() % 6))); break;
                }
            }
            S += M;
        }
        EXPECT_EQ(Run(S), 0);
    }
    // A line of the input buffer's size and one beyond it.
    EXPECT_EQ(Run(QByteArray(1, '\1') + QByteArray(1024, '?')), 0);
    EXPECT_EQ(Run(QByteArray(1, '\1') + QByteArray(1500, ';')), 0);
}

} // namespace
