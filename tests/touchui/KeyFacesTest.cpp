// The on-screen keyboard and the keypads as a finger meets them: every key is
// tapped at the centre of its face, the widget really under that point takes
// the tap, and what arrives in the text must be what the face shows.
#include "touchui/AscInputForm.h"
#include "touchui/HexInputForm.h"
#include "touchui/NumInputForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {

// Taps the widget of Form that is really under the centre of K.
// Returns the widget that received the tap.
QWidget* TapCentre(QWidget* Form, TPanelButton* K)
{
    const QPoint C = K->mapTo(Form, K->rect().center());
    QWidget* Hit = Form->childAt(C);
    if (!Hit)
        return nullptr;
    QTest::mouseClick(Hit, Qt::LeftButton, Qt::NoModifier, Hit->mapFrom(Form, C));
    return Hit;
}

// Every visible key of the form: none lies under a sibling drawn above it,
// and each lies inside the form.
void ExpectNoKeyCovered(QWidget* Form)
{
    const QObjectList Kids = Form->children();
    for (int i = 0; i < Kids.size(); ++i) {
        auto* K = qobject_cast<TPanelButton*>(Kids[i]);
        if (!K || !K->isVisible())
            continue;
        EXPECT_TRUE(Form->rect().contains(K->geometry())) << K->objectName().toStdString() << " leaves the form";
        for (int j = i + 1; j < Kids.size(); ++j) {
            auto* W = qobject_cast<QWidget*>(Kids[j]);
            if (W && W->isVisible() && W->geometry().intersects(K->geometry()))
                ADD_FAILURE() << K->objectName().toStdString() << " is covered by " << W->objectName().toStdString();
        }
    }
}

// Every visible key's face fits its key on one line (or wraps where the key wraps).
void ExpectFacesFit(QWidget* Form)
{
    for (TPanelButton* K : Form->findChildren<TPanelButton*>(Qt::FindDirectChildrenOnly)) {
        if (!K->isVisible() || K->WordWrap)
            continue;
        const QString T = K->Caption() == QStringLiteral("&&") ? QStringLiteral("&") : K->Caption();
        EXPECT_LE(K->fontMetrics().horizontalAdvance(T), K->width() - 4)
            << K->objectName().toStdString() << " cuts \"" << T.toStdString() << '"';
    }
}

class KeyboardFaces : public ::testing::TestWithParam<bool> {};

// Single-line and multi-line keyboard; no Shift, Shift once, Caps Lock.
TEST_P(KeyboardFaces, EveryCharacterKeyTypesItsFace)
{
    const bool Multi = GetParam();
    TAscInputForm K;
    K.AssignString(QString(), Multi);
    K.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&K));
    ExpectNoKeyCovered(&K);
    ExpectFacesFit(&K);

    enum { Plain, Shift, Caps };
    for (int Mode : {Plain, Shift, Caps}) {
        for (TPanelButton* Key : K.findChildren<TPanelButton*>(Qt::FindDirectChildrenOnly)) {
            if (!Key->property("tag").isValid())
                continue; // not a character key
            K.AssignString(QString(), Multi); // Caps Lock off, as every new text starts
            if (Mode == Caps)
                ASSERT_EQ(TapCentre(&K, K.Key("pnCaps")), K.Key("pnCaps"));
            ASSERT_EQ(K.CapsOn(), Mode == Caps);
            if (Mode == Shift)
                ASSERT_EQ(TapCentre(&K, K.Key("pnShift1")), K.Key("pnShift1"));
            const QString Face = Key->Caption() == QStringLiteral("&&") ? QStringLiteral("&") : Key->Caption();
            const bool Letter = Face.size() == 1 && Face[0].isLetter() && Face[0].unicode() < 128;
            const QString Want = Letter && Mode == Plain ? Face.toLower() : Face;
            QWidget* Hit = TapCentre(&K, Key);
            EXPECT_EQ(Hit, Key) << Key->objectName().toStdString() << " does not take the tap at its centre";
            EXPECT_EQ(K.GetText(), Want) << Key->objectName().toStdString() << " in mode " << Mode;
            if (Mode == Shift)
                EXPECT_FALSE(K.ShiftOn()) << "Shift releases itself";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, KeyboardFaces, ::testing::Values(false, true));

TEST(KeyboardFaces, KeysWithoutCharacterShowTheirNamesAndAct)
{
    TAscInputForm K;
    K.AssignString(QStringLiteral("abc"), false);
    K.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&K));
    const struct {
        const char* Name;
        const char* Face;
    } Faces[] = {{"pnBackSpace", "Backspace"}, {"pnCaps", "Caps Lock"}, {"pnShift1", "\u21e7 Shift"},
                 {"pnShift2", "\u21e7 Shift"}, {"pnEnter", "Enter"},     {"pnTab", "Tab"},
                 {"pnLeft", "\u2190"},         {"pnRight", "\u2192"},    {"pnUp", "\u2191"},
                 {"pnDown", "\u2193"},         {"pnHome", "Home"},       {"pnEnd", "End"},
                 {"pnDelete", "Delete"}};
    for (const auto& F : Faces)
        EXPECT_EQ(K.Key(QString::fromLatin1(F.Name))->Caption(), QString::fromUtf8(F.Face)) << F.Name;

    // Cursor keys move, Delete and Backspace remove, each by its tap.
    const struct {
        const char* Key;
        const char* Text;
        int Cursor;
    } Steps[] = {{"pnLeft", "abc", 2}, {"pnLeft", "abc", 1}, {"pnDelete", "ac", 1}, {"pnRight", "ac", 2},
                 {"pnBackSpace", "a", 1}, {"pnHome", "a", 0}, {"pnEnd", "a", 1}};
    K.edText->deselect();
    K.edText->end(false);
    for (const auto& S : Steps) {
        TPanelButton* B = K.Key(QString::fromLatin1(S.Key));
        ASSERT_EQ(TapCentre(&K, B), B) << S.Key;
        EXPECT_EQ(K.edText->text(), QString::fromLatin1(S.Text)) << S.Key;
        EXPECT_EQ(K.edText->cursorPosition(), S.Cursor) << S.Key;
    }
}

