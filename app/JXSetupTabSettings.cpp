// The setup page's "Settings" tab: the standard capacitor, the supply, the cables, the stray
// correction and the current comparator.
#include "app/JXSetupLocal.h"

namespace jx::app {

// Builds the Settings tab and handles the choices that depend on each other: standard capacitor,
// supply, booster, comparator and stray correction. Plain fields go straight to DoChangeFields.
// The capacitor, booster and supply handlers first check the instrument's state, then switch the
// instrument, adjust the related buttons and report the change last. They share the Loading flag:
// while it is set, fields are being filled by code and several handlers ignore the event. Code
// that sets fields from a handler must therefore raise the flag first and put it back afterwards.
void TJXSetupFrame::BuildTabSettings()
{
    auto* L = new QVBoxLayout(tbSettings);
    auto* Panel2 = new QWidget(tbSettings);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* P2 = new QGridLayout(Panel2);
    L->addWidget(Panel2);

    gbExternalCnList = Group(Panel2, "gbExternalCnList", " Standard Capacitor Cn     ");
    // These two captions are only samples. UpdateExtCnList replaces them with the configured
    // capacitors.
    bnCnList = Choice(gbExternalCnList, "bnCnList", {"Cn = 100.3233 pF, 2 m", "Cn = 340.3233 pF, 20 m"});
    bnCnList->Selection = jx::touchui::fsSingle;
    bnCnList->OnClick = [this](TPanelButton*) { bnCnListClick(); };
    (new QVBoxLayout(gbExternalCnList))->addWidget(bnCnList);
    // The list stays hidden until UpdateExtCnList finds at least one configured capacitor.
    gbExternalCnList->hide();

    gbExtCn = Group(Panel2, "gbExtCn", " Standard Capacitor Cn     ");
    auto* GC = new QGridLayout(gbExtCn);
    lbCnIntern1 = Label(gbExtCn, "lbCnIntern1", QStringLiteral("Value Cn internal"));
    lbCnIntern = Label(gbExtCn, "lbCnIntern", QStringLiteral("100.03456 pF"));
    imCnIntern = Label(gbExtCn, "imCnIntern", QString());
    edExtCnValue = NumEdit(gbExtCn, "edExtCnValue", "External Cn", QStringLiteral("F"), 0, 10, 1e-12, 0.999);
    edExtCnValue->SetKillZeros(true);
    // The start value is 190 nF. As with the other fields on this tab, it is set before the change
    // handler is attached, so building the page does not report a change.
    edExtCnValue->SetValue(190e-9);
    edTgDCn50Hz = NumEdit(gbExtCn, "edTgDCn50Hz", "DF (tanD) of ext. Cn", QString(), 0, 6, 0, 0);
    edTgDCn50Hz->SetValue(10);
    edExtCableCnLen = NumEdit(gbExtCn, "edExtCableCnLen", "Cable length Cn path", QStringLiteral("m"), 0, 0, 0, 100);
    edExtCableCnLen->SetValue(2);
    bnExtCn = TwoState(gbExtCn, "bnExtCn", "use external Cn");
    lbCnSetStar = Label(gbExtCn, "lbCnSetStar", QStringLiteral("*"));
    RedStar(lbCnSetStar);
    lbSettingsMandatary = Label(tbSettings, "lbSettingsMandatary",
                                QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
    RedText(lbSettingsMandatary, false, 11);
    GC->addWidget(lbCnIntern1, 0, 0);
    GC->addWidget(lbCnIntern, 0, 1);
    GC->addWidget(imCnIntern, 0, 2);
    {
        // The value's caption beside the mandatory star (the keypad's title of the field).
        auto* Cap = new QWidget(gbExtCn);
        auto* CL = new QHBoxLayout(Cap);
        CL->setContentsMargins(0, 0, 0, 0);
        CL->setSpacing(2);
        // The star was created as a child of the group and moves into the small caption widget, so
        // that star and text stay side by side in a single grid cell.
        lbCnSetStar->setParent(Cap);
        CL->addWidget(lbCnSetStar);
        CL->addWidget(new QLabel(QStringLiteral("External Cn"), Cap), 1);
        GC->addWidget(Cap, 1, 0);
    }
    GC->addWidget(InPanel(gbExtCn, edExtCnValue), 1, 1, 1, 2);
    // The delta is written as an escape in a UTF-16 literal, so the label does not depend on the
    // encoding of the source file.
    GC->addWidget(new QLabel(QString::fromUtf16(u"DF (tan\u03b4) @ 50Hz"), gbExtCn), 2, 0);
    GC->addWidget(InPanel(gbExtCn, edTgDCn50Hz), 2, 1, 1, 2);
    GC->addWidget(new QLabel(QStringLiteral("Cable to Cn"), gbExtCn), 3, 0);
    GC->addWidget(InPanel(gbExtCn, edExtCableCnLen), 3, 1, 1, 2);
    GC->addWidget(bnExtCn, 4, 1);
    edExtCnValue->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    edExtCnValue->OnClick = [this](TNumEdit* S) { SetDone(S); };
    edTgDCn50Hz->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    // The cable length has its own handler because it is stored and announced at once, without
    // passing through DoChangeFields.
    edExtCableCnLen->OnChange = [this](TNumEdit*) { edExtCableCnLenChange(); };
    bnExtCn->OnClick = [this](TPanelButton*) { bnExtCnClick(); };

    gbStandardConns = Group(Panel2, "gbStandardConns", "Standard Connections");
    bnTestCircuits = Choice(gbStandardConns, "bnTestCircuits", {"Test Circuits Information"});
    bnTestCircuits->SetImgIndexOf(0, -1);
    bnTestCircuits->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
    (new QVBoxLayout(gbStandardConns))->addWidget(bnTestCircuits);

    gbMeasuringCable = Group(Panel2, "gbMeasuringCable", " Measuring Cables ");
    edCableCxLength = NumEdit(gbMeasuringCable, "edCableCxLength", "Cable length A, B", QStringLiteral("m"), 0, 0, 0, 100);
    edCableCxLength->SetValue(20);
    edCableCxLength->OnChange = [this](TNumEdit*) { edCableCxLengthChange(); };
    lbZavraLen = Label(gbMeasuringCable, "lbZavraLen", QStringLiteral("A, B, HVGND  "));
    auto* GM = new QHBoxLayout(gbMeasuringCable);
    GM->addWidget(lbZavraLen);
    GM->addWidget(InPanel(gbMeasuringCable, edCableCxLength));

    gbExtGSTAccurracy = Group(Panel2, "gbExtGSTAccurracy", "Stray Error Correction (Extended GST Accuracy) ");
    edStrayCap = NumEdit(gbExtGSTAccurracy, "edStrayCap", "Stray Cap", QStringLiteral("F"), 6, 2, 0, 0.999);
    edStrayCap->SetValue(7e-12);
    // The user cannot type the stray capacitance. Code can still set it, since disabling a widget
    // blocks only user input.
    edStrayCap->setEnabled(false);
    edStrayTanD = NumEdit(gbExtGSTAccurracy, "edStrayTanD", "Stray TanD", QStringLiteral("%"), 0, 4, 0, 0);
    edStrayTanD->SetFixedLen(true);
    edStrayTanD->SetValue(0.003);
    edStrayVolt = NumEdit(gbExtGSTAccurracy, "edStrayVolt", "Stray Test Voltage", QStringLiteral("V"), 2, 1, 0, 6e6);
    edStrayVolt->SetValue(15000);
    bnDetStrayPar = Choice(gbExtGSTAccurracy, "bnDetStrayPar", {"Evaluate Parameters"}, 103);
    bnStrayCalc = TwoState(gbExtGSTAccurracy, "bnStrayCalc", "Enable");
    bnStrayCalc->SetState(1);
    for (TNumEdit* E : {edStrayCap, edStrayTanD, edStrayVolt})
        E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    bnStrayCalc->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
    bnDetStrayPar->OnClick = [this](TPanelButton*) { bnDetStrayParClick(); };
    auto* GS = new QGridLayout(gbExtGSTAccurracy);
    GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayCap), 0, 0);
    GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayTanD), 0, 1);
    GS->addWidget(new QLabel(QStringLiteral("@"), gbExtGSTAccurracy), 1, 0);
    GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayVolt), 1, 1);
    GS->addWidget(bnDetStrayPar, 2, 0);
    GS->addWidget(bnStrayCalc, 2, 1);

    gbACSupply = Group(Panel2, "gbACSupply", " AC Supply ");
    bnExtACSupply = TwoState(gbACSupply, "bnExtACSupply", "use external Supply");
    bnExtACSupply->OnClick = [this](TPanelButton*) { bnExtACSupplyClick(); };
    (new QVBoxLayout(gbACSupply))->addWidget(bnExtACSupply);
    gbCurrentBooster = Group(Panel2, "gbCurrentBooster", "Current Booster ");
    bnCurrentBooster = TwoState(gbCurrentBooster, "bnCurrentBooster", "use 7716");
    bnCurrentBooster->OnClick = [this](TPanelButton*) { bnCurrentBoosterClick(); };
    (new QVBoxLayout(gbCurrentBooster))->addWidget(bnCurrentBooster);
    gbInductance = Group(Panel2, "gbInductance", "Resonating Inductor");
    bnInductance = TwoState(gbInductance, "bnInductance", "use external Inductor (7721A,  7722)");
    bnInductance->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
    (new QVBoxLayout(gbInductance))->addWidget(bnInductance);
    gbTestFrequency = Group(Panel2, "gbTestFrequency", "Test Frequency Detection");
    edTestFreq = NumEdit(gbTestFrequency, "edTestFreq", "Detect Test Frequency @", QStringLiteral("Hz"), 0, 0, 0, 1000);
    edTestFreq->SetValue(20);
    edTestFreq->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    bnTestFreqEnable = TwoState(gbTestFrequency, "bnTestFreqEnable", "Enable");
    // The button starts enabled together with a frequency above zero. The two must match, because
    // bnTestFreqEnableClick treats 0 Hz as switched off.
    bnTestFreqEnable->SetState(1);
    bnTestFreqEnable->OnClick = [this](TPanelButton*) { bnTestFreqEnableClick(); };
    auto* GF = new QHBoxLayout(gbTestFrequency);
    GF->addWidget(new QLabel(QStringLiteral("Detect Frequency @"), gbTestFrequency));
    GF->addWidget(InPanel(gbTestFrequency, edTestFreq));
    GF->addWidget(bnTestFreqEnable);

    // Groups that only some models or set-ups show share a column with
    // their neighbours, so that a hidden one leaves no empty area: the
    // external Cn list above the Cn group, the AC supply (Zavra) in the
    // place of the standard connections (other models).
    auto Column = [Panel2](std::initializer_list<QWidget*> AGroups, int AStretchLast) {
        auto* W = new QWidget(Panel2);
        auto* V = new QVBoxLayout(W);
        V->setContentsMargins(0, 0, 0, 0);
        for (QWidget* G : AGroups)
            V->addWidget(G, G == *(AGroups.end() - 1) ? AStretchLast : 0);
        return W;
    };
    // The Cn column covers rows 0 to 2 beside the smaller groups. The inductor group covers rows 1
    // and 2 of the third column, and the frequency group closes the grid across all three columns
    // in row 3.
    P2->addWidget(Column({gbExternalCnList, gbExtCn}, 1), 0, 0, 3, 1);
    P2->addWidget(Column({gbStandardConns, gbACSupply}, 0), 0, 1);
    P2->addWidget(gbMeasuringCable, 1, 1);
    P2->addWidget(gbExtGSTAccurracy, 2, 1);
    P2->addWidget(gbCurrentBooster, 0, 2);
    P2->addWidget(gbInductance, 1, 2, 2, 1);
    P2->addWidget(gbTestFrequency, 3, 0, 1, 3);

    gbCurrentTrafo = Group(tbSettings, "gbCurrentTrafo",
                           " Current Comparator (Lorvex 9353, 9354, 9356, 9358, 9352)");
    auto* GT = new QGridLayout(gbCurrentTrafo);
    // Makes a button with four states: 0 and 1 carry the path's caption, 2 and 3 the caption
    // "Enable". Within each pair the even state uses 50 and the odd one 51, so the order of the
    // AddState calls must not change.
    auto PathButton = [this](const char* Name, const char* Caption) {
        auto* B = new TStateButton(gbCurrentTrafo);
        B->setObjectName(QString::fromLatin1(Name));
        B->AddState(QString::fromLatin1(Caption), 50);
        B->AddState(QString::fromLatin1(Caption), 51);
        B->AddState(QStringLiteral("Enable"), 50);
        B->AddState(QStringLiteral("Enable"), 51);
        B->SetStateMax(3);
        // A state set by code while the page is hidden or loading is not taken for a user's
        // choice.
        B->OnClick = [this](TPanelButton* S) {
            if (IsShowing() && !Loading)
                DoChangeFields(S);
        };
        return B;
    };
    cbCT_XEnable = PathButton("cbCT_XEnable", "X-Path");
    edCT_XRatioHgh = NumEdit(gbCurrentTrafo, "edCT_XRatioHgh", "IPX", QStringLiteral("A"), 4, 3, 0, 100000);
    edCT_XRatioLow = NumEdit(gbCurrentTrafo, "edCT_XRatioLow", "ISX", QStringLiteral("A"), 4, 3, 0, 100000);
    lbXRatio = Label(gbCurrentTrafo, "lbXRatio", QStringLiteral("25"));
    cbCT_XPhaseShift180 = TwoState(gbCurrentTrafo, "cbCT_XPhaseShift180", "Invert");
    // This button and bnPhaseShift180 start hidden, yet both keep a cell in the first row of the
    // grid, so showing one needs no new layout.
    cbCT_XPhaseShift180->hide();
    bnPhaseShift180 = Choice(gbCurrentTrafo, "bnPhaseShift180", {"Capacitive", "Inductive (signal inverted)"});
    bnPhaseShift180->hide();
    pnNPath = new QWidget(gbCurrentTrafo);
    pnNPath->setObjectName(QStringLiteral("pnNPath"));
    auto* GN = new QHBoxLayout(pnNPath);
    cbCT_NEnable = PathButton("cbCT_NEnable", "N-Path");
    // PathButton creates its button in the comparator group. The N-path button has to move into
    // pnNPath so that hiding the panel hides the button with its ratio fields.
    cbCT_NEnable->setParent(pnNPath);
    edCT_NRatioHgh = NumEdit(pnNPath, "edCT_NRatioHgh", "IPN", QStringLiteral("A"), 4, 3, 0, 100000);
    edCT_NRatioLow = NumEdit(pnNPath, "edCT_NRatioLow", "ISN", QStringLiteral("A"), 4, 3, 0, 100000);
    lbNRatio = Label(pnNPath, "lbNRatio", QString());
    GN->addWidget(cbCT_NEnable);
    GN->addWidget(edCT_NRatioHgh);
    GN->addWidget(edCT_NRatioLow);
    GN->addWidget(lbNRatio);
    pnNPath->hide();
    // The ratio fields of both paths behave alike, and the sender tells DoChangeFields which of
    // them was edited.
    for (TNumEdit* E : {edCT_XRatioHgh, edCT_XRatioLow, edCT_NRatioHgh, edCT_NRatioLow}) {
        E->SetKillZeros(true);
        E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    }
    bnCCConfiguration = Choice(gbCurrentTrafo, "bnCCConfiguration",
                               {"Configuration", "Configuration A", "Configuration B", "Configuration C",
                                "Configuration D"});
    // States 1 to 4 are the configurations A to D and get the images 0 to 3. State 0 is the plain
    // "Configuration" caption and gets no image here.
    for (int i = 1; i <= 4; ++i)
        bnCCConfiguration->SetImgIndexOf(i, i - 1);
    bnCCConfiguration->PopupWidth = 250;
    bnCCConfiguration->PopupHeight = 145;
    // The popup starts at state 1, so the general caption in state 0 is not offered as a choice.
    bnCCConfiguration->PopupStateMin = 1;
    bnCCConfiguration->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
    lbCCConfiguration = Label(gbCurrentTrafo, "lbCCConfiguration", QStringLiteral("Source grounded; DUT ungrounded"));
    imCCInfo = Label(gbCurrentTrafo, "imCCInfo", QString());
    pnHVCableResistor = new QWidget(gbCurrentTrafo);
    pnHVCableResistor->setObjectName(QStringLiteral("pnHVCableResistor"));
    lbHVCableResistor = Label(pnHVCableResistor, "lbHVCableResistor", QStringLiteral("HV Cable Resistance (total) "));
    edCableResistor = NumEdit(pnHVCableResistor, "edCableResistor", "HV Cable Resistor", QStringLiteral("Ohm"), 2, 3,
                              0.001, 100);
    // Zero lies below the 0.001 passed above, so it has to be allowed explicitly.
    edCableResistor->AllowZero = true;
    edCableResistor->SetValue(1);
    edCableResistor->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    auto* GR = new QHBoxLayout(pnHVCableResistor);
    GR->addWidget(lbHVCableResistor);
    GR->addWidget(edCableResistor);
    GT->addWidget(cbCT_XEnable, 0, 0);
    GT->addWidget(edCT_XRatioHgh, 0, 1);
    GT->addWidget(edCT_XRatioLow, 0, 2);
    GT->addWidget(lbXRatio, 0, 3);
    GT->addWidget(cbCT_XPhaseShift180, 0, 4);
    GT->addWidget(bnPhaseShift180, 0, 5);
    GT->addWidget(pnNPath, 1, 0, 1, 4);
    GT->addWidget(bnCCConfiguration, 2, 0);
    GT->addWidget(lbCCConfiguration, 2, 1, 1, 2);
    GT->addWidget(imCCInfo, 2, 3);
    GT->addWidget(pnHVCableResistor, 3, 0, 1, 4);
    L->addWidget(gbCurrentTrafo);
    L->addWidget(lbSettingsMandatary);
}

