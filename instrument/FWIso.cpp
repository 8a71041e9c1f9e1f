/*
 * Carries sample data over the IEEE 1394 bus in both directions and turns received blocks into
 * channel data. The listener's thread gathers isochronous buffers into a slow and a fast block,
 * hands each over in a lockable raw-data object and posts a message. ExtractFWChannels walks such
 * a block through a quadlet state machine whose state sits in TFWIsoInfo, and runs the trigger
 * test on the samples. The talker's thread fills outgoing buffers from an integer sine oscillator
 * that takes new settings through atomics. Channel number and message window are plain fields read
 * by the worker threads, so set them before StartIsoChannel.
 */
#include "instrument/FWIso.h"

#include "foundation/LogFile.h"
#include "foundation/WinTools.h"
#include "instrument/FWTypes.h"
#include "instrument/FWUnitGlobals.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace jx::instrument {

using namespace jx::foundation;

namespace {
// 8000 bus cycles of 3072 offset steps each.
constexpr double cTicksPerSecond = 24576000.0;

// Ticks of a cycle-time quadlet within its second.
double TicksInSecond(uint32_t Q)
{
    TCycleTime C;
    DecodeCycleTime(Q, C);
    // The seconds field is left out, so the result starts again from 0 every second and callers
    // must handle the wrap. Cycle 2 with offset 100 gives 6244.
    return double(C.CycleCount) * 3072.0 + double(C.CycleOffset);
}

// Takes a quadlet where a packet must begin. Anything but a usable header leaves the machine
// waiting for a header again, so a caller that goes on after the error can pick up the next
// packet.
TFWAVState ParseHeader(uint32_t Q, TFWIsoInfo& Info)
{
    if (!IsFW6125Header(Q)) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    TIR_HEADER H;
    // The header test works on the quadlet as delivered, while the field decoder needs it
    // byte-swapped.
    DecodeIRHeader(SwapQuadlet(Q), H);
    if (H.DATALENGTH > cFW6125MaxDataLength) {
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    }
    Info.startBuf = H;
    Info.Channel = int32_t(H.CHANNUM);
    Info.DataLen = int32_t(H.DATALENGTH);
    // Counts the quadlets still to come in the packet. The states below count it down to find the
    // trailer: 168 bytes give 42, less two CIP quadlets leaves 40, or eight groups of one stamp
    // and four samples.
    Info.actData = int32_t(H.DATALENGTH / 4);
    Info.Next = fwIsCIP1;
    return fwIsStartBuf;
}
// Opens the channel's driver client on node DeviceId of the driver's device
// list; raises with the trace texts of the stream threads when that fails.
void OpenOnNode(jx::bus::TVhpdIsoChan& Chan, int DeviceId)
{
    jx::bus::TVhpdDeviceList* List = Chan.CreateDeviceList(jx::platform::Fw1394InterfaceGuid());
    if (!List) {
        jx::foundation::DbgLog(3, nullptr, QStringLiteral("CreateDeviceList failed\r\n"));
        throw std::runtime_error("CreateDeviceList failed");
    }
    // The list is needed only for the open call and is released before the status is looked at, so
    // the throw below does not leak it.
    const uint32_t S = Chan.Open(DeviceId, List, jx::platform::Fw1394InterfaceGuid());
    jx::bus::TVhpd::DestroyDeviceList(List);
    if (S != 0) {
        const QString Text = jx::bus::TVhpd::ErrorText(S);
        jx::foundation::DbgLog(3, nullptr, QStringLiteral("Failed to open device %d (%s)"), {DeviceId, Text});
        throw std::runtime_error(QStringLiteral("Failed to open device %1 (%2)").arg(DeviceId).arg(Text).toStdString());
    }
}

// The start of a stream channel, the same for both directions: a running
// channel only counts as started; otherwise the channel is opened on the node
// and set up by Setup (the driver status; Setup logs its own failure), and
// after a good set-up the stream thread starts.
template <class TSetup>
uint32_t StartStream(jx::bus::TVhpdIsoWorker& Stream, int DeviceId, const QString& Name, uint32_t Channel,
                     std::atomic<bool>& IsRunning, TSetup Setup)
{
    // A second start must not open the channel again, since the thread is already using it.
    if (Stream.Running()) {
        IsRunning = true;
        return 0;
    }
    OpenOnNode(Stream.IsoChan(), DeviceId);
    const uint32_t S = Setup(Stream.IsoChan());
    // A failed set-up starts no thread and leaves IsRunning as it was. The caller gets the driver
    // status, whereas a failed open arrives as an exception.
    if (S != 0)
        return S;
    Stream.StartThread();
    jx::foundation::DbgLog(0, nullptr, QStringLiteral("%s, StartIsoChannel %d\r\n"), {Name, int(Channel)});
    IsRunning = true;
    return S;
}
} // namespace

