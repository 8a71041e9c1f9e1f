#pragma once
// Decoders of the measuring unit's IEEE 1394 isochronous sample stream:
// cycle time, receive header and trailer, the two CIP header quadlets,
// 24-bit sample extraction and the quadlet-by-quadlet stream parser.
// All state lives in the caller's TFWIsoInfo, so several streams may be
// parsed in parallel.
#include <cstddef>
#include <cstdint>

namespace jx::foundation {

struct TCycleTime {
    uint32_t CycleOffset = 0;  // bits 0-11
    uint32_t CycleCount = 0;   // bits 12-24
    uint32_t CycleSeconds = 0; // bits 25-31
};

struct TIR_HEADER {
    uint32_t SY = 0, TCODE = 0, CHANNUM = 0, TAG = 0, DATALENGTH = 0;
};

struct TIR_TRAILER {
    uint32_t RUN = 0, SPARE1 = 0, WAKE = 0, DEAD = 0, ACTIVE = 0, SPARE2 = 0, SPD = 0, EVENTCODE = 0,
             CycleOffset = 0, CYCLESECOND = 0;
};

struct TCIP_1 {
    uint32_t DBC = 0, RSV1 = 0, SPH = 0, QPC = 0, FN = 0, DBS = 0, SID = 0, RSV00 = 0;
};

struct TCIP_2 {
    uint32_t SYT = 0, FDF = 0, FMT = 0, RSV01 = 0;
};

enum TFWAVState : uint8_t {
    fwNone = 0,
    fwIsStartBuf = 1,
    fwIsCIP1 = 2,
    fwIsCIP2 = 3,
    fwIsEndBuf = 4,
    fwIsTimeStamp55 = 5,
    fwIsTimeStamp54 = 6,
    fwIsData55 = 7,
    fwIsData54 = 8,
    fwIsTimeStamp = 9,
    fwIsChData = 10,
    fwIsInvalidData = 11,
    fwTimeDiscontinuity = 12,
};

struct TFWIsoInfo {
    TFWAVState Next = fwNone;
    int32_t DataLen = 0;
    int32_t actData = 0;
    TIR_HEADER startBuf;
    TCIP_1 cip1;
    TCIP_2 cip2;
    TIR_TRAILER xferStatus;
    int32_t pos5x = 0;
    uint32_t ulPrev = 0;
    double FirstTS = 0;
    double LastTS = 0;
    double StartTime = 0;
    int32_t TSCnt = 0;
    int32_t StartPos = 0;
    double SensorFreq = 0;
    double RecordLen = 0;
    double SamplingRate = 0;
    int32_t Channel = 0;
    uint32_t DataDiscontinuity = 0;
    bool IsLeftRight = false;
};

constexpr uint8_t cMarkerT = 0x54; // "T"
constexpr uint8_t cMarkerU = 0x55; // "U"
constexpr uint32_t cIsoMaxDataLength = 104; // bytes of payload per packet
constexpr double cCycleTicksPerSecond = 24576000.0;

void DecodeCycleTime(uint32_t Q, TCycleTime& R);
double CycleTimeToTicks(uint32_t Q);
void DecodeIRHeader(uint32_t Q, TIR_HEADER& R);
void DecodeIRTrailer(uint32_t Q, TIR_TRAILER& R);
void DecodeCIP1(uint32_t Q, TCIP_1& R);
void DecodeCIP2(uint32_t Q, TCIP_2& R);
uint32_t SwapQuadlet(uint32_t Q);
int FindMarker(uint8_t Marker, uint32_t Q, int& Count);
bool CheckMarker(uint32_t Q, int Pos, uint8_t Marker);
int32_t SignExtend24(uint32_t V);
bool IsValidIsoHeaderTag(uint32_t Q);
void InitIsoInfo(TFWIsoInfo& Info);

// One step of the stream state machine on Q[0]. Avail is the number of
// quadlets readable from Q (at least 1); the look-ahead at Q[1], Q[2] stays
// inside it.
TFWAVState ParseIsoQuadlet(const uint32_t* Q, size_t Avail, TFWIsoInfo& Info, int32_t& Sample, long double& Time);

// Finds the marker position and the left/right alternation from the first
// packets of a buffer of Count quadlets.
void SyncIsoStream(const uint32_t* Quadlets, TFWIsoInfo& Info, size_t Count);

} // namespace jx::foundation
