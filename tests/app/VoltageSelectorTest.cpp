// The voltage selector window and its track-bar helpers on the simulated
// instrument.
#include "app/JXFWInstrument.h"
#include "app/JXVoltageSelectors.h"
#include "instrument/JX61xxDevices.h"
#include "platform/IniFile.h"
#include "tests/app/AppFixture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace jx::app;
using namespace jx::apptest;

namespace {

// Starts each test with a limit of 10 kV below a user maximum of 15 kV. One of the slider's 1000
// steps is then worth 10 V, which the positions and voltages in the tests rely on.
class TVoltageSelectorFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        FW().Source().SetUserMaxACVoltage(15000);
        FW().Source().SetMaxACVoltage(10000);
        ASSERT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 10000);
        ASSERT_NE(FW().Device(), nullptr);
    }
};

} // namespace

TEST_F(TVoltageSelectorFixture, SliderMapsTheVoltageInMeasureMode)
{
    QLabel Title, Value;
    QSlider Bar(Qt::Vertical);
    // A horizontal bar counts up with the voltage: 2500 of 10000 V is position 250. A vertical bar
    // counts down from the top, so the same voltage is 1000 - 250 = 750, and 0 V is 1000.
    struct Case {
        Qt::Orientation O;
        double Ref;
        int Position;
    } Cases[] = {
        {Qt::Vertical, 2500, 750}, {Qt::Vertical, 10000, 0}, {Qt::Vertical, 0, 1000},
        {Qt::Horizontal, 2500, 250}, {Qt::Horizontal, 10000, 1000},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Ref);
        // The orientation has to be set before the helper is called, since it decides in which
        // direction the voltage is mapped.
        Bar.setOrientation(C.O);
        FW().Source().SetRefACVoltage(C.Ref);
        SetVoltTrackBar(FW(), &Title, &Value, &Bar);
        EXPECT_EQ(Bar.maximum(), 1000);
        EXPECT_EQ(Bar.value(), C.Position);
        EXPECT_EQ(Title.text(), QStringLiteral("AC Voltage"));
        // And back: the position asks for the voltage it shows.
        EXPECT_NEAR(GetVoltTrackBar(FW(), &Title, &Value, &Bar), C.Ref, 1e-9);
    }
    FW().Source().SetRefACVoltage(2500);
    SetVoltTrackBar(FW(), &Title, &Value, &Bar);
    EXPECT_EQ(Value.text(), QStringLiteral("2.5 kV"));
    Bar.setOrientation(Qt::Vertical);
    Bar.setValue(0);
    EXPECT_DOUBLE_EQ(GetVoltTrackBar(FW(), &Title, &Value, &Bar), 10000) << "the top is the maximum";
}

// In offset calibration at frequency 0 the bar stands for converter steps of both signs instead of
// a share of the voltage limit.
TEST_F(TVoltageSelectorFixture, DCCalibrationCoversMinusMaxToMax)
{
    jx::instrument::T61xxDeviceAbstract& D = *FW().Device();
    D.SetOpMode(jx::instrument::opCalOffset);
    D.SetDACFrequency(0);
    D.SetDACFullScale(32767);
    QLabel Title, Value;
    QSlider Bar(Qt::Horizontal);
    Bar.setRange(-32767, 32767);
    Bar.setValue(2000);
    // Position 2000 gives 2.0, so 1000 steps count as one volt. The label shows the opposite sign
    // of the returned value, here -2 VDC, and 1.5 VDC for position -1500.
    EXPECT_DOUBLE_EQ(GetVoltTrackBar(FW(), &Title, &Value, &Bar), 2.0);
    // In this mode the helper leaves the range as the caller set it, unlike measure mode, where
    // the maximum becomes 1000.
    EXPECT_EQ(Bar.minimum(), -32767);
    EXPECT_EQ(Bar.maximum(), 32767);
    EXPECT_EQ(Title.text(), QStringLiteral("Calibration DC"));
    EXPECT_EQ(Value.text(), QStringLiteral("-2 VDC"));
    Bar.setValue(-1500);
    EXPECT_DOUBLE_EQ(GetVoltTrackBar(FW(), &Title, &Value, &Bar), -1.5);
    EXPECT_EQ(Value.text(), QStringLiteral("1.5 VDC"));
    D.SetOpMode(jx::instrument::opMeasure);
}