bool IsFW6125Header(uint32_t Q) { return ((Q >> 16) & 0xF0F0u) == 0xA040u; }

// A quadlet whose lower half is zero counts too, so a single all-zero quadlet in the trailer's
// place is accepted.
bool IsFW6125Trailer(uint32_t Q) { return (Q & 0xEFu) == 0x84u || (Q & 0xFFFFu) == 0; }

// The result names what Q turned out to be, while Info.Next names what must follow. Sample and
// TimeStamp are written only in their own states, so callers must look at the result before using
// them.
TFWAVState ParseFW6125Quadlet(uint32_t Q, TFWIsoInfo& Info, int32_t& Sample, long double& TimeStamp)
{
    switch (Info.Next) {
    case fwIsStartBuf:
        return ParseHeader(Q, Info);
    case fwIsCIP1:
        DecodeCIP1(Q, Info.cip1);
        --Info.actData;
        Info.Next = fwIsCIP2;
        return fwIsCIP1;
    case fwIsCIP2:
        DecodeCIP2(Q, Info.cip2);
        --Info.actData;
        // A packet may end right after the CIP quadlets, with no sample groups; its trailer comes
        // next.
        Info.Next = Info.actData > 0 ? fwIsTimeStamp : fwIsEndBuf;
        return fwIsCIP2;
    case fwIsEndBuf:
        if (IsFW6125Trailer(Q)) {
            DecodeIRTrailer(Q, Info.xferStatus);
            Info.Next = fwIsStartBuf;
            return fwIsEndBuf;
        }
        // A missing trailer is tolerated when the next packet's header stands in its place.
        if (IsFW6125Header(Q))
            return ParseHeader(Q, Info);
        Info.Next = fwIsStartBuf;
        return fwIsInvalidData;
    case fwIsTimeStamp: {
        TCycleTime C;
        DecodeCycleTime(Q, C);
        TimeStamp = (long double)C.CycleSeconds + (long double)C.CycleCount * 125e-6L
            + (long double)C.CycleOffset / (long double)cTicksPerSecond;
        --Info.actData;
        Info.Next = Info.actData > 0 ? fwIsChData : fwIsEndBuf;
        // A sampling rate of 0 gives Period 0, which switches the gap test below off and avoids
        // the division.
        const int32_t Period = Info.SamplingRate != 0 ? int32_t(cTicksPerSecond / Info.SamplingRate) : 0;
        // LastTS runs on without wrapping, while a stamp's ticks restart every second, so both are
        // compared within one second. From 24575800 to 312 the added second gives a difference of
        // 512.
        const double Previous = std::fmod(Info.LastTS, cTicksPerSecond);
        double Current = TicksInSecond(Q);
        if (Current < Previous)
            Current += cTicksPerSecond;
        const double Diff = Current - Previous;
        // At 48000 Hz the period is 512 ticks, so a step of 523 or more is a gap. The test waits
        // for more than 30 stamps, and on a gap LastTS stays at the last good stamp.
        if (Info.FirstTS > 0 && Info.TSCnt > 30 && Period != 0 && Diff >= Period && Diff - Period >= 11)
            return fwTimeDiscontinuity;
        Info.LastTS += Diff;
        // Despite its name this holds the mean number of ticks between stamps, not a frequency.
        // TSCnt has not counted the current stamp yet, so it equals the number of intervals: at
        // the third stamp, 1024 / 2 = 512.
        Info.SensorFreq = Info.TSCnt > 1 ? (Info.LastTS - Info.FirstTS) / Info.TSCnt : 0;
        ++Info.TSCnt;
        return fwIsTimeStamp;
    }
    case fwIsChData: {
        // Set in advance for the early return on a bad tag. The machine then stays in the invalid
        // state until the caller sets Next anew.
        Info.Next = fwIsInvalidData;
        // A previous quadlet of 0 makes this one count as invalid and only serve as the new
        // previous value. ExtractFWChannels starts with ulPrev = 1 so that its first sample is not
        // lost here.
        if (Info.ulPrev == 0) {
            Info.ulPrev = Q;
            if (--Info.actData <= 0)
                Info.Next = fwIsEndBuf;
            return fwIsInvalidData;
        }
        const uint32_t Tag = Q >> 24;
        // A tag outside 1..4 belongs to no channel.
        if (Tag < 1 || Tag > 4)
            return fwIsInvalidData;
        Info.Channel = int32_t(Tag);
        Sample = SignExtend24(Q & 0xFFFFFFu);
        Info.ulPrev = Q;
        --Info.actData;
        // The end of the packet goes before the tag. Otherwise tag 4 closes a group and a new
        // stamp must follow.
        if (Info.actData <= 0)
            Info.Next = fwIsEndBuf;
        else
            Info.Next = Tag == 4 ? fwIsTimeStamp : fwIsChData;
        Info.Channel -= 1;
        return fwIsChData;
    }
    default:
        Info.Next = fwIsInvalidData;
        return fwIsInvalidData;
    }
}

