// libpcap is loaded on the first adapter listing or capture, and a library
// that cannot be loaded fails each of them the way an adapter that cannot be
// opened does, naming the library.
#include "bus/PcapLibrary.h"
#include "bus/PcapMonitor.h"
#include "bus/WinPCapUDP.h"
#include "tests/platform/ChildHelper.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <gtest/gtest.h>

using namespace jx::bus;
using jx::platform::testing::HelperArg;
using jx::platform::testing::RunHelper;

namespace {

const char* const cMissing = "libjx-no-such-pcap.so.0";

// A capture file without packets (written by the library this test links).
void WriteEmptyCapture(const QString& AFile)
{
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* d = pcap_dump_open(dead, AFile.toLocal8Bit().constData());
    ASSERT_NE(d, nullptr);
    pcap_dump_close(d);
    pcap_close(dead);
}

} // namespace

// Helper: runs in a fresh process. "real" captures with the delivered
// library, "missing" points its soname at a library that does not exist first.
TEST(PcapLibraryChild, DISABLED_Load)
{
    const QString Case = HelperArg();
    if (Case.isEmpty())
        GTEST_SKIP();
    ASSERT_FALSE(TPcapLibrary::Loaded());
    jx::testsupport::TTempDir Dir;
    const QString File = Dir.File("empty.pcap");
    WriteEmptyCapture(File);
    if (Case == "missing") {
        TPcapLibrary::Soname = QString::fromLatin1(cMissing);
        TPcapMonitor Mon;
        // Every way in fails before it opens anything, with the library named.
        const struct {
            const char* What;
            std::function<bool(QString*)> Call;
        } Calls[] = {
            {"adapters",
             [](QString* E) {
                 const std::vector<TPcapAdapter> L = TPcapMonitor::GetAdapters(E);
                 return !L.empty();
             }},
            {"live",
             [&](QString* E) {
                 const bool Ok = Mon.StartLive("lo", "udp", false);
                 *E = Mon.LastError();
                 return Ok || Mon.Connected();
             }},
            {"file",
             [&](QString* E) {
                 const bool Ok = Mon.StartOffline(File, "udp");
                 *E = Mon.LastError();
                 return Ok || Mon.Connected();
             }},
            {"unit capture file",
             [&](QString* E) {
                 TWinPCapUDP Cap;
                 const bool Ok = Cap.OpenFile(File);
                 *E = Cap.MonitorPCap()->LastError();
                 return Ok || Cap.IsOpen();
             }},
        };
        for (const auto& C : Calls) {
            QString Error;
            EXPECT_FALSE(C.Call(&Error)) << C.What;
            EXPECT_TRUE(Error.startsWith("Unable to load the capture library: ")) << C.What << ": " << Error.toStdString();
            EXPECT_TRUE(Error.contains(cMissing)) << C.What << ": " << Error.toStdString();
        }
        Mon.Stop();
        EXPECT_TRUE(TPcapMonitor::GetAdapters().empty());
        EXPECT_FALSE(TPcapLibrary::Loaded());
        // With the name right again the next start loads it.
        TPcapLibrary::Soname = QStringLiteral("libpcap.so.0.8");
    }
    TPcapMonitor Mon;
    ASSERT_TRUE(Mon.StartOffline(File, "udp")) << Mon.LastError().toStdString();
    EXPECT_TRUE(TPcapLibrary::Loaded());
    EXPECT_TRUE(Mon.WaitFinished(10000));
    Mon.Stop();
    // The library's own errors still come through the table.
    EXPECT_FALSE(Mon.StartOffline(Dir.File("missing.pcap"), QByteArray()));
    EXPECT_FALSE(Mon.LastError().isEmpty());
    EXPECT_FALSE(Mon.LastError().startsWith("Unable to load")) << Mon.LastError().toStdString();
    QString Error;
    bool Loopback = false;
    for (const TPcapAdapter& A : TPcapMonitor::GetAdapters(&Error))
        Loopback = Loopback || A.Name == "lo";
    EXPECT_TRUE(Loopback) << Error.toStdString();
}

TEST(PcapLibrary, LoadedOnFirstUseAndAMissingLibraryFailsCleanly)
{
    for (const char* Case : {"real", "missing"}) {
        EXPECT_TRUE(RunHelper("PcapLibraryChild.DISABLED_Load", Case));
    }
}
