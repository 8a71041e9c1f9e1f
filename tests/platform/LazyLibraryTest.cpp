// The loader behind the by-soname libraries: one load per process however
// many threads ask, the table published only when every entry was found,
// and a clear error naming what is missing.
#include "platform/LazyLibrary.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace jx::platform;

namespace {

// The C library is in every process; loading it again only counts a reference.
QString GLibc = QStringLiteral("libc.so.6");
QString GMissing = QStringLiteral("libjx-no-such-library.so.0");

struct TTable {
    decltype(&::strlen) strlen = nullptr;
    char*** environ = nullptr;
};

} // namespace

TEST(LazyLibrary, MissingLibraryOrEntryFailsWithoutPublishing)
{
    const struct {
        const char* What;
        QString* Soname;
        const char* Function;
        const char* Variable;
        int Index;
        const char* Error; // what the text holds after the prefix
    } Cases[] = {
        {"library", &GMissing, "strlen", "environ", 0, "libjx-no-such-library.so.0"},
        {"function", &GLibc, "jx_no_such_function", "environ", 0, "libc.so.6 has no function jx_no_such_function"},
        {"variable", &GLibc, "strlen", "jx_no_such_variable", 0, "libc.so.6 has no variable jx_no_such_variable"},
        {"library index", &GLibc, "strlen", "environ", 1, "libc.so.6 has no function strlen"},
    };
    for (const auto& C : Cases) {
        TLazyLibrary L(QStringLiteral("Unable to load the test library: "), {C.Soname});
        TTable Table;
        int Fills = 0;
        auto Fill = [&](TSymbolResolver& R, TTable& T) {
            ++Fills;
            R.Function(C.Index, C.Function, T.strlen);
            R.Data(0, C.Variable, T.environ);
        };
        QString Error;
        EXPECT_FALSE(L.Load(Table, &Error, Fill)) << C.What;
        EXPECT_TRUE(Error.startsWith("Unable to load the test library: ")) << C.What << ": " << Error.toStdString();
        EXPECT_TRUE(Error.contains(C.Error)) << C.What << ": " << Error.toStdString();
        EXPECT_EQ(Fills, C.Soname == &GMissing ? 0 : 1) << C.What;
        EXPECT_FALSE(L.Loaded()) << C.What;
        EXPECT_EQ(Table.strlen, nullptr) << C.What << ": a partial table was published";
        EXPECT_EQ(Table.environ, nullptr) << C.What;
        // Without a place for the text the attempt fails all the same.
        EXPECT_FALSE(L.Load(Table, nullptr, Fill)) << C.What;
    }
}

TEST(LazyLibrary, LoadsOnceForAllThreadsAndRetriesAfterAFailure)
{
    QString Soname = GMissing;
    TLazyLibrary L(QStringLiteral("Unable to load the test library: "), {&Soname});
    TTable Table;
    std::atomic<int> Fills{0};
    auto Fill = [&](TSymbolResolver& R, TTable& T) {
        ++Fills;
        R.Function(0, "strlen", T.strlen);
        R.Data(0, "environ", T.environ);
    };
    ASSERT_FALSE(L.Load(Table, nullptr, Fill));
    // The soname is read again at the next attempt.
    Soname = GLibc;
    std::vector<std::thread> Threads;
    std::atomic<int> Ok{0};
    for (int i = 0; i < 8; ++i)
        Threads.emplace_back([&] {
            QString Error;
            if (L.Load(Table, &Error, Fill) && Table.strlen && Table.strlen("four") == 4)
                ++Ok;
        });
    for (std::thread& T : Threads)
        T.join();
    EXPECT_EQ(Ok.load(), 8);
    EXPECT_EQ(Fills.load(), 1);
    EXPECT_TRUE(L.Loaded());
    // A variable's entry is its address in the library.
    ASSERT_NE(Table.environ, nullptr);
    EXPECT_EQ(*Table.environ, ::environ);
}
