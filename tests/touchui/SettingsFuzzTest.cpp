// Runs the fuzz body of the list, grid and remote settings over deterministic mutations of
// configuration texts.
#include "tests/support/FuzzInputs.h"
#include "tests/touchui/SettingsFuzz.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsFuzz, AnySettingsTextReadsIntoUsableValues)
{
    // The first byte sets the column count, one more than its value: "\5" gives 6 columns for 8
    // widths, and "\17", octal for 15, gives 16 columns for 17 widths.
    const QList<QByteArray> Seeds = {
        QByteArray("\5[sgMeasData]\r\nColWidths=\"40;-1;80;;x;2147483647;-2147483648;0\"\r\n"),
        QByteArray("\2[JXManual]\r\nRecordTime=-5\r\n[Remote]\r\nLANPort=99999\r\nRENPW=5716\r\n"),
        QByteArray("\7[Remote]\r\nRENPW=") + jx::foundation::TSecretDigest::FromPlain("5716").StoredText().toUtf8() +
            "\r\n",
        QByteArray("\1[Remote]\r\nRENPW=") + QByteArray(jx::foundation::TSecretDigest::cTag) + "zz$$\r\n",
        QByteArray("\17[sgMeasData]\r\nColWidths=1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17\r\n"),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray("0123456789;-\"[]=\r\nColWidthsRENPW$", 32), 4751,
                                    "fuzz_settings");
    // FuzzSettings returns 0 on each of its paths; a broken rule traps inside SettingsCheck
    // instead, and the index names the input.
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::touchui::test::FuzzSettings, In.Next(160)), 0) << i;
}

} // namespace
