#pragma once
// Enumerations and message numbers of the instrument core: operating mode, gains, instrument
// types, transformer taps, the operator settings and the notifications that the instrument
// data module broadcasts.
#include "platform/MessageIds.h"

#include <cstdint>

namespace jx::instrument {

enum TFWOPMode : uint8_t { opEmergency, opMeasure, opCalOffset, opCalDC, opCalAC };
enum TFWGains : uint8_t { gnGain1, gnGain2, gnGain5, gnGain10 };
enum TFWInstrType : uint8_t { itNone, it6145, it6105, it6125, it6105a, it6085, it6115 };
enum TFWTrafoSelection : uint8_t { tsOff, ts200V, ts10kV, ts15kV };

enum TJXUserMode : uint8_t { usrNormal, usrExpert };
enum TJXUserInterface : uint8_t { uiStandard, uiTouchScreen };
enum TJXUserInputList : uint8_t { uiNoList, uiInputLists };
enum TJXStartupMode : uint8_t { smSelect, smQuick, smLoadFile, smLoadLast };
enum TJXLinePrinterMode : uint8_t { lpNoPrint, lpAlways, lpManual, lpSequence };
enum TCalibrationMode : uint8_t { calOff, calIntern, calExtern };
enum TRegulationMode : uint8_t { rmVoltage, rmCurrent };
enum TCCMeasuringMode : uint8_t { ccConfA, ccConfB, ccConfC, ccConfD };
enum TResetSensorMode : uint8_t { rsAll, rsOnlyShunts, rsOnlyGains };
// State of the noise calibration and how a reset restarts it.
enum TNoiseState : uint8_t {
    nsOff, nsOnlineOn, nsSaveActualState, nsDetectRatio, nsOnline3, nsRestore, nsDoAutoRange, nsOnlineReset,
    nsNoAction
};
enum TNoiseResetMode : uint8_t { nsResetOnline, nsResetOnlineAuto };
// Error states of the power-amplifier supervision, in the order of their stored values.
enum TPwrAmpErrorStates : uint8_t {
    pwaOK, pwa2kVA, pwa3kVA, pwa4kVA, pwa5kVA, pwa300mA, pwa450mA, pwaCB5A, pwaCB10A
};
enum TIIRFilterMode : uint8_t { iir0_153Hz, iir_1Hz };

// Gain factor of a hardware gain index.
constexpr double GainValue(TFWGains G)
{
    return G == gnGain2 ? 2.0 : G == gnGain5 ? 5.0 : G == gnGain10 ? 10.0 : 1.0;
}


} // namespace jx::instrument
