/*
 * Checks the sine stream that the isochronous talker produces: packet layout, amplitude and
 * frequency changes, saturation, and its behaviour on the bus. Most tests call the fill routine
 * directly without a bus and decode the bytes back into samples, so they need no thread or timing.
 * The talker keeps phase, amplitude and packet counter from one buffer to the next, so successive
 * fills form one continuous signal and their order matters. The last test lets the talker's own
 * thread stream to a simulated bus and waits for the message that asks for a new start.
 */
#include "instrument/FWIso.h"
#include "instrument/FWTypes.h"
#include "platform/SimFw1394Bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

using namespace jx::bus;
using namespace jx::instrument;
using namespace jx::platform;

namespace {

uint32_t BE(const uint8_t* P) { return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; }

// One decoded packet: two header quadlets followed by six pairs of time stamp and sample.
struct TPacket {
    uint32_t Header = 0, Cip = 0;
    std::vector<uint32_t> Stamps;
    std::vector<int32_t> Samples;
};

// Splits captured bytes into packets of 56 bytes and decodes them.
std::vector<TPacket> Decode(const std::vector<uint8_t>& Bytes)
{
    std::vector<TPacket> R;
    // 8 header bytes and six pairs of 8 bytes make 56. An incomplete packet at the end is dropped.
    for (size_t P = 0; P + 56 <= Bytes.size(); P += 56) {
        TPacket K;
        K.Header = BE(&Bytes[P]);
        // Copied in the machine's own byte order, unlike the other quadlets, so the value expected
        // in the tests is the one seen in memory.
        std::memcpy(&K.Cip, &Bytes[P + 4], 4);
        for (size_t I = 8; I < 56; I += 8) {
            K.Stamps.push_back(BE(&Bytes[P + I]));
            // Undoes the unsigned offset form. The sum wraps at 32 bits: 0x80000055 + 0x7FFFFFAB
            // gives 0, and the shift then brings the signed 16-bit sample down from the upper
            // half.
            K.Samples.push_back(int32_t(BE(&Bytes[P + I + 4]) + 0x7FFFFFABu) >> 16);
        }
        R.push_back(K);
    }
    return R;
}

// Collects the samples of several buffers in a row. A buffer holds 160 packets of 6 samples, so
// each adds 960, and the next call goes on where the talker stopped.
std::vector<int32_t> Fill(TFWIsoTalker& T, int Buffers)
{
    std::vector<int32_t> Out;
    TVhpdBuf Buf(56 * 160);
    for (int B = 0; B < Buffers; ++B) {
        T.FillBufSinus(&Buf);
        for (const auto& P : Decode(std::vector<uint8_t>(Buf.mBufferMem, Buf.mBufferMem + Buf.mBufferSize)))
            Out.insert(Out.end(), P.Samples.begin(), P.Samples.end());
    }
    return Out;
}

// Peak of each half period between sign changes.
std::vector<int32_t> HalfPeriodPeaks(const std::vector<int32_t>& S, std::vector<size_t>* Crossings = nullptr)
{
    // Starts with one entry for the half period already under way, so there is always one more
    // peak than crossings. Samples 3, 5, 0, -4, -2, 1 give peaks 5, 4, 1 and crossings at 3 and 5.
    std::vector<int32_t> Peaks{0};
    int LastSign = 0;   // sign of the last sample that was not 0
    for (size_t I = 0; I < S.size(); ++I) {
        const int Sign = S[I] > 0 ? 1 : S[I] < 0 ? -1 : 0;
        // Zeros do not change the remembered sign, so a sample of exactly 0 at a crossing is not
        // counted as a second one.
        if (Sign != 0 && LastSign != 0 && Sign != LastSign) {
            Peaks.push_back(0);
            if (Crossings)
                Crossings->push_back(I);
        }
        if (Sign != 0)
            LastSign = Sign;
        // Runs after the crossing check, so the first sample of a new sign already counts for the
        // new half period.
        Peaks.back() = std::max(Peaks.back(), std::abs(S[I]));
    }
    return Peaks;
}

} // namespace

