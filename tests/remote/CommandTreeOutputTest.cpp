// The help and settings strings of every model family against stored
// copies: the command tree must keep its headers, their order and every
// answer byte for byte. JX_UPDATE_REMOTE_FIXTURES=1 writes the copies anew.
#include "FakeRemoteHost.h"

#include "remote/JXRemote.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace jx::remote;
using namespace jx::signal;
using jx::remote::test::TFakeRemoteHost;

namespace {

// Two switches pick the text under test: Zavra is the host's model family and RemoteState the
// parser state. Line is run once and its output compared with Fixture.
struct TFamilyCase {
    const char* Name;
    bool Zavra;
    bool RemoteState;
    const char* Line;
    const char* Fixture;
};

const TFamilyCase FamilyCases[] = {
    {"ZavraHelp", true, false, "HELP?", "help_zavra.txt"},
    {"ZavraSettings", true, false, "SET?", "set_zavra.txt"},
    {"ZavraSettingsRemote", true, true, "SET?", "set_zavra_remote.txt"},
    {"PlainHelp", false, false, "HELP?", "help_plain.txt"},
    {"PlainSettings", false, false, "SET?", "set_plain.txt"},
    {"PlainSettingsRemote", false, true, "SET?", "set_plain_remote.txt"},
};

// Each case builds its own host and module, so no case depends on another having run before it.
class CommandTreeOutput : public ::testing::TestWithParam<TFamilyCase> {};

TEST_P(CommandTreeOutput, EqualsTheStoredCopy)
{
    const TFamilyCase& C = GetParam();
    jx::testsupport::TTempDir Dir;
    TFakeRemoteHost Host;
    Host.ConfigFile = Dir.File("JX6105a.cfg");
    {
        // The inner block closes the file, and so flushes it, before the module below is
        // constructed and looks for its settings.
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[JXRemote]\r\nLANPort=0\r\n");
    }
    Host.Zavra = C.Zavra;
    // Only these two measured values have texts. The fake host returns " -- " for the rest, and
    // the stored copies depend on that.
    Host.Texts[rlUEff] = QStringLiteral("10.00 kV");
    Host.Texts[rlTestResPar] = QStringLiteral("1.20 M\u03A9");
    Host.DocTexts[QStringLiteral("AmbientTemp")] = QStringLiteral("21.5 \u00B0C");
    TJXRemote Remote(&Host, nullptr, false);
    Remote.Parser->SetRemoteControlled(C.RemoteState);
    QList<QByteArray> Sent;
    // Output arrives in two ways: as the return value of ExecuteLine and as lines handed to this
    // callback. Got holds the return value first, then each sent line with a newline, so both are
    // compared.
    Remote.Parser->OnLineSent = [&](const QByteArray& L) { Sent.append(L); };
    const QByteArray Answer = Remote.Parser->ExecuteLine(C.Line);
    QByteArray Got = Answer;
    for (const QByteArray& L : Sent)
        Got += L + "\n";

    const QString Path = QStringLiteral(JX_SOURCE_DIR "/tests/remote/data/") + QLatin1String(C.Fixture);
    // With the variable set the case ends before any comparison, so such a run passes whatever the
    // tree puts out.
    if (qEnvironmentVariableIsSet("JX_UPDATE_REMOTE_FIXTURES")) {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Got);
        return;
    }
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << Path.toStdString();
    EXPECT_EQ(Got.toStdString(), F.readAll().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Families, CommandTreeOutput, ::testing::ValuesIn(FamilyCases),
                         [](const auto& I) { return std::string(I.param.Name); });

} // namespace