// ---- handlers -------------------------------------------------------------------------------------

void TJXSetupFrame::UpdateExtCnList()
{
    // An empty list hides the group and ends the method. The button then keeps its old captions,
    // which is why bnCnListClick checks its index against the list.
    gbExternalCnList->setVisible(!ExternalCnList.empty());
    if (ExternalCnList.empty())
        return;
    // With a configured list documents no longer override the external Cn.
    if (FInstrument.State().LoadSettingsFromXML)
        FInstrument.StopLoadingSettingsFromXML();
    // The states are rebuilt from nothing and in the order of ExternalCnList, so a state number is
    // also the index into that list.
    bnCnList->SetCaptionItems(QStringList());
    // The temperature unit also decides the unit of length: with Fahrenheit the cable lengths are
    // shown in feet.
    const bool Feet = IsFahrenheit();
    for (const TCnParams& P : ExternalCnList) {
        const QString V = jx::foundation::FloatToSIStrWDef(0, 10, true, P.Value);
        // Lengths are kept in metres and converted only for the caption. A 2 m cable reads "2.00
        // m", or "6.56 ft" with feet chosen.
        const QString Len = QString::number(Feet ? P.Len / FootInMetres : P.Len, 'f', 2);
        bnCnList->AddState(QStringLiteral("Cn = %1F, %2 %3").arg(V, Len, Feet ? QStringLiteral("ft") : QStringLiteral("m")),
                           -1);
    }
    bnCnList->SetStateMax(bnCnList->StateCount() - 1);
    bnCnList->PopupStateMax = bnCnList->StateCount() - 1;
    // The selection is set last, since its state exists only after the loop has added it.
    bnCnList->SetState(FExtCnListSelected);
}