long double JoinTimeStamp(long double A, long double B)
{
    // For B = 10.5, a stamp of 0.2 gives 10.2, because 10.3 is above it. A stamp of 0.4 gives 9.4,
    // because 10.3 is not above 10.4. A negative B, the listener's mark for an unreadable bus
    // time, skips the correction.
    long double E = std::floor(B);
    if (B > 0 && !(B - 0.2L > A + E))
        E -= 1;
    return A + E;
}

bool TFWTrigger::Test(int32_t AValue)
{
    // Widened to 64 bits so that a level near the end of the 32-bit range plus twice the
    // hysteresis cannot overflow.
    const int64_t V = AValue, L = FLevel, H = FHysteresis;
    // Taken before the flags change, so the trough must come from an earlier sample than the rise.
    // With level 0 and hysteresis 600, -700 arms the trigger and a following 700 fires it.
    const bool Armed = FLow && !FHigh;
    // After a rise, FHigh falls only below level minus twice the hysteresis, so a shallow dip does
    // not arm the trigger again. In the same way a sample beyond level plus twice the hysteresis
    // clears FLow and does not fire.
    if (V < L - 2 * H)
        FHigh = false;
    if (V > L + 2 * H)
        FLow = false;
    FLow = FLow || V < L - H;
    FHigh = FHigh || V > L + H;
    return Armed && FLow && FHigh && V > L;
}

bool DetectTriggerFW(TFWTrigger& Trigger, int32_t AValue) { return Trigger.Test(AValue); }

bool ExtractFWChannels(const TFWRawData& RawData, bool FourChannels, double TrgLevel, jx::signal::TChannelDataArray& ExtData,
                       std::array<int32_t, 4>& Counts)
{
    const int32_t Size = RawData.GetNrOfElements();
    if (Size <= 0)
        return false;
    const int32_t Hysteresis = FourChannels ? 100000 : 600;
    const int NumChannels = FourChannels ? 4 : 1;
    std::array<TFWTrigger, 4> Triggers;
    // Local is the write position within this block. Counts is only added to, so the caller must
    // clear it when it wants the figures of one block.
    std::array<int32_t, 4> Local{};
    for (int Ch = 0; Ch < NumChannels; ++Ch) {
        auto& C = ExtData[size_t(Ch)];
        if (!C)
            C = std::make_unique<jx::signal::TChannelData>(Size);
        // The quadlet count is an upper bound for the samples of one channel. Existing channels
        // grow when needed but are not shrunk.
        if (C->NrOfValues < Size)
            C->SetNrOfValues(Size);
        C->NrOfValids = 0;
        C->Min = 2147483647;
        C->Max = -2147483647;
        C->TrgPos = 0;
        // -1.0 marks the start time as not yet known; the first stamp of the block fills it in for
        // channel 0 alone.
        C->StartTime = -1.0;
        C->DeltaX = 1.0L / 48000.0L;
        C->DeltaY = 1.0;
        C->XOffset = 0;
        C->YOffset = 0;
        C->TrgLevel = int32_t(std::lround(RawData.Params.TrgLevel));
        Triggers[size_t(Ch)] = TFWTrigger(int32_t(std::lround(TrgLevel)), Hysteresis);
    }
    TFWIsoInfo Info;
    InitIsoInfo(Info);
    // Waiting for a trailer lets the block begin either with the rest of a packet's end or
    // directly with a header, as that state accepts both.
    Info.Next = fwIsEndBuf;
    Info.FirstTS = 0;
    Info.TSCnt = 0;
    Info.ulPrev = 1;

    const uint32_t* Q = RawData.Data();
    bool Fault = false;
    bool FirstStamp = true;
    int32_t I = 0;
    while (I < Size) {
        // Two or more zero quadlets in a row are skipped as unfilled space, because the listener
        // clears its buffers before reception. A lone zero goes to the parser, as it can be a
        // stamp or a trailer. A block that ends in such a run counts as faulty.
        if (Q[I] == 0 && I + 1 < Size && Q[I + 1] == 0) {
            while (I < Size && Q[I] == 0)
                ++I;
            if (I >= Size) {
                Fault = true;
                break;
            }
        }
        int32_t Sample = 0;
        long double Time = 0;
        const TFWAVState S = ParseFW6125Quadlet(Q[I], Info, Sample, Time);
        if (S == fwIsTimeStamp) {
            if (FirstStamp) {
                FirstStamp = false;
                // Replaces what the parser derived from its empty start state, so the mean spacing
                // and the gap test measure from this block's first stamp.
                Info.FirstTS = Info.LastTS = TicksInSecond(Q[I]);
                if (ExtData[0]->StartTime == -1.0)
                    ExtData[0]->StartTime = double(JoinTimeStamp(Time, RawData.FWTimeStamp));
            } else if (Info.SensorFreq != 0 && std::fabs(Info.SensorFreq - cFW6125TicksPerSample) > 5) {
                // The mean spacing must stay within 507 to 517 ticks. It is 0, and not tested,
                // until three stamps have been read.
                Fault = true;
            }
        } else if (S == fwIsChData) {
            const int Ch = Info.Channel;
            // The last test bounds the write below, and the first two keep a tag without a channel
            // in this mode from indexing past the channels in use.
            if (Ch < 0 || Ch >= NumChannels || Local[size_t(Ch)] >= ExtData[size_t(Ch)]->NrOfValues) {
                Fault = true;
            } else {
                if (!FourChannels)
                    Sample = (Sample >> 8) & 0xFFFF;
                auto& C = *ExtData[size_t(Ch)];
                // Positions count from 1, which leaves TrgPos 0 to mean that no trigger was found.
                // A later trigger in the block overwrites an earlier one.
                if (DetectTriggerFW(Triggers[size_t(Ch)], Sample))
                    C.TrgPos = Local[size_t(Ch)] + 1;
                C.SetValue(Local[size_t(Ch)] + 1, Sample);
                ++Local[size_t(Ch)];
                ++Counts[size_t(Ch)];
            }
        } else if (S == fwIsInvalidData || S == fwTimeDiscontinuity) {
            Fault = true;
        }
        if (Fault) {
            // The number logged is the 0-based index of the offending quadlet in the block.
            const QString Text = QStringLiteral("Discontinuity, Invalid Data %1").arg(I);
            if (FWUnit().ProgramLog)
                FWUnit().ProgramLog->WriteLog(Text);
            jx::foundation::DbgLog(3, nullptr, Text + QStringLiteral("\r\n"));
            break;
        }
        ++I;
    }
    if (Fault)
        return false;
    // Replaces the nominal 1/48000 s by the measured sample spacing. A mean of 512 ticks gives
    // 48000 Hz again; with fewer than three stamps the nominal value stays.
    if (Info.SensorFreq != 0) {
        const long double Rate = cTicksPerSecond / Info.SensorFreq;
        for (int Ch = 0; Ch < NumChannels; ++Ch)
            ExtData[size_t(Ch)]->DeltaX = 1.0L / Rate;
    }
    // A block without a single time stamp is refused even when no quadlet was invalid.
    return FirstStamp == false;
}

