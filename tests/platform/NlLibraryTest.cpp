// The netlink library is loaded when the first caller needs it: a process
// that never lists or changes adapters never maps it, and a library that
// cannot be loaded fails the listing and every change cleanly, naming it.
#include "ChildHelper.h"
#include "platform/NetAdapters.h"
#include "platform/NlLibrary.h"
#include "platform/net/NetConfig.h"

#include <functional>
#include <gtest/gtest.h>

using namespace jx::platform;
using jx::platform::testing::HelperArg;
using jx::platform::testing::Mapped;
using jx::platform::testing::RunHelper;

namespace {

const char* const cMissing = "libjx-no-such-netlink.so.0";
const char* const cMac = "02:00:00:00:00:01";

} // namespace

// Helper: runs in a fresh process. "real" lists with the delivered library,
// "missing-core" / "missing-route" point that library at a soname that does
// not exist first.
TEST(NlLibraryChild, DISABLED_Load)
{
    const QString Case = HelperArg();
    if (Case.isEmpty())
        GTEST_SKIP();
    ASSERT_FALSE(TNlLibrary::Loaded());
    ASSERT_FALSE(Mapped("libnl-3.so")) << "linked into the program or loaded before any listing";
    ASSERT_FALSE(Mapped("libnl-route-3.so"));
    QList<TNetAdapter> L;
    QString Error;
    if (Case != "real") {
        (Case == "missing-core" ? TNlLibrary::CoreSoname : TNlLibrary::RouteSoname) = QString::fromLatin1(cMissing);
        // Every way in fails before it changes anything, with the library named.
        const struct {
            const char* What;
            std::function<bool(QString*)> Call;
        } Calls[] = {
            {"list",
             [&](QString* E) {
                 L = {TNetAdapter{}};
                 return ListNetAdapters(L, E) || !L.isEmpty();
             }},
            {"snapshot",
             [](QString* E) {
                 TNetSnapshot S;
                 return TNetConfig::TakeSnapshot(1, cMac, S, E);
             }},
            {"static", [](QString* E) { return TNetConfig::ApplyStatic(1, cMac, {"192.168.77.2", "255.255.255.0", ""}, E); }},
            {"dhcp", [](QString* E) { return TNetConfig::ApplyDhcp(1, cMac, E); }},
            {"give back",
             [](QString* E) {
                 TNetSnapshot S;
                 S.Index = 1;
                 S.MACAddress = cMac;
                 return TNetConfig::ApplySnapshot(S, E);
             }},
        };
        for (const auto& C : Calls) {
            Error.clear();
            EXPECT_FALSE(C.Call(&Error)) << C.What;
            EXPECT_TRUE(Error.startsWith("Unable to load the netlink library: ")) << C.What << ": " << Error.toStdString();
            EXPECT_TRUE(Error.contains(cMissing)) << C.What << ": " << Error.toStdString();
        }
        EXPECT_FALSE(TNlLibrary::Loaded());
        EXPECT_FALSE(Mapped("libnl-route-3.so"));
        // With the name right again the next call loads it.
        TNlLibrary::CoreSoname = QStringLiteral("libnl-3.so.200");
        TNlLibrary::RouteSoname = QStringLiteral("libnl-route-3.so.200");
    }
    EXPECT_TRUE(ListNetAdapters(L, &Error)) << Error.toStdString();
    EXPECT_TRUE(TNlLibrary::Loaded());
    EXPECT_TRUE(Mapped("libnl-route-3.so.200"));
    // The table reaches the kernel for the changes as well: an adapter that
    // is not there is reported as such.
    TNetSnapshot S;
    EXPECT_FALSE(TNetConfig::TakeSnapshot(0x7ffffff0, cMac, S, &Error));
    EXPECT_TRUE(Error.contains("no longer exists")) << Error.toStdString();
}

TEST(NlLibrary, LoadedOnFirstUseAndAMissingLibraryFailsCleanly)
{
    for (const char* Case : {"real", "missing-core", "missing-route"}) {
        EXPECT_TRUE(RunHelper("NlLibraryChild.DISABLED_Load", Case));
    }
}