// Remembers the selected entry even when the button has no such state yet. UpdateExtCnList shows
// the remembered entry once the list has been built.
void TJXSetupFrame::SetExtCnListSelected(int Value)
{
    FExtCnListSelected = Value;
    if (Value >= 0 && Value < bnCnList->StateCount())
        bnCnList->SetState(Value);
}

// Copies the chosen entry's value and cable length to the external capacitor of the instrument,
// then stores the settings and announces the change. The order matters, because the announcement
// should find the new values in place.
void TJXSetupFrame::bnCnListClick()
{
    const int I = bnCnList->State();
    // The sample captions can be present while the list is empty, so the button's state alone does
    // not prove that an entry exists.
    if (I < 0 || I >= int(ExternalCnList.size()))
        return;
    FExtCnListSelected = I;
    FInstrument.SetCapacitance(sig::capExtern, ExternalCnList[size_t(I)].Value);
    FInstrument.SetCnCableLength(sig::capExtern, ExternalCnList[size_t(I)].Len);
    StoreSettings();
    FInstrument.SettingsChanged(true, 0);
}

// Switches between internal and external Cn. Both refusals put the button back and return before
// DoChangeFields, so a refused click is not recorded as a change.
void TJXSetupFrame::bnExtCnClick()
{
    const TSetupState St = FInstrument.State();
    // An external supply requires the external Cn, so the button is forced back to state 1.
    if (St.ExternalACSource) {
        bnExtCn->SetState(1);
        Msg(JXConsts::SErrInternalNomCap());
        return;
    }
    if (IsShowing() && !Loading) {
        if (St.Zavra && !St.Simulation && St.CBConnected) {
            // The click has already changed the button, so flipping it once more restores the
            // former state: a change from 1 to 0 goes back to 1. This applies to a real Zavra with
            // CBConnected set.
            bnExtCn->SetState(bnExtCn->State() == 0 ? 1 : 0);
            Msg(JXConsts::SErrSelectExtCn());
            return;
        }
        // Loading is raised while the capacitor is switched and its fields are shown, so that
        // handlers which test it ignore changes made by code.
        Loading = true;
        if (bnExtCn->State() == 1) {
            FInstrument.SelectCapacitor(sig::capExtern);
            ShowCnFields(sig::capExtern, false);
        } else {
            FInstrument.SelectCapacitor(sig::capIntern);
        }
        Loading = false;
        // The fields are read back after the switch, so they show the capacitor now selected
        // before the change is reported.
        DataToFields(false);
    }
    DoChangeFields(bnExtCn);
}

