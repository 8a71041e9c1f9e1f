/*
 * Writes raw channel data to a temporary folder and reads it back, covering the binary file, the
 * readable listing, the companion settings and the comma-separated export. File-level calls report
 * trouble through a scripted user interface, so the tests can count the messages and compare their
 * text. The parsers are also called directly on byte arrays, where a failure has to leave no
 * channels and a count of 0. The last test holds them to that rule with thousands of altered
 * inputs.
 */
#include "signal/RawDataFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;
using jx::testsupport::TTempDir;

namespace {

// Lays out each word with its low byte first, whatever the byte order of the host, so that
// expected and damaged files can be written as lists of words.
QByteArray LE(std::initializer_list<uint32_t> AWords)
{
    QByteArray R;
    for (uint32_t W : AWords)
        for (int b = 0; b < 4; ++b)
            R.append(char((W >> (8 * b)) & 0xFF));
    return R;
}

// Gives each test its own folder and message recorder. UseUi refers to Ui and must stay declared
// after it: members are built in this order and destroyed in reverse, so the override ends before
// the recorder goes away.
class RawDataFiles : public ::testing::Test {
protected:
    TTempDir Dir;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UseUi{Ui};
};

} // namespace

TEST(RawDataFileNames, BinaryAndCompanionNames)
{
    // A d goes in front of the extension, even one that already starts with d, and a name without
    // extension gets ".d". The settings name replaces the extension. Only the last dot of the file
    // name counts, so the dot in the folder x.y is left alone.
    const struct {
        const char* Name;
        const char* Binary;
        const char* Settings;
    } Cases[] = {
        {"/tmp/x/RawData.csv", "/tmp/x/RawData.dcsv", "/tmp/x/RawData.cfg"},
        {"/tmp/x/RawData.dcsv", "/tmp/x/RawData.ddcsv", "/tmp/x/RawData.cfg"},
        {"/tmp/x.y/RawData", "/tmp/x.y/RawData.d", "/tmp/x.y/RawData.cfg"},
        {"a.b.txt", "a.b.dtxt", "a.b.cfg"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(RawDataBinaryFileName(QString::fromLatin1(C.Name)), QString::fromLatin1(C.Binary));
        EXPECT_EQ(RawDataSettingsFileName(QString::fromLatin1(C.Name)), QString::fromLatin1(C.Settings));
    }
}

TEST_F(RawDataFiles, SavedBlockLoadsBackByteExactWithAllChannels)
{
    std::vector<uint32_t> Ch0 = {0x11223344, 0x80000000, 7};
    std::vector<uint32_t> Ch1 = {1, 0xFFFFFFFF, 0x55AA55AA};
    // The array holds bare pointers into the two vectors, which must stay alive and keep their
    // size while it is in use.
    const jx::foundation::TChsArray Chs = {Ch0.data(), Ch1.data()};
    const QString Name = Dir.File("RawData.csv");
    // The last argument is the highest channel index, not the number of channels: 1 stands for two
    // channels.
    ASSERT_TRUE(WriteRawDataFiles(Name, true, Chs, 3, 1));
    EXPECT_EQ(Ui.QuestionCount(), 0);

    const QByteArray Bin = jx::testsupport::ReadFileBytes(Dir.File("RawData.dcsv"));
    // The file starts with the number of values per channel, followed by all of channel 0 and then
    // all of channel 1: 7 words of 4 bytes make 28. The number of channels is not stored and has
    // to follow from the file size.
    EXPECT_EQ(Bin, LE({3, 0x11223344, 0x80000000, 7, 1, 0xFFFFFFFF, 0x55AA55AA}));
    EXPECT_EQ(Bin.size(), 28);
    EXPECT_EQ(jx::testsupport::ReadFileBytes(Name).count("\r\n"), 3);

    for (const char* LoadName : {"RawData.dcsv", "RAWDATA.DCSV", "RawData.csv"}) {
        TRawChannels Read;
        uint32_t Count = 0;
        const QString N = Dir.File(QString::fromLatin1(LoadName));
        // Where file names are case-sensitive, the upper-case name needs a file of its own.
        // Elsewhere the copy fails because the name exists already, which does no harm, so its
        // result is not checked.
        if (QString::fromLatin1(LoadName) == QStringLiteral("RAWDATA.DCSV"))
            QFile::copy(Dir.File("RawData.dcsv"), N);
        ASSERT_TRUE(ReadRawDataFile(N, Read, Count)) << LoadName;
        EXPECT_EQ(Count, 3u);
        ASSERT_EQ(Read.size(), 2u) << LoadName;
        EXPECT_EQ(Read[0], Ch0);
        EXPECT_EQ(Read[1], Ch1);
        // Writing what was read gives the same bytes again.
        const QString Again = Dir.File("Again.csv");
        ASSERT_TRUE(WriteRawDataFiles(Again, true, ChsArrayOf(Read), Count, int(Read.size()) - 1));
        EXPECT_EQ(jx::testsupport::ReadFileBytes(Dir.File("Again.dcsv")), Bin);
        EXPECT_EQ(jx::testsupport::ReadFileBytes(Again), jx::testsupport::ReadFileBytes(Name));
    }
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(RawDataFiles, CompanionSettingsRoundTrip)
{
    const QString Name = Dir.File("RawData.csv");
    // The four indexes all differ, so two keys mixed up in writing or reading would show.
    const TRawDataSettings Saved{1.0001e-10, 3, 2, 5, 1};
    ASSERT_TRUE(WriteRawDataSettings(Name, Saved));
    const QByteArray Text = jx::testsupport::ReadFileBytes(Dir.File("RawData.cfg"));
    EXPECT_TRUE(Text.contains("[Settings]"));
    EXPECT_TRUE(Text.contains("Ref.ShuntIdx=3"));

    TRawDataSettings Loaded;
    ASSERT_TRUE(ReadRawDataSettings(Dir.File("RawData.dcsv"), Loaded)); // the binary file finds it too
    EXPECT_DOUBLE_EQ(Loaded.Cn, Saved.Cn);
    EXPECT_EQ(Loaded.RefShuntIdx, 3);
    EXPECT_EQ(Loaded.RefGainIdx, 2);
    EXPECT_EQ(Loaded.TestShuntIdx, 5);
    EXPECT_EQ(Loaded.TestGainIdx, 1);

    // Holds valid settings beforehand, to show that a missing settings file leaves them as they
    // were.
    TRawDataSettings Current{2e-9, 1, 1, 1, 1};
    EXPECT_FALSE(ReadRawDataSettings(Dir.File("Other.dcsv"), Current));
    EXPECT_DOUBLE_EQ(Current.Cn, 2e-9);
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(Dir.File("Partial.cfg"), "[Settings]\r\nTest.GainIdx=4\r\n"));
    EXPECT_TRUE(ReadRawDataSettings(Dir.File("Partial.dcsv"), Current));
    EXPECT_EQ(Current.TestGainIdx, 4);
    EXPECT_EQ(Current.RefShuntIdx, 1); // missing keys keep the current value
}

TEST_F(RawDataFiles, DecodedListingSkipsZeroIndexesAndFormatsQuadlets)
{
    // Index 2 is zero in both channels and gets no line. The next line still carries index 3, so
    // the numbering follows the data and not the lines.
    std::vector<uint32_t> Ch0 = {1, 0, 3};
    std::vector<uint32_t> Ch1 = {4, 0, 0xFFFFFFFF};
    const QString Name = Dir.File("List.csv");
    ASSERT_TRUE(WriteRawDataText(Name, true, {Ch0.data(), Ch1.data()}, 3, 1));
    const QList<QByteArray> Lines = jx::testsupport::ReadFileBytes(Name).split('\n');
    ASSERT_EQ(Lines.size(), 3); // two lines and the empty rest after the last line end
    EXPECT_EQ(Lines[0], QByteArray("   1;         1; 0x00000001;INV 1 -   0:   0:   1;;;;;"
                                   "   1;         4; 0x00000004;INV 4 -   0:   0:   4;;;;;\r"));
    // The same word appears as signed -1, as hex and as unsigned 4294967295. The last group splits
    // it into 7, 13 and 12 bits, which for all ones gives 127, 8191 and 4095.
    EXPECT_EQ(Lines[1], QByteArray("   3;         3; 0x00000003;INV 3 -   0:   0:   3;;;;;"
                                   "   3;        -1; 0xFFFFFFFF;INV 4294967295 - 127:8191:4095;;;;;\r"));
    EXPECT_TRUE(Lines[2].isEmpty());
}

TEST_F(RawDataFiles, DecodedListingNamesStreamPackets)
{
    // One packet: receive header (16 bytes payload), CIP1, CIP2, time stamp, data, trailer.
    std::vector<uint32_t> Ch = {0x84, 0xA0401000, 0x00000005, 0x00010000, 0x00001000, 0x55123456, 0x84};
    const QString Name = Dir.File("Stream.csv");
    ASSERT_TRUE(WriteRawDataText(Name, true, {Ch.data()}, uint32_t(Ch.size()), 0));
    const QByteArray Text = jx::testsupport::ReadFileBytes(Name);
    // None of the seven words is zero, so each gets a line of its own.
    EXPECT_EQ(Text.count("\r\n"), 7);
    EXPECT_TRUE(Text.contains("ENDBUF:")) << Text.constData();
    EXPECT_TRUE(Text.contains("STARTBUF:16")) << Text.constData();
    EXPECT_TRUE(Text.contains("CIP1:5")) << Text.constData();
}

TEST_F(RawDataFiles, WriteFailureIsReported)
{
    std::vector<uint32_t> Ch0 = {1, 2};
    const QString Name = Dir.File("missing-folder/RawData.csv");
    EXPECT_FALSE(WriteRawDataFiles(Name, true, {Ch0.data()}, 2, 0));
    ASSERT_GE(Ui.QuestionCount(), 1);
    // The call was given the .csv name, but the first message names the binary file derived from
    // it.
    EXPECT_EQ(Ui.Questions().first().Text, QStringLiteral("Error writing file :\r\n\t") + Dir.File("missing-folder/RawData.dcsv"));
    // Channels that are not there are a failure, not a crash.
    Ui.Clear();
    EXPECT_FALSE(WriteRawDataFiles(Dir.File("R.csv"), true, {Ch0.data()}, 2, 3));
    // A null entry inside the list counts as a missing channel too.
    EXPECT_FALSE(WriteRawDataBinary(Dir.File("R.dcsv"), true, {nullptr}, 2, 0));
}

TEST_F(RawDataFiles, DamagedBinaryFilesAreRejected)
{
    // The count has to be above zero and divide the remaining words evenly: "truncated" promises 3
    // and has 2, "ragged" has one and a half channels of 2. For "huge count", 0xFFFFFFFF x 4 bytes
    // would wrap in 32 bits, so the size check needs wider arithmetic or a division.
    const struct {
        const char* Name;
        QByteArray Data;
    } Cases[] = {
        {"empty", QByteArray()},
        {"short count", QByteArray("\x03\x00", 2)},
        {"count zero", LE({0})},
        {"truncated", LE({3, 1, 2})},
        {"ragged", LE({2, 1, 2, 3})},
        {"huge count", LE({0xFFFFFFFF, 1, 2, 3})},
    };
    for (const auto& C : Cases) {
        const QString Name = Dir.File(QStringLiteral("bad.dcsv"));
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(Name, C.Data));
        // Old contents have to be gone after a failure, unlike the settings, which keep their
        // values.
        TRawChannels Read = {{9, 9}};
        uint32_t Count = 77;
        // Messages add up in the recorder, so it is emptied before each case to make the count of
        // 1 hold.
        Ui.Clear();
        EXPECT_FALSE(ReadRawDataFile(Name, Read, Count)) << C.Name;
        EXPECT_TRUE(Read.empty()) << C.Name;
        EXPECT_EQ(Count, 0u) << C.Name;
        EXPECT_EQ(Ui.QuestionCount(), 1) << C.Name;
    }
    TRawChannels Read;
    uint32_t Count = 0;
    Ui.Clear();
    EXPECT_FALSE(ReadRawDataFile(Dir.File("none.dcsv"), Read, Count));
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text,
              QStringLiteral("It is not possible to open file :\r\n\r\n") + Dir.File("none.dcsv"));
}

