// The row storage of the string tables tells a reader the lowest row that
// may have changed since the reader's stamp; a reader that compares only
// from there must never miss a change.
#include "foundation/RowStore.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>

using jx::foundation::TRowStore;
using jx::foundation::TRowsStamp;

namespace {

TRowStore Rows(int ACount)
{
    TRowStore s;
    for (int r = 0; r < ACount; ++r)
        s.push_back(QStringList{QString("r%1").arg(r), "x"});
    return s;
}

struct TEdit {
    const char* Name;
    std::function<void(TRowStore&)> Edit;
    size_t FirstChanged; // for a store of 10 rows
};

void PrintTo(const TEdit& AEdit, std::ostream* AOut) { *AOut << AEdit.Name; }

class RowStoreEdit : public ::testing::TestWithParam<TEdit> {};

TEST_P(RowStoreEdit, MarksTheLowestRowItMayChange)
{
    TRowStore s = Rows(10);
    const TRowsStamp stamp = s.Stamp();
    GetParam().Edit(s);
    EXPECT_EQ(s.FirstChangedSince(stamp), GetParam().FirstChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RowStoreEdit,
    ::testing::Values(
        TEdit{"Nothing", [](TRowStore&) {}, 10},
        TEdit{"ConstRead",
              [](TRowStore& s) {
                  const TRowStore& c = s;
                  for (const auto& r : c)
                      (void)r;
                  (void)c[3];
              },
              10},
        TEdit{"CellWritten", [](TRowStore& s) { s[6] = std::as_const(s)[6].withCell(1, u"y"); }, 6},
        TEdit{"RowsWritten",
              [](TRowStore& s) {
                  s[8] = QStringList{"a"};
                  s[4] = std::as_const(s)[4].withCell(0, u"b");
              },
              4},
        TEdit{"Appended", [](TRowStore& s) { s.push_back(QStringList{"n"}); }, 10},
        TEdit{"LastRowWritten", [](TRowStore& s) { s.back() = std::as_const(s).back().withCell(0, u"z"); }, 9},
        TEdit{"Inserted", [](TRowStore& s) { s.insert(s.cbegin() + 3, QStringList{"i"}); }, 3},
        TEdit{"Erased", [](TRowStore& s) { s.erase(s.cbegin() + 7); }, 7},
        TEdit{"Shrunk", [](TRowStore& s) { s.resize(5); }, 5},
        TEdit{"Grown", [](TRowStore& s) { s.resize(12, QStringList{"g"}); }, 10},
        TEdit{"WalkedForWriting",
              [](TRowStore& s) {
                  for (auto& r : s)
                      (void)r;
              },
              0},
        TEdit{"Assigned", [](TRowStore& s) { s = Rows(10); }, 0},
        TEdit{"AssignedFromVector", [](TRowStore& s) { s = TRowStore::TRows(10, QStringList{"v"}); }, 0},
        TEdit{"Cleared", [](TRowStore& s) { s.clear(); }, 0},
        TEdit{"Reserved", [](TRowStore& s) { s.reserve(100); }, 10}),
    [](const ::testing::TestParamInfo<TEdit>& AInfo) { return std::string(AInfo.param.Name); });

TEST(RowStore, EachReaderSeesWhatChangedSinceItsOwnStamp)
{
    TRowStore s = Rows(10);
    const TRowsStamp a = s.Stamp();
    s[7] = std::as_const(s)[7].withCell(0, u"after a");
    const TRowsStamp b = s.Stamp();
    EXPECT_EQ(s.FirstChangedSince(a), 7u);
    EXPECT_EQ(s.FirstChangedSince(b), 10u);
    s[3] = std::as_const(s)[3].withCell(0, u"after b");
    s.Stamp(); // a third reader
    EXPECT_EQ(s.FirstChangedSince(a), 3u);
    EXPECT_EQ(s.FirstChangedSince(b), 3u);
}

TEST(RowStore, StampsOfOtherStoresOrTooOldTellNothing)
{
    TRowStore s = Rows(10);
    const TRowsStamp own = s.Stamp();
    TRowStore copy(s);
    EXPECT_EQ(copy.FirstChangedSince(own), 0u);
    TRowStore moved(std::move(copy));
    EXPECT_EQ(moved.FirstChangedSince(own), 0u);
    EXPECT_EQ(s.FirstChangedSince(TRowsStamp()), 0u);
    EXPECT_EQ(s.FirstChangedSince(own), 10u);
    // Many readers later the oldest stamp's epochs are no longer kept.
    for (int i = 0; i < 200; ++i)
        s.Stamp();
    EXPECT_EQ(s.FirstChangedSince(own), 0u);
    const TRowsStamp recent = s.Stamp();
    EXPECT_EQ(s.FirstChangedSince(recent), 10u);
    EXPECT_EQ(s.FirstChangedSince(TRowsStamp{recent.Store, recent.Epoch + 5}), 0u);
}

} // namespace