// Switches the current booster together with the capacitor that belongs to it. What the button may
// do depends on whether the instrument is a Zavra, whether it is simulated and whether the booster
// cable is connected.
void TJXSetupFrame::bnCurrentBoosterClick()
{
    if (IsShowing() && !Loading) {
        const TSetupState St = FInstrument.State();
        // On a real Zavra the cable decides and not the button. The user is told to plug or unplug
        // it, and the button goes back to what CBConnected reports.
        if (St.Zavra && !St.Simulation) {
            Msg(St.CBConnected ? JXConsts::SErrCurrentBoosterUnPlug() : JXConsts::SErrCurrentBoosterPlug());
            bnCurrentBooster->SetState(St.CBConnected ? 1 : 0);
            return;
        }
        // Other models use the reported cable state. In a simulated Zavra the button itself
        // supplies that state, and the simulation is told before anything is switched.
        bool Connected = St.CBConnected;
        if (St.Zavra) {
            Connected = bnCurrentBooster->State() == 1; // the button is the cable
            FInstrument.SimulateBoosterCable(Connected);
        }
        Loading = true;
        // Both the button and the cable must be on. In every other case the internal capacitor is
        // selected and the booster supply is switched off.
        if (bnCurrentBooster->State() == 1 && Connected) {
            FInstrument.SelectCapacitor(sig::capCurrentBooster);
            // The booster excludes the external supply and uses its own entry for Cn, so both
            // buttons are set to match. With Loading raised, bnExtACSupplyClick would return at
            // once if this set it off.
            bnExtACSupply->SetState(0);
            bnExtCn->SetState(1);
            FInstrument.SwitchBoosterSupply(true);
            gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn (Current Booster)"));
            ShowCnFields(sig::capCurrentBooster, false);
        } else {
            FInstrument.SelectCapacitor(sig::capIntern);
            FInstrument.SwitchBoosterSupply(false);
            gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn"));
            bnExtCn->SetState(0);
        }
        Loading = false;
    }
    DoChangeFields(bnCurrentBooster);
}

