/*
 * Turns driver status codes into texts, tracks the completion of asynchronous requests and builds
 * the vendor and model text leaves a node hands out. A request record goes through Begin, then
 * Complete from whichever thread finishes the request, and Wait or the getters read the result;
 * one mutex per record covers all of its state. The default backend is a process-wide atomic
 * pointer, independent of the rest.
 */
#include "platform/Fw1394.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <list>

namespace jx::platform {

QString Fw1394StatusText(uint32_t Status)
{
    struct TEntry {
        uint32_t Code;
        const char* Text;
    };
    static const TEntry Table[] = {
        {0xE0000001, "Operation failed."},
        {0xE0000010, "Operation not supported."},
        {0xE0000011, "API Version does not match."},
        {0xE0000020, "Driver responded timeout status."},
        {0xE0000030, "Operation rejected."},
        {0xE0000100, "Out of memory."},
        {0xE0000110, "Packet pool empty."},
        {0xE0000200, "Device is removed."},
        {0xE0000210, "Device is not in working state."},
        {0xE0000220, "Requested power state transition not allowed."},
        {0xE0000280, "Operation rejected, device is powered down."},
        {0xE0000300, "Invalid parameter."},
        {0xE0000302, "Invalid IO control code."},
        {0xE0000304, "Requested byte count doesn\u00B4t match buffer size."},
        {0xE0000305, "Size of buffer is invalid."},
        {0xE0000306, "User buffer is invalid."},
        {0xE0000307, "Event handle is invalid."},
        {0xE0000310, "Input buffer too small."},
        {0xE0000320, "Output buffer too small."},
        {0xE0000340, "Handle already used by an object of this type."},
        {0xE0000341, "Handle already used by an object of another type."},
        {0xE0000342, "Handle not associated with required object."},
        {0xE0000343, "Requested resource already used by another object."},
        {0xE0000350, "Bus reset detected."},
        {0xE0000351, "Invalid reset generation count."},
        {0xE0000400, "Invalid configuration info type."},
        {0xE0000401, "Invalid local host info type."},
        {0xE0000402, "Invalid local host property type."},
        {0xE0000403, "Unsupported type of lock operation."},
        {0xE0000404, "Unsupported speed selected."},
        {0xE0008001, "Device not found."},
        {0xE0008002, "Device not open."},
        {0xE0008003, "Request timeout interval has expired."},
        {0xE0008004, "Device already open."},
        {0xE0008008, "Invalid parameter in function call."},
        {0xE0008010, "No such device instance."},
        {0xE0008020, "Memory allocation failed."},
    };
    // Linear search over the table; a code that is not listed gives a null string, so callers can
    // tell it from a known status.
    for (const auto& E : Table)
        if (E.Code == Status)
            return QString::fromUtf8(E.Text);
    return {};
}

// ---------------------------------------------------------------- overlapped

void TFw1394Overlapped::Begin()
{
    // Has to run before the backend can complete the request, because it wipes the result of the
    // previous use. The thread id kept here is what a cancel by thread compares against.
    std::lock_guard<std::mutex> L(FCompletionLock);
    FCompleted = false;
    FStatus = VHPD_STATUS_PENDING;
    FBytes = 0;
    FIssuer = std::this_thread::get_id();
}

void TFw1394Overlapped::Complete(uint32_t Status, uint32_t BytesTransferred)
{
    // Notified under the lock: a waiter that sees the completion may return
    // and destroy the record (it lives on the issuer's stack) at once, so the
    // condition must not be touched after the lock is given up.
    std::lock_guard<std::mutex> L(FCompletionLock);
    FCompleted = true;
    FStatus = Status;
    FBytes = BytesTransferred;
    FCond.notify_all();
}

// Returns at once when the record is already completed, which includes one that was never begun,
// since FCompleted starts as true. A Timeout of 0 is a plain poll.
bool TFw1394Overlapped::Wait(uint32_t Timeout)
{
    std::unique_lock<std::mutex> L(FCompletionLock);
    if (Timeout == 0xFFFFFFFFu) {
        // The predicate covers spurious wake-ups and a completion that came before the wait began.
        FCond.wait(L, [this] { return FCompleted; });
        return true;
    }
    return FCond.wait_for(L, std::chrono::milliseconds(Timeout), [this] { return FCompleted; });
}

bool TFw1394Overlapped::Completed() const
{
    std::lock_guard<std::mutex> L(FCompletionLock);
    return FCompleted;
}

uint32_t TFw1394Overlapped::Status() const
{
    std::lock_guard<std::mutex> L(FCompletionLock);
    return FStatus;
}

uint32_t TFw1394Overlapped::BytesTransferred() const
{
    std::lock_guard<std::mutex> L(FCompletionLock);
    return FBytes;
}

std::thread::id TFw1394Overlapped::Issuer() const
{
    std::lock_guard<std::mutex> L(FCompletionLock);
    return FIssuer;
}

// ---------------------------------------------------------------- default backend

namespace {
// A bare pointer without ownership: whoever sets a backend keeps it alive for as long as clients
// may use it.
std::atomic<IFw1394Backend*> GDefaultBackend{nullptr};
} // namespace

IFw1394Backend* DefaultFw1394Backend() { return GDefaultBackend.load(); }
void SetDefaultFw1394Backend(IFw1394Backend* Backend) { GDefaultBackend.store(Backend); }

QUuid Fw1394InterfaceGuid()
{
    return QUuid(0xA79F4F45, 0x6E0B, 0x4C6B, 0x9D, 0x3F, 0x10, 0x2E, 0x5A, 0x71, 0x94, 0x13);
}

// The text starts at byte 12 and is zero-filled to a whole quadlet. The length field counts the
// quadlets after the first one: "abcde" needs 2 text quadlets, so the leaf has 20 bytes and a
// length of 4.
std::vector<uint8_t> Fw1394TextLeaf(const QString& Text)
{
    const QByteArray Ascii = Text.toLatin1();
    const size_t TextQuads = (size_t(Ascii.size()) + 3) / 4;
    std::vector<uint8_t> Leaf(12 + TextQuads * 4, 0);
    const uint32_t Length = uint32_t(TextQuads + 2);
    // The length is stored most significant byte first, as the bus orders it.
    Leaf[0] = uint8_t(Length >> 8);
    Leaf[1] = uint8_t(Length);
    if (!Ascii.isEmpty())
        std::memcpy(Leaf.data() + 12, Ascii.constData(), size_t(Ascii.size()));
    return Leaf;
}

// Bytes is written on success alone, so a caller must not rely on it after an error status.
uint32_t Fw1394AnswerInfoBlock(const void* In, uint32_t InSize, void* Out, uint32_t OutSize, uint32_t& Bytes,
                               const QString& Vendor, const QString& Model)
{
    VHPD_CONFIG_INFO_BLOCK_DESC D;
    if (!In || InSize < sizeof(D))
        return VHPD_STATUS_IN_BUFFER_TOO_SMALL;
    // Copied out instead of cast, because the input is a plain byte buffer with no promised
    // alignment.
    std::memcpy(&D, In, sizeof(D));
    if (D.BlockType > ModelLeaf)
        return VHPD_STATUS_INVALID_INFO_TYPE;
    std::vector<uint8_t> Block;
    if (D.BlockType == VendorLeaf && !Vendor.isEmpty())
        Block = Fw1394TextLeaf(Vendor);
    else if (D.BlockType == ModelLeaf && !Model.isEmpty())
        Block = Fw1394TextLeaf(Model);
    // An empty block passes this test even with OutSize 0. A node without the text, or a block
    // type that is neither leaf, thus answers success with 0 bytes and leaves Out untouched.
    if (Block.size() > OutSize)
        return VHPD_STATUS_OUT_BUFFER_TOO_SMALL;
    if (!Block.empty())
        std::memcpy(Out, Block.data(), Block.size());
    Bytes = uint32_t(Block.size());
    return VHPD_STATUS_SUCCESS;
}

} // namespace jx::platform