// ---------------------------------------------------------------- bus clock

double TFWBusClock::Seconds(uint32_t CycleTime)
{
    TCycleTime C;
    DecodeCycleTime(CycleTime, C);
    // The first reading sets the offset so that the scale starts within second 0. Readings of 126,
    // 127 and 0 s give 0, 1 and 2, since the wrap turns the offset from -126 into 2. Readings must
    // come less than 128 s apart, or a wrap goes unnoticed.
    if (FFirst) {
        FFirst = false;
        FOffset = -int64_t(C.CycleSeconds);
    } else if (C.CycleSeconds < FLastSeconds) {
        FOffset += 128;
    }
    FLastSeconds = C.CycleSeconds;
    return double(int64_t(C.CycleSeconds) + FOffset) + C.CycleCount * 125e-6 + C.CycleOffset / 24576000.0;
}

// ---------------------------------------------------------------- listener

TFWIsoListener::TFWIsoListener(jx::platform::IFw1394Backend* Backend, const QString& AName)
    : TVhpdIsoListener(Backend), FName(AName), FRawData(std::make_unique<TFWRawData>(0, 0)),
      FFastRawData(std::make_unique<TFWRawData>(0, 0))
{
    jx::foundation::DbgLog(0, nullptr, QStringLiteral("Create: %s\r\n"), {AName});
    // Free for the first block.
    FRawData->Signal();
    FFastRawData->Signal();
}

TFWIsoListener::~TFWIsoListener()
{
    // Both flags are set before the worker is ended, so a thread in WaitForCalculation leaves
    // after its current 50 ms slice. The worker has to end here, while the blocks and overrides it
    // uses still exist.
    FWaitForCalc = false;
    DoStopThread = true;
    EndWorker();
    IsoChan().Shutdown();
    IsoChan().Close();
}

