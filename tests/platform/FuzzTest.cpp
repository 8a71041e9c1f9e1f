#include "PlatformFuzz.h"
#include "tests/support/FuzzInputs.h"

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

// The delivered INI-like files in pieces of the fuzz targets' length, and the
// format strings of the language files, as the seeds of fuzz_platform (first
// byte even: INI text, odd: the argument pick of a format string), and a
// bounded run over them and their mutations.
TEST(Fuzz, DeliveredFilesAsSeedsOfTheIniAndFormatBodies)
{
    using namespace jx::testsupport;
    QList<QByteArray> Seeds;
    for (const char* F : {"data/Language/English.lan", "data/Language/Common.ori", "data/config/JX6105a.default"}) {
        const QByteArray Text = SourceFile(QString::fromLatin1(F));
        ASSERT_FALSE(Text.isEmpty()) << F;
        Seeds += SplitSeed(Text, QByteArray(1, '\0'));
    }
    for (const QByteArray& Line : SourceFile(QStringLiteral("data/Language/Common.ori")).split('\n')) {
        const qsizetype Eq = Line.indexOf('=');
        if (Eq > 0 && Line.indexOf('%', Eq) > 0)
            Seeds.append(QByteArray("\x01\x11") + Line.mid(Eq + 1).trimmed());
    }
    for (const QByteArray& S : Seeds)
        ASSERT_LE(S.size(), FuzzMaxLen);
    TFuzzInputs In(Seeds, "[]=;\"\r\n%-*.:0123456789dsfx", 4751, "fuzz_platform");
    for (int i = 0; i < Seeds.size() + 300; ++i) {
        const QByteArray Input = In.Next();
        if (Input.isEmpty())
            continue;
        const auto* D = reinterpret_cast<const uint8_t*>(Input.constData());
        if (D[0] & 1)
            FuzzFormat(D + 1, size_t(Input.size() - 1));
        else
            FuzzIniText(D + 1, size_t(Input.size() - 1));
    }
}
