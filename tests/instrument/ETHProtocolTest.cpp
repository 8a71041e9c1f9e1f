// Command lines of the LAN unit, the decoding of its answers and of its
// status word, and the held overload indication.
#include "instrument/ETHCommands.h"
#include "instrument/ETHStatus.h"

#include "tests/support/DecimalCommaLocale.h"

#include <memory>
#include <gtest/gtest.h>

using namespace jx::instrument;

// Each pair holds the line a builder returned and the exact text wanted, so blanks, commas and
// digit counts are fixed along with the values.
TEST(ETHCommands, LinesAsTheUnitExpectsThem)
{
    // A decimal comma in the C locale must not reach the unit.
    auto German = std::make_unique<jx::testsupport::TDecimalCommaLocale>();
    // The builders run while this table is filled, with the comma locale object alive, so the Acs
    // frequencies are formatted under it. They get two decimals and are rounded, 49.996 giving
    // 50.00. The second Acs value goes out as upper-case hex without prefix or padding: 0xABC
    // becomes ABC.
    struct {
        QByteArray got, want;
    } cases[] = {
        {TETHCommands::OpMode(4), "OPM 4"},
        {TETHCommands::MRange(1, 3, 2), "MRANGE 1, 3, 2"},
        {TETHCommands::MRange(2, 0, 0), "MRANGE 2, 0, 0"},
        {TETHCommands::Gain(4, 3), "GAIN 4, 3"},
        {TETHCommands::Acs(55.0, 0), "ACS 55.00, 0"},
        {TETHCommands::Acs(49.996, 0x7FFF), "ACS 50.00, 7FFF"},
        {TETHCommands::Acs(60.123, 0xABC), "ACS 60.12, ABC"},
        {TETHCommands::InstrumentType(4), "INST 4"},
        {TETHCommands::RCap(true), "RCAP 1"},
        {TETHCommands::RCap(false), "RCAP 0"},
        {TETHCommands::MMode(6), "MMODE 6"},
        {TETHCommands::HVOn(true), "HVON 1"},
        {TETHCommands::HVOn(false), "HVON 0"},
        {TETHCommands::HVRange(2), "HVRANGE 2"},
        {TETHCommands::Udp(true), "UDP 1"},
        {TETHCommands::Udp(false), "UDP 0"},
        {TETHCommands::MRangeQuery(2), "MRANGE? 2"},
        {TETHCommands::GainQuery(1), "GAIN? 1"},
    };
    // The finished bytes are already in the table, so dropping the locale object before the
    // comparisons does not change what is tested.
    German.reset();
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(ETHCommands, IdentificationContainsTheMaker)
{
    // The name may stand anywhere in the answer and in either case, but it must be unbroken: one
    // blank inside it is enough to refuse the unit.
    EXPECT_TRUE(TETHCommands::IdentMatches("Zavra Instruments,JX6105a,1"));
    EXPECT_TRUE(TETHCommands::IdentMatches("zAvRa"));
    EXPECT_FALSE(TETHCommands::IdentMatches("Zavr a"));
    EXPECT_FALSE(TETHCommands::IdentMatches(""));
}

TEST(ETHCommands, StatusAnswers)
{
    // ParseStatus has no failure result, so even a damaged answer yields a word. The prefix is
    // optional. Blanks at the end must be dropped, not counted as 0 like other non-digits, or
    // 0x1F3 followed by two of them would become 0x1F300.
    struct {
        QByteArray answer;
        uint32_t word;
    } cases[] = {
        {"0x000001F3", 0x1F3},
        {"  0x000001F3  ", 0x1F3},
        {"0x131", 0x131},
        {"1f3", 0x1F3},
        {"0x0x1F3", 0x1F3},
        {"", 0},                 // no answer: every alarm raised
        {"0xG1", 0x01},          // not a digit: counts 0
        {"0x123456789", 0x23456789}, // only the last eight digits fit
        {"0xFFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TETHCommands::ParseStatus(c.answer), c.word) << c.answer.constData();
}

TEST(ETHCommands, RangeAndGainAnswers)
{
    // The result speaks for the input number and the shunt index only. A missing, unreadable or
    // too large gain still gives True and leaves the caller's gain as it was: "2, 4, 7" sets the
    // shunt to 4 and keeps gain 9.
    struct {
        QByteArray answer;
        int input;
        bool ok;
        int shunt, shuntGain;
    } ranges[] = {
        {"1, 3, 1", 1, true, 3, 1},
        {" 2 ,5,  2 ", 2, true, 5, 2},
        {"1, 3, 1", 2, false, 9, 9}, // answer of the other input: unchanged
        {"2, x, 1", 2, false, 9, 9},
        {"2, 4", 2, true, 4, 9},
        {"2, 4, y", 2, true, 4, 9},
        {"2, -1, 0", 2, false, 9, 9}, // no negative shunt index
        {"2, 4, 7", 2, true, 4, 9},   // no gain beyond the four stages
        {"", 1, false, 9, 9},
    };
    // Both outputs start at 9 in each round, a value no answer here contains, so a 9 afterwards
    // shows that the parser left it untouched.
    for (const auto& c : ranges) {
        int shunt = 9, gain = 9;
        EXPECT_EQ(TETHCommands::ParseMRange(c.answer, c.input, shunt, gain), c.ok) << c.answer.constData();
        EXPECT_EQ(shunt, c.shunt) << c.answer.constData();
        EXPECT_EQ(gain, c.shuntGain) << c.answer.constData();
    }
    // Here the gain is the whole point of the answer, so unlike the range answer a missing,
    // unreadable or too large one makes the parse fail. The largest gain accepted is 3.
    struct {
        QByteArray answer;
        int channel;
        bool ok;
        int gain;
    } gains[] = {
        {"1, 2", 1, true, 2}, {"2,3", 2, true, 3}, {"1, 2", 2, false, 9},
        {"1", 1, false, 9},   {"1, 4", 1, false, 9}, {"1, two", 1, false, 9},
    };
    for (const auto& c : gains) {
        int gain = 9;
        EXPECT_EQ(TETHCommands::ParseGain(c.answer, c.channel, gain), c.ok) << c.answer.constData();
        EXPECT_EQ(gain, c.gain) << c.answer.constData();
    }
    // The text must be exactly 0 or 1. Even a leading blank gives -1, though the range parser
    // accepts blanks around its numbers.
    EXPECT_EQ(TETHCommands::ParseRCap("0"), 0);
    EXPECT_EQ(TETHCommands::ParseRCap("1"), 1);
    EXPECT_EQ(TETHCommands::ParseRCap(" 1"), -1);
    EXPECT_EQ(TETHCommands::ParseRCap(""), -1);
}

TEST(ETHStatus, DecodesTheStatusWord)
{
    // The three alarms are active low: they are raised when bits 0x20, 0x40 and 0x80 are clear,
    // the other flags when their bit is set. In 0x131 bit 0x20 is set but 0x40 and 0x80 are not,
    // so the hand-held and ground alarms are raised and the emergency alarm is not.
    struct {
        uint32_t word;
        bool power, watchdog, safety, emergency, handheld, gnd, hv, pwm, pwmFailed, cb, resInd;
    } cases[] = {
        {0x000001F3, true, true, true, false, false, false, true, false, false, false, false},
        {0x00000131, true, false, true, false, true, true, true, false, false, false, false},
        {0x00000000, false, false, false, true, true, true, false, false, false, false, false},
        {0x00001EF0, false, false, true, false, false, false, false, true, true, true, true},
        {0xFF00E00C, false, false, false, true, true, true, false, false, false, false, false}, // unused bits only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const TETHStatus s = TETHStatus::Decode(c.word);
        EXPECT_EQ(s.IsPowerOk, c.power);
        EXPECT_EQ(s.IsWatchDogOn, c.watchdog);
        EXPECT_EQ(s.IsSafetyOk, c.safety);
        EXPECT_EQ(s.IsEmergencyAlarm, c.emergency);
        EXPECT_EQ(s.IsHandHeldAlarm, c.handheld);
        EXPECT_EQ(s.IsHVGNDAlarm, c.gnd);
        EXPECT_EQ(s.IsHVOn, c.hv);
        EXPECT_EQ(s.IsPWMEnabled, c.pwm);
        EXPECT_EQ(s.IsPWMFailed, c.pwmFailed);
        EXPECT_EQ(s.IsCBConnected, c.cb);
        EXPECT_EQ(s.IsResIndConnected, c.resInd);
    }
    // Overloads 1 to 4 are bits 16 to 19 and status flags 1 to 4 are bits 20 to 23. The 5 in 0xA5
    // sets overloads 1 and 3, the A sets flags 2 and 4.
    const TETHStatus s = TETHStatus::Decode(0x00A50000);
    EXPECT_TRUE(s.Overload(1));
    EXPECT_FALSE(s.Overload(2));
    EXPECT_TRUE(s.Overload(3));
    EXPECT_FALSE(s.Overload(4));
    EXPECT_FALSE(s.StatusFlag(1));
    EXPECT_TRUE(s.StatusFlag(2));
    EXPECT_TRUE(s.StatusFlag(4));
    EXPECT_FALSE(s.Overload(0));
    EXPECT_FALSE(s.Overload(5));
    EXPECT_FALSE(s.StatusFlag(5));
    // With every bit set, False can only come from refusing the index, as flags count from 1.
    EXPECT_FALSE(TETHStatus::Decode(0xFFFFFFFF).StatusFlag(0));
}

TEST(ETHStatus, OverloadIsHeldThreeSecondsThenReportedOnce)
{
    // The object remembers each rise between queries, so the order of the calls below matters.
    TETHOverloadHold h;
    bool expired = false;
    const uint32_t t0 = 0xFFFFF000; // across the wrap of the tick counter
    EXPECT_FALSE(h.Query(2, false, t0, expired));
    EXPECT_TRUE(h.Query(2, true, t0 + 10, expired));
    EXPECT_FALSE(expired);
    EXPECT_TRUE(h.Query(2, false, t0 + 2000, expired)); // the bit fell, the hold stays
    // The rise was at t0 + 10, so exactly 3000 ms have passed and the hold still counts. It ends
    // one millisecond later.
    EXPECT_TRUE(h.Query(2, false, t0 + 3010, expired));
    EXPECT_FALSE(h.Query(2, false, t0 + 3011, expired));
    EXPECT_TRUE(expired);
    // The expiry is reported by the one query that ends the hold; the next query clears it again.
    EXPECT_FALSE(h.Query(2, false, t0 + 4000, expired));
    EXPECT_FALSE(expired);
    // A bit that stays set after its hold gives False until it rises again.
    EXPECT_TRUE(h.Query(1, true, 100, expired));
    EXPECT_FALSE(h.Query(1, true, 3200, expired));
    EXPECT_TRUE(expired);
    EXPECT_FALSE(h.Query(1, true, 5000, expired));
    // A query must see the bit low before a new rise counts, which is why the one at 5200 starts a
    // fresh hold.
    EXPECT_FALSE(h.Query(1, false, 5100, expired));
    EXPECT_TRUE(h.Query(1, true, 5200, expired));
    // Channels run from 1 to 4; outside them a set bit starts no hold.
    EXPECT_FALSE(h.Query(0, true, 0, expired));
    EXPECT_FALSE(h.Query(5, true, 0, expired));
}
