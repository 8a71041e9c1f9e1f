// Numeric fields and the numeric keypad: formats, the text path with limits,
// keypad flows in touch operation.
#include "touchui/NumEdit.h"
#include "touchui/NumInputForm.h"

#include "tests/support/ScriptedUiServices.h"
#include "touchui/ControlSet.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {

// Sets the global switch for one test and puts the former value back on leaving, so the order of
// the tests does not matter.
struct TouchMode {
    explicit TouchMode(bool On) : Old(TouchOperation) { TouchOperation = On; }
    ~TouchMode() { TouchOperation = Old; }
    bool Old;
};

// Runs Body on the keypad once it is shown modally.
void OnKeypad(std::function<void(TNumInputForm*)> Body)
{
    // The function returns before the timer fires, so the lambda holds its own copy of Body. The
    // timer runs inside the modal loop, which is why this has to be called before the click that
    // opens the keypad.
    QTimer::singleShot(0, [Body] {
        auto* F = qobject_cast<TNumInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(F, nullptr);
        Body(F);
    });
}

// Expects the full key name, "pn" included. It clicks the button directly, so neither position nor
// focus plays a part.
void Tap(TNumInputForm* F, const char* Key)
{
    TPanelButton* B = F->Key(QString::fromLatin1(Key));
    ASSERT_NE(B, nullptr) << Key;
    B->Click();
}

} // namespace

TEST(TNumEdit, FormatsAsTheFormsUseThem)
{
    // The prefix is chosen so that one to three digits stand before the point: 15000 V becomes 15
    // kV and 1e-7 H becomes 100 nH. NumLen is a minimum, as "100.000" takes seven characters where
    // six are set. KillZeros drops the zeros after the point, so 15.000 is shown as 15.
    struct Case {
        const char* Unit;
        int NumLen, FracLen;
        bool KillZeros;
        double Value;
        const char* Text;
    } Cases[] = {
        {"\u00b0C", 6, 1, false, 0, "   0.0 \u00b0C"},
        {"V", 6, 3, true, 15000, "  15 kV"},
        {"V", 6, 3, true, 10, "   10 V"},
        {"H", 6, 6, false, 1e-7, "100.000 nH"},
        {"%", 2, 1, false, 25, "25 %"},
        {"V", 0, 0, false, 2000, "2 kV"},
    };
    for (const Case& C : Cases) {
        TNumEdit E;
        E.SetUnitStr(QString::fromUtf8(C.Unit));
        E.SetNumLen(C.NumLen);
        E.SetFracLen(C.FracLen);
        E.SetKillZeros(C.KillZeros);
        E.SetValue(C.Value);
        EXPECT_EQ(E.text(), QString::fromUtf8(C.Text)) << C.Unit << " " << C.Value;
    }
}

TEST(TNumEdit, HintWithLimits)
{
    TNumEdit E;
    E.SetUnitStr(QStringLiteral("\u00b0C"));
    E.SetNumLen(6);
    E.SetFracLen(1);
    E.SetLabelStr("Oil temp.");
    E.SetMin(-15);
    E.SetMax(100);
    // The limits are written in the edit's own format, so each number is padded to six characters.
    // That explains the second space before -15.0 and 100.0.
    EXPECT_EQ(E.Hint(), QStringLiteral("'Oil temp.' between  -15.0 \u00b0C and  100.0 \u00b0C"));
}