TEST_F(RawDataFiles, CommaSeparatedExport)
{
    // Fields 3 and 10 become the two channels. The header line is skipped, and fields 4 to 8 may
    // hold text or nothing. 4294967295 is the largest value a channel word can take.
    const QByteArray Good = "Index,a,b,c,d,e,f,g,h,i\r\n"
                            "1,0.5,100,x,x,x,x,x,-3.5,200\r\n"
                            "2,1.5,101,x,x,x,x,x,-2.5,4294967295\r\n"
                            "3,2.5,102,,,,,,-1.5,202\r\n";
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(Dir.File("Export.csv"), Good));
    TRawChannels Read;
    uint32_t Count = 0;
    ASSERT_TRUE(ReadRawDataFile(Dir.File("Export.csv"), Read, Count));
    EXPECT_EQ(Count, 3u);
    ASSERT_EQ(Read.size(), 2u);
    EXPECT_EQ(Read[0], (std::vector<uint32_t>{100, 101, 102}));
    EXPECT_EQ(Read[1], (std::vector<uint32_t>{200, 4294967295u, 202}));

    // A line needs ten fields, and "field missing" has nine. Field 2 is checked for range although
    // it ends up in neither channel. The index on the last line acts as the count, so 5000000 on
    // the second of two lines is refused.
    const struct {
        const char* Name;
        QByteArray Data;
    } Bad[] = {
        {"no lines", QByteArray("Index,a\r\n")},
        {"field missing", QByteArray("1,0,100,x,x,x,x,x,0\r\n")},
        {"not numeric", QByteArray("1,0,abc,x,x,x,x,x,0,1\r\n")},
        {"negative quadlet", QByteArray("1,0,-1,x,x,x,x,x,0,1\r\n")},
        {"beyond 32 bits", QByteArray("1,0,4294967296,x,x,x,x,x,0,1\r\n")},
        {"field 2 beyond 32 bits", QByteArray("1,1e12,1,x,x,x,x,x,0,1\r\n")},
        {"count beyond the lines", QByteArray("1,0,1,x,x,x,x,x,0,1\r\n5000000,0,1,x,x,x,x,x,0,1\r\n")},
        {"count zero", QByteArray("0,0,1,x,x,x,x,x,0,1\r\n")},
    };
    for (const auto& C : Bad) {
        // Both results start filled, so that clearing them on failure can be seen.
        TRawChannels R = {{1}};
        uint32_t N = 5;
        QString Why;
        EXPECT_FALSE(ParseRawDataCSV(C.Data, R, N, &Why)) << C.Name;
        EXPECT_TRUE(R.empty()) << C.Name;
        EXPECT_EQ(N, 0u) << C.Name;
        EXPECT_FALSE(Why.isEmpty()) << C.Name;
    }
    // Sends the nine-field line through the file reader as well, where the failed parse has to
    // raise exactly one message.
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(Dir.File("Bad.csv"), Bad[1].Data));
    Ui.Clear();
    EXPECT_FALSE(ReadRawDataFile(Dir.File("Bad.csv"), Read, Count));
    EXPECT_EQ(Ui.QuestionCount(), 1);
}

