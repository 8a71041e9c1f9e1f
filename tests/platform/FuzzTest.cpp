#include "PlatformFuzz.h"

#include <gtest/gtest.h>

#include <random>

using namespace jx::platform::fuzz;

namespace {

// Pseudo-random inputs built from the characters that matter to the parser.
QByteArray RandomInput(std::mt19937& Rng, const QByteArray& Alphabet, int MaxLen)
{
    QByteArray b;
    const int n = int(Rng() % uint32_t(MaxLen));
    for (int i = 0; i < n; ++i)
        b.append(Rng() % 8 == 0 ? char(Rng()) : Alphabet[int(Rng() % uint32_t(Alphabet.size()))]);
    return b;
}

} // namespace

TEST(Fuzz, FormatStringsNeverCrash)
{
    std::mt19937 rng(42);
    const QByteArray alphabet = "%%%%-*.:0123456789dDuxXefgnmpsS sz\x80";
    for (int i = 0; i < 5000; ++i) {
        const QByteArray in = RandomInput(rng, alphabet, 40);
        FuzzFormat(reinterpret_cast<const uint8_t*>(in.constData()), size_t(in.size()));
    }
}

TEST(Fuzz, IniTextNeverCrashesAndWritesBackReadably)
{
    std::mt19937 rng(7);
    const QByteArray alphabet = "[]=;\"\r\n \tab.0x1FE-";
    for (int i = 0; i < 1500; ++i) {
        QByteArray in = RandomInput(rng, alphabet, 300);
        if (i % 10 == 0)
            in.prepend("\xFF\xFE");
        if (i % 13 == 0)
            in.prepend("\xEF\xBB\xBF");
        FuzzIniText(reinterpret_cast<const uint8_t*>(in.constData()), size_t(in.size()));
    }
}