TEST(TNumEdit, TextPathInStandardOperation)
{
    TouchMode M(false);
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    // Min and Max both 0 mean no limits, which is why 2000 is accepted there. AllowZero lets 0
    // through although the minimum is 1. AllowText keeps unreadable text on display, but the value
    // remains the last number. A typed prefix counts, so "2k" is 2000.
    struct Case {
        double Min, Max, Start;
        bool AllowZero, AllowText;
        const char* Typed;
        double Value;
        const char* Shown;
        int Changes;
        bool Message;
    } Cases[] = {
        // out of range: reported, kept without OnChange
        {0, 100, 10, false, false, "150", 150, " 150.0 V", 0, true},
        // limits around zero: the typed text with a plus sign
        {-15, 100, 20, false, false, "150", 20, "+150", 0, true},
        {-5, 5, 1, false, false, " 3 V", 3, "+3 V", 1, false},
        {1, 10, 5, true, false, "0", 0, "   0.0 V", 1, false},
        {0, 0, 7, false, false, "abc", 7, "   7.0 V", 0, false},
        {0, 0, 7, false, true, "abc", 7, "abc", 0, false},
        {0, 0, 7, false, false, "2k", 2000, "   2.0 kV", 1, false},
    };
    for (const Case& C : Cases) {
        TNumEdit E;
        E.SetUnitStr("V");
        E.SetNumLen(6);
        E.SetFracLen(1);
        E.SetValue(C.Start);
        E.SetMin(C.Min);
        E.SetMax(C.Max);
        E.AllowZero = C.AllowZero;
        E.AllowText = C.AllowText;
        int Changes = 0;
        // The counter is attached after the setters have run, so it counts only what the typed
        // text causes.
        E.OnChange = [&Changes](TNumEdit*) { ++Changes; };
        E.show();
        E.setFocus();
        QApplication::processEvents();
        // Earlier questions are dropped once the edit has the focus, so the count belongs to this
        // case alone.
        Ui.Clear();
        // With all the text selected, the first key replaces the formatted value instead of adding
        // to it.
        E.selectAll();
        QTest::keyClicks(&E, QString::fromLatin1(C.Typed));
        QTest::keyClick(&E, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(E.Value(), C.Value) << C.Typed;
        EXPECT_EQ(E.text(), QString::fromUtf8(C.Shown)) << C.Typed;
        EXPECT_EQ(Changes, C.Changes) << C.Typed;
        EXPECT_EQ(Ui.QuestionCount() > 0, C.Message) << C.Typed;
    }
}

TEST(TNumEdit, CheckLimitsAndRounding)
{
    TNumEdit E;
    E.SetUnitStr("V");
    E.SetFixedLen(true);
    E.SetFracLen(2);
    E.SetValue(1.23456);
    // The fixed length rounds the stored value and not just the text, so the limit checks that
    // follow work with 1.23.
    EXPECT_DOUBLE_EQ(E.Value(), 1.23);
    E.SetMin(0);
    E.SetMax(1);
    EXPECT_FALSE(E.CheckLimits(false));
    E.SetMax(2);
    EXPECT_TRUE(E.CheckLimits(false));
}

TEST(TNumInputForm, PrefixKeysFollowTheLimits)
{
    TNumInputForm F;
    F.SetMin(1e-3);
    F.SetMax(10);
    F.SetParams(1, "V", true, "", 0, 3, false, 1, true);
    // The limits are 0.001 and 10. A smaller prefix than milli would lie below the minimum and
    // kilo above the maximum, so only -3 and 0 remain.
    for (int E : {-12, -9, -6, 3, 6, 9})
        EXPECT_FALSE(F.IsPrefixKeyVisible(E)) << E;
    EXPECT_TRUE(F.IsPrefixKeyVisible(-3));
    EXPECT_TRUE(F.IsPrefixKeyVisible(0));

    TNumInputForm G;
    // No limits are set on this keypad. 2200 is split into 2.2 and the prefix k, which the last
    // two checks read separately.
    G.SetParams(2200, "V", true, "", 0, 1, false, 1, false);
    EXPECT_TRUE(G.IsPrefixKeyVisible(0));
    EXPECT_TRUE(G.IsPrefixKeyVisible(3));
    EXPECT_FALSE(G.IsPrefixKeyVisible(-3));
    EXPECT_EQ(G.Idx(), QChar('k'));
    EXPECT_EQ(G.ValueStr(), QStringLiteral("2.2"));
}

TEST(TNumInputForm, KeysEditTheValue)
{
    TNumInputForm F;
    F.show();
    F.SetMin(-10);
    F.SetMax(10);
    F.SetParams(5, "V", true, "U", 0, 1, false, 1, false);
    // The range allows both signs, so a positive value is shown with its plus sign.
    EXPECT_TRUE(F.ValueStr().startsWith('+'));
    EXPECT_EQ(F.DisplayText(), QStringLiteral("U = +5.0  V "));

    F.SetParams(-5, "V", true, "", 0, 1, false, 1, false);
    // The first digit tapped replaces the old number but keeps its sign: -5 becomes -7. The same
    // key typed on a keyboard drops the sign, as the end of this test shows.
    Tap(&F, "pn7");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("-7"));
    Tap(&F, "pnExp");
    Tap(&F, "pn3");
    // Once there is an exponent the sign key acts on it and leaves the sign of the number alone:
    // E+3 becomes E-3 and then E+3 again.
    Tap(&F, "pnChangeSign");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("-7E-3"));
    Tap(&F, "pnChangeSign");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("-7E+3"));
    // Three steps remove the "3", the "+" and the "E" one by one, which leaves the number as it
    // was before the exponent.
    Tap(&F, "pnBackSpace");
    Tap(&F, "pnBackSpace");
    Tap(&F, "pnBackSpace");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("-7"));
    Tap(&F, "pnClear");
    // A decimal point on cleared text gets a zero in front, so the text stays a readable number.
    Tap(&F, "pnDecimal");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("0."));
    Tap(&F, "pnUndo");
    // Undo goes back to the value given to SetParams, past all the keys pressed since.
    EXPECT_DOUBLE_EQ(F.GetValue(), -5);

    // A typed first key replaces the value, sign included.
    F.SetParams(-5, "V", true, "", 0, 1, false, 1, false);
    QTest::keyClick(&F, Qt::Key_4);
    EXPECT_EQ(F.ValueStr(), QStringLiteral("4"));
}