// Checks a rule instead of fixed results, since an altered input may still be valid: success means
// a count above zero and channels of exactly that length, failure means both results are empty.
TEST(RawDataParsers, MutatedInputsNeverCrashAndStayConsistent)
{
    // Deterministic mutations of a valid binary file and a valid export.
    const QByteArray Bin = LE({3, 1, 2, 3, 4, 5, 6});
    const QByteArray Csv = "1,0,1,x,x,x,x,x,0,2\r\n2,0,3,x,x,x,x,x,0,4\r\n";
    // The fixed seed gives the same inputs on every run, so a failure can be repeated. The
    // unsigned product is meant to wrap.
    uint32_t Seed = 12345;
    auto Next = [&] { return Seed = Seed * 1103515245u + 12345u; };
    for (int Round = 0; Round < 3000; ++Round) {
        for (const QByteArray* Base : {&Bin, &Csv}) {
            QByteArray D = *Base;
            const int Edits = 1 + int(Next() % 4);
            for (int e = 0; e < Edits; ++e) {
                const uint32_t r = Next();
                // An earlier edit may have emptied the data, and a remainder by zero would be
                // undefined.
                const int Pos = D.isEmpty() ? 0 : int(r % uint32_t(D.size()));
                // The low bits of such a generator repeat after a few steps, so the kind of edit
                // is taken from bits 8 and 9.
                switch ((r >> 8) % 4) {
                case 0: if (!D.isEmpty()) D[Pos] = char(Next()); break;
                case 1: D.insert(Pos, char(Next())); break;
                case 2: D.truncate(Pos); break;
                default: D.remove(Pos, 1); break;
                }
            }
            TRawChannels B;
            uint32_t N = 0;
            // The address of the base input decides which parser gets the altered copy.
            const bool Ok = Base == &Bin ? ParseRawDataBinary(D, B, N) : ParseRawDataCSV(D, B, N);
            if (Ok) {
                ASSERT_GT(N, 0u);
                ASSERT_FALSE(B.empty());
                for (const auto& Ch : B)
                    ASSERT_EQ(Ch.size(), size_t(N));
            } else {
                ASSERT_TRUE(B.empty());
                ASSERT_EQ(N, 0u);
            }
        }
    }
}
