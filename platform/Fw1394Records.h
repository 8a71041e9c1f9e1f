/*
 * Gives a caller the fixed vocabulary for talking to the driver: a request code selects an
 * operation, a record from the second half holds its parameters or results, and a 32-bit status
 * tells how it ended. The records are plain aggregates whose fields start at zero, so a caller
 * sets only what differs, and they can be copied as raw bytes. Field order and width are therefore
 * the contract. Addresses and other 64-bit values go through one shared low/high pair, and size
 * checks at the end stop the build when a checked record changes its size.
 */
#pragma once
// Byte layout of the IEEE 1394 driver's I/O-control requests: the status
// codes, the request codes and the records (little-endian, packed).
#include <QString>

#include <cstdint>

namespace jx::platform {

// ---------------------------------------------------------------- status codes
constexpr uint32_t VHPD_STATUS_SUCCESS = 0;
constexpr uint32_t VHPD_STATUS_PENDING = 997;       // request still running
constexpr uint32_t VHPD_STATUS_ABORTED = 995;       // request cancelled or aborted
// From here on the codes have their top bits set, so they must stay unsigned. Cast to a signed
// 32-bit value they turn negative, while 997 and 995 stay positive; a test for "less than zero"
// would therefore miss an aborted request. Compare with VHPD_STATUS_SUCCESS or with the exact code
// instead.
constexpr uint32_t VHPD_STATUS_FAILED = 0xE0000001;
constexpr uint32_t VHPD_STATUS_NOT_SUPPORTED = 0xE0000010;
constexpr uint32_t VHPD_STATUS_VERSION_MISMATCH = 0xE0000011;
constexpr uint32_t VHPD_STATUS_TIMEOUT = 0xE0000020;
constexpr uint32_t VHPD_STATUS_REJECTED = 0xE0000030;
constexpr uint32_t VHPD_STATUS_NO_MEMORY = 0xE0000100;
constexpr uint32_t VHPD_STATUS_NO_PACKETS = 0xE0000110;
constexpr uint32_t VHPD_STATUS_DEVICE_REMOVED = 0xE0000200;
constexpr uint32_t VHPD_STATUS_DEVICE_NOT_WORKING = 0xE0000210;
constexpr uint32_t VHPD_STATUS_INVALID_PARAMETER = 0xE0000300;
constexpr uint32_t VHPD_STATUS_INVALID_IOCTL = 0xE0000302;
constexpr uint32_t VHPD_STATUS_INVALID_BUFFER_SIZE = 0xE0000305;
constexpr uint32_t VHPD_STATUS_IN_BUFFER_TOO_SMALL = 0xE0000310;
constexpr uint32_t VHPD_STATUS_OUT_BUFFER_TOO_SMALL = 0xE0000320;
constexpr uint32_t VHPD_STATUS_RESOURCE_IN_USE = 0xE0000343;
constexpr uint32_t VHPD_STATUS_BUS_RESET = 0xE0000350;
constexpr uint32_t VHPD_STATUS_INVALID_GENERATION = 0xE0000351;
constexpr uint32_t VHPD_STATUS_INVALID_INFO_TYPE = 0xE0000400;
constexpr uint32_t VHPD_STATUS_UNSUPPORTED_LOCK = 0xE0000403;
constexpr uint32_t VHPD_STATUS_UNSUPPORTED_SPEED = 0xE0000404;
// Answered by a unit that is busy or refuses the transaction.
constexpr uint32_t VHPD_STATUS_UNIT_BUSY = 0xE0000500;
// These codes form a separate group with bit 15 set, and some resemble earlier ones without being
// equal: VHPD_STATUS_REQUEST_TIMEOUT is not VHPD_STATUS_TIMEOUT, and VHPD_STATUS_NO_MEMORY_LIB is
// not VHPD_STATUS_NO_MEMORY. Code that handles a timeout or a memory shortage has to test both
// values.
constexpr uint32_t VHPD_STATUS_DEVICE_NOT_FOUND = 0xE0008001;
constexpr uint32_t VHPD_STATUS_DEVICE_NOT_OPEN = 0xE0008002;
constexpr uint32_t VHPD_STATUS_REQUEST_TIMEOUT = 0xE0008003;
constexpr uint32_t VHPD_STATUS_DEVICE_ALREADY_OPEN = 0xE0008004;
constexpr uint32_t VHPD_STATUS_INVALID_FUNCTION_PARAM = 0xE0008008;
constexpr uint32_t VHPD_STATUS_NO_SUCH_DEV_INSTANCE = 0xE0008010;
constexpr uint32_t VHPD_STATUS_NO_MEMORY_LIB = 0xE0008020;

// Text of a driver status code; an empty text for a code outside the table.
QString Fw1394StatusText(uint32_t Status);

// ---------------------------------------------------------------- request codes
constexpr uint32_t IOCTL_VHPD_GET_DRIVER_INFO = 0x80992004;
constexpr uint32_t IOCTL_VHPD_GET_DEVICE_PARAMETERS = 0x80992008;
constexpr uint32_t IOCTL_VHPD_SET_DEVICE_PARAMETERS = 0x8099200C;
constexpr uint32_t IOCTL_VHPD_QUERY_RATE_COUNTER = 0x80992010;
constexpr uint32_t IOCTL_VHPD_BUS_RESET = 0x80992014;
constexpr uint32_t IOCTL_VHPD_WAIT_FOR_RESET_NOTIFICATION = 0x80992018;
constexpr uint32_t IOCTL_VHPD_GET_GENERATION_COUNT = 0x8099201C;
constexpr uint32_t IOCTL_VHPD_GET_CONFIG_INFO_PARAMS = 0x80992024;
constexpr uint32_t IOCTL_VHPD_GET_CONFIG_INFO_BLOCK = 0x80992028;
constexpr uint32_t IOCTL_VHPD_SET_DEVICE_XMIT_PROPERTIES = 0x8099202C;
constexpr uint32_t IOCTL_VHPD_GET_ADDR_FROM_DEVICE_OBJECT = 0x80992030;
constexpr uint32_t IOCTL_VHPD_GET_LOCAL_HOST_INFO = 0x80992034;
constexpr uint32_t IOCTL_VHPD_SET_LOCAL_HOST_PROPERTIES = 0x80992039;
constexpr uint32_t IOCTL_VHPD_SEND_PHY_CONFIG_PACKET = 0x8099203C;
constexpr uint32_t IOCTL_VHPD_ASYNC_WRITE = 0x80992051;
constexpr uint32_t IOCTL_VHPD_ASYNC_READ = 0x80992056;
constexpr uint32_t IOCTL_VHPD_GET_PING_TIME = 0x80992058;
constexpr uint32_t IOCTL_VHPD_ASYNC_LOCK = 0x8099205C;
constexpr uint32_t IOCTL_VHPD_ALLOCATE_ADDRESS_RANGE = 0x80992064;
constexpr uint32_t IOCTL_VHPD_FREE_ADDRESS_RANGE = 0x80992068;
constexpr uint32_t IOCTL_VHPD_ENABLE_ADDRESS_RANGE = 0x8099206C;
constexpr uint32_t IOCTL_VHPD_DISABLE_ADDRESS_RANGE = 0x80992070;
constexpr uint32_t IOCTL_VHPD_GET_ADDRESS_RANGE_NOTIFICATION = 0x80992074;
constexpr uint32_t IOCTL_VHPD_ADDRESS_RANGE_WRITE_BUFFER = 0x80992079;
constexpr uint32_t IOCTL_VHPD_ADDRESS_RANGE_READ_BUFFER = 0x8099207E;
constexpr uint32_t IOCTL_VHPD_ADDRESS_RANGE_SUBMIT_BUFFER = 0x80992082;
constexpr uint32_t IOCTL_VHPD_GET_ADDRESS_RANGE_LAST_ACCESS = 0x80992084;
constexpr uint32_t IOCTL_VHPD_ISOCH_QUERY_CYCLE_TIME = 0x8099208C;
constexpr uint32_t IOCTL_VHPD_ISOCH_QUERY_RESOURCES = 0x80992090;
constexpr uint32_t IOCTL_VHPD_ISOCH_ALLOCATE_BANDWIDTH = 0x80992094;
constexpr uint32_t IOCTL_VHPD_ISOCH_FREE_BANDWIDTH = 0x80992098;
constexpr uint32_t IOCTL_VHPD_ISOCH_SET_CHANNEL_BANDWIDTH = 0x8099209C;
constexpr uint32_t IOCTL_VHPD_ISOCH_ALLOCATE_CHANNEL = 0x809920A0;
constexpr uint32_t IOCTL_VHPD_ISOCH_FREE_CHANNEL = 0x809920A4;
constexpr uint32_t IOCTL_VHPD_ISOCH_ALLOCATE_RESOURCES = 0x809920A8;
constexpr uint32_t IOCTL_VHPD_ISOCH_FREE_RESOURCES = 0x809920AC;
constexpr uint32_t IOCTL_VHPD_ISOCH_SUBMIT_WRITE_BUFFER = 0x809920B1;
constexpr uint32_t IOCTL_VHPD_ISOCH_SUBMIT_READ_BUFFER = 0x809920B6;
constexpr uint32_t IOCTL_VHPD_ISOCH_TALK = 0x809920B8;
constexpr uint32_t IOCTL_VHPD_ISOCH_LISTEN = 0x809920BC;
constexpr uint32_t IOCTL_VHPD_ISOCH_STOP = 0x809920C0;
constexpr uint32_t IOCTL_VHPD_ABORT_IO_BUFFERS = 0x809920C4;
constexpr uint32_t IOCTL_VHPD_ISOCH_ATTACH_SHARED_BUFFER = 0x809920C8;
constexpr uint32_t IOCTL_VHPD_ISOCH_DETACH_SHARED_BUFFER = 0x809920CC;
constexpr uint32_t IOCTL_VHPD_ISOCH_ACKNOWLEDGE_SHARED_BUFFER = 0x809920D0;

// ---------------------------------------------------------------- records
#pragma pack(push, 1)
struct VHPD_UINT64 {
    // The low half comes first, which on a little-endian machine gives the same eight bytes as a
    // uint64_t. Swapping the halves would keep the size, so no size check would notice.
    uint32_t LowPart = 0;
    uint32_t HighPart = 0;
    // The cast has to come before the shift, because shifting a 32-bit value by 32 is undefined.
    // HighPart 1 and LowPart 2 give 0x100000002.
    uint64_t Value() const { return (uint64_t(HighPart) << 32) | LowPart; }
    // Inverse of Value(): the first cast drops the upper 32 bits and the shift brings them down,
    // so 0x100000002 becomes LowPart 2 and HighPart 1. The braces fill the fields in declaration
    // order.
    static VHPD_UINT64 From(uint64_t V) { return {uint32_t(V), uint32_t(V >> 32)}; }
};
struct VHPD_DRIVER_INFO {
    // Version 3.2 reads as 0x0302: shift right by 8 for the major number, mask with 0xFF for the
    // minor.
    uint16_t IFVersion = 0;      // major in the high byte, minor in the low byte
    uint16_t DriverVersion = 0;
    uint32_t DriverBuildNumber = 0;
    uint32_t Flags = 0;          // bit 0: checked (debug) build
};
struct VHPD_DEVICE_PARAMETERS {
    uint32_t Flags = 0;
    uint32_t RequestTimeout = 0;
};
struct VHPD_QUERY_RATE_COUNTER {
    uint32_t FilterLength = 0;
    uint32_t FilterDelay = 0;
    uint32_t CurrentMeanValue = 0;
};
struct SPEC1394_CONFIG_ROM_HEAD {
    uint32_t Information = 0;
    uint32_t BusName = 0;
    uint32_t BusInfoBlockCaps = 0;
    VHPD_UINT64 NodeID;          // the node's 64-bit unique id
    uint32_t RootDirFirst = 0;
};
struct VHPD_CONFIG_INFO_PARAMS {
    SPEC1394_CONFIG_ROM_HEAD ConfigRomHead;
    VHPD_UINT64 UnitDirAddress;
    VHPD_UINT64 UnitDepDirAddress;
    // The four sizes stand in the same order as the values of VHPD_CONFIG_INFO_BLOCK_TYPE, 0 to 3.
    uint32_t UnitDirBufSize = 0;
    uint32_t UnitDepDirBufSize = 0;
    uint32_t VendorLeafBufSize = 0;
    uint32_t ModelLeafBufSize = 0;
};
// The fixed underlying type keeps a value at 32 bits. The enum is unscoped, so a value converts to
// the plain uint32_t BlockType without a cast, but its names are also visible throughout the
// namespace and can clash there.
enum VHPD_CONFIG_INFO_BLOCK_TYPE : uint32_t { UnitDirectory = 0, UnitDependentDirectory = 1, VendorLeaf = 2, ModelLeaf = 3 };
struct VHPD_CONFIG_INFO_BLOCK_DESC {
    uint32_t BlockType = 0;
};
struct VHPD_DEVICE_XMIT_PROPERTIES {
    uint32_t Speed = 0;
};
struct VHPD_GET_LOCAL_HOST_INFO {
    uint32_t Type = 0;
};
struct VHPD_LOCAL_HOST_INFO_DATA {
    uint8_t Data[4040] = {};
};
struct VHPD_LOCAL_HOST_PROPERTIES {
    uint32_t PropType = 0;
    uint32_t Value = 0;
};
struct VHPD_NODE_ADDRESS {
    uint16_t NodeNmb = 0;
    uint16_t BusNmb = 0;
};
struct VHPD_GET_ADDR_FROM_DO {
    VHPD_NODE_ADDRESS NodeAddr;
    uint32_t Flags = 0;
};
struct VHPD_BUS_RESET {
    uint32_t Flags = 0;
};
struct VHPD_GENERATION_COUNT {
    uint32_t Count = 0;
};
struct VHPD_SEND_PHY_CONFIG_PACKET {
    // A PHY packet in IEEE 1394 is a quadlet followed by its bitwise inverse, for example
    // 0x00400000 with 0xFFBFFFFF. The two fields are independent, so changing Quadlet leaves
    // Inverse as it was.
    uint32_t Quadlet = 0;
    uint32_t Inverse = 0;
};
struct VHPD_ASYNC_WRITE {
    // The read request is an alias of this record, so a change here alters both requests, and the
    // type alone can't tell them apart. The record has no member for the payload, only its size.
    VHPD_UINT64 DestinationAddress;
    uint32_t BlockSize = 0;
    uint32_t Flags = 0;
};
using VHPD_ASYNC_READ = VHPD_ASYNC_WRITE;
// Numbering starts at 0, one below the extended transaction codes of IEEE 1394, where mask swap is
// 1. The two sets of values are not interchangeable.
enum VHPD_LOCK_TYPE : uint32_t { MaskSwap = 0, CompareSwap = 1, FetchAdd = 2, LittleAdd = 3, BoundedAdd = 4, WrapAdd = 5 };
struct VHPD_ASYNC_LOCK {
    uint32_t LockType = 0;
    VHPD_UINT64 DestinationAddress;
    // Counts are in quadlets of four bytes, not in bytes. Arg and Data hold two each, so 2 is the
    // largest count that fits, enough for a 64-bit operand.
    uint16_t NmbOfArgQuadlets = 0;
    uint16_t NmbOfDataQuadlets = 0;
    uint32_t Arg[2] = {};
    uint32_t Data[2] = {};
};
struct VHPD_ASYNC_LOCK_DATA {
    uint32_t DataReturned[2] = {};
};
struct VHPD_PING_TIME {
    uint32_t Time = 0;
};
struct VHPD_ADDR_RANGE_DESC {
    VHPD_UINT64 StartAddress;
    uint32_t Length = 0;
};
struct VHPD_ALLOC_ADDR_RANGE {
    uint32_t Mode = 0;
    // The nested descriptor takes 12 bytes, which puts AccessTypes at offset 16 and TriggerAddress
    // at offset 24.
    VHPD_ADDR_RANGE_DESC Desc;
    uint32_t AccessTypes = 0;
    uint32_t NotificationTypes = 0;
    VHPD_UINT64 TriggerAddress;
};
struct VHPD_ADRRNG_RW_DATA_BUFFER {
    uint32_t Offset = 0;
};
struct VHPD_ADRRNG_LAST_ACCESS {
    uint32_t Offset = 0;
    uint32_t Length = 0;
    uint32_t NotificationEvent = 0;
};
struct VHPD_ISOCH_CYCLE_TIME {
    uint32_t CycleTime = 0;
};
struct VHPD_ISOCH_RESOURCES {
    uint32_t Speed = 0;
    uint32_t AvailableBytesPerFrame = 0;
    // IEEE 1394 numbers its isochronous channels 0 to 63, so a channel set needs both halves of
    // the pair; testing LowPart alone covers only 32 of them.
    VHPD_UINT64 AvailableChannels;
};
struct VHPD_ISOCH_ALLOC_BW {
    uint32_t ReqBytesPerFrame = 0;
    uint32_t ReqSpeed = 0;
    uint32_t RemBytesPerFrame = 0;
    uint32_t SelSpeed = 0;
};
struct VHPD_ISOCH_SET_CHAN_BW {
    uint32_t ReqBytesPerFrame = 0;
};
struct VHPD_ISOCH_ALLOC_CHAN {
    uint32_t ReqChannel = 0;
    uint32_t ChannelGot = 0;
    VHPD_UINT64 RemChannels;
};
// Each flag is a separate bit, so they combine with OR: talk plus packet based is 0x21. Test them
// with a mask, not by equality.
constexpr uint32_t VHPD_FLAG_ISOCH_TALK = 0x01;
constexpr uint32_t VHPD_FLAG_ISOCH_LISTEN = 0x02;
constexpr uint32_t VHPD_FLAG_ISOCH_SYNCHRONIZE = 0x10;
constexpr uint32_t VHPD_FLAG_ISOCH_PACKET_BASED = 0x20;
struct VHPD_ISOCH_ALLOC_RES {
    uint32_t Flags = 0;
    uint32_t UsedChannel = 0;
    uint32_t UsedSpeed = 0;
    uint32_t ExpMaxBytesPerFrame = 0;
    uint32_t MaxNmbOfBuffersUsed = 0;
    uint32_t MaxBufferSizeUsed = 0;
    uint32_t QuadsToStrip = 0;
};
struct VHPD_ISOCH_TALK_LISTEN {
    uint32_t CycleTime = 0;
};
struct VHPD_ISOCH_SUBMIT_BUFFER {
    uint32_t Flags = 0;
    uint32_t BytesPerFrame = 0;
    uint32_t SyField = 0;
    uint32_t TagField = 0;
    uint32_t CycleTime = 0;
};
#pragma pack(pop)

// The checks catch an added, removed or resized field in the records listed, but not two fields of
// equal size that trade places. When a record grows on purpose, its number here has to change with
// it.
static_assert(sizeof(VHPD_DRIVER_INFO) == 12);
static_assert(sizeof(VHPD_DEVICE_PARAMETERS) == 8);
static_assert(sizeof(VHPD_QUERY_RATE_COUNTER) == 12);
static_assert(sizeof(SPEC1394_CONFIG_ROM_HEAD) == 24);
// 24 bytes of ROM head, two 8-byte addresses and four 4-byte sizes make 56.
static_assert(sizeof(VHPD_CONFIG_INFO_PARAMS) == 56);
static_assert(sizeof(VHPD_LOCAL_HOST_INFO_DATA) == 4040);
static_assert(sizeof(VHPD_LOCAL_HOST_PROPERTIES) == 8);
static_assert(sizeof(VHPD_GET_ADDR_FROM_DO) == 8);
static_assert(sizeof(VHPD_SEND_PHY_CONFIG_PACKET) == 8);
static_assert(sizeof(VHPD_ASYNC_WRITE) == 16);
static_assert(sizeof(VHPD_ASYNC_LOCK) == 32);
static_assert(sizeof(VHPD_ASYNC_LOCK_DATA) == 8);
static_assert(sizeof(VHPD_ALLOC_ADDR_RANGE) == 32);
static_assert(sizeof(VHPD_ADRRNG_LAST_ACCESS) == 12);
static_assert(sizeof(VHPD_ISOCH_RESOURCES) == 16);
static_assert(sizeof(VHPD_ISOCH_ALLOC_BW) == 16);
static_assert(sizeof(VHPD_ISOCH_ALLOC_CHAN) == 16);
static_assert(sizeof(VHPD_ISOCH_ALLOC_RES) == 28);
static_assert(sizeof(VHPD_ISOCH_SUBMIT_BUFFER) == 20);

} // namespace jx::platform
