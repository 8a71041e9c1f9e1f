// The document's CSV loader: the fuzz body over deterministic mutations of list files, and
// cells that hold the separator or quotes, which must read back as one cell.
#include "tests/document/CsvFuzz.h"
#include "tests/support/FuzzInputs.h"

#include <gtest/gtest.h>

namespace {

using jx::document::TStringTable;

TEST(CsvFuzz, AnyFileLoadsAndWhatIsWrittenReadsBack)
{
    const QList<QByteArray> Seeds = {
        QByteArray("\0U [V];I [A];Note\r\n10000;0.001;\"a;b\"\r\n", 38),
        QByteArray("\1a,b,c\n1,2\n,,,\n\"x\"\"y\",z\n"),
        QByteArray("\2\xFF\xFE" "a\0\t\0b\0\r\0\n\0", 13),
        QByteArray("\3\xEF\xBB\xBF" "c d e\r\n\\t\\n\\\\ f\r\n"),
        QByteArray("\4\"open quote;no end\r\n;;\r\n\r\n"),
        QByteArray("\5\xE4\xF6\xFC;latin-1\r\n"),
    };
    jx::testsupport::TFuzzInputs In(Seeds, QByteArray(";,\t \"\\\r\nab1", 12), 4731, "fuzz_csv");
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(jx::testsupport::RunFuzzBody(jx::document::fuzz::FuzzCsv, In.Next(200)), 0) << i;
}

TEST(CsvFuzz, CellsWithSeparatorsAndQuotesStayOneCell)
{
    struct TCase {
        QChar Sep;
        QString Cell;
    } Cases[] = {
        {u';', QStringLiteral("phase A; phase B")},
        {u',', QStringLiteral("1,5 kV")},
        {u'\t', QStringLiteral("tab\there")},
        {u';', QStringLiteral("\"quoted\" start")},
        {u';', QStringLiteral("back\\slash; \"both\"")},
    };
    for (const TCase& C : Cases) {
        TStringTable T;
        T.SetColCount(3);
        T.SetRowCount(2);
        T.SetCell(0, 0, QStringLiteral("Nr"));
        T.SetCell(1, 0, QStringLiteral("Note"));
        T.SetCell(2, 0, QStringLiteral("U"));
        T.SetCell(0, 1, QStringLiteral("1"));
        T.SetCell(1, 1, C.Cell);
        T.SetCell(2, 1, QStringLiteral("10"));
        TStringTable Back;
        Back.LoadCSVBytes(T.GetAsCSVStr(QString(), C.Sep, false, true).toUtf8(), C.Sep, false);
        EXPECT_EQ(Back.GetColCount(), 3) << C.Cell.toStdString();
        EXPECT_EQ(Back.GetCell(1, 1), C.Cell);
        EXPECT_EQ(Back.GetCell(2, 1), QStringLiteral("10"));
    }
}

// Older list files were written in the Windows code page: its euro sign and quotes must
// read as such, as the grid reads the same file, not as control characters.
TEST(CsvFuzz, FilesInTheWindowsCodePageReadAsTheGridReadsThem)
{
    TStringTable T;
    T.LoadCSVBytes(QByteArray("Note;Price\r\n\x93ok\x94;5 \x80\r\n\xE4\xF6\xFC;x\r\n"), u';', false);
    EXPECT_EQ(T.GetCell(0, 1), QStringLiteral("\u201Cok\u201D"));
    EXPECT_EQ(T.GetCell(1, 1), QStringLiteral("5 \u20AC"));
    EXPECT_EQ(T.GetCell(0, 2), QStringLiteral("\u00E4\u00F6\u00FC"));
}

} // namespace
