/*
 * Provides request buffers that own their memory or borrow the caller's, and a pool that slices
 * one zeroed region into borrowing buffers. Allocate threads the buffers onto a free list through
 * mNext, Get and Put pop and push at its head, and FreePool drops the buffers, then the region.
 * One mutex guards the pool's list and counts, not the contents of a buffer taken out.
 */
#include "bus/VhpdBuf.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace jx::bus {

TVhpdBuf::TVhpdBuf() = default;

TVhpdBuf::TVhpdBuf(void* Mem, uint32_t Size) : mBufferSize(Size), mBufferMem(static_cast<uint8_t*>(Mem)) {}

TVhpdBuf::TVhpdBuf(uint32_t Size)
{
    // With Size 0 or a failed allocation the buffer has no memory and mBufferSize stays 0.
    if (Size > 0) {
        mBufferMem = new (std::nothrow) uint8_t[Size]();
        if (mBufferMem) {
            mBufferSize = Size;
            mBufferMemAllocated = true;
        }
    }
}

TVhpdBuf::~TVhpdBuf()
{
    if (mBufferMemAllocated)
        delete[] mBufferMem;
}

void TVhpdBuf::SetBufferMemory(void* Mem, uint32_t Size)
{
    // Mem must not point into the owned block, which is freed before the new pointer is stored.
    if (mBufferMemAllocated)
        delete[] mBufferMem;
    mBufferMemAllocated = false;
    mBufferMem = static_cast<uint8_t*>(Mem);
    mBufferSize = Size;
}

TVhpdBufPool::~TVhpdBufPool() { FreePool(); }

uint32_t TVhpdBufPool::PageSize()
{
    const long P = sysconf(_SC_PAGESIZE);
    return P > 0 ? uint32_t(P) : 4096u;
}

bool TVhpdBufPool::Allocate(int BufferCount, uint32_t BufferSize, bool AlignBuffers)
{
    std::lock_guard<std::mutex> L(mCritSect);
    if (!mBufArray.empty() || BufferCount <= 0)
        return false;
    std::vector<std::unique_ptr<TVhpdBuf>> Bufs;
    uint8_t* Region = nullptr;
    if (BufferSize > 0) {
        const uint64_t Page = PageSize();
        // With 4096-byte pages a BufferSize of 5000 gives a stride of 8192; unaligned it stays
        // 5000, and only the region's start is sure to lie on a page.
        const uint64_t Stride = AlignBuffers ? (uint64_t(BufferSize) + Page - 1) / Page * Page : BufferSize;
        const uint64_t Total = Stride * uint64_t(BufferCount);
        if (Total > (uint64_t(1) << 32))
            return false;
        // aligned_alloc wants a multiple of the alignment: a Total of 15000 becomes 16384.
        const uint64_t Rounded = (Total + Page - 1) / Page * Page;
        Region = static_cast<uint8_t*>(std::aligned_alloc(size_t(Page), size_t(Rounded)));
        if (!Region)
            return false;
        std::memset(Region, 0, size_t(Rounded));
        for (int I = 0; I < BufferCount; ++I)
            Bufs.push_back(std::make_unique<TVhpdBuf>(Region + uint64_t(I) * Stride, BufferSize));
    } else {
        for (int I = 0; I < BufferCount; ++I)
            Bufs.push_back(std::make_unique<TVhpdBuf>());
    }
    mBufArray = std::move(Bufs);
    mBufferMemory = Region;
    mNumberOfBuffers = BufferCount;
    mSizeOfBuffer = BufferSize;
    // In array order onto the free list: the last buffer is taken first.
    mHead = nullptr;
    mCount = 0;
    for (auto& B : mBufArray) {
        B->mNext = mHead;
        mHead = B.get();
        ++mCount;
    }
    return true;
}

TVhpdBuf* TVhpdBufPool::Get()
{
    std::lock_guard<std::mutex> L(mCritSect);
    TVhpdBuf* B = mHead;
    if (B) {
        mHead = B->mNext;
        // The workers' pending lists use the same link, so it leaves the pool cleared.
        B->mNext = nullptr;
        --mCount;
    }
    return B;
}

void TVhpdBufPool::Put(TVhpdBuf* Buf)
{
    if (!Buf)
        return;
    std::lock_guard<std::mutex> L(mCritSect);
    // Buf must be in no list: putting the head buffer twice would link it to itself.
    Buf->mNext = mHead;
    mHead = Buf;
    ++mCount;
}

void TVhpdBufPool::FreePool()
{
    std::lock_guard<std::mutex> L(mCritSect);
    // Pointers from Get and Buffer dangle from here on. A second call does no harm, as free
    // accepts nullptr.
    mBufArray.clear();
    std::free(mBufferMemory);
    mBufferMemory = nullptr;
    mHead = nullptr;
    mCount = 0;
    mNumberOfBuffers = 0;
    mSizeOfBuffer = 0;
}

int TVhpdBufPool::CurrentCount() const
{
    std::lock_guard<std::mutex> L(mCritSect);
    return mCount;
}

int TVhpdBufPool::NumberOfBuffers() const
{
    std::lock_guard<std::mutex> L(mCritSect);
    return mNumberOfBuffers;
}

uint32_t TVhpdBufPool::SizeOfBuffer() const
{
    std::lock_guard<std::mutex> L(mCritSect);
    return mSizeOfBuffer;
}

TVhpdBuf* TVhpdBufPool::Buffer(int I) const
{
    std::lock_guard<std::mutex> L(mCritSect);
    return I >= 0 && size_t(I) < mBufArray.size() ? mBufArray[size_t(I)].get() : nullptr;
}

} // namespace jx::bus