TEST(KeyboardFaces, ThePromptStandsInTheDialog)
{
    QLineEdit Field;
    Field.setToolTip(QStringLiteral("Please Enter Password"));
    std::unique_ptr<TAscInputForm> K(TAscInputForm::CreateWithEdit(nullptr, &Field));
    EXPECT_EQ(K->lbPrompt->text(), QStringLiteral("Please Enter Password"));
    // A field without a hint: the title it gave the keyboard is the prompt.
    QLineEdit Cell;
    std::unique_ptr<TAscInputForm> C(TAscInputForm::CreateWithEdit(nullptr, &Cell));
    C->setWindowTitle(QStringLiteral("Enter the text of the instruction"));
    EXPECT_EQ(C->lbPrompt->text(), QStringLiteral("Enter the text of the instruction"));
    C->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(C.get()));
    EXPECT_TRUE(C->lbPrompt->isVisible());
    EXPECT_LE(C->lbPrompt->fontMetrics().horizontalAdvance(C->lbPrompt->text()), C->lbPrompt->width());
}

TEST(KeypadFaces, NumericKeysTypeTheirFaces)
{
    TNumInputForm K;
    K.SetParams(0, QStringLiteral("V"), false, QString(), 7, 1, false, 1, false);
    K.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&K));
    ExpectNoKeyCovered(&K);
    ExpectFacesFit(&K);
    for (int d = 0; d <= 9; ++d) {
        TPanelButton* B = K.Key(QStringLiteral("pn%1").arg(d));
        K.SetValueStr(QStringLiteral("1"));
        K.IsFirstKey = false;
        ASSERT_EQ(TapCentre(&K, B), B) << d;
        EXPECT_EQ(K.ValueStr(), QStringLiteral("1%1").arg(d));
    }
    TPanelButton* Dec = K.Key(QStringLiteral("pnDecimal"));
    K.SetValueStr(QStringLiteral("1"));
    ASSERT_EQ(TapCentre(&K, Dec), Dec);
    EXPECT_EQ(K.ValueStr(), QStringLiteral("1") + Dec->Caption());
    TPanelButton* Bs = K.Key(QStringLiteral("pnBackSpace"));
    ASSERT_EQ(TapCentre(&K, Bs), Bs);
    EXPECT_EQ(K.ValueStr(), QStringLiteral("1"));
}

TEST(KeypadFaces, HexKeysTypeTheirFaces)
{
    TfmHexInput K;
    K.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&K));
    ExpectNoKeyCovered(&K);
    ExpectFacesFit(&K);
    for (QChar D : QStringLiteral("0123456789ABCDEF")) {
        TPanelButton* B = K.Key(QStringLiteral("pn") + D);
        K.SetValueStr(QStringLiteral("0x1"));
        ASSERT_EQ(TapCentre(&K, B), B) << D.toLatin1();
        EXPECT_EQ(K.ValueStr(), QStringLiteral("0x1") + D);
    }
}

} // namespace

namespace {
// Show writes the typed value again in the keypad's format: a number typed
// without its prefix gets the prefix that fits it.
TEST(KeypadFaces, ShowNormalisesTheTypedValue)
{
    const struct {
        const char* Typed;
        const char* Value;
        char Prefix;
    } Cases[] = {{"1500", "1.5", 'k'}, {"0.002", "2.0", 'm'}, {"12", "12.0", ' '}};
    for (const auto& C : Cases) {
        TNumInputForm K;
        K.SetParams(0, QStringLiteral("V"), true, QString(), 7, 1, false, 1, false);
        K.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&K));
        for (QChar D : QString::fromLatin1(C.Typed))
            if (TPanelButton* B = D == '.' ? K.Key(QStringLiteral("pnDecimal")) : K.Key(QStringLiteral("pn") + D))
                ASSERT_EQ(TapCentre(&K, B), B);
        ASSERT_EQ(TapCentre(&K, K.Key(QStringLiteral("pnShow"))), K.Key(QStringLiteral("pnShow")));
        EXPECT_EQ(K.ValueStr(), QString::fromLatin1(C.Value)) << C.Typed;
        EXPECT_EQ(K.Idx(), QChar(C.Prefix)) << C.Typed;
        EXPECT_TRUE(K.DisplayText().contains(QString::fromLatin1(C.Value))) << K.DisplayText().toStdString();
    }
}
} // namespace