TEST(TNumInputForm, PasteADisplayLine)
{
    TNumInputForm F;
    F.show();
    F.SetParams(1, "V", true, "", 0, 1, false, 1, false);
    // The label before the equals sign is skipped, and the prefix is taken over with the number:
    // 12.5 with k is 12500.
    QApplication::clipboard()->setText(QStringLiteral("Voltage = 12.5 kV"));
    Tap(&F, "pnPaste");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("12.5"));
    EXPECT_EQ(F.Idx(), QChar('k'));
    EXPECT_DOUBLE_EQ(F.GetValue(), 12500);
}

TEST(TNumInputForm, ConfirmChecksLimitsAndRefusesUnreadableText)
{
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    // Zero is accepted below the minimum of 1 when AllowZero is set, but 0.5 is not: the exception
    // is for zero alone. Each refusal asks exactly one question.
    struct Case {
        const char* Typed;
        bool AllowZero;
        bool Accepted;
    } Cases[] = {{"0", true, true}, {"0.5", true, false}, {"5", false, true}, {"11", false, false}};
    for (const Case& C : Cases) {
        TNumInputForm F;
        F.SetMin(1);
        F.SetMax(10);
        F.AllowZero = C.AllowZero;
        F.SetParams(2, "V", true, "", 0, 1, false, 1, false);
        QTest::keyClicks(&F, QString::fromLatin1(C.Typed));
        Ui.Clear();
        EXPECT_EQ(F.Confirm(), C.Accepted) << C.Typed;
        EXPECT_EQ(Ui.QuestionCount(), C.Accepted ? 0 : 1) << C.Typed;
        if (!C.Accepted)
            EXPECT_TRUE(Ui.LastQuestion().Text.startsWith("Value has to be between"));
    }
    TNumInputForm F;
    F.show();
    F.SetParams(2, "V", true, "", 0, 1, false, 1, false);
    Tap(&F, "pnExp");
    // A second press adds no second "E". The exponent key also keeps the old number, where a digit
    // as first key would replace it.
    Tap(&F, "pnExp");
    Tap(&F, "pnChangeSign");
    EXPECT_EQ(F.ValueStr(), QStringLiteral("2.0E-"));
    Ui.Clear();
    // "2.0E-" has no exponent digits and cannot be read as a number, so it is refused although
    // this keypad has no limits.
    EXPECT_FALSE(F.Confirm());
    EXPECT_EQ(Ui.QuestionCount(), 1);
}