TEST(FWIsoTalker, FrequencySetting)
{
    auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(nullptr, QStringLiteral("AC.IsoTalker"));
    EXPECT_EQ(T->NewFrequency(), 500u);
    // NewFrequency is in tenths of a hertz. 9000 and -1 fall back to 50 Hz, while 0 is accepted
    // and gives a period of 96000. The periods lie a little below 48000 / F: 950 instead of 960 at
    // 50 Hz.
    struct {
        double F;
        uint32_t NewFrequency, DataPerPeriod;
    } Cases[] = {{50, 500, 950}, {9000, 500, 950}, {-1, 500, 950}, {100, 1000, 477}, {8000, 80000, 5}, {0, 0, 96000}};
    for (const auto& C : Cases) {
        T->SetACFrequency(C.F);
        EXPECT_EQ(T->NewFrequency(), C.NewFrequency) << C.F;
        EXPECT_EQ(T->DataPerPeriod(), C.DataPerPeriod) << C.F;
    }
}

TEST(FWIsoTalker, PacketsCarryHeaderCounterAndTimeStamps)
{
    auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(nullptr, QStringLiteral("AC.IsoTalker"));
    T->SetChannel(2);
    TVhpdBuf Buf(56 * 160);
    T->FillBufSinus(&Buf);
    const auto Packets = Decode(std::vector<uint8_t>(Buf.mBufferMem, Buf.mBufferMem + Buf.mBufferSize));
    ASSERT_EQ(Packets.size(), 160u);
    for (size_t P = 0; P < Packets.size(); ++P) {
        // The low byte counts samples, 6 per packet, and wraps at 256: packet 43 carries 258 - 256
        // = 2. The channel set above appears in the top byte.
        EXPECT_EQ(Packets[P].Header, (uint32_t(P * 6) & 0xFF) | 0x20400u | (2u << 24)) << P;
        EXPECT_EQ(Packets[P].Cip, 0x9Eu);
        // Checked within each packet, where neighbouring stamps must lie 512 apart.
        for (size_t I = 1; I < 6; ++I)
            EXPECT_EQ(Packets[P].Stamps[I], Packets[P].Stamps[I - 1] + 512) << P;
    }
    // Silence before the first crossing: 0 in the unsigned offset form.
    EXPECT_EQ(BE(Buf.mBufferMem + 12), 0x80000055u);
}

TEST(FWIsoTalker, AmplitudeRisesPerCrossingFallsAtOnceAndFrequencyKeepsThePhase)
{
    auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(nullptr, QStringLiteral("AC.IsoTalker"));
    T->SetACAmplitude(1000);
    auto S = Fill(*T, 4);   // 3840 samples, about 4 periods of 950
    std::vector<size_t> Crossings;
    auto Peaks = HalfPeriodPeaks(S, &Crossings);
    ASSERT_GE(Peaks.size(), 7u);
    // The amplitude grows by 250 at each zero crossing until it reaches the set 1000.
    const int32_t Expected[] = {250, 500, 750, 1000, 1000, 1000};
    for (size_t I = 0; I < 6; ++I)
        EXPECT_NEAR(Peaks[I], Expected[I], Expected[I] * 0.03) << I;
    for (size_t I = 1; I < Crossings.size(); ++I)
        // 48000 / 950 Hz, within the 1 % the integer oscillator's truncation costs.
        EXPECT_NEAR(double(Crossings[I] - Crossings[I - 1]), 475.0, 6.0);

    T->SetACAmplitude(400);
    // This fill begins inside a half period that still has the old amplitude, so the first peak is
    // left out of the checks.
    S = Fill(*T, 4);
    Peaks = HalfPeriodPeaks(S);
    EXPECT_NEAR(Peaks[1], 400, 12);   // the first whole half period after the crossing
    EXPECT_NEAR(Peaks[3], 400, 12);

    T->SetACFrequency(100);
    S = Fill(*T, 4);
    // HalfPeriodPeaks appends to the list, so the crossings of the earlier signal have to go
    // first.
    Crossings.clear();
    HalfPeriodPeaks(S, &Crossings);
    ASSERT_GE(Crossings.size(), 4u);
    // Taken from later crossings, because the first half period may still contain samples at the
    // old frequency.
    EXPECT_NEAR(double(Crossings[3] - Crossings[2]), 238.5, 3.0);   // 48000 / 477 Hz
    // No jump anywhere: the largest step stays that of the steepest slope.
    int32_t MaxStep = 0;
    for (size_t I = 1; I < S.size(); ++I)
        MaxStep = std::max(MaxStep, std::abs(S[I] - S[I - 1]));
    // The steepest slope of the sine is 400 * 2 pi / 477, about 5.3 per sample; with the 20 %
    // margin the limit is 6.
    EXPECT_LE(MaxStep, int32_t(400 * 2 * M_PI / 477 * 1.2));
}

