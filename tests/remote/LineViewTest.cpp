// The queries of one line answer from one view of the measurement: a block
// that comes while the line is being answered shows only in the next line (or
// after a setting of the same line). The fake program's block n has every
// value text "n_k" (k the measured-value kind), the value n * 1000 + k, is
// accurate when n is odd and overflowed when n / 2 is odd.
//
// The exploring test runs random lines over the LAN port while a thread
// publishes blocks under the results lock; JX_LINEVIEW_SEED replays a run (the
// seed is printed on failure), JX_LINEVIEW_LINES runs more lines.
#include "FakeRemoteHost.h"
#include "LoopbackRemote.h"

#include "remote/JXRemote.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <thread>

using namespace jx::remote;
using namespace jx::signal;
using jx::remote::test::TFakeRemoteHost;

namespace {

// Every kind a query or the selection of the remote reads.
constexpr TMeasValues cKinds[] = {rlUEff,          rlTgDelta,       rlTgDeltaAt20,   rlPowerFactor, rlPowerFactAt20,
                                  rlTestCapPar,    rlFrequency,     rlIEffRef,       rlIEffTest,    rlTestResPar,
                                  rlApparentPower, rlActivePower,   rlReactivePower, rlPwrAt2_5kV,  rlPwrAt10kV,
                                  rlTestIndPar,    rlConnection,    rlNoiseFreq,     rlZx,          rlYx};

QString BlockText(int N, TMeasValues K) { return QStringLiteral("%1_%2").arg(N).arg(int(K)); }
double BlockValue(int N, TMeasValues K) { return N * 1000.0 + int(K); }

// The fake program's source of blocks.
struct TBlockFeed {
    explicit TBlockFeed(TFakeRemoteHost& AHost) : Host(AHost) {}
    void Publish(int N)
    {
        std::lock_guard<std::recursive_mutex> L(Host.ResultsLock);
        for (TMeasValues K : cKinds) {
            Host.Texts[K] = BlockText(N, K);
            Host.Values[K] = BlockValue(N, K);
        }
        Host.Accurate = N % 2 == 1;
        Host.Overflow = N / 2 % 2 == 1;
        Block = N;
    }
    void Next() { Publish(Block + 1); }
    TFakeRemoteHost& Host;
    std::atomic<int> Block{0};
};

// ---------------------------------------------------------------- one block between two queries

// The expected answer: "<n:KEY>" is the quoted text of block n, "<n#KEY>" its quoted number.
QByteArray Expand(const char* ATemplate)
{
    static const std::map<QString, TMeasValues> Keys = {{"URMS", rlUEff}, {"DF", rlTgDelta}, {"CAPX", rlTestCapPar},
                                                        {"CONN", rlConnection}};
    static const QRegularExpression Token(QStringLiteral("<(\\d+)([:#])([A-Z]+)>"));
    QString S = QString::fromLatin1(ATemplate);
    for (auto M = Token.match(S); M.hasMatch(); M = Token.match(S)) {
        const int N = M.captured(1).toInt();
        const TMeasValues K = Keys.at(M.captured(3));
        const QString V = M.captured(2) == u':' ? BlockText(N, K) : QString::number(qint64(BlockValue(N, K)));
        S.replace(M.capturedStart(), M.capturedLength(), u'"' + V + u'"');
    }
    return S.toLatin1();
}

struct TViewCase {
    const char* Name;
    QByteArray Before; // run before the blocks start to come (empty: nothing)
    QByteArray Line;
    const char* Answer;
};

// Block 1 is there when the line starts; every release of the results lock brings the next.
const TViewCase ViewCases[] = {
    {"accuracy then values", "", "ACCU?;URMS?;DF?", "YES;<1:URMS>;<1:DF>"},
    {"values then accuracy", "", "URMS?;CAPX?;ACCU?;OVER?", "<1:URMS>;<1:CAPX>;YES;NO"},
    {"selection and a value", "MSET 'URMS,CONN'", "MDAT?;OVER?;CAPX?", "\"1_13, 1_34\";NO;<1:CAPX>"},
    {"a selection set within the line", "", "DF?;MSET 'CONN,DF';MDAT?", "<1:DF>;\"1_34, 1_0\""},
    {"plain numbers are a form, not a change", "", "URMS?;SIVAL YES;URMS?;DF?", "<1:URMS>;<1#URMS>;<1:DF>"},
    {"a setting before the first query", "", "HV ON;URMS?;ACCU?", "<1:URMS>;YES"},
    {"a setting drops the view", "", "URMS?;ACCU?;CONN USTB;ACCU?;URMS?", "<1:URMS>;YES;NO;<2:URMS>"},
    {"a source setting drops the view", "", "DF?;ACS:REFV 100;DF?", "<1:DF>;<2:DF>"},
};

void PrintTo(const TViewCase& C, std::ostream* Os) { *Os << C.Name; }

class LineView : public ::testing::TestWithParam<TViewCase> {
protected:
    void SetUp() override
    {
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[JXRemote]\r\nLANPort=0\r\n");
        F.close();
        Remote = std::make_unique<TJXRemote>(&Host, nullptr, false);
        Remote->Parser->SetRemoteControlled(true);
    }
    void TearDown() override { Host.AfterRelease = nullptr; }
    QByteArray Run(const QByteArray& ALine) { return Remote->Parser->ExecuteLine(ALine).trimmed(); }