TEST(TNumEdit, KeypadFlowsInTouchOperation)
{
    TouchMode M(true);
    // Confirming 150 below raises a message. The scripted service receives it, so no real dialog
    // waits for an answer.
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    TNumEdit E;
    E.SetUnitStr("V");
    E.SetFracLen(1);
    E.SetMin(0);
    E.SetMax(100);
    E.SetValue(10);
    int Changes = 0;
    E.OnChange = [&Changes](TNumEdit*) { ++Changes; };
    E.show();

    // Cancel leaves value and text.
    const QString Before = E.text();
    OnKeypad([](TNumInputForm* F) {
        QTest::keyClicks(F, "55");
        Tap(F, "pnCancel");
    });
    QTest::mouseClick(&E, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(E.Value(), 10);
    EXPECT_EQ(E.text(), Before);
    EXPECT_EQ(E.ModalResult(), jx::platform::mrCancel);

    // Enter outside the limits keeps the keypad open; the value never arrives.
    OnKeypad([](TNumInputForm* F) {
        QTest::keyClicks(F, "150");
        // 150 is above the maximum of 100, so Enter is refused. Two backspaces then leave "1",
        // which the second Enter accepts.
        QTest::keyClick(F, Qt::Key_Return);
        EXPECT_TRUE(F->isVisible());
        QTest::keyClick(F, Qt::Key_Backspace);
        QTest::keyClick(F, Qt::Key_Backspace);
        QTest::keyClick(F, Qt::Key_Return); // 1
    });
    QTest::mouseClick(&E, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(E.Value(), 1);
    // The cancelled keypad and the refused 150 did not call OnChange; only the accepted 1 did.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(E.ModalResult(), jx::platform::mrOk);

    // OK takes the value.
    OnKeypad([](TNumInputForm* F) {
        QTest::keyClicks(F, "42");
        Tap(F, "pnOK");
    });
    QTest::mouseClick(&E, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(E.Value(), 42);
    EXPECT_EQ(Changes, 2);
}

TEST(THexEdit, Text)
{
    THexEdit H;
    H.SetNumLen(8);
    H.SetLabelStr(QString());
    H.SetValue(255);
    // 255 is FF, filled up with zeros to the eight digits set by NumLen.
    EXPECT_EQ(H.text(), QStringLiteral("0x000000FF"));
}

TEST(TNumLabel, PaintsTheLastDigitInTheSecondColour)
{
    QString A, B, C;
    // The caption is cut into the leading digits, the given number of last digits, and the rest
    // from the space before the unit. With a count of 0 the middle part is empty and the whole
    // number stays in the first.
    TNumLabel::SplitCaption("17.23 kV", 1, A, B, C);
    EXPECT_EQ(A, QStringLiteral("17.2"));
    EXPECT_EQ(B, QStringLiteral("3"));
    EXPECT_EQ(C, QStringLiteral(" kV"));
    TNumLabel::SplitCaption("17.23 kV", 0, A, B, C);
    EXPECT_EQ(A, QStringLiteral("17.23"));
    EXPECT_EQ(B, QString());

    TNumLabel L;
    L.resize(200, 60);
    L.SetCaption("8");
    L.SetAlignVert(vtCenter);
    QFont F = L.font();
    F.setBold(true);
    // A large bold digit has strokes wide enough for pixels of the pure colour. At the edges
    // smoothing mixes it with the background, and the exact comparison below would miss those.
    F.setPointSize(40);
    L.setFont(F);
    const QImage I = L.grab().toImage();
    bool Back = false;
    for (int y = 0; y < I.height(); ++y)
        for (int x = 0; x < I.width(); ++x)
            if (I.pixelColor(x, y) == QColor(0, 128, 0))
                Back = true;
    EXPECT_TRUE(Back);
    // The corner lies outside the centred digit and shows the background.
    EXPECT_EQ(I.pixelColor(I.width() - 2, 1), QColor(Qt::black));
    // A caption wider than the label shrinks the font, not below 8.
    L.SetCaption(QString(60, '8'));
    // The font size is worked out while painting, so the label has to be drawn once before it can
    // be read. Sixty digits do not fit into 200 pixels, which takes the size down to its lower
    // bound.
    L.grab();
    EXPECT_EQ(L.PaintedFontSize(), 8);
}