void TFWIsoListener::SetRecordTime(double ARecordTime, double AFastRecordTime)
{
    std::lock_guard<std::mutex> L(FBufferLock);
    // Written as !(x > 0) so that NaN is refused as well. All checks come before the first
    // assignment, which keeps the old shape intact on a throw.
    if (!(ARecordTime > 0) || !(AFastRecordTime > 0) || ARecordTime < AFastRecordTime)
        throw std::invalid_argument("SetFastRecordtime < ARecordTime");
    const double Quads = FMaxBytesPerIsoFrame / 4.0;
    // Sizes follow from 8000 frames per second. With 112-byte frames, 0.2 s gives 28 * 0.2 * 8000
    // = 44800 quadlets, or 179200 bytes. A fast time of 0.05 s then gives 4 buffers of 400 frames.
    const uint64_t SlowBytes = 4 * uint64_t(std::nearbyint(ARecordTime * Quads * 8000));
    const uint64_t FastBytes = 4 * uint64_t(std::nearbyint(Quads * AFastRecordTime * 8000));
    const uint32_t Buffers = std::max<uint32_t>(1, uint32_t(std::nearbyint(ARecordTime / AFastRecordTime)));
    if (SlowBytes == 0 || FastBytes == 0 || SlowBytes > 0x7FFFFFFF)
        throw std::invalid_argument("SetFastRecordtime < ARecordTime");
    FRecordTime = ARecordTime;
    FFastRecordTime = AFastRecordTime;
    FNumberOfBuffers = Buffers;
    FBufferSize = uint32_t(SlowBytes);
    FFramesPerBuffer = FMaxBytesPerIsoFrame ? FBufferSize / (FNumberOfBuffers * FMaxBytesPerIsoFrame) : 0;
    FFastBufferSize = uint32_t(FastBytes);
    BufData.assign(FBufferSize / 4, 0);
    FastBufData.assign(FFastBufferSize / 4, 0);
    // The blocks are new and empty, so a partly collected block is dropped. The lock keeps the
    // receive thread from copying meanwhile.
    BufDataPos = FastBufDataPos = 0;
    FRawData->SetNrOfElements(int32_t(FBufferSize / 4));
    FFastRawData->SetNrOfElements(int32_t(FFastBufferSize / 4));
}

void TFWIsoListener::SetSynchOptions(bool UseTag, uint32_t Tag, bool UseSy, uint32_t Sy)
{
    std::lock_guard<std::mutex> L(FBufferLock);
    FSynchOnTagValue = UseTag;
    FTagValue = Tag;
    FSynchOnSyValue = UseSy;
    FSyValue = Sy;
}

uint32_t TFWIsoListener::StartIsoChannel(int DeviceId)
{
    return StartStream(*this, DeviceId, FName, FChannel, FIsRunning, [this](jx::bus::TVhpdIsoChan& Chan) {
        // Works the sizes out again, because the frame size may have been changed since the last
        // call. Without a fast record time both blocks get the same length and one buffer is used.
        SetRecordTime(FRecordTime, FFastRecordTime > 0 ? FFastRecordTime : FRecordTime);
        const uint32_t S = Chan.SetupListenEx(FMaxBytesPerIsoFrame, FFramesPerBuffer, FPacketBasedReception,
                                              FQuadsToStrip, FUsedSpeed, FChannel, FNumberOfBuffers);
        if (S != 0)
            jx::foundation::DbgLog(3, nullptr, QStringLiteral("StartIsoChannel %s failed (%s)\r\n"),
                                   {FName, jx::bus::TVhpd::ErrorText(S)});
        return S;
    });
}

bool TFWIsoListener::PreProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit)
{
    // Cleared so that quadlets the bus does not fill read as zero, which ExtractFWChannels skips.
    if (!Terminated() && Buf->mBufferMem)
        std::memset(Buf->mBufferMem, 0, Buf->mBufferSize);
    std::lock_guard<std::mutex> L(FBufferLock);
    // Starts from zero for each buffer, so an option switched off by SetSynchOptions no longer
    // applies from the next submission on.
    Submit.Flags = 0;
    if (FSynchOnTagValue) {
        Submit.Flags |= 0x20000;
        Submit.TagField = FTagValue;
    }
    if (FSynchOnSyValue) {
        Submit.Flags |= 0x10000;
        Submit.SyField = FSyValue;
    }
    return true;
}

bool TFWIsoListener::WaitForCalculation()
{
    // Bounded and ended by a stop request; never called under the lock.
    evDataReceived.SetEvent();
    // Waiting in slices of 50 ms lets a stop request, or switching the hand-shake off, end the
    // wait long before FCalcTimeout.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FCalcTimeout);
    while (std::chrono::steady_clock::now() < Until) {
        if (evWaitDataProcessed.WaitFor(50) == jx::platform::wrSignaled)
            return true;
        if (Terminated() || DoStopThread || !FWaitForCalc)
            return false;
    }
    return false;
}