TEST_F(TVoltageSelectorFixture, TwoSliderChangesWithin30msReachTheSourceOnce)
{
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    Pump();
    // Moves well past the 30 ms window, so that a write made while the selector was built cannot
    // hold back the first change.
    Clock.Advance(1000);
    W.tbVoltScale->setValue(750); // 2.5 kV
    EXPECT_DOUBLE_EQ(FW().Source().RefACVoltage(), 2500);
    // One millisecond short of the window: position 500 would ask for 5 kV, but the source must
    // stay at 2.5 kV.
    Clock.Advance(29);
    W.tbVoltScale->setValue(500);
    EXPECT_DOUBLE_EQ(FW().Source().RefACVoltage(), 2500) << "within 30 ms";
    // Now 30 ms have passed since the change that was accepted. The refused one in between does
    // not start the window again, so position 600 goes through as (1000 - 600) * 10 V = 4000 V.
    Clock.Advance(1);
    W.tbVoltScale->setValue(600);
    EXPECT_DOUBLE_EQ(FW().Source().RefACVoltage(), 4000);
}

TEST_F(TVoltageSelectorFixture, GainButtonsSwitchAutoRangingOff)
{
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    Pump();
    for (jx::touchui::TPanelButton* B : {W.bnGainREF, W.bnGainDUT}) {
        // Turned on again for each button, because the first click switches it off and the second
        // check would otherwise prove nothing.
        FW().SetEnableAutoRange(true);
        // State 2 of a gain button stands for the gain of 5, which both channels of the device
        // must report at the end.
        B->SetState(2);
        if (B == W.bnGainREF)
            W.bnGainREFClick();
        else
            W.bnGainDUTClick();
        EXPECT_FALSE(FW().Range().EnableAutoRange()) << B->objectName().toStdString();
    }
    EXPECT_EQ(FW().Device()->GainREF(), jx::instrument::gnGain5);
    EXPECT_EQ(FW().Device()->GainDUT(), jx::instrument::gnGain5);
}

TEST_F(TVoltageSelectorFixture, RangeBeyondTheShuntListIsRefused)
{
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    Pump();
    // Valid list positions run from 0 to Count - 1, so Count itself is the first one past the end.
    const int Count = int(FW().Ref()->Shunts.size());
    ASSERT_GT(Count, 1);
    const int Old = FW().Ref()->ShuntIdx();
    const int OldRange = FW().Device()->RangeREF();
    // The upper state is raised first so that the button can take a position the list does not
    // have.
    W.bnRangeREF->SetStateMax(Count + 2);
    W.bnRangeREF->SetState(Count);
    W.bnRangeClick(true);
    EXPECT_EQ(FW().Ref()->ShuntIdx(), Old);
    EXPECT_EQ(FW().Device()->RangeREF(), OldRange);
    // After a refusal the button goes back to the shunt in use, so the display does not disagree
    // with the device.
    EXPECT_EQ(W.bnRangeREF->State(), Old);

    // Takes a position other than the present one, otherwise the checks below would pass without
    // any change.
    const int New = Old == 0 ? 1 : 0;
    W.bnRangeREF->SetState(New);
    W.bnRangeClick(true);
    EXPECT_EQ(FW().Ref()->ShuntIdx(), New);
    // The device is given the hardware number stored in the shunt entry, which need not equal the
    // position in the list.
    EXPECT_EQ(FW().Device()->RangeREF(), FW().Ref()->Shunts[size_t(New)]->ShuntIdx);
    EXPECT_FALSE(FW().Range().EnableAutoRange());
}

TEST_F(TVoltageSelectorFixture, MaxEditsTheLimitAndSimulationAllowsMore)
{
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    Pump();
    EXPECT_DOUBLE_EQ(W.edMaxACVoltage->Value(), 10000);
    // Setting the field is enough to change the limit; the selector has no confirming step as the
    // user dialog has.
    W.edMaxACVoltage->SetValue(8000);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 8000);
    // Refresh after a settings change: the window follows the data module.
    FW().Source().SetMaxACVoltage(9000);
    // Tells the open windows that settings have changed, and Pump lets them handle it before the
    // field is read.
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_DOUBLE_EQ(W.edMaxACVoltage->Value(), 9000);
}