// Switches between internal and external supply and takes the matching capacitor along. Events
// raised while fields are being loaded are ignored, so filling the page does not touch the high
// voltage.
void TJXSetupFrame::bnExtACSupplyClick()
{
    if (Loading)
        return;
    // The high voltage goes off before the source is changed. This happens even when the switch is
    // then refused because of an alarm.
    FInstrument.SetHVOff();
    // An alarm blocks only the way to the external supply. Going back to the internal one stays
    // possible.
    if (bnExtACSupply->State() == 1 && FInstrument.IsAlarm()) {
        // No switch to the external supply while an alarm is present.
        bnExtACSupply->SetState(0);
        Msg(JXConsts::SErrExternalCn());
        return;
    }
    const bool Ext = bnExtACSupply->State() == 1;
    FInstrument.SetExternalACSource(Ext);
    Loading = true;
    // The external supply goes with the external Cn and the internal supply with the internal one.
    // bnExtCnClick keeps the same rule by refusing the internal Cn while the external supply is
    // on.
    FInstrument.SelectCapacitor(Ext ? sig::capExtern : sig::capIntern);
    const TCapSwitch C = Ext ? sig::capExtern : sig::capIntern;
    ShowCnFields(C, false);
    bnExtCn->SetState(Ext ? 1 : 0);
    // Choosing either supply also resets the booster button. Loading is still set, so
    // bnCurrentBoosterClick would skip its own switching if this called it.
    bnCurrentBooster->SetState(0);
    Loading = false;
    DoChangeFields(bnExtACSupply);
}

