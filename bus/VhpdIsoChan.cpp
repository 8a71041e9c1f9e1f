/*
 * Sets up an isochronous channel for talking or listening and runs worker threads that stream
 * buffers through it. A setup call fills the attached pool and reserves driver resources,
 * StartChannel begins the transfer, and Shutdown gives the resources back. A worker owns one pool
 * and one channel; its thread submits free buffers, queues them in submission order, waits for the
 * oldest and returns it to the pool. Setup has to come before the thread runs, since both loops
 * need a ready channel and a filled pool.
 */
#include "bus/VhpdIsoChan.h"

namespace jx::bus {

using namespace jx::platform;

namespace {
// Slice of a worker's wait for its buffer: bounds how long a stop request
// that raced with a submission can go unseen.
constexpr uint32_t WAIT_SLICE_MS = 50;
} // namespace

// ---------------------------------------------------------------- channel

TVhpdIsoChan::TVhpdIsoChan(IFw1394Backend* Backend) : TVhpd(Backend) {}

TVhpdIsoChan::~TVhpdIsoChan()
{
    Shutdown();
    mBufPoolPtr = nullptr;
}

// Rounds up twice, to whole bytes per frame and then to a multiple of 4: 1000000 gives 125, then
// 128. The 64-bit sum keeps a Bandwidth near the 32-bit limit from wrapping.
uint32_t TVhpdIsoChan::BytesPerFrameFromBw(uint32_t Bandwidth)
{
    return ((uint32_t((uint64_t(Bandwidth) + 7999) / 8000)) + 3) & ~3u;
}

void TVhpdIsoChan::DropPool()
{
    // Empties the pool and also detaches it, so a later setup allocates no buffers until a pool is
    // attached again. Shutdown keeps the attachment.
    if (mBufPoolPtr)
        mBufPoolPtr->FreePool();
    mBufPoolPtr = nullptr;
}

// Takes the pool memory, the channel and the driver resources in that order; a failing step gives
// back what came before it and its own status is returned.
uint32_t TVhpdIsoChan::SetupTalkEx(uint32_t BytesPerFrame, uint32_t FramesPerBuffer, uint32_t RequestedSpeed,
                                   uint32_t ChannelNumber, uint32_t NumberOfBuffers)
{
    if (mTalkReady || mListenReady)
        return VHPD_STATUS_REJECTED;
    if (BytesPerFrame % 4 != 0)
        return VHPD_STATUS_INVALID_PARAMETER;
    // Multiplied in 64 bits so that the range check sees the true size: 4096 bytes times 1048576
    // frames would be 0 in 32 bits.
    const uint64_t BufferSize = uint64_t(BytesPerFrame) * FramesPerBuffer;
    if (BufferSize == 0 || BufferSize > 0x7FFFFFFF)
        return VHPD_STATUS_INVALID_PARAMETER;
    // Without a pool, or with NumberOfBuffers 0, no memory is taken here. A pool that still holds
    // buffers fails this call too.
    if (mBufPoolPtr && NumberOfBuffers > 0 && !mBufPoolPtr->Allocate(int(NumberOfBuffers), uint32_t(BufferSize), true))
        return VHPD_STATUS_NO_MEMORY;
    mNumberOfBuffers = NumberOfBuffers;
    mSizeOfBuffer = uint32_t(BufferSize);
    mChannelSpeed = RequestedSpeed;
    mMaxBytesPerFrame = BytesPerFrame;
    // The bandwidth request is prepared with the channel's shape; the
    // bandwidth itself is released on failure and at shutdown.
    VHPD_ISOCH_ALLOC_BW Bw;
    Bw.ReqBytesPerFrame = BytesPerFrame;
    Bw.ReqSpeed = RequestedSpeed;
    (void)Bw;

    VHPD_ISOCH_ALLOC_CHAN Chan;
    Chan.ReqChannel = ChannelNumber;
    uint32_t S = IsoAllocChannel(Chan);
    if (S != VHPD_STATUS_SUCCESS) {
        IsoFreeBandwidth();
    } else {
        // The driver's answer counts from here on, not the ChannelNumber asked for.
        mChannelNumber = Chan.ChannelGot;
        VHPD_ISOCH_ALLOC_RES Res;
        // mSynchronizeStart has to be set before setup: the flag goes into the resources here, and
        // StartChannel reads it again for the start time.
        Res.Flags = VHPD_FLAG_ISOCH_TALK | (mSynchronizeStart ? VHPD_FLAG_ISOCH_SYNCHRONIZE : 0);
        Res.UsedChannel = mChannelNumber;
        Res.UsedSpeed = mChannelSpeed;
        Res.ExpMaxBytesPerFrame = BytesPerFrame;
        Res.MaxNmbOfBuffersUsed = NumberOfBuffers;
        Res.MaxBufferSizeUsed = uint32_t(BufferSize);
        S = IsoAllocResources(Res);
        if (S != VHPD_STATUS_SUCCESS) {
            IsoFreeBandwidth();
            IsoFreeChannel();
        } else {
            mTalkReady = true;
        }
    }
    if (S != VHPD_STATUS_SUCCESS)
        DropPool();
    return S;
}

uint32_t TVhpdIsoChan::SetupTalk(uint32_t Bandwidth, uint32_t FramesPerBuffer, uint32_t RequestedSpeed,
                                 uint32_t ChannelNumber, uint32_t NumberOfBuffers)
{
    return SetupTalkEx(BytesPerFrameFromBw(Bandwidth), FramesPerBuffer, RequestedSpeed, ChannelNumber, NumberOfBuffers);
}

uint32_t TVhpdIsoChan::SetupListenEx(uint32_t MaxBytesPerFrame, uint32_t FramesPerBuffer, bool PacketBasedReception,
                                     uint32_t QuadsToStrip, uint32_t UsedSpeed, uint32_t ChannelNumber,
                                     uint32_t NumberOfBuffers)
{
    if (mTalkReady || mListenReady)
        return VHPD_STATUS_REJECTED;
    if (MaxBytesPerFrame % 4 != 0)
        return VHPD_STATUS_INVALID_PARAMETER;
    const uint64_t BufferSize = uint64_t(MaxBytesPerFrame) * FramesPerBuffer;
    // A listener joins an existing channel by number and allocates neither channel nor bandwidth,
    // so the number is checked here and Shutdown frees only the resources.
    if (BufferSize == 0 || BufferSize > 0x7FFFFFFF || ChannelNumber >= 64)
        return VHPD_STATUS_INVALID_PARAMETER;
    if (mBufPoolPtr && NumberOfBuffers > 0 && !mBufPoolPtr->Allocate(int(NumberOfBuffers), uint32_t(BufferSize), true))
        return VHPD_STATUS_INVALID_PARAMETER;
    mNumberOfBuffers = NumberOfBuffers;
    mSizeOfBuffer = uint32_t(BufferSize);
    mChannelNumber = ChannelNumber;
    mMaxBytesPerFrame = MaxBytesPerFrame;
    mQuadletsToStrip = QuadsToStrip;

    VHPD_ISOCH_ALLOC_RES Res;
    Res.Flags = VHPD_FLAG_ISOCH_LISTEN | (PacketBasedReception ? VHPD_FLAG_ISOCH_PACKET_BASED : 0)
        | (mSynchronizeStart ? VHPD_FLAG_ISOCH_SYNCHRONIZE : 0);
    Res.UsedChannel = ChannelNumber;
    Res.UsedSpeed = UsedSpeed;
    Res.ExpMaxBytesPerFrame = MaxBytesPerFrame;
    Res.MaxNmbOfBuffersUsed = NumberOfBuffers;
    Res.MaxBufferSizeUsed = uint32_t(BufferSize);
    Res.QuadsToStrip = QuadsToStrip;
    const uint32_t S = IsoAllocResources(Res);
    if (S != VHPD_STATUS_SUCCESS)
        DropPool();
    else
        mListenReady = true;
    mPacketBasedReception = PacketBasedReception;
    return S;
}

uint32_t TVhpdIsoChan::SetupListen(uint32_t Bandwidth, uint32_t FramesPerBuffer, uint32_t QuadsToStrip,
                                   uint32_t UsedSpeed, uint32_t ChannelNumber, uint32_t NumberOfBuffers)
{
    return SetupListenEx(BytesPerFrameFromBw(Bandwidth), FramesPerBuffer, true, QuadsToStrip, UsedSpeed, ChannelNumber,
                         NumberOfBuffers);
}

uint32_t TVhpdIsoChan::StartChannel()
{
    if (!mTalkReady && !mListenReady)
        return VHPD_STATUS_REJECTED;
    VHPD_ISOCH_TALK_LISTEN Start;
    const VHPD_ISOCH_TALK_LISTEN* StartPtr = nullptr;
    if (mSynchronizeStart) {
        Start.CycleTime = mStartTime;
        StartPtr = &Start;
        // The start time serves one start; a later StartChannel without a new request begins at
        // once.
        mSynchronizeStart = false;
    }
    uint32_t S = VHPD_STATUS_SUCCESS;
    // At most one of the two flags is set, because both setups refuse while either is ready.
    if (mTalkReady)
        S = IsoStartTalk(StartPtr);
    if (mListenReady)
        S = IsoStartListen(StartPtr);
    return S;
}

uint32_t TVhpdIsoChan::StopChannel() { return IsoStop(); }

// The cleared flags make a repeated call harmless. No buffer may be in use by a request or a
// worker here, since FreePool destroys them all.
void TVhpdIsoChan::Shutdown()
{
    if (mTalkReady) {
        IsoFreeResources();
        IsoFreeBandwidth();
        IsoFreeChannel();
        mTalkReady = false;
    }
    if (mListenReady) {
        IsoFreeResources();
        mListenReady = false;
    }
    if (mBufPoolPtr)
        mBufPoolPtr->FreePool();
    mPacketBasedReception = false;
}

// ---------------------------------------------------------------- workers

TVhpdIsoWorker::TVhpdIsoWorker(IFw1394Backend* Backend)
    : TQVThread(true), mBufPool(std::make_unique<TVhpdBufPool>()), mVhpdIsoChan(std::make_unique<TVhpdIsoChan>(Backend))
{
    mVhpdIsoChan->SetAssociatedBufferPool(mBufPool.get());
}

// The thread ends first, as it uses both objects; the channel then goes before the pool it pointed
// to.
TVhpdIsoWorker::~TVhpdIsoWorker()
{
    EndWorker();
    mVhpdIsoChan->SetAssociatedBufferPool(nullptr);
    mVhpdIsoChan.reset();
    mBufPool.reset();
}

void TVhpdIsoWorker::EndWorker()
{
    if (!Finished()) {
        Terminate();
        Shutdown();
    }
}

void TVhpdIsoWorker::Terminate()
{
    // The stop request comes before the abort, so that a worker woken by the abort already finds
    // it.
    TQVThread::Terminate();
    if (mVhpdIsoChan)
        mVhpdIsoChan->AbortIoBuffers();
}

// A false result ends the listener's loop; the talker ignores it.
bool TVhpdIsoWorker::PostProcessBuffer(TVhpdBuf*, VHPD_ISOCH_SUBMIT_BUFFER&) { return true; }
// A false result makes the talker put the buffer back unsent and leave its loop; the listener
// submits the buffer regardless.
bool TVhpdIsoWorker::PreProcessBuffer(TVhpdBuf*, VHPD_ISOCH_SUBMIT_BUFFER&) { return true; }

// Returns only when the request is finished, even after a stop request, because the driver may use
// the buffer until then. The abort is repeated after each slice to catch a buffer submitted after
// Terminate's own abort.
uint32_t TVhpdIsoWorker::WaitForBuffer(TVhpdBuf* Buf)
{
    for (;;) {
        const uint32_t S = mVhpdIsoChan->WaitForCompletion(Buf, WAIT_SLICE_MS);
        if (S != VHPD_STATUS_REQUEST_TIMEOUT)
            return S;
        if (Terminated())
            mVhpdIsoChan->AbortIoBuffers();
    }
}

// Adds at the tail, so mFirstPending is the oldest submission. Buf must already be off the pool's
// free list, which uses the same link.
void TVhpdIsoWorker::AppendPending(TVhpdBuf* Buf)
{
    Buf->mNext = nullptr;
    if (mLastPending)
        mLastPending->mNext = Buf;
    else
        mFirstPending = Buf;
    mLastPending = Buf;
}

TVhpdBuf* TVhpdIsoWorker::PopPending()
{
    TVhpdBuf* B = mFirstPending;
    if (B) {
        mFirstPending = B->mNext;
        // Otherwise the next AppendPending would link behind a buffer that is back in the pool.
        if (!mFirstPending)
            mLastPending = nullptr;
        B->mNext = nullptr;
    }
    return B;
}

// Execute belongs to this class, so its thread must end before this part of the object is
// destroyed.
TVhpdIsoListener::~TVhpdIsoListener() { EndWorker(); }

void TVhpdIsoListener::Execute()
{
    OnThreadEntry();
    TVhpdIsoChan& Chan = *mVhpdIsoChan;
    if ((!Chan.TalkReady() && !Chan.ListenReady()) || mBufPool->CurrentCount() == 0)
        return;
    mFirstPending = mLastPending = nullptr;
    mErrorCounter = 0;
    mRunning = false;
    // One record serves all submissions and is passed to both hooks, so a hook's change carries
    // over to later buffers.
    mSubmit = VHPD_ISOCH_SUBMIT_BUFFER();
    mSubmit.BytesPerFrame = Chan.MaxBytesPerFrame();

    while (!Terminated()) {
        // Hands over every free buffer: the whole pool in the first round, later usually the one
        // just returned.
        while (TVhpdBuf* B = mBufPool->Get()) {
            B->mNumberOfBytesToTransfer = B->mBufferSize;
            PreProcessBuffer(B, mSubmit);
            Chan.IsoSubmitReadBuffer(B, &mSubmit);
            AppendPending(B);
        }
        if (!mFirstPending)
            break;
        // Started only after the first buffers are queued, so that incoming data has somewhere to
        // go.
        if (!mRunning) {
            if (Chan.StartChannel() != VHPD_STATUS_SUCCESS)
                break;
            mRunning = true;
        }
        TVhpdBuf* B = mFirstPending;
        WaitForBuffer(B);
        // The buffer is processed before Put, while it still heads the pending list and cannot be
        // taken again.
        const bool GoOn = PostProcessBuffer(B, mSubmit);
        mBufPool->Put(PopPending());
        // The loops only reset and compare mErrorCounter; they do not raise it themselves.
        if (!GoOn || mErrorCounter >= mMaxErrorCount)
            break;
    }

    Chan.StopChannel();
    mRunning = false;
    // This works because the same thread submitted the requests. The cancelled buffers must still
    // be waited for before they return to the pool.
    Chan.CancelThreadRequests();
    while (mFirstPending && mBufPool->CurrentCount() < mBufPool->NumberOfBuffers()) {
        WaitForBuffer(mFirstPending);
        mBufPool->Put(PopPending());
    }
    OnThreadExit();
}

TVhpdIsoTalker::~TVhpdIsoTalker() { EndWorker(); }

void TVhpdIsoTalker::Execute()
{
    OnThreadEntry();
    TVhpdIsoChan& Chan = *mVhpdIsoChan;
    if ((!Chan.TalkReady() && !Chan.ListenReady()) || mBufPool->CurrentCount() == 0) {
        Chan.StopChannel();
        OnThreadExit();
        return;
    }
    try {
        Loop();
    } catch (...) {
        Chan.StopChannel();
        mRunning = false;
        OnThreadExit();
        throw;
    }
}

// Fills and submits buffers, starts the channel after the first batch, then refills each buffer as
// it completes. Unlike the listener it collects the pending buffers before stopping the channel,
// so data already queued can still go out.
void TVhpdIsoTalker::Loop()
{
    TVhpdIsoChan& Chan = *mVhpdIsoChan;
    mFirstPending = mLastPending = nullptr;
    mErrorCounter = 0;
    mRunning = false;
    mSubmit = VHPD_ISOCH_SUBMIT_BUFFER();
    mSubmit.BytesPerFrame = Chan.MaxBytesPerFrame();

    try {
        while (!Terminated()) {
            bool Filled = true;
            while (TVhpdBuf* B = mBufPool->Get()) {
                B->mNumberOfBytesToTransfer = B->mBufferSize;
                if (!PreProcessBuffer(B, mSubmit)) {
                    mBufPool->Put(B);
                    // Buffers submitted earlier stay pending and are collected below. If the third
                    // buffer of the first batch is refused, the channel has not started and the
                    // two before it are aborted.
                    Filled = false;
                    break;
                }
                Chan.IsoSubmitWriteBuffer(B, &mSubmit);
                AppendPending(B);
            }
            if (!mFirstPending || !Filled)
                break;
            if (!mRunning) {
                if (Chan.StartChannel() != VHPD_STATUS_SUCCESS)
                    break;
                mRunning = true;
            }
            TVhpdBuf* B = mFirstPending;
            WaitForBuffer(B);
            PostProcessBuffer(B, mSubmit);
            mBufPool->Put(PopPending());
            if (mErrorCounter >= mMaxErrorCount)
                break;
        }
    } catch (...) {
        // Leave the loop; the pending buffers are still collected below.
    }
    // A talker that never started would keep its buffers pending: abort them.
    if (!mRunning)
        Chan.AbortIoBuffers();
    while (mFirstPending) {
        // Buffers collected here do not pass through PostProcessBuffer.
        WaitForBuffer(mFirstPending);
        mBufPool->Put(PopPending());
    }
    Chan.StopChannel();
    mRunning = false;
    OnThreadExit();
}

} // namespace jx::bus