TEST(KeepOnScreen, AQuarterOfTheWindowStaysVisible)
{
    // A quarter of the 200 x 100 window is 50 x 25, so on an 800 x 600 screen the largest left is
    // 750 and the largest top 575. Negative coordinates become 0, and each axis is corrected on
    // its own: (790, 10) gives (750, 10).
    struct Case {
        QPoint In, Out;
    } Cases[] = {
        {{100, 50}, {100, 50}},  {{5000, 5000}, {800 - 50, 600 - 25}},
        {{-30, -1}, {0, 0}},     {{790, 10}, {750, 10}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(KeepOnScreen(C.In, QSize(200, 100), QSize(800, 600)), C.Out);
}

TEST_F(TVoltageSelectorFixture, SavedPositionBeyondTheScreenIsMovedBack)
{
    {
        // Written before the selector is built, because the constructor takes its position from
        // this section.
        jx::platform::TMemIniFile Ini(FW().ConfigFileName());
        Ini.WriteInteger("Toolbox", "Left", 100000);
        Ini.WriteInteger("Toolbox", "Top", -50);
        ASSERT_TRUE(Ini.UpdateFile());
    }
    TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
    const QSize Screen = QGuiApplication::primaryScreen()->geometry().size();
    // The left edge is held at a quarter window from the right side of the screen, while the top
    // of -50 becomes 0.
    EXPECT_EQ(W.pos(), QPoint(Screen.width() - W.width() / 4, 0));
    W.move(40, 30);
    W.StoreSettings();
    // A new object reads the file again, so the values are those StoreSettings has really written.
    jx::platform::TMemIniFile Ini(FW().ConfigFileName());
    EXPECT_EQ(Ini.ReadInteger("Toolbox", "Left", 0), 40);
    EXPECT_EQ(Ini.ReadInteger("Toolbox", "Top", 0), 30);
}

TEST_F(TVoltageSelectorFixture, F6InServiceTogglesTheSelector)
{
    ShowOn(pgSetup);
    FW().SetInService(true);
    Main().bnF6Click();
    Pump();
    ASSERT_NE(dynamic_cast<TJXVoltageSelector*>(Main().VoltageSelector.data()), nullptr);
    EXPECT_TRUE(Main().VoltageSelector->isVisible());
    Main().bnF6Click();
    // The second F6 destroys the selector and does not merely hide it, so the pointer is null as
    // soon as the click returns.
    EXPECT_TRUE(Main().VoltageSelector.isNull());
}

// Its own Close button closes it by touch where no window manager draws a
// close box; the main window then counts it closed, and F6 opens it again.
TEST_F(TVoltageSelectorFixture, ItsCloseButtonClosesItAndF6OpensItAgain)
{
    ShowOn(pgSetup);
    FW().SetInService(true);
    Main().bnF6Click();
    Pump();
    auto* W = dynamic_cast<TJXVoltageSelector*>(Main().VoltageSelector.data());
    ASSERT_NE(W, nullptr);
    ASSERT_TRUE(W->bnClose->isVisible());
    EXPECT_EQ(W->bnClose->Caption(), QStringLiteral("Close"));
    Main().SetFunctionKeys(); // as every status change does
    // Index 5 is F6, as the array counts from 0. State 1 means that the selector is open, 2 that
    // F6 offers to open it.
    EXPECT_EQ(Main().bnF[5]->State(), 1);
    W->bnClose->Click();
    Pump();
    // W is still read after the close, so the Close button must hide the window and leave the
    // object alive, unlike F6.
    EXPECT_FALSE(W->isVisible());
    EXPECT_EQ(Main().ToolBar, 0);
    EXPECT_EQ(Main().bnF[5]->State(), 2) << "F6 offers the selector again";
    Main().bnF6Click();
    Pump();
    ASSERT_FALSE(Main().VoltageSelector.isNull());
    EXPECT_TRUE(Main().VoltageSelector->isVisible());
    EXPECT_EQ(Main().ToolBar, 1);
}

namespace {
// A configuration that limits the voltage to 10 kV, as a user may leave it.
class TTenKVConfig : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        // The file must be in place before Start, which the tests call themselves. QFile::copy
        // does not overwrite an existing target, so this relies on a program folder without a
        // configuration.
        QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
        jx::platform::TIniFile Ini(ProgramDir + "/JX6105a.cfg");
        Ini.WriteFloat("Globals", "MaxACVoltage", 10000);
        Ini.WriteFloat("Globals", "UserMaxACVoltage", 10000);
    }
};
} // namespace