// Applies the comparator configuration and then adapts the cable resistance field to it. The state
// is read only after the two change calls, so that CCS holds the new mode rather than the one
// before the click.
void TJXSetupFrame::bnCCConfigurationClick()
{
    DoChangeFields(bnCCConfiguration);
    DoChangeSettings();
    const TSetupCurrentComparator CCS = FInstrument.State().CC;
    // The resistance matters only with the X path enabled and in configuration C or D. In all
    // other cases its panel is hidden.
    const bool Show = CCS.XEnable && (CCS.Mode == jx::instrument::ccConfC || CCS.Mode == jx::instrument::ccConfD);
    SetCableResistorView(Show);
    // The former value is kept and restored instead of simply clearing the flag, so a call made
    // during loading does not end the loading early.
    const bool Old = Loading;
    Loading = true;
    // One field serves two stored values: the test cable resistance in configuration C and the HV
    // cable resistance in D. Value and label must change together, or the user would edit one
    // under the name of the other.
    if (CCS.Mode == jx::instrument::ccConfC) {
        edCableResistor->SetValue(CCS.TestCableResistor);
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
        edCableResistor->SetLabelStr(JXConsts::STestCableResistance());
    } else if (CCS.Mode == jx::instrument::ccConfD) {
        edCableResistor->SetValue(CCS.HVCableResistor);
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetLabelStr(JXConsts::SHVCableResistance());
    }
    Loading = Old;
}

