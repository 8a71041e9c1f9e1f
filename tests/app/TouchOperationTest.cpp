// The controls follow the user-interface setting: in standard operation typed
// keys reach the edits and no on-screen keypad opens; in touch operation a tap
// opens the keypad. The setting comes from the configuration and the setup page.
#include "tests/app/KeypadAnswer.h"
#include "tests/app/SetupFixture.h"

#include "app/JXSequenceFrame.h"

#include "instrument/FWUnitGlobals.h"
#include "platform/IniFile.h"
#include "touchui/ControlSet.h"
#include "touchui/NumEdit.h"
#include "touchui/NumInputForm.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace jx::apptest;
using jx::touchui::TNumEdit;
using jx::touchui::TouchOperation;
using jx::touchui::UseInputLists;

namespace {

// Both input flags are namespace-scope variables that outlive the fixture, so a value left by one
// test would carry over into the next. The helpers work on the setup page and need StartOn to have
// run first.
class TouchOperationTest : public TSetupFixture {
protected:
    void TearDown() override
    {
        TSetupFixture::TearDown();
        TouchOperation = true;
        UseInputLists = false;
    }
    // Chooses the setup page's keyboard entry as an operator does.
    void ChooseKeyboard(int AState)
    {
        // State 1 ends as uiTouchScreen with TouchOperation true, state 0 with it false. The state
        // is set from code, so the page's change handler is then called with this control as its
        // sender.
        S().sbUserInterface->SetState(AState);
        S().DoChangeFields(S().sbUserInterface);
        Pump();
    }
    // Taps the edit; returns whether the on-screen keypad opened (it is cancelled).
    static bool TapOpensKeypad(TNumEdit& E)
    {
        bool Opened = false;
        // Queued before the click because a modal keypad runs its own event loop inside Click: the
        // timer fires there and rejects the form, otherwise the click would not return. The lambda
        // holds Opened by reference, so it has to run before this function ends.
        QTimer::singleShot(0, [&] {
            if (auto* F = qobject_cast<jx::touchui::TNumInputForm*>(QApplication::activeModalWidget())) {
                Opened = true;
                F->reject();
            }
        });
        E.Click();
        Pump();
        return Opened;
    }
};

} // namespace

TEST_F(TouchOperationTest, StandardOperationTypesIntoTheEditWithoutKeypad)
{
    StartOn({});
    ASSERT_EQ(FW().Config().UserInterface(), jx::instrument::uiStandard);
    // TearDown leaves the flag true, so after an earlier test of this class a false here was set
    // since then.
    EXPECT_FALSE(TouchOperation);

    TNumEdit& E = *S().edHumidity;
    E.setFocus();
    // With the old text selected, the typed keys replace it; otherwise 42 would be added to what
    // the edit already held.
    E.selectAll();
    QTest::keyClicks(&E, QStringLiteral("42"));
    EXPECT_EQ(E.text(), QStringLiteral("42"));
    EXPECT_FALSE(TapOpensKeypad(E));
}

TEST_F(TouchOperationTest, SetupPageSwitchesBetweenKeypadAndKeys)
{
    StartOn({});
    ChooseKeyboard(1);
    EXPECT_EQ(FW().Config().UserInterface(), jx::instrument::uiTouchScreen);
    EXPECT_TRUE(TouchOperation);
    EXPECT_TRUE(TapOpensKeypad(*S().edHumidity));

    ChooseKeyboard(0);
    EXPECT_FALSE(TouchOperation);
    EXPECT_FALSE(TapOpensKeypad(*S().edHumidity));
}

TEST_F(TouchOperationTest, ConfigurationLoadSetsBothInputFlags)
{
    StartOn({});
    struct Case {
        int UserInterface, UserInputList;
        bool Touch, Lists;
    };
    // All four combinations: the mixed rows, such as 0 and 1 giving false and true, would expose
    // swapped flags.
    const Case Cases[] = {{1, 1, true, true}, {0, 1, false, true}, {1, 0, true, false}, {0, 0, false, false}};
    for (const Case& C : Cases) {
        {
            // The values have to be in the file before LoadSettings reads it, hence UpdateFile and
            // the closed scope.
            jx::platform::TMemIniFile Ini(jx::instrument::FWUnit().CFGFileName);
            Ini.WriteInteger(QStringLiteral("Globals"), QStringLiteral("UserInterface"), C.UserInterface);
            Ini.WriteInteger(QStringLiteral("Globals"), QStringLiteral("UserInputList"), C.UserInputList);
            Ini.UpdateFile();
        }
        FW().LoadSettings();
        EXPECT_EQ(bool(TouchOperation), C.Touch) << C.UserInterface;
        EXPECT_EQ(bool(UseInputLists), C.Lists) << C.UserInputList;
    }
}

TEST_F(TouchOperationTest, SequencePageEditsInTheCellOrOnTheKeypadAsSet)
{
    StartOn({});
    ChooseKeyboard(0);
    ShowOn(jx::app::pgSequence);
    jx::app::TJXSequenceFrame& P = *Main().JXSequenceFrame1;
    auto& G = *P.sgSequence;
    ASSERT_GE(G.RowCount(), 2);
    // The model index takes the row first, Cells further down the column first; both mean row 1 of
    // the voltage column.
    G.setCurrentIndex(G.Model().index(1, jx::app::scVoltage));
    // Standard operation: the typed keys go into the editor over the cell.
    QTest::keyClicks(&G, QStringLiteral("7"));
    auto* E = qobject_cast<QLineEdit*>(P.sgSeqEdit);
    ASSERT_NE(E, nullptr);
    EXPECT_TRUE(E->isVisible());
    QTest::keyClicks(E, QStringLiteral(" kV"));
    QTest::keyClick(E, Qt::Key_Return);
    // Return ends the edit and clears the page's pointer, so E must not be used from here on.
    EXPECT_EQ(P.sgSeqEdit, nullptr);
    EXPECT_EQ(G.Cells(jx::app::scVoltage, 1).trimmed(), QStringLiteral("7 kV"));

    // "Touchscreen": Edit opens the keypad; Cancel keeps the cell.
    ShowOn(jx::app::pgSetup);
    ChooseKeyboard(1);
    ASSERT_EQ(FW().Config().UserInterface(), jx::instrument::uiTouchScreen);
    ShowOn(jx::app::pgSequence);
    G.setCurrentIndex(G.Model().index(1, jx::app::scVoltage));
    bool Opened = false;
    // Set up before RunTool, which may block in the modal form. The callback allows for a null
    // form, which leaves Opened false.
    jx::apptest::OnModalForm<jx::touchui::TNumInputForm>([&](jx::touchui::TNumInputForm* F) {
        if ((Opened = F != nullptr))
            F->reject();
    });
    P.RunTool(1);
    Pump();
    EXPECT_TRUE(Opened);
    EXPECT_EQ(P.sgSeqEdit, nullptr);
    // Still the value typed in standard operation, so the cancelled keypad wrote nothing.
    EXPECT_EQ(G.Cells(jx::app::scVoltage, 1).trimmed(), QStringLiteral("7 kV"));
}
