// The hexadecimal keypad: key sequences, the value read back, and the
// hexadecimal edit opening it in touch operation.
#include "touchui/HexInputForm.h"

#include "touchui/ControlSet.h"
#include "touchui/NumEdit.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {

// Takes the key's name without its "pn" prefix. A missing key ends only this helper and marks the
// test as failed; the caller goes on.
void Press(TfmHexInput& F, const QString& Key)
{
    TPanelButton* B = F.Key(QStringLiteral("pn") + Key);
    ASSERT_NE(B, nullptr) << Key.toStdString();
    B->Click();
}

// TouchOperation is shared by all tests in the program. The destructor restores it even when a
// failed ASSERT leaves the test early.
struct TouchMode {
    explicit TouchMode(bool On) : Old(TouchOperation) { TouchOperation = On; }
    ~TouchMode() { TouchOperation = Old; }
    bool Old;
};

} // namespace

TEST(TfmHexInput, OpensWithTheClockValue)
{
    TfmHexInput F;
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Hexadecimal Input"));
    EXPECT_EQ(F.ValueStr(), QStringLiteral("0x0003347"));
    EXPECT_EQ(F.DisplayText(), QStringLiteral("Clock= 0x0003347"));
    // 0x3347 is 3 * 4096 + 3 * 256 + 4 * 16 + 7 = 13127. The leading zeros only fill the text up
    // to seven digits.
    EXPECT_EQ(F.GetValue(), 13127u);
}

TEST(TfmHexInput, KeySequences)
{
    // Keys edit the text, and Show writes the value anew with at least NumLen digits: "0x001A" and
    // F give "0x001AF", which Show turns into "0x01AF". Clear leaves "0x0". Backspace then goes
    // through "0x" and "0", and removing that last character brings back "0x0". A digit typed onto
    // a lone "0" replaces it.
    struct Case {
        uint32_t Value;
        int NumLen;
        const char* Keys; // space separated key names
        const char* Text;
        uint32_t Result;
    } Cases[] = {
        {26, 4, "", "0x001A", 26},
        {26, 4, "F", "0x001AF", 0x1AF},
        {26, 4, "F Show", "0x01AF", 0x1AF},
        {26, 2, "F F Show", "0x1AFF", 0x1AFF}, // the digit count is a minimum
        {26, 4, "Clear 7", "0x07", 7},
        {26, 4, "Clear 7 BackSpace", "0x0", 0},
        {26, 4, "Clear 7 BackSpace BackSpace", "0x", 0},
        {26, 4, "Clear 7 BackSpace BackSpace BackSpace", "0", 0},
        {26, 4, "Clear 7 BackSpace BackSpace BackSpace BackSpace", "0x0", 0},
        // After backspacing past "0x" the typed digits keep their value.
        {26, 4, "Clear BackSpace BackSpace 5", "5", 5},
        {26, 4, "Clear BackSpace BackSpace A B", "AB", 0xAB},
        {26, 4, "Clear BackSpace BackSpace A B Show", "0x00AB", 0xAB},
        {26, 4, "F F Undo", "0x001A", 26},
        {0, 1, "Clear F F F F F F F", "0x0FFFFFFF", 0x0FFFFFFF},
        // A ninth digit is not taken.
        {0, 1, "Clear F F F F F F F F", "0x0FFFFFFF", 0x0FFFFFFF},
        {0, 1, "Clear BackSpace F F F F F F F F 1", "0xFFFFFFFF", 0xFFFFFFFF},
        {0xFFFFFFFF, 8, "", "0xFFFFFFFF", 0xFFFFFFFF},
    };
    for (const Case& C : Cases) {
        // Each case gets its own keypad, so no text or undo value is carried over from the one
        // before.
        TfmHexInput F;
        F.show();
        F.AssignVal(C.Value, QString(), C.NumLen);
        // Skipping empty parts makes an empty key string mean no key at all, so such a case checks
        // the text as AssignVal leaves it.
        const QStringList Keys = QString::fromLatin1(C.Keys).split(' ', Qt::SkipEmptyParts);
        for (const QString& K : Keys)
            Press(F, K);
        EXPECT_EQ(F.ValueStr(), QString::fromLatin1(C.Text)) << C.Keys;
        EXPECT_EQ(F.GetValue(), C.Result) << C.Keys;
        // AssignVal was given no label, so the display has nothing in front of the value.
        EXPECT_EQ(F.DisplayText(), F.ValueStr()) << "no label";
    }
}

TEST(TfmHexInput, StrToValSkipsOnlyALeadingPrefix)
{
    // Digits are read as hexadecimal with or without the prefix, so "10" is 16. Empty text, a bare
    // prefix, text that is no number and a value that needs 33 bits all give 0.
    struct Case {
        const char* Text;
        uint32_t Value;
    } Cases[] = {
        {"0x1A", 0x1A}, {"0X1a", 0x1A}, {"1A", 0x1A}, {"10", 0x10}, {"0", 0},
        {"", 0},        {"0x", 0},      {"zz", 0},    {"0x100000000", 0},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TfmHexInput::StrToVal(QString::fromLatin1(C.Text)), C.Value) << C.Text;
}

TEST(THexEdit, TapOpensTheKeypadInTouchOperation)
{
    TouchMode Touch(true);
    THexEdit E;
    E.SetNumLen(4);
    E.SetValue(0x1A);
    int Clicks = 0;
    E.OnClick = [&](THexEdit*) { ++Clicks; };

    // Click does not return while the keypad is open, so the key presses are queued first and run
    // in the dialog's own event loop. They must end with Ok or Cancel to let Click return.
    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TfmHexInput*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        EXPECT_EQ(F->DisplayText(), QStringLiteral("Clock= 0x001A"));
        Press(*F, QStringLiteral("F"));
        Press(*F, QStringLiteral("Ok"));
    });
    E.Click();
    EXPECT_EQ(E.Value(), 0x1AFu);
    // The edit formats the accepted value itself with its four digits, so the keypad's "0x001AF"
    // arrives as "0x01AF".
    EXPECT_EQ(E.text(), QStringLiteral("0x01AF"));
    EXPECT_EQ(Clicks, 1);

    QTimer::singleShot(0, [] {
        auto* F = qobject_cast<TfmHexInput*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        Press(*F, QStringLiteral("Clear"));
        Press(*F, QStringLiteral("Cancel"));
    });
    E.Click();
    // Clear changed only the keypad's text; Cancel drops it and the edit keeps its value.
    EXPECT_EQ(E.Value(), 0x1AFu);
    // OnClick reports the click, not a change of value, so it is called after Cancel as well.
    EXPECT_EQ(Clicks, 2);
}

TEST(THexEdit, StandardOperationOpensNoKeypad)
{
    TouchMode Touch(false);
    THexEdit E;
    E.SetValue(5);
    int Clicks = 0;
    E.OnClick = [&](THexEdit*) { ++Clicks; };
    // No key presses are queued here. A keypad opened by mistake would wait for input and the test
    // would not get past this line.
    E.Click();
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(E.Value(), 5u);
}
