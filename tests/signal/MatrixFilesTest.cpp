/*
 * Runs the matrix reader and two text writers against real files in a temporary folder. The reader
 * cases come from a table of file text, lines to skip and expected row count, where 0 stands for a
 * rejected file. The writers' output is read back as raw bytes, so the digits and the CR LF line
 * ends are checked as well as the values.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "signal/MatrixFiles.h"
#include "tests/signal/TestSignal.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;
using jx::signaltest::Signal;

TEST(MatrixFiles, MatrixReader)
{
    jx::testsupport::TTempDir dir;
    struct Case { const char* text; int skip; int rows; } cases[] = {
        {"1 2 3\r\n4 5 6\r\n", 0, 2},
        {"  1   2   3  \n4 5 6", 0, 2},
        {"head\r\n1 2 3\r\n4 5 6\r\n", 1, 2},
        {"1 2 3\r\n4 5\r\n", 0, 0},       // truncated row
        {"1 2 3\r\n4 5 6 7\r\n", 0, 0},   // ragged
        {"1 2 3\r\n4 x 6\r\n", 0, 0},     // not a number
        {"1 2 3\r\n4 nan 6\r\n", 0, 0},   // not a finite number
        {"", 0, 0},
    };
    int idx = 0;
    for (const Case& c : cases) {
        const QString name = dir.File(QStringLiteral("m%1.prn").arg(idx++));
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(name, c.text));
        // Starts from a recognisable 1 x 1 matrix, so that a rejected file which cleared or partly
        // filled the result would show.
        TDoubleMatrix M = {{42}};
        EXPECT_EQ(ReadDoubleMatrixFile(name, M, QLatin1Char(' '), c.skip), c.rows) << c.text;
        if (c.rows > 0) {
            // The outer index is the column and the inner one the row: the three columns hold two
            // rows each, and M[2][1] is the 6 that ends the second line.
            ASSERT_EQ(M.size(), 3u);
            ASSERT_EQ(M[2].size(), 2u);
            EXPECT_EQ(M[2][1], 6.0);
            EXPECT_EQ(M[0][0], 1.0);
        } else {
            EXPECT_EQ(M, TDoubleMatrix{{42}}); // untouched
        }
    }
    TDoubleMatrix M;
    EXPECT_EQ(ReadDoubleMatrixFile(dir.File("none.prn"), M, QLatin1Char(' '), 0), 0);
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(dir.File("tiny.prn"), "1e-16,2.5\r\n"));
    EXPECT_EQ(ReadDoubleMatrixFile(dir.File("tiny.prn"), M, QLatin1Char(','), 0), 1);
    // 1e-16 comes back as exactly 0, while 2.5 from the same line is kept.
    EXPECT_EQ(M[0][0], 0.0);
    EXPECT_EQ(M[1][0], 2.5);
}

TEST(MatrixFiles, Writers)
{
    jx::testsupport::TTempDir dir;
    // The generator is called with i from 1, so the two samples are 0.5 and 1.0.
    auto x = Signal(2, 1, [](int i) { return i * 0.5; });
    WriteDoubleDataToFile(dir.File("d.txt"), *x);
    QFile f(dir.File("d.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("5.000000000000000E-01\r\n1.000000000000000E+00\r\n"));
    WriteExtendedArrayToFile(dir.File("e.txt"), {1.25L});
    QFile e(dir.File("e.txt"));
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    EXPECT_EQ(e.readAll(), QByteArray("1.250000000000000E+00\r\n"));
    WriteDoubleDataToFile(dir.File("no/such/folder/d.txt"), *x); // swallowed
}