// At the DAC's full-scale amplitude the sine saturates at the ends of the 16-bit word instead
// of wrapping over to the other end.
TEST(FWIsoTalker, FullScaleAmplitudeSaturatesAtBothEndsOfTheWord)
{
    auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(nullptr, QStringLiteral("AC.IsoTalker"));
    T->SetACFrequency(60);   // 793 samples a period: the oscillator's peak passes 10000
    T->SetACAmplitude(32768);
    // 80 buffers are 76800 samples, or about 193 half periods, which is well past the 132
    // crossings the rise needs.
    auto S = Fill(*T, 80);   // rising by 250 per crossing: full scale after 132 crossings
    ASSERT_EQ(T->ActAmplitude(), 32768u);
    // Keeps the last 4000 samples, about ten half periods, all of them at full amplitude.
    S.erase(S.begin(), S.end() - 4000);
    // No jump: the largest step stays that of the steepest slope.
    int32_t MaxStep = 0;
    for (size_t I = 1; I < S.size(); ++I)
        MaxStep = std::max(MaxStep, std::abs(S[I] - S[I - 1]));
    // The limit comes to 311 per sample. A value wrapping from one end of the word to the other
    // would be a step of about 65535.
    EXPECT_LE(MaxStep, int32_t(32768 * 2 * M_PI / 793 * 1.2));
    EXPECT_EQ(*std::max_element(S.begin(), S.end()), 32767);
    EXPECT_EQ(*std::min_element(S.begin(), S.end()), -32768);
}

TEST(FWIsoTalker, StreamsOnTheBusAndAsksForReInitAfterADiscontinuity)
{
    TSimFw1394Bus Bus;
    TSimFw1394NodeInfo Info;
    Info.Guid = 0x0050C2FF00006125ull;
    Bus.AddNode(Info);
    // Limits what the bus takes, so the first part of the test can compare exactly 12 buffers.
    Bus.SetTransmitCapacity(12);
    int ReInits = 0;
    TNotifyTarget Wnd;
    Wnd.SetHandler([&](TMessage& M) { ReInits += M.Msg == WM_PCACReInit; });
    {
        auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(&Bus, QStringLiteral("AC.IsoTalker"));
        T->SetMsgWnd(&Wnd);
        T->SetACAmplitude(1000);
        ASSERT_EQ(T->StartIsoChannel(0), 0u);
        QElapsedTimer W;
        W.start();
        while (Bus.Transmitted(2).size() < 12 && W.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto Tx = Bus.Transmitted(2);
        ASSERT_EQ(Tx.size(), 12u);
        // Runs on across the buffers: the counter may not start again at a buffer boundary.
        uint32_t Dbc = 0;
        for (const auto& B : Tx) {
            EXPECT_EQ(B.BytesPerFrame, 56u);
            for (const auto& P : Decode(B.Data)) {
                EXPECT_EQ(P.Header & 0xFF, Dbc & 0xFF);
                Dbc += 6;
            }
        }
        EXPECT_EQ(ReInits, 0);
    }
    // A submission the bus answers with a discontinuity.
    Bus.ClearTransmitted();
    Bus.SetTransmitCapacity(-1);
    // One submission is made to fail; the talker must answer it with one request for a new start,
    // not a series of them.
    Bus.FailRequest(IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER, VHPD_STATUS_UNIT_BUSY, 1);
    auto T = jx::foundation::TQVThread::New<TFWIsoTalker>(&Bus, QStringLiteral("AC.IsoTalker"));
    T->SetMsgWnd(&Wnd);
    ASSERT_EQ(T->StartIsoChannel(0), 0u);
    QElapsedTimer W;
    W.start();
    // The request is a posted message, so events have to be processed here, unlike in the polling
    // loop above.
    while (ReInits == 0 && W.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ReInits, 1);
    EXPECT_TRUE(T->ReInit());
    EXPECT_EQ(T->Discontinuity(), 1u);
}
