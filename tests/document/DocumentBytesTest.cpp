// The bytes of saved documents, pinned: whole tables stored into a fresh
// document at two sizes, with and without unit columns, the first recorded
// row after such a store, a shorter table stored over a longer one, saves in
// both layouts and a document loaded and saved again. The expected digests
// were taken from the files the program wrote before its stores and its save
// were reworked for speed; any change of a single byte shows here.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <string>

using namespace jx::document;

namespace {

constexpr int Cols = 7;

// Texts of every kind the save converts: plain, markup characters, Latin-1,
// characters outside the basic plane, line breaks inside a value.
QString CellText(int R, int C)
{
    switch ((R + C) % 7) {
    case 0: return QString("%1.%2 nF").arg(R).arg(C);
    case 1: return QString("v%1/%2").arg(R).arg(C);
    case 2: return QString::fromUtf8("%1 \xC2\xB5" "A <&> \"q\" 'a'").arg(R);
    case 3: return QString::fromUtf8("Pr\xC3\xBC" "fling %1 \xF0\x9F\x94\x8C \xE6\xB8\xAC").arg(C);
    case 4: return QString("line\r\nbreak\n%1\rend").arg(R);
    case 5: return QString();
    default: return QString("%1 kOhm").arg(R * 0.25);
    }
}

void FillRow(TStringTable& T, int R)
{
    for (int c = 0; c < Cols; ++c)
        T.SetCell(c, R, CellText(R, c));
}

TStringTable Table(int ARows, bool AUnits)
{
    TStringTable t("MeasGrid");
    t.SetColCount(Cols);
    t.SetRowCount(ARows + 1);
    t.SetFixedRows(1);
    if (AUnits)
        t.OnHasUnit = [](int c, QString& u) {
            u = c == 6 ? "Ohm" : "F";
            return c % 3 == 0;
        };
    for (int c = 0; c < Cols; ++c)
        t.SetCell(c, 0, QString("Col %1").arg(c));
    for (int r = 1; r <= ARows; ++r)
        FillRow(t, r);
    return t;
}

struct TCase {
    int Rows;
    bool Units;
    bool OwnedRows; // stored as the measurement list stores it
    const char* Digest;
};

void PrintTo(const TCase& C, std::ostream* AOut)
{
    *AOut << C.Rows << " rows" << (C.Units ? ", unit columns" : "") << (C.OwnedRows ? ", owned rows" : "");
}

class TDocumentBytes : public ::testing::TestWithParam<TCase> {};

// Every file of the sequence, one after the other, into one digest.
TEST_P(TDocumentBytes, SavedFilesReadAsBefore)
{
    const TCase& tc = GetParam();
    jx::testsupport::TTempDir dir;
    const QString file = dir.File("Doc.xml");
    QCryptographicHash all(QCryptographicHash::Sha256);
    auto saved = [&](TQVXML& ADoc, bool AReformat) {
        ASSERT_TRUE(ADoc.Save(file, AReformat, false));
        QByteArray bytes = jx::document::test::ReadBytes(file);
        ASSERT_FALSE(bytes.isEmpty());
        // The document names its file: the temporary folder is taken out.
        const QString folder = dir.Path();
        bytes.replace(QByteArray(reinterpret_cast<const char*>(folder.utf16()), folder.size() * 2),
                      QByteArray("D\0I\0R\0", 6));
        all.addData(bytes);
    };
    auto store = [&](TXMLGridType& AGrid, const TStringTable& AT) {
        if (tc.OwnedRows)
            AGrid.SetGridOwnedRows(AT);
        else
            AGrid.SetGrid(AT);
    };

    TQVXML doc;
    // A text child with line breaks of every kind, written as they are.
    doc.JX().Node().append_child("Remark").text().set("one\ntwo\r\nthree\rfour\r\r\n");
    TXMLGridType grid = doc.JX().MeasData().Grid();
    TStringTable t = Table(tc.Rows, tc.Units);
    store(grid, t);
    saved(doc, false);
    // The first recorded row after the whole table, stored as the list does.
    t.SetRowCount(t.GetRowCount() + 1);
    FillRow(t, t.GetRowCount() - 1);
    grid.SetGridOwnedRows(t);
    saved(doc, false);
    grid.SetGridOwnedRows(t);
    saved(doc, true);
    // A shorter table over the longer one, through a new element handle.
    TStringTable shorter = Table(tc.Rows / 3, tc.Units);
    TXMLGridType again = doc.JX().MeasData().Grid();
    store(again, shorter);
    saved(doc, false);
    // Loaded back and saved again, in both layouts.
    TQVXML loaded;
    ASSERT_TRUE(loaded.Load(file));
    saved(loaded, false);
    saved(loaded, true);
    // A whole table stored into the loaded document, and its grid read back.
    TXMLGridType g = loaded.JX().MeasData().Grid();
    store(g, t);
    saved(loaded, false);
    TStringTable back;
    ASSERT_TRUE(g.GetGrid(back));
    EXPECT_EQ(back.GetRowCount(), t.GetRowCount());
    EXPECT_EQ(back.GetCell(Cols - 1, t.GetRowCount() - 1), t.GetCell(Cols - 1, t.GetRowCount() - 1));

    const std::string digest = all.result().toHex().toStdString();
    EXPECT_EQ(digest, tc.Digest);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TDocumentBytes,
    ::testing::Values(TCase{30, false, false, "2b39d885ae2016c44a4d9bf7ae41618e568c34c7ab46e236c1311a61e09185bb"},
                      TCase{30, true, false, "cd44b08be986b58f6c6304f5bc04c9220abb93155e3f86bb3d4d6825d413f1e5"},
                      TCase{30, true, true, "cd44b08be986b58f6c6304f5bc04c9220abb93155e3f86bb3d4d6825d413f1e5"},
                      TCase{600, false, true, "bf0720b477fef227521fbd3d922f55314e5b8fe1a07d3461bd0267180f8400b2"},
                      TCase{600, true, false, "efabe5c238856296211d4a37847a4b6e26be4cc069b2c4331ad4be2f6fb87522"},
                      TCase{600, true, true, "efabe5c238856296211d4a37847a4b6e26be4cc069b2c4331ad4be2f6fb87522"}));

// The file text as it is written piece by piece reads as the text built the
// plain way, for line breaks of every kind at the ends and inside, texts that
// span many pieces, and bytes that are not UTF-8 (which the plain way
// replaces): in memory and in the saved file.
TEST(TDocumentFileText, PiecewiseTextReadsAsThePlainOne)
{
    const std::string long4(70000, 'x');
    std::string mixed;
    for (int i = 0; i < 30000; ++i)
        mixed += i % 5 == 0 ? "\xF0\x9F\x94\x8C" : i % 3 == 0 ? "\xC3\xA4\n" : i % 7 == 0 ? "\r\n" : "ab";
    struct TText {
        const char* Name;
        std::string Text;
    };
    const TText texts[] = {
        {"breaks", "a\nb\r\nc\rd\r\r\ne\n\n"},
        {"trailing breaks", "\n\n\r\n\n"},
        {"carriage return at the end", "end\r"},
        {"long plain", long4},
        {"long mixed", mixed},
        {"cut sequence", "ok \xC3"},
        {"bad continuation", "\xC3(\n"},
        {"overlong", "\xC0\xAF \xE0\x80\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"beyond the last code point", "\xF4\x90\x80\x80"},
        {"lone continuation", "a\x80\x80z"},
    };
    jx::testsupport::TTempDir dir;
    for (const TText& t : texts)
        for (bool reformat : {false, true}) {
            SCOPED_TRACE(std::string(t.Name) + (reformat ? ", reformatted" : ""));
            TQVXML doc;
            pugi::xml_node n = doc.JX().Node().append_child("Remark");
            n.text().set(t.Text.c_str());
            n.append_attribute("Value").set_value(t.Text.c_str());
            // The save names its file in the document first.
            const QString file = dir.File("Text.xml");
            ASSERT_TRUE(doc.Save(file, reformat, false));
            const QByteArray plain = doc.PlainFileText(reformat);
            EXPECT_EQ(doc.FileText(reformat), plain);
            EXPECT_EQ(jx::document::test::ReadBytes(file), plain);
        }
}

} // namespace