// Keeps the button and the frequency in step, because 0 Hz stands for no detection. The paired
// field is set under Loading, and the change is then reported once for the button.
void TJXSetupFrame::bnTestFreqEnableClick()
{
    const bool Old = Loading;
    Loading = true;
    // Enabling replaces only a zero, so a frequency entered before is kept. Disabling sets any
    // positive value to 0.
    if (bnTestFreqEnable->State() == 1 && edTestFreq->Value() == 0) {
        const double F = FInstrument.MainsFrequency();
        // The mains frequency is rounded to whole hertz, so 49.98 becomes 50 and 59.97 becomes 60.
        // If no positive frequency is known, 50 is used.
        edTestFreq->SetValue(F > 0 ? std::round(F) : 50.0);
    } else if (bnTestFreqEnable->State() == 0 && edTestFreq->Value() > 0) {
        edTestFreq->SetValue(0);
    }
    Loading = Old;
    DoChangeFields(bnTestFreqEnable);
}

// Prepares and starts the sequence that evaluates the stray parameters. The user has to agree
// first, and a missing sequence file ends the method before any setting is changed.
void TJXSetupFrame::bnDetStrayParClick()
{
    if (!Ask(JXConsts::SMsgStartStray()))
        return;
    // The sequence file is checked before anything is cleared or stored.
    const auto& U = jx::instrument::FWUnit();
    // The two parts are joined without a separator, so ToolsPath has to end with one.
    const QString File = U.ToolsPath + U.StrayCapFileName;
    if (!QFileInfo(File).isFile()) {
        Msg(Format(JXConsts::SErrOpenFile(), {File}));
        return;
    }
    // The stray settings are changed in a copy and written back as a whole. Only WithParams
    // differs, so the other stray values stay as they were.
    TSetupStray Stray = FInstrument.State().Stray;
    Stray.WithParams = false;
    FInstrument.SetStray(Stray);
    DoChangeSettings();
    FInstrument.SettingsChanged(true, 0);
    // The document's file name is passed on and the document saved before the sequence file is
    // loaded. The hooks are optional, so each is tested before it is called.
    if (SequenceHooks.SetFileNameSave && Doc())
        SequenceHooks.SetFileNameSave(Doc()->GetFileName());
    SaveXML();
    // Without a loader, or when loading fails, no cell is written and no sequence message is
    // posted.
    if (SequenceHooks.LoadSeqFile && SequenceHooks.LoadSeqFile(File)) {
        if (SequenceHooks.SetCell) {
            // Both cells get the test voltage as the text shown in the field. They can be filled
            // only now, since they belong to the sequence just loaded.
            SequenceHooks.SetCell(2, 1, edStrayVolt->Text());
            SequenceHooks.SetCell(2, 2, edStrayVolt->Text());
        }
        FInstrument.PostNotifyAll(WM_SEQ_CONTROL, 0, 0);
    }
}

// Stores the new length of the measuring cables, has the instrument apply it and then announces
// the change. Announcing it earlier would let receivers see results based on the old length.
void TJXSetupFrame::edCableCxLengthChange()
{
    if (Loading)
        return;
    FieldsToData(edCableCxLength);
    FInstrument.ApplyTestCableLength();
    FInstrument.SettingsChanged(true, 0);
}

// Stores and announces the length of the cable to Cn. Values filled in while loading are ignored,
// since they come from the settings and need no storing.
void TJXSetupFrame::edExtCableCnLenChange()
{
    if (Loading)
        return;
    FieldsToData(edExtCableCnLen);
    FInstrument.SettingsChanged(true, 0);
}

} // namespace jx::app
