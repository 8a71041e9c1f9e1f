#pragma once
// One isochronous channel of the IEEE 1394 driver client: allocates the
// channel and the driver's resources for transmit or receive, fills the
// associated buffer pool, starts and stops the stream and frees it all.
// TVhpdIsoListener and TVhpdIsoTalker are the worker threads that keep every
// buffer of the pool submitted and hand each completed one to a subclass.
#include "bus/Vhpd.h"
#include "foundation/QVThread.h"

namespace jx::bus {

class TVhpdIsoChan : public TVhpd {
public:
    explicit TVhpdIsoChan(platform::IFw1394Backend* Backend = nullptr);
    ~TVhpdIsoChan() override;

    void SetAssociatedBufferPool(TVhpdBufPool* BufPool) { mBufPoolPtr = BufPool; }
    TVhpdBufPool* AssociatedBufferPool() const { return mBufPoolPtr; }

    uint32_t SetupTalkEx(uint32_t BytesPerFrame, uint32_t FramesPerBuffer, uint32_t RequestedSpeed, uint32_t ChannelNumber,
                         uint32_t NumberOfBuffers);
    uint32_t SetupTalk(uint32_t Bandwidth, uint32_t FramesPerBuffer, uint32_t RequestedSpeed, uint32_t ChannelNumber,
                       uint32_t NumberOfBuffers);
    uint32_t SetupListenEx(uint32_t MaxBytesPerFrame, uint32_t FramesPerBuffer, bool PacketBasedReception,
                           uint32_t QuadsToStrip, uint32_t UsedSpeed, uint32_t ChannelNumber, uint32_t NumberOfBuffers);
    uint32_t SetupListen(uint32_t Bandwidth, uint32_t FramesPerBuffer, uint32_t QuadsToStrip, uint32_t UsedSpeed,
                         uint32_t ChannelNumber, uint32_t NumberOfBuffers);
    uint32_t StartChannel();
    uint32_t StopChannel();
    void Shutdown();

    // Bytes per second to bytes per 125 us frame, rounded up to quadlets.
    static uint32_t BytesPerFrameFromBw(uint32_t Bandwidth);
    static uint32_t BwFromBytesPerFrame(uint32_t BytesPerFrame) { return BytesPerFrame * 8000; }

    // A start at the given cycle time instead of at once (for the next start).
    void SetSynchronizedStart(uint32_t CycleTime)
    {
        mStartTime = CycleTime;
        mSynchronizeStart = true;
    }

    bool TalkReady() const { return mTalkReady; }
    bool ListenReady() const { return mListenReady; }
    uint32_t ChannelNumber() const { return mChannelNumber; }
    uint32_t ChannelSpeed() const { return mChannelSpeed; }
    uint32_t MaxBytesPerFrame() const { return mMaxBytesPerFrame; }
    uint32_t NumberOfBuffers() const { return mNumberOfBuffers; }
    uint32_t SizeOfBuffer() const { return mSizeOfBuffer; }
    uint32_t QuadletsToStrip() const { return mQuadletsToStrip; }
    bool PacketBasedReception() const { return mPacketBasedReception; }

private:
    void DropPool();

    TVhpdBufPool* mBufPoolPtr = nullptr;
    bool mPacketBasedReception = false;
    bool mTalkReady = false;
    bool mListenReady = false;
    uint32_t mChannelNumber = 0;
    uint32_t mChannelSpeed = 0;
    uint32_t mMaxBytesPerFrame = 0;
    uint32_t mNumberOfBuffers = 0;
    uint32_t mSizeOfBuffer = 0;
    uint32_t mQuadletsToStrip = 0;
    uint32_t mStartTime = 0;
    bool mSynchronizeStart = false;
};

// Common part of listener and talker: own channel and pool, the pending list.
class TVhpdIsoWorker : public foundation::TQVThread {
public:
    explicit TVhpdIsoWorker(platform::IFw1394Backend* Backend = nullptr);
    ~TVhpdIsoWorker() override;

    void StartThread() { Resume(); }
    // Asks the worker to stop and aborts its pending buffers so its wait returns.
    void Terminate();

    TVhpdIsoChan& IsoChan() { return *mVhpdIsoChan; }
    TVhpdBufPool& Pool() { return *mBufPool; }
    bool Running() const { return mRunning; }
    int ErrorCounter() const { return mErrorCounter; }

protected:
    virtual bool PostProcessBuffer(TVhpdBuf* Buf, platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit);
    virtual bool PreProcessBuffer(TVhpdBuf* Buf, platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit);
    virtual void OnThreadEntry() {}
    virtual void OnThreadExit() {}

    // Waits for a submitted buffer; the wait is sliced so a stop request is
    // always seen (the pending buffers are then aborted).
    uint32_t WaitForBuffer(TVhpdBuf* Buf);
    void AppendPending(TVhpdBuf* Buf);
    TVhpdBuf* PopPending();
    // Ends the thread from the destructor of the most derived class.
    void EndWorker();

    std::unique_ptr<TVhpdBufPool> mBufPool;
    std::unique_ptr<TVhpdIsoChan> mVhpdIsoChan;
    TVhpdBuf* mFirstPending = nullptr;
    TVhpdBuf* mLastPending = nullptr;
    std::atomic<bool> mRunning{false};
    std::atomic<int> mErrorCounter{0};
    int mMaxErrorCount = 5;
    platform::VHPD_ISOCH_SUBMIT_BUFFER mSubmit;
};

// Receives: every completed buffer goes to PostProcessBuffer (False ends the loop).
class TVhpdIsoListener : public TVhpdIsoWorker {
public:
    using TVhpdIsoWorker::TVhpdIsoWorker;
    ~TVhpdIsoListener() override;

protected:
    void Execute() override;
    bool PostProcessBuffer(TVhpdBuf* Buf, platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override = 0;
};

// Transmits: PreProcessBuffer fills each buffer (False ends the loop).
class TVhpdIsoTalker : public TVhpdIsoWorker {
public:
    using TVhpdIsoWorker::TVhpdIsoWorker;
    ~TVhpdIsoTalker() override;

protected:
    void Execute() override;
    bool PreProcessBuffer(TVhpdBuf* Buf, platform::VHPD_ISOCH_SUBMIT_BUFFER& Submit) override = 0;

private:
    void Loop();
};

} // namespace jx::bus