bool TFWIsoListener::PostProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER&)
{
    if (DoStopThread) {
        jx::foundation::DebugStr(QStringLiteral("PostProcessBuffer Stopped %1 %2").arg(FName).arg(int(DoStopThread)));
        return false;
    }
    bool PostFast = false, PostSlow = false;
    {
        std::lock_guard<std::mutex> L(FBufferLock);
        const uint32_t Status = Buf->mStatus;
        if (Status != 0 && Status != jx::platform::VHPD_STATUS_UNIT_BUSY) {
            ++FBufferError;
            FLastError = Status;
            // Both blocks start over after a failed buffer, so that no block joins data from
            // before and after a gap. The busy status below does the same, but is counted as a
            // discontinuity.
            BufDataPos = 0;
            FastBufDataPos = 0;
            return true;
        }
        FTotalBytesTransferred += Buf->mBytesTransferred;
        if (Status == jx::platform::VHPD_STATUS_UNIT_BUSY) {
            ++FDiscontinuity;
            BufDataPos = FastBufDataPos = 0;
            return true;
        }
        if (Terminated() || BufData.empty() || FastBufData.empty() || !Buf->mBufferMem)
            return true;
        const uint32_t Quads = std::min(Buf->mBytesTransferred, Buf->mBufferSize) / 4;
        if (BufDataPos == 0 || FastBufDataPos == 0) {
            uint32_t Cycle = 0;
            // The clock is read when a block's first buffer has already arrived, so the time lies
            // after that buffer's samples; JoinTimeStamp allows for this. -1.0 marks a failed
            // query.
            const double Now = IsoChan().IsoQueryCycleTime(Cycle) == 0 ? FClock.Seconds(Cycle) : -1.0;
            if (BufDataPos == 0)
                BufDataTimeStamp = Now;
            if (FastBufDataPos == 0)
                FastBufDataTimeStamp = Now;
        }
        const uint32_t* Src = reinterpret_cast<const uint32_t*>(Buf->mBufferMem);
        // Only what fits is copied. The rest of a buffer that overruns the block is not carried
        // over, and the next block begins with the next buffer.
        const uint32_t SlowN = std::min<uint32_t>(Quads, uint32_t(BufData.size()) - BufDataPos);
        std::memcpy(BufData.data() + BufDataPos, Src, size_t(SlowN) * 4);
        BufDataPos += SlowN;
        const uint32_t FastN = std::min<uint32_t>(Quads, uint32_t(FastBufData.size()) - FastBufDataPos);
        std::memcpy(FastBufData.data() + FastBufDataPos, Src, size_t(FastN) * 4);
        FastBufDataPos += FastN;

        if (FastBufDataPos >= FastBufData.size()) {
            FastBufDataPos = 0;
            // If a reader keeps the object locked for too long, this block is dropped without a
            // message and collection goes on. FBufferLock stays held during the wait, so the
            // setters may have to wait as well.
            if (FFastRawData->TryLock(2000)) {
                FFastRawData->AssignRawData(FastBufData.data(), int32_t(FastBufData.size()));
                FFastRawData->FWTimeStamp = FastBufDataTimeStamp;
                FFastRawData->Channel = int32_t(FChannel);
                // Bytes are swapped, and stamp and channel set, before Signal releases the object,
                // so a reader that gets the lock finds the block complete.
                FFastRawData->SwapAllBytes();
                FFastRawData->Signal();
                PostFast = true;
            }
        }
        if (BufDataPos >= BufData.size()) {
            BufDataPos = 0;
            if (FRawData->TryLock(2000)) {
                FRawData->AssignRawData(BufData.data(), int32_t(BufData.size()));
                FRawData->FWTimeStamp = BufDataTimeStamp;
                FRawData->Channel = int32_t(FChannel);
                FRawData->SwapAllBytes();
                FRawData->Signal();
                PostSlow = true;
            }
        }
    }
    // Messages and the hand-shake come after FBufferLock is released, so a long calculation does
    // not block SetRecordTime or SetSynchOptions.
    if (PostFast)
        jx::platform::PostMessage(FMsgWnd, WM_CH_FAST_RAW_DATA, intptr_t(FChannel), 0);
    if (PostSlow) {
        // With the hand-shake on, the message goes out only after DataProcessed has signalled. A
        // timeout or stop request returns false without posting it.
        if (FWaitForCalc && !WaitForCalculation())
            return false;
        jx::platform::PostMessage(FMsgWnd, WM_CH_RAW_DATA, intptr_t(FChannel), 0);
    }
    return true;
}

// ---------------------------------------------------------------- talker

TFWIsoTalker::TFWIsoTalker(jx::platform::IFw1394Backend* Backend, const QString& AName)
    : TVhpdIsoTalker(Backend), FName(AName)
{
    jx::foundation::DbgLog(0, nullptr, QStringLiteral("Create: %s\r\n"), {AName});
    InitBufSinus();
}