    jx::testsupport::TTempDir Dir;
    TFakeRemoteHost Host;
    TBlockFeed Feed{Host};
    std::unique_ptr<TJXRemote> Remote;
};

TEST_P(LineView, ABlockThatComesWithinTheLineWaitsForTheNextLine)
{
    const TViewCase& C = GetParam();
    Feed.Publish(1);
    if (!C.Before.isEmpty())
        Run(C.Before);
    Host.AfterRelease = [this] { Feed.Next(); };
    EXPECT_EQ(Run(C.Line), Expand(C.Answer)) << C.Line.constData();
    EXPECT_EQ(Host.ReadsWithoutLock, 0);
    EXPECT_EQ(Host.LockDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineView, ::testing::ValuesIn(ViewCases), [](const auto& I) {
    std::string N;
    for (char Ch : std::string(I.param.Name))
        N += std::isalnum(static_cast<unsigned char>(Ch)) ? Ch : '_';
    return N;
});

TEST_F(LineView, EachLineTakesItsOwnView)
{
    Feed.Publish(1);
    Host.AfterRelease = [this] { Feed.Next(); };
    EXPECT_EQ(Run("URMS?;DF?"), Expand("<1:URMS>;<1:DF>"));
    EXPECT_EQ(Run("DF?;URMS?"), Expand("<2:DF>;<2:URMS>"));
    EXPECT_EQ(Run("*STB?"), QByteArray("0")) << "a line without a measured value reads no block";
    EXPECT_EQ(Run("ACCU?"), QByteArray("YES")) << "block 3";
}

// ---------------------------------------------------------------- exploring, on the LAN port

struct TQuery {
    enum THow { Value, Display, Accuracy, Overflow, Selection };
    const char* Text;
    THow How;
    TMeasValues Kind;
};

const TQuery cQueries[] = {
    {"URMS?", TQuery::Value, rlUEff},          {"CAPX?", TQuery::Value, rlTestCapPar},
    {"FREQ?", TQuery::Value, rlFrequency},     {"PF20?", TQuery::Value, rlPowerFactAt20},
    {"RINDX?", TQuery::Value, rlTestResPar},   {"PWR10?", TQuery::Value, rlPwrAt10kV},
    {"DF?", TQuery::Display, rlTgDelta},       {"ZX?", TQuery::Display, rlZx},
    {"ACCU?", TQuery::Accuracy, rlDefault},    {"OVER?", TQuery::Overflow, rlDefault},
    {"MDAT?", TQuery::Selection, rlDefault},
};

// Settings a line may carry: the form and the selection keep the view, a connection drops it.
struct TSetting {
    const char* Text;
    int SIValues;                     // -1: unchanged
    std::optional<QList<TMeasValues>> Selection;
    bool Drops;
};

const TSetting cSettings[] = {
    {"SIVAL YES", 1, {}, false},
    {"SIVAL NO", 0, {}, false},
    {"MSET 'DF,FREQ'", -1, QList<TMeasValues>{rlTgDelta, rlFrequency}, false},
    {"MSET 'URMS,CONN,LNFRQ'", -1, QList<TMeasValues>{rlUEff, rlConnection, rlNoiseFreq}, false},
    {"CONN USTB", -1, {}, true},
    {"CONN USTA", -1, {}, true},
};

// What one answer says of its block: the block itself (a value), or its parity
// (accuracy) or its second bit (overflow). False when the answer is not of any block.
struct TBlockClue {
    std::optional<int> Block;
    std::optional<bool> Odd, Bit1;
};

bool ReadValue(QByteArray AText, TMeasValues AKind, bool APlain, std::optional<int>& ABlock)
{
    int N = -1, K = -1;
    if (APlain) {
        bool Ok = false;
        const qint64 V = AText.trimmed().toLongLong(&Ok);
        if (!Ok)
            return false;
        N = int(V / 1000);
        K = int(V % 1000);
    } else {
        const QList<QByteArray> P = AText.trimmed().split('_');
        if (P.size() != 2)
            return false;
        N = P[0].toInt();
        K = P[1].toInt();
    }
    if (K != int(AKind) || (ABlock && *ABlock != N))
        return false;
    ABlock = N;
    return true;
}

bool ReadAnswer(const TQuery& Q, const QByteArray& A, bool SIValues, const QList<TMeasValues>& ASel, TBlockClue& C)
{
    const auto Unquote = [](const QByteArray& S) -> std::optional<QByteArray> {
        if (S.size() < 2 || !S.startsWith('"') || !S.endsWith('"'))
            return {};
        return S.mid(1, S.size() - 2);
    };
    switch (Q.How) {
    case TQuery::Accuracy:
    case TQuery::Overflow: {
        if (A != "YES" && A != "NO")
            return false;
        (Q.How == TQuery::Accuracy ? C.Odd : C.Bit1) = A == "YES";
        return true;
    }
    case TQuery::Value:
    case TQuery::Display: {
        const auto T = Unquote(A);
        return T && ReadValue(*T, Q.Kind, SIValues && Q.How == TQuery::Value, C.Block);
    }
    case TQuery::Selection: {
        const auto T = Unquote(A);
        if (!T)
            return false;
        const QList<QByteArray> Items = T->split(',');
        if (Items.size() != ASel.size())
            return false;
        for (int i = 0; i < Items.size(); ++i)
            if (!ReadValue(Items[i], ASel[i], SIValues, C.Block))
                return false;
        return true;
    }
    }
    return false;
}

struct TLineViewExplorer : jx::remote::test::TLoopbackRemote {
    explicit TLineViewExplorer(unsigned ASeed) : Rng(ASeed) {}

    int Pick(int N) { return int(Rng() % unsigned(N)); }

    // One random line: its text and, per query, the state that its answer is read in.
    void RunLine(int ANumber)
    {
        struct TItem {
            const TQuery* Query = nullptr;
            const TSetting* Setting = nullptr;
        };
        QList<TItem> Items;
        const int Queries = 1 + Pick(6);
        for (int i = 0; i < Queries; ++i)
            Items.append({&cQueries[Pick(int(std::size(cQueries)))], nullptr});
        if (Pick(3) == 0)
            Items.insert(Pick(int(Items.size()) + 1), {nullptr, &cSettings[Pick(int(std::size(cSettings)))]});
        QByteArray Line;
        for (const TItem& I : Items)
            Line += (Line.isEmpty() ? "" : ";") + QByteArray(I.Query ? I.Query->Text : I.Setting->Text);
        SCOPED_TRACE(::testing::Message() << "line " << ANumber << ": " << Line.constData());
        const QByteArray Answer = C.Ask(Line);
        // (a line that ends with a setting ends its answer with the separator)
        QList<QByteArray> Answers = Answer.split(';');
        if (Answers.size() > 1 && Answers.last().isEmpty())
            Answers.removeLast();
        ASSERT_EQ(Answers.size(), Queries) << Answer.constData();

        // The answers of one stretch between two dropping settings come from one block.
        int a = 0;
        TBlockClue Stretch;
        auto EndStretch = [&] {
            if (!Stretch.Block)
                return;
            const int N = *Stretch.Block;
            EXPECT_GE(N, LastBlock) << "a view older than the one before it; " << Answer.constData();
            LastBlock = N;
            if (Stretch.Odd) {
                EXPECT_EQ(*Stretch.Odd, N % 2 == 1) << "ACCU? of another block than the values; " << Answer.constData();
            }
            if (Stretch.Bit1) {
                EXPECT_EQ(*Stretch.Bit1, N / 2 % 2 == 1) << "OVER? of another block than the values; "
                                                         << Answer.constData();
            }
            ++Checked;
        };
        for (const TItem& I : Items) {
            if (I.Setting) {
                if (I.Setting->SIValues >= 0)
                    SIValues = I.Setting->SIValues == 1;
                if (I.Setting->Selection)
                    Selection = *I.Setting->Selection;
                if (I.Setting->Drops) {
                    EndStretch();
                    Stretch = {};
                }
                continue;
            }
            const QByteArray& A = Answers[a++];
            EXPECT_TRUE(ReadAnswer(*I.Query, A, SIValues, Selection, Stretch))
                << I.Query->Text << " answered " << A.constData() << " in " << Answer.constData()
                << " (not of the block of the answers before it)";
        }
        EndStretch();
    }

    std::mt19937 Rng;
    bool SIValues = false;
    QList<TMeasValues> Selection{rlUEff, rlConnection, rlNoiseFreq};
    int LastBlock = 0, Checked = 0;
};

TEST(LineViewExplorer, AllAnswersOfALineComeFromOneBlock)
{
    const QByteArray SeedText = qgetenv("JX_LINEVIEW_SEED");
    const unsigned Seed = SeedText.isEmpty() ? std::random_device{}() : SeedText.toUInt();
    const int Lines = qEnvironmentVariableIsSet("JX_LINEVIEW_LINES") ? qEnvironmentVariableIntValue("JX_LINEVIEW_LINES")
                                                                     : 400;
    SCOPED_TRACE(::testing::Message() << "seed " << Seed << " (replay: JX_LINEVIEW_SEED=" << Seed << ")");
    TLineViewExplorer E(Seed);
    TBlockFeed Feed(E.Host);
    Feed.Publish(1);
    ASSERT_NO_FATAL_FAILURE(E.Start());
    ASSERT_TRUE(E.C.SendUnanswered("REN '5716'", [&] { return E.Remote->Parser->GetRemoteControlled(); }));
    ASSERT_TRUE(E.C.SendUnanswered("MSET 'URMS,CONN,LNFRQ'", [] { return true; }));

    // The processing cycle's part: a new block as often as the lock lets it.
    std::atomic<bool> Stop{false};
    std::thread Cycle([&] {
        while (!Stop) {
            Feed.Next();
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    for (int i = 0; i < Lines && !::testing::Test::HasFailure(); ++i)
        E.RunLine(i);
    Stop = true;
    Cycle.join();
    EXPECT_GT(Feed.Block, 2) << "the blocks came while the lines were answered";
    if (!::testing::Test::HasFailure()) {
        EXPECT_GT(E.Checked, Lines / 2) << "most lines carried a value to check";
    }
    EXPECT_EQ(E.Host.ReadsWithoutLock, 0);
}

} // namespace