TEST_F(TTenKVConfig, ServiceModeInSimulationHasTheModelsLimitForTheRun)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().SetInService(true);
    Main().bnF6Click();
    Pump();
    auto* W = dynamic_cast<TJXVoltageSelector*>(Main().VoltageSelector.data());
    ASSERT_NE(W, nullptr);
    // Service mode in simulation raises the configured 10000 V to the 15000 V of the model, for
    // the source and for the field of the selector alike.
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 15000);
    EXPECT_DOUBLE_EQ(W->edMaxACVoltage->Value(), 15000);
    // A settings change must neither drop the raised limit during the run nor carry it into the
    // file; both are checked below.
    FW().SettingsChanged(true, 0);
    Pump();
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 15000);
    jx::platform::TIniFile Ini(FW().ConfigFileName());
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Globals", "MaxACVoltage", 0), 10000) << "the raised limit is not stored";
    EXPECT_DOUBLE_EQ(Ini.ReadFloat("Globals", "UserMaxACVoltage", 0), 10000);
}

// The slider's scale carries its numbers: whole steps of kilovolts beside
// the positions that ask for them, top to bottom from the limit to 0, never
// closer than a line apart.
TEST_F(TVoltageSelectorFixture, ScaleNumbersStandBesideTheirPositions)
{
    for (const double Max : {10000.0, 15000.0, 12000.0}) {
        SCOPED_TRACE(Max);
        // Set before the selector is built, so its scale is laid out for this limit. 12 kV is the
        // uneven case, since 1 kV is then 83.3 positions.
        FW().Source().SetMaxACVoltage(Max);
        TJXVoltageSelector W(Program->Adapter()->HandControl(), &Main());
        W.resize(360, 360);
        W.show();
        W.Refresh();
        Pump();
        // The marks are ordered by rising voltage, the first being 0 V at the bottom and the last
        // the limit at the top.
        const QList<TVoltScaleMarks::TMark> M = W.VoltMarks->Marks();
        ASSERT_GE(M.size(), 3);
        EXPECT_EQ(M.first().Text, QStringLiteral("0 kV"));
        EXPECT_DOUBLE_EQ(M.last().Volts, Max) << M.last().Text.toStdString();
        const int Line = W.VoltMarks->fontMetrics().height();
        for (int i = 0; i < M.size(); ++i) {
            EXPECT_TRUE(M[i].Text.endsWith(QStringLiteral(" kV"))) << M[i].Text.toStdString();
            // The position asks for the voltage the number says.
            W.tbVoltScale->blockSignals(true);
            W.tbVoltScale->setValue(M[i].Position);
            W.tbVoltScale->blockSignals(false);
            // Positions are whole numbers, so a mark may miss its voltage by up to one step. At 12
            // kV the mark for 1 kV rounds to 83 steps of 12 V, which is 996 V.
            EXPECT_NEAR(GetVoltTrackBar(FW(), W.lbVoltTitle, W.lbVoltValue, W.tbVoltScale), M[i].Volts, Max / 1000);
            // Y grows downwards and the mark before stands for a lower voltage, so its Y is the
            // larger one and the difference is the gap between the two.
            if (i > 0)
                EXPECT_GE(W.VoltMarks->YOf(M[i - 1].Position) - W.VoltMarks->YOf(M[i].Position), Line);
        }
        // The numbers lie beside the slider's groove, inside their own widget.
        EXPECT_GE(W.VoltMarks->YOf(M.last().Position), 0);
        EXPECT_LE(W.VoltMarks->YOf(M.first().Position), W.VoltMarks->height());
        EXPECT_GE(W.VoltMarks->width(), W.VoltMarks->fontMetrics().horizontalAdvance(M.last().Text));
    }
}