TFWIsoTalker::~TFWIsoTalker()
{
    // The flag makes the buffer callbacks stop filling before the worker is ended, and the worker
    // must be gone before its members are.
    DoStopThread = true;
    EndWorker();
    IsoChan().Shutdown();
    IsoChan().Close();
}

uint32_t TFWIsoTalker::StartIsoChannel(int DeviceId)
{
    return StartStream(*this, DeviceId, FName, FChannel, FIsRunning, [this](jx::bus::TVhpdIsoChan& Chan) {
        jx::foundation::DbgLog(0, nullptr, QStringLiteral("StartIsoChannel %s : %d\r\n"), {FName, int(FChannel)});
        uint32_t Raw = 0;
        Chan.IsoQueryCycleTime(Raw);
        const uint32_t Start = (Raw & 0xBFFu) | 0x100000u;
        Chan.SetSynchronizedStart(Start);
        // 20480 is 5 * 4096, and 4096 is one step of the cycle count, so the stamps begin five bus
        // cycles after the start time.
        FTimeStamp = Start + 20480;
        const uint32_t S = Chan.SetupTalkEx(FMaxBytesPerIsoFrame, FFramesPerBuffer, FUsedSpeed, FChannel, FNumberOfBuffers);
        if (S != 0) {
            jx::foundation::DbgLog(3, nullptr, QStringLiteral("StartIsoChannel failed (%s)\r\n"),
                                   {jx::bus::TVhpd::ErrorText(S)});
            return S;
        }
        InitBufSinus();
        FReInit = false;
        return S;
    });
}

void TFWIsoTalker::SetNewDParam()
{
    const uint32_t Dpp = FDataPerPeriod;
    // The oscillator's step is the phase angle per sample in millionths of a radian: 950 samples
    // per period give 6614. FillBufSinus takes it over at the next zero crossing.
    NewDParam = Dpp ? int64_t(std::llround(2 * M_PI / Dpp * 1000000.0)) : 0;
}

void TFWIsoTalker::InitBufSinus()
{
    StartSignal = true;
    SamplePeriod = 512;
    // Starting from 0 makes the worker approach NewAmplitude anew after a restart.
    FActAmplitude = 0;
    DBC = 0;
    FIsoBlockCount = 0;
    // The frequency is held in tenths of a hertz. The added 5 also keeps the divisor above zero:
    // 500 gives 480000 / 505 = 950 samples, and 0 gives 96000.
    FDataPerPeriod = 480000u / (FNewFrequency + 5);
    ActualDParameter = int64_t(std::llround(2 * M_PI / FDataPerPeriod * 1000000.0));
    PrevSinusValue = 0;
    // 10000 is the oscillator's full scale; with sine 0 and cosine 10000 the wave starts at a
    // rising zero crossing.
    PrevCosinusValue = 10000;
    InCrossing = false;
    SetNewDParam();
}

void TFWIsoTalker::SetACAmplitude(uint32_t ACValue)
{
    if (ACValue == NewAmplitude)
        return;
    // The step is stored before the target, and FillBufSinus reads them the other way round, so a
    // worker that sees the new target also sees a step made for it.
    ActStep = FActAmplitude < ACValue ? int32_t(FACMaxStep) : -int32_t(FACMaxStep);
    NewAmplitude = ACValue;
    jx::platform::PostMessage(FMsgWnd, WM_FW_DEVICE_STATUS, 0, 0);
}

void TFWIsoTalker::SetACFrequency(double AFreq)
{
    // Out-of-range values are ignored and the present frequency stays in force.
    if (AFreq < 0 || AFreq > 8000)
        return;
    FNewFrequency = uint32_t(AFreq * 10);
    FDataPerPeriod = 480000u / (FNewFrequency + 5);
    SetNewDParam();
    jx::platform::PostMessage(FMsgWnd, WM_FW_DEVICE_STATUS, 0, 0);
}

