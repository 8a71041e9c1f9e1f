#pragma once
// Request buffers of the IEEE 1394 driver client and a pool of them. A buffer
// carries its own overlapped record, so each thread can issue and wait for
// its own buffers. The pool keeps one memory region for all its buffers.
#include "platform/Fw1394.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace jx::bus {

class TVhpd;

class TVhpdBuf {
public:
    // Without memory.
    TVhpdBuf();
    // Around memory of the caller (not owned).
    TVhpdBuf(void* Mem, uint32_t Size);
    // With Size bytes of zeroed memory of its own.
    explicit TVhpdBuf(uint32_t Size);
    ~TVhpdBuf();
    TVhpdBuf(const TVhpdBuf&) = delete;
    TVhpdBuf& operator=(const TVhpdBuf&) = delete;

    // Drops owned memory and uses the given one (not owned).
    void SetBufferMemory(void* Mem, uint32_t Size);
    platform::TFw1394Overlapped& Overlapped() { return mOverlapped; }

    uint32_t mBufferSize = 0;
    bool mBufferMemAllocated = false;
    uint8_t* mBufferMem = nullptr;
    platform::TFw1394Overlapped mOverlapped;
    uint32_t mNumberOfBytesToTransfer = 0;
    uint32_t mBytesTransferred = 0;
    uint32_t mStatus = 0;            // 0, 997 pending, or an error code
    TVhpdBuf* mNext = nullptr;       // link in pool and pending lists
    void* mOwnerContext1 = nullptr;
    void* mOwnerContext2 = nullptr;
};

class TVhpdBufPool {
public:
    TVhpdBufPool() = default;
    ~TVhpdBufPool();
    TVhpdBufPool(const TVhpdBufPool&) = delete;
    TVhpdBufPool& operator=(const TVhpdBufPool&) = delete;

    // BufferCount buffers of BufferSize bytes in one zeroed region; with
    // AlignBuffers each buffer starts on a page. False when the pool already
    // holds buffers, BufferCount is not positive or the memory is not there.
    bool Allocate(int BufferCount, uint32_t BufferSize, bool AlignBuffers);
    // Takes the buffer put last (nullptr when the pool is empty).
    TVhpdBuf* Get();
    void Put(TVhpdBuf* Buf);
    void FreePool();

    int CurrentCount() const;
    int NumberOfBuffers() const;
    uint32_t SizeOfBuffer() const;
    // Buffer I of the array (all buffers, free or not).
    TVhpdBuf* Buffer(int I) const;

    static uint32_t PageSize();

private:
    mutable std::mutex mCritSect;
    TVhpdBuf* mHead = nullptr;
    int mCount = 0;
    std::vector<std::unique_ptr<TVhpdBuf>> mBufArray;
    uint8_t* mBufferMemory = nullptr;
    int mNumberOfBuffers = 0;
    uint32_t mSizeOfBuffer = 0;
};

} // namespace jx::bus
