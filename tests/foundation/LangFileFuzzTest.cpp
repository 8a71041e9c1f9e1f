// Runs the fuzz body of the language-file reading over deterministic
// mutations of a language file and its common file.
#include "tests/foundation/LangFileFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

TEST(LangFileFuzz, AnyLanguageFileReads)
{
    const QByteArray Lan = "[6105a]\r\nLanguage=\"Deutsch\"\r\nCreated=01/02/2024\r\nVersion=1.0.0\r\n"
                           "CommonLanguageFile=\"Common.ori\"\r\n[Form]\r\nlbText.Caption=\"Text/r/nzwei\"\r\n"
                           "[Texts]\r\nA.List[0]=\"eins\"\r\nA.List[1]=\"zwei\"\r\nOwn=\"\"\"\r\n";
    const QByteArray Common = "[Common]\r\nLanguage=\"Deutsch\"\r\n[Texts]\r\nB.List[0]=x\r\n";
    const QList<QByteArray> Seeds = {
        char(255 * Lan.size() / (Lan.size() + Common.size())) + Lan + Common,
        char(255) + Lan,
        QByteArray(1, char(200)) + "[6105a]\r\nLanguage=L\r\nCommonLanguageFile=../../etc/passwd\r\n[Form]\r\n",
        QByteArray(1, char(128)) + "\xEF\xBB\xBF[6105a]\r\nLanguage=\"\r\n[6105a]\r\n=\r\n",
    };
    jx::testsupport::TFuzzInputs In(Seeds, "[]=\".\r\n/6105aLanguageCommonListx0123", 4711, "fuzz_langfile");
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::foundation::test::FuzzLangFile, In.Next()), 0) << i;
}

// The delivered language file and common file as seeds, in pieces of the fuzz
// targets' length that each keep the file's head: the language file alone
// (first byte 255), the common file alone (0), and the first pieces of both.
TEST(LangFileFuzz, DeliveredLanguageFilesAsSeeds)
{
    using namespace jx::testsupport;
    const QByteArray Lan = SourceFile(QStringLiteral("data/Language/English.lan"));
    const QByteArray Common = SourceFile(QStringLiteral("data/Language/Common.ori"));
    ASSERT_FALSE(Lan.isEmpty());
    ASSERT_FALSE(Common.isEmpty());
    QList<QByteArray> Seeds = SplitSeed(Lan, QByteArray(1, char(255)), true);
    Seeds += SplitSeed(Common, QByteArray(1, char(0)), true);
    const QByteArray LanHead = SplitSeed(Lan, {}, true, FuzzMaxLen / 2 - 1).first();
    const QByteArray CommonHead = SplitSeed(Common, {}, true, FuzzMaxLen / 2).first();
    Seeds.append(char(255 * LanHead.size() / (LanHead.size() + CommonHead.size())) + LanHead + CommonHead);
    for (const QByteArray& S : Seeds)
        ASSERT_LE(S.size(), FuzzMaxLen);
    TFuzzInputs In(Seeds, "[]=\".\r\n/6105aLanguageCommonListx0123", 4712, "fuzz_langfile");
    for (int i = 0; i < Seeds.size() + 200; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::foundation::test::FuzzLangFile, In.Next()), 0) << i;
}

} // namespace