void TFWIsoTalker::FillBufSinus(jx::bus::TVhpdBuf* Buf)
{
    if (Terminated() || FReInit || DoStopThread || !Buf || !Buf->mBufferMem)
        return;
    if (StartSignal) {
        StartSignal = false;
        PrevSinusValue = 0;
        PrevCosinusValue = 10000;
    }
    // A lost buffer breaks the stream, so the channel is stopped and the window is told once;
    // FReInit makes later calls return at the top.
    if (FDiscontinuity > 0) {
        FReInit = true;
        IsoChan().StopChannel();
        jx::platform::PostMessage(FMsgWnd, WM_PCACReInit, 0, 0);
        return;
    }
    uint32_t* Q = reinterpret_cast<uint32_t*>(Buf->mBufferMem);
    const uint32_t N = Buf->mBufferSize / 4;
    uint32_t I = 0;
    while (I + 1 < N) {
        // 14 quadlets are two header quadlets and six pairs of stamp and sample.
        if (I % 14 == 0) {   // a packet of 56 bytes begins
            ++FIsoBlockCount;
            Q[I] = SwapQuadlet((DBC & 0xFFu) | 0x20400u | (FChannel << 24));
            Q[I + 1] = 0x9Eu;
            DBC += 6;
            // Six samples move the stamp by 6 * 512 = 3072 ticks, one bus cycle. The mask drops
            // that offset and 4096 raises the cycle count by one instead. 32768000 is 8000 * 4096,
            // so cycle 7999 is followed by cycle 0.
            uint32_t Ts = (FTimeStamp & 0x1FFF080u) + 4096u;
            if (Ts > 32767999u)
                Ts -= 32768000u;
            FTimeStamp = Ts;
            I += 2;
            if (I + 1 >= N)
                break;
        }
        const int64_t D = ActualDParameter;
        // The cosine is updated with the new sine, not the previous one, which keeps the amplitude
        // from growing step by step. With a step of 6614 the first sine value is 10000 * 6614 /
        // 1000000 = 66.
        const int64_t S = PrevCosinusValue * D / 1000000 + PrevSinusValue;
        const int64_t C = PrevCosinusValue - S * D / 1000000;
        PrevSinusValue = S;
        PrevCosinusValue = C;
        const uint32_t Amp = FActAmplitude;
        // The DAC word is 16 bits: a sample beyond either end saturates there (the oscillator's
        // peak may pass 10000 a little, and the full-scale amplitude is 32768).
        const int32_t Value = int32_t(std::clamp<int64_t>(S * int64_t(Amp) / 10000, -32768, 32767));
        Q[I] = SwapQuadlet(FTimeStamp);
        // Modulo 2^32 the subtraction adds 0x80000055, which moves the signed sample into offset
        // form: 0 becomes 0x80000055 and -32768 becomes 0x00000055.
        Q[I + 1] = SwapQuadlet(uint32_t(Value) * 65536u - 0x7FFFFFABu);
        FTimeStamp = FTimeStamp + SamplePeriod;
        I += 2;

        const int64_t AbsS = S < 0 ? -S : S;
        // InCrossing limits the changes below to one per zero crossing. Below an amplitude of 100
        // it is released at every sample, so a start from silence does not wait for half a period.
        if (AbsS > 100 || Amp < 100)
            InCrossing = false;
        if (AbsS < 100 && !InCrossing) {
            InCrossing = true;
            const uint32_t Target = NewAmplitude;
            const int32_t Step = ActStep;
            uint32_t Cur = Amp;
            if (Cur != Target) {
                // A fall goes straight to the target, while a rise is stepped and capped: with
                // steps of 250, a target of 600 is reached over 250 and 500.
                if (FACStepCycles == 0 || Step < 0 || Cur > Target)
                    Cur = Target;
                else if (FACCycleCount % FACStepCycles == 0)
                    Cur = uint32_t(std::min<int64_t>(int64_t(Cur) + Step, Target));
                FActAmplitude = Cur;
            }
            // Only the step changes here; sine and cosine carry on, so the phase has no jump.
            ActualDParameter = NewDParam;
            ++FACCycleCount;
        }
    }
}

bool TFWIsoTalker::PreProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit)
{
    if (DoStopThread) {
        jx::foundation::DebugStr(QStringLiteral("PostProcessBuffer Stopped %1 %2").arg(FName).arg(int(DoStopThread)));
        return false;
    }
    FillBufSinus(Buf);
    // The whole buffer is sent even when FillBufSinus returned early, and then goes out with what
    // it already held.
    Buf->mNumberOfBytesToTransfer = Buf->mBufferSize;
    if (FSynchOnTagValue) {
        Submit.Flags |= 0x20000;
        Submit.TagField = FTagValue;
    }
    return true;
}

bool TFWIsoTalker::PostProcessBuffer(jx::bus::TVhpdBuf* Buf, jx::platform::VHPD_ISOCH_SUBMIT_BUFFER&)
{
    // Failures are only counted here and the result stays true. A discontinuity takes effect at
    // the next FillBufSinus, which stops the channel and asks for a restart.
    if (Buf->mStatus == 0)
        FTotalBytes += Buf->mBytesTransferred;
    else if (Buf->mStatus == jx::platform::VHPD_STATUS_UNIT_BUSY)
        ++FDiscontinuity;
    else {
        ++FBufferError;
        FLastError = Buf->mStatus;
    }
    return true;
}

} // namespace jx::instrument
