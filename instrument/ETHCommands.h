#pragma once
// The command lines of the LAN measuring unit and the decoding of its query
// answers. Every command is one 8-bit line (the channel adds CR LF); numbers
// use "." as decimal separator whatever the locale, "%f" has two decimals
// and amplitudes are upper-case hexadecimal without prefix.
#include <QByteArray>
#include <cstdint>

namespace jx::instrument {

// The maker's name that the identification answer must contain (in any
// mix of upper and lower case); the unit and the program share it.
inline constexpr const char* cETHMakerName = "ZAVRA";

class TETHCommands {
public:
    static QByteArray Identify() { return "*IDN?"; }
    static QByteArray OpMode(int AMode);
    // Input 1 reference, 2 test.
    static QByteArray MRange(int AInput, int AShunt, int AShuntGain);
    // Channel 1 reference, 2 test, 3 mains, 4 power amplifier.
    static QByteArray Gain(int AChannel, int AGain);
    static QByteArray Acs(double AFrequency, uint32_t AAmplitude);
    static QByteArray InstrumentType(int AType);
    static QByteArray RCap(bool AExtern);
    static QByteArray MMode(int AConnection);
    static QByteArray HVOn(bool AOn);
    static QByteArray HVRange(int ATap);
    static QByteArray Udp(bool AOn);
    static QByteArray Status() { return "STATUS"; }
    static QByteArray RCapQuery() { return "RCAP?"; }
    static QByteArray MRangeQuery(int AInput);
    static QByteArray GainQuery(int AChannel);

    // "*IDN?" answer: True when, upper-cased, it contains AMaker.
    static bool IdentMatches(const QByteArray& AAnswer, const QByteArray& AMaker = cETHMakerName);
    // "STATUS" answer: blanks trimmed, every "0x" removed, the rest read as
    // hexadecimal from the right (A-F, a-f are 10-15, any other character
    // counts as its decimal digit value, 0 when it is no digit).
    static uint32_t ParseStatus(const QByteArray& AAnswer);
    // "RCAP?" answer: 0 intern, 1 extern, -1 anything else.
    static int ParseRCap(const QByteArray& AAnswer);
    // "MRANGE? n" answer "n, shunt, shunt gain": the first integer must be
    // AInput; then the shunt and, when that was read, the shunt gain. Fields
    // that are no integer, or out of range (a negative shunt, a gain other
    // than 0..3), leave the target unchanged. True when the shunt was read.
    static bool ParseMRange(const QByteArray& AAnswer, int AInput, int& AShunt, int& AShuntGain);
    // "GAIN? n" answer "n, gain"; True when the gain was read.
    static bool ParseGain(const QByteArray& AAnswer, int AChannel, int& AGain);
    // Cuts the text up to the next "," (or the end) off ARest, trims it and
    // reads it as an integer; False (and AValue unchanged) when it is none.
    static bool NextInt(QByteArray& ARest, int& AValue);

    static constexpr int cMaxGainOrdinal = 3;
};

} // namespace jx::instrument
