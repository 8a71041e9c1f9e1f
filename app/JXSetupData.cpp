// The setup page's data binding: the document and the data module into the fields and back.
#include "app/JXSetupLocal.h"
#include "views/JXMeasList.h"

namespace jx::app {

// ---- load -----------------------------------------------------------------------------------------

void TJXSetupFrame::DataToFields(bool ByRemote)
{
    // Handlers such as bnExtACSupplyClick return at once while Loading is set. Without it, an
    // event raised by filling the page could switch the high voltage off or store half-loaded
    // fields.
    Loading = true;
    const TSetupState St = FInstrument.State();
    const int Model = St.Model;
    // The XML tab is kept from normal users, and model 6115 has neither the condition tab nor the
    // remote access group.
    const int XMLIdx = PageControl1->indexOf(tbXML);
    PageControl1->setTabVisible(XMLIdx, St.UserMode != jx::instrument::usrNormal);
    tbXML->setHidden(St.UserMode == jx::instrument::usrNormal);
    PageControl1->setTabVisible(PageControl1->indexOf(tbCondition), Model != 6115);
    gbRemoteAccess->setVisible(Model != 6115);
    auto* D = Doc();
    // Without a document only the tabs and the remote group are settled. Loading must be cleared
    // on this way out too, or the handlers would stay blocked.
    if (!D) {
        Loading = false;
        return;
    }
    const auto G = D->DUTGeneral();
    for (const auto& [E, Name] : DUTFields())
        E->setText(Val(G, Name));
    QString Notes = Val(G, "Notes");
    Notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edNotes->SetText(Notes);
    for (int i = 0; i < 7; ++i) {
        edAuxTitle[i]->setText(G.AuxTitleList().GetS(i));
        edAuxText[i]->setText(G.AuxTextList().GetS(i));
    }
    const auto S = D->JX().Setup();
    // A language index without a matching button state is ignored and the button stays as it is.
    if (St.Language >= 0 && St.Language < bnLanguage->StateCount())
        bnLanguage->SetState(St.Language);
    lbInsulation->setText(Val(S, "InsulationDefinition"));
    // A humidity that is missing, unreadable or 0 is replaced by 50 in the document itself, so the
    // second read below finds a usable number.
    double V = 0;
    if (!NumberOf(Val(S, "RelHumidity"), V) || V == 0)
        SetVal(S, "RelHumidity", QStringLiteral("50"));
    lbZavraLen->setVisible(St.Zavra);
    NumberOf(Val(S, "RelHumidity"), V);
    edHumidity->SetValue(V);
    // Temperature unit.
    if (ByRemote) {
        if (bnTempUnit->State() == 0 && IsFahrenheit())
            ChangeTemperatureUnits(false);
        else if (bnTempUnit->State() == 1 && IsCelsius())
            ChangeTemperatureUnits(true);
    } else {
        bnTempUnit->SetState(IsFahrenheit() ? 1 : 0);
    }
    // The temperatures are read after the unit is settled, each converted
    // from the unit it is stored with.
    if (!Val(S, "InsulationTemp").trimmed().isEmpty() && TemperatureOf(Val(S, "InsulationTemp"), V))
        edInsulationTemp->SetValue(V);
    // A blank or unreadable temperature leaves the field unchanged instead of showing 0.
    if (!Val(S, "AmbientTemp").trimmed().isEmpty() && TemperatureOf(Val(S, "AmbientTemp"), V))
        edAmbientTemp->SetValue(V);
    Loading = true;
    const TTempCorrNode N = Set_tvTempCorr(lbInsulation->text());
    // The tree handler is off while the current item is set from code, so this is not taken for a
    // choice by the user.
    FTreeHandlerOn = false;
    tvTempCorr->setCurrentItem(TreeItem(N));
    FTreeHandlerOn = true;
    SetCnValues();
    // SetCnValues ends by clearing Loading, so it has to be set again for the rest of the page.
    Loading = true;
    // SetCnValues has just decided whether lbCnIntern is shown, and the image, button and second
    // label follow it. isHidden is asked because isVisible is also false while the page itself is
    // not on screen.
    imCnIntern->setVisible(!lbCnIntern->isHidden());
    bnExtCn->setVisible(!lbCnIntern->isHidden());
    lbCnIntern1->setVisible(!lbCnIntern->isHidden());
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, St.Cn[sig::capIntern].Value) +
                        QStringLiteral("F"));
    // Cn values: the selected capacitor, or the external one beside the internal.
    ShowCnFields(ShownCap(), true);
    // The state after the unit switch and the Cn refresh above.
    const TSetupState Now = FInstrument.State();
    bnExtACSupply->setEnabled(!Now.HVOn && !RemoteControlled());
    // Without the external source the button shows 0 on a Zavra and 1 on other instruments.
    bnExtACSupply->SetState(Now.ExternalACSource ? 1 : (Now.Zavra ? 0 : 1));
    const QString Unit = Now.TemperatureUnit;
    edInsulationTemp->SetUnitStr(Unit);
    edAmbientTemp->SetUnitStr(Unit);
    // The length unit goes with the temperature unit: an F in the unit text selects feet,
    // otherwise metres are used.
    SetLengthUnits(Unit.contains(u'F'));
    const bool Zavra = Now.Zavra;
    const bool Has6105 = Model == 6105 || Model == 6125;
    const TSetupCurrentComparator& CCS = Now.CC;
    gbCurrentBooster->setVisible(Zavra);
    gbCurrentTrafo->setVisible(!(Zavra || Now.OilTester));
    gbInductance->setVisible(Zavra && !Now.ExternalACSource);
    gbACSupply->setVisible(Zavra);
    gbStandardConns->setVisible(!Zavra);
    bnCCConfiguration->setVisible(Has6105);
    // Current comparator.
    if (Model == 6085) {
        pnNPath->setVisible(true);
        imCCInfo->hide();
        lbCCConfiguration->hide();
        // Model 6085 uses states 0 and 1 of the X switch. The minimum is lowered before the
        // maximum, so a range of 2 to 3 never passes through a minimum above its maximum.
        cbCT_XEnable->SetStateMin(0);
        cbCT_XEnable->SetStateMax(1);
        cbCT_NEnable->SetStateMin(0);
        cbCT_NEnable->SetStateMax(1);
        cbCT_NEnable->SetState(CCS.NEnable ? 1 : 0);
        edCT_NRatioLow->SetValue(CCS.NRatioLow);
        edCT_NRatioHgh->SetValue(CCS.NRatioHgh);
        SetRatioLabel(lbNRatio, CCS.NRatioHgh, CCS.NRatioLow);
        cbCT_XEnable->SetState(CCS.XEnable ? 1 : 0);
    } else {
        // Other models use states 2 and 3, so X enabled shows as 3. Here the maximum is raised
        // first, for the same reason in the other direction. FieldsToData reads both 1 and 3 as
        // enabled.
        cbCT_XEnable->SetStateMax(3);
        cbCT_XEnable->SetStateMin(2);
        cbCT_XEnable->SetState((CCS.XEnable ? 1 : 0) + 2);
        pnNPath->setVisible(false);
    }
    edCT_XRatioLow->SetValue(CCS.XRatioLow);
    edCT_XRatioHgh->SetValue(CCS.XRatioHgh);
    cbCT_XPhaseShift180->SetState(CCS.XPhaseShift180 ? 1 : 0);
    bnPhaseShift180->SetState(CCS.XPhaseShift180 ? 1 : 0);
    SetRatioLabel(lbXRatio, CCS.XRatioHgh, CCS.XRatioLow);
    // The button state is the mode plus one, so the third mode, with value 2, is state 3.
    // FieldsToData takes the one off again.
    bnCCConfiguration->SetState(int(CCS.Mode) + 1);
    const QStringList CC = JXConsts::SCCConfigList();
    if (int(CCS.Mode) < CC.size()) {
        lbCCConfiguration->setWordWrap(false);
        lbCCConfiguration->setText(CC[int(CCS.Mode)]);
        lbCCConfiguration->setWordWrap(true);
    }
    const bool Remote = RemoteControlled();
    EnableGroup(gbCurrentTrafo, CCS.XEnable && !Remote, false);
    // The group is disabled while X is off. Its switch is enabled afterwards, or X could not be
    // turned on again.
    cbCT_XEnable->setEnabled(!Remote);
    // Stray correction.
    const double ImY = double(Now.Stray.Y.Imaginary()), ReY = double(Now.Stray.Y.Real());
    // The stray admittance is shown as a capacitance at 50 Hz and a loss factor in percent. An
    // imaginary part of 3.1416e-8 gives 100 pF, and a real part of 1.5708e-10 then gives 0.5.
    // Without an imaginary part the loss factor shows 0, which avoids the division.
    edStrayCap->SetValue(ImY / Omega50);
    edStrayTanD->SetFracLen(Model == 6125 ? 4 : 3);
    edStrayTanD->SetValue(ImY != 0 ? ReY / ImY * 100 : 0);
    edStrayVolt->SetValue(Now.Stray.TestVoltage);
    bnStrayCalc->SetState(Now.Stray.WithParams ? 1 : 0);
    EnableGroup(gbExtGSTAccurracy, Now.Stray.WithParams && !Remote, false);
    // The group call above reaches its members as a whole, so the exceptions come after it: the
    // switch stays usable unless the unit is remote controlled, and the capacitance is display
    // only.
    bnStrayCalc->setEnabled(!Remote);
    edStrayCap->setEnabled(false);
    bnInductance->SetState(Now.ResonatingInductance ? 1 : 0);
    bnStartup->SetState(int(Now.Options.StartupMode));
    // A missing line printer hides the choice; the stored mode stays.
    const bool Printer = FInstrument.HasActiveLinePrinter();
    bnLinePrinter->setVisible(Printer);
    lbLinePrint->setVisible(Printer);
    if (Printer)
        bnLinePrinter->SetState(int(Now.Options.LinePrinterMode));
    // Wizard.
    SetupWiz->SetActive(false);
    // The wizard becomes active only if the document holds the value 1; a missing node or
    // attribute leaves it off.
    if (S.HasChild("CheckMandatories") && ChildOf(S, "CheckMandatories").HasAttribute("Value"))
        SetupWiz->SetActive(ChildOf(S, "CheckMandatories").AttrIntDef("Value", 0) == 1);
    bnEnableMandats->SetState(SetupWiz->Active() ? 1 : 0);
    SetTabImages();
    lbQVOXPath->setText(ShortPath(jx::instrument::FWUnit().QVOXPath));
    sbUserInput->SetState(int(Now.Options.UserInputList));
    sbUserInterface->SetState(int(Now.Options.UserInterface));
    // Cable resistance.
    const bool ShowR = CCS.XEnable && (CCS.Mode == jx::instrument::ccConfC || CCS.Mode == jx::instrument::ccConfD);
    SetCableResistorView(ShowR);
    // The resistor is filled for modes C and D even while its view is hidden because X is off.
    // FieldsToData stores this field by mode without asking whether it is shown, so an old value
    // would otherwise be written back.
    if (CCS.Mode == jx::instrument::ccConfC) {
        edCableResistor->SetValue(CCS.TestCableResistor);
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
    } else if (CCS.Mode == jx::instrument::ccConfD) {
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetValue(CCS.HVCableResistor);
    }
    // Test frequency.
    gbTestFrequency->setEnabled(Now.NominalCap == sig::capExtern);
    // A main frequency of 0 means that none is set: the button shows off and the field is
    // disabled.
    bnTestFreqEnable->SetState(Now.MainFreq > 0 ? 1 : 0);
    edTestFreq->SetValue(Now.MainFreq);
    edTestFreq->setEnabled(Now.MainFreq > 0);
    Loading = false;
}

void TJXSetupFrame::SetCnValues()
{
    // This sets and clears Loading itself, so a caller that is still loading must set it again
    // afterwards.
    Loading = true;
    const bool Remote = RemoteControlled();
    const TSetupState St = FInstrument.State();
    bnExtACSupply->setEnabled(!St.HVOn && !Remote);
    gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn"));
    // Only a Zavra ends here with its fields disabled. Another instrument reporting the internal
    // capacitor continues below, with the fields enabled unless it is remote controlled.
    if (St.NominalCap == sig::capIntern && St.Zavra) {
        bnExtCn->SetState(0);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(false);
        lbCnIntern->setVisible(true);
        bnCurrentBooster->SetState(0);
        Loading = false;
        return;
    }
    bnExtCn->SetState(1);
    for (TNumEdit* E : {edExtCableCnLen, edCableCxLength, edExtCnValue, edTgDCn50Hz})
        E->setEnabled(!Remote);
    // The visibility of this label also tells DataToFields whether to show the other controls of
    // the internal capacitor.
    lbCnIntern->setVisible(St.Zavra);
    if (St.NominalCap == sig::capCurrentBooster) {
        bnCurrentBooster->SetState(1);
        bnExtACSupply->SetState(0);
        FInstrument.SwitchBoosterSupply(true);
        gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn (Current Booster)"));
    } else {
        bnCurrentBooster->SetState(0);
    }
    // With no capacitor selected, the external one is shown.
    ShowCnFields(St.NominalCap == sig::capNone ? sig::capExtern : St.NominalCap, false);
    Loading = false;
}

// ---- store ----------------------------------------------------------------------------------------

void TJXSetupFrame::FieldsToData(QObject* Sender)
{
    // Without a document nothing is stored at all, not even in the instrument.
    auto* D = Doc();
    if (!D)
        return;
    bool CnTextChanged = false;
    const auto G = D->DUTGeneral();
    for (const auto& [E, Name] : DUTFields())
        SetVal(G, Name, E->text());
    SetVal(G, "Notes", edNotes->Text());
    for (int i = 0; i < 7; ++i) {
        G.AuxTitleList().SetS(i, edAuxTitle[i]->text());
        G.AuxTextList().SetS(i, edAuxText[i]->text());
    }
    // The snapshot is taken before any setter runs. It supplies the former values for comparison
    // and the settings that have no field here, and it does not follow the changes made below.
    const TSetupState St = FInstrument.State();
    const auto S = D->JX().Setup();
    SetVal(S, "InsulationDefinition", lbInsulation->text());
    SetVal(S, "InsulationTemp", TemperatureText(edInsulationTemp));
    SetVal(S, "AmbientTemp", TemperatureText(edAmbientTemp));
    SetVal(S, "RelHumidity", edHumidity->Text());
    // A factor of 0, a negative one or a NaN is stored as 1, which leaves results uncorrected. The
    // negated test is what catches NaN.
    double K = St.TemperatureCorrection;
    if (!(K > 0))
        K = 1.0;
    SetVal(S, "TempCorrection", FloatToStr(K));
    FInstrument.SetResonatingInductanceEnabled(bnInductance->State() == 1);
    if (bnLanguage->State() != St.Language && bnLanguage->State() >= 0 && bnLanguage->StateCount() > 1)
        FInstrument.SetLanguage(bnLanguage->State());
    // Nominal follows the choice made below, since the snapshot does not. With a configured
    // capacitor list that choice is skipped, and the capacitor in use stays selected.
    TCapSwitch Nominal = St.NominalCap;
    if (ExternalCnList.empty()) {
        if (bnExtCn->State() != 0) {
            if (bnCurrentBooster->State() == 1) {
                Nominal = sig::capCurrentBooster;
                SetVal(S, "StandardCapacitor", QStringLiteral("CurrentBooster"));
            } else {
                Nominal = sig::capExtern;
                SetVal(S, "StandardCapacitor", QStringLiteral("Extern"));
            }
            FInstrument.SelectCapacitor(Nominal);
            FInstrument.SetCapacitance(Nominal, edExtCnValue->Value());
            SetVal(S, "StandardCapacitorValue", FloatToStr(edExtCnValue->Value()));
            // The number is written each time, but only a changed display text marks the document
            // for saving at the end. The comparison ignores case.
            if (Attr(S, "StandardCapacitorValue", "Text").compare(edExtCnValue->Text(), Qt::CaseInsensitive) != 0) {
                CnTextChanged = true;
                SetVal(S, "StandardCapacitorValue", edExtCnValue->Text(), "Text");
            }
            SetVal(S, "StandardCapacitorTanD", edTgDCn50Hz->Text());
        } else {
            Nominal = sig::capIntern;
            FInstrument.SelectCapacitor(Nominal);
            SetVal(S, "StandardCapacitor", QStringLiteral("Intern"));
            if (Attr(S, "StandardCapacitorValue", "Text").compare(lbCnIntern->text(), Qt::CaseInsensitive) != 0)
                CnTextChanged = true;
            SetVal(S, "StandardCapacitorValue", lbCnIntern->text(), "Text");
            SetVal(S, "StandardCapacitorTanD", QStringLiteral("0.0"));
        }
    }
    // With the internal capacitor the fields show the external one: their
    // values stay with the external capacitor, never with the internal one.
    const TCapSwitch C = Nominal == sig::capIntern || Nominal == sig::capNone ? sig::capExtern : Nominal;
    // A length shown rounded stays as the module has it (a list entry of 2.5 m,
    // 20 m shown as 66 ft); an entered one is taken.
    const double CnLen = StoredLen(edExtCableCnLen, St.Cn[C].CableLen);
    const double CxLen = StoredLen(edCableCxLength, St.CxLen);
    FInstrument.SetCapacitorEntry(C, edTgDCn50Hz->Value(), CnLen, CxLen);
    // With a configured list the branch above was skipped, so this is where the external value
    // reaches the instrument. While the internal capacitor is selected the external value is not
    // touched.
    if (C == sig::capExtern && Nominal != sig::capIntern)
        FInstrument.SetCapacitance(C, edExtCnValue->Value());
    FInstrument.SetExternalACSource(bnExtACSupply->State() == 1);
    // Each length is kept twice, as the number from StoredLen and as the text on the page, so
    // rounding in the display does not alter the number.
    SetVal(S, "StandardCapCableLen", FloatToStr(CnLen));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    SetVal(S, "MeasCableLen", FloatToStr(CxLen));
    SetVal(S, "SerialNr", St.SerialNr);
    SetVal(S, "CalibrationDate", St.LastCalibrationDate);
    // Current comparator: the fields into a copy of the settings, stored at once below.
    const bool Remote = RemoteControlled();
    TSetupCurrentComparator CCS = St.CC;
    // State 1 is the enabled state on model 6085 and state 3 on the others, so both are accepted.
    CCS.XEnable = cbCT_XEnable->State() == 1 || cbCT_XEnable->State() == 3;
    EnableGroup(gbCurrentTrafo, CCS.XEnable && !Remote, false);
    cbCT_XEnable->setEnabled(true);
    // A ratio current of 0 is refused: the ratio in use stays, and the field shows it again.
    auto Ratio = [this](TNumEdit* E, double& Target) {
        if (E->Value() != 0) {
            Target = E->Value();
            return;
        }
        Msg(JXConsts::SErrCurrentRatio());
        // The change handler is taken off while the old ratio is put back, so the correction does
        // not start another store. It must be returned afterwards, or later edits would go
        // unnoticed.
        auto H = std::move(E->OnChange);
        E->SetValue(Target);
        E->OnChange = std::move(H);
    };
    Ratio(edCT_XRatioLow, CCS.XRatioLow);
    Ratio(edCT_XRatioHgh, CCS.XRatioHgh);
    CCS.XPhaseShift180 = bnPhaseShift180->State() == 1;
    const auto CCNode = ChildOf(S, "CurrentComparator");
    CCNode.SetChildText("XEnable", CCS.XEnable ? QStringLiteral("1") : QStringLiteral("0"));
    CCNode.SetChildText("XRatioLow", FloatToStr(CCS.XRatioLow));
    CCNode.SetChildText("XRatioHigh", FloatToStr(CCS.XRatioHgh));
    // The mode is written as a letter, 0 as A up to 3 as D; a value beyond that leaves the stored
    // letter alone. If the button holds a valid mode, its letter replaces this one further down.
    if (int(CCS.Mode) < 4)
        CCNode.SetChildText("Mode", QString(QChar(u'A' + int(CCS.Mode))));
    CCS.NEnable = cbCT_NEnable->State() == 1;
    edCT_NRatioLow->setEnabled(CCS.NEnable && !Remote);
    edCT_NRatioHgh->setEnabled(CCS.NEnable && !Remote);
    // The N ratios are checked only where their panel exists for the user; a 0 in a hidden field
    // would otherwise bring up the message.
    if (!pnNPath->isHidden()) {
        Ratio(edCT_NRatioLow, CCS.NRatioLow);
        Ratio(edCT_NRatioHgh, CCS.NRatioHgh);
    }
    // Remote access.
    if (auto* R = jx::remote::JXRemote) {
        R->SetEnabled(bnRemoteEnable->State() == 1);
        R->StoreSettings();
        // Turning remote access off disables the whole group, so its own switch is enabled again
        // last.
        EnableGroup(gbRemoteAccess, R->GetEnabled(), true);
        bnRemoteEnable->setEnabled(true);
    }
    // Button state 0 gives -1 here, which keeps the mode in use.
    const int Mode = bnCCConfiguration->State() - 1;
    if (Mode >= 0 && Mode <= 3) {
        CCS.Mode = jx::instrument::TCCMeasuringMode(Mode);
        const QStringList CC = JXConsts::SCCConfigList();
        if (Mode < CC.size())
            lbCCConfiguration->setText(CC[Mode]);
        CCNode.SetChildText("Mode", QString(QChar(u'A' + Mode)));
    }
    // Right after a change of mode the field still shows the resistor of the former one. Going
    // from C to D, it would put the test cable value into HVCableResistor, so those senders are
    // left out.
    if (Sender != bnCCConfiguration && Sender != cbCT_XEnable) {
        if (CCS.Mode == jx::instrument::ccConfC)
            CCS.TestCableResistor = edCableResistor->Value();
        else if (CCS.Mode == jx::instrument::ccConfD)
            CCS.HVCableResistor = edCableResistor->Value();
    }
    // The comparator settings are handed over in one call, after all ratios and the mode have been
    // settled, so the instrument does not see a partial mixture.
    FInstrument.SetCurrentComparator(CCS);
    SetRatioLabel(lbXRatio, CCS.XRatioHgh, CCS.XRatioLow);
    if (!pnNPath->isHidden())
        SetRatioLabel(lbNRatio, CCS.NRatioHgh, CCS.NRatioLow);
    // Stray correction.
    const double Cs = edStrayCap->Value();
    // This reverses the calculation in DataToFields: 100 pF and 0.5 percent become an imaginary
    // part of 3.1416e-8 and a real part of 1.5708e-10.
    FInstrument.SetStray({jx::signal::TComplexData(edStrayTanD->Value() / 100 * Omega50 * Cs, Omega50 * Cs), edStrayVolt->Value(),
                 bnStrayCalc->State() == 1});
    TSetupOptions O = St.Options;
    // The button states are clamped to the range of each option before the cast, so -1 becomes 0
    // and 4 becomes 3.
    O.StartupMode = jx::instrument::TJXStartupMode(std::clamp(bnStartup->State(), 0, 3));
    if (!bnLinePrinter->isHidden())
        O.LinePrinterMode = jx::instrument::TJXLinePrinterMode(std::clamp(bnLinePrinter->State(), 0, 3));
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", bnEnableMandats->State());
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
    O.UserInterface = jx::instrument::TJXUserInterface(std::clamp(sbUserInterface->State(), 0, 1));
    O.UserInputList = jx::instrument::TJXUserInputList(std::clamp(sbUserInput->State(), 0, 1));
    FInstrument.SetOptions(O);
    const double MainFreq = edTestFreq->Value();
    FInstrument.SetMainFreq(MainFreq);
    bnTestFreqEnable->SetState(MainFreq > 0 ? 1 : 0);
    edTestFreq->setEnabled(MainFreq > 0);
    // Only a changed capacitor text saves the document at once, and not while FInDocWrite is set.
    if (CnTextChanged && !FInDocWrite)
        SaveXML();
}

// Passes the climate values of the document to the instrument, then reads its state back to
// refresh the capacitor, stray and remote parts of the page. Field values must already be in the
// document, which is why callers store them first.
void TJXSetupFrame::DoChangeSettings()
{
    Loading = true;
    if (auto* D = Doc()) {
        const auto S = D->JX().Setup();
        double T = 0, A = 0, H = 0;
        const bool HasT = TemperatureOf(Val(S, "InsulationTemp"), T);
        const bool HasA = TemperatureOf(Val(S, "AmbientTemp"), A);
        const bool HasH = NumberOf(Val(S, "RelHumidity"), H);
        // A value that is missing or unreadable is passed as empty rather than as 0, which would
        // be a valid temperature.
        FInstrument.SetClimate(HasT ? std::optional(T) : std::nullopt, HasA ? std::optional(A) : std::nullopt,
                      HasH ? std::optional(H) : std::nullopt);
    }
    const bool Remote = RemoteControlled();
    const TSetupState St = FInstrument.State();
    // The same choice as in SetCnValues, but the Cx length field and the booster supply are left
    // alone here.
    if (St.NominalCap == sig::capIntern && St.Zavra) {
        bnExtCn->SetState(0);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(false);
        lbCnIntern->setVisible(true);
        bnCurrentBooster->SetState(0);
    } else {
        bnExtCn->SetState(1);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(!Remote);
        lbCnIntern->setVisible(St.Zavra);
    }
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, St.Cn[sig::capIntern].Value) + QStringLiteral("F"));
    bnStrayCalc->SetState(St.Stray.WithParams ? 1 : 0);
    // The test frequency cannot be changed while high voltage is on, so its group disappears.
    gbTestFrequency->setVisible(!St.HVOn);
    EnableGroup(gbExtGSTAccurracy, St.Stray.WithParams && !Remote, false);
    edStrayCap->setEnabled(false);
    bnStrayCalc->setEnabled(!Remote);
    ShowCnFields(ShownCap(), true);
    if (auto* R = jx::remote::JXRemote) {
        bnRemoteEnable->SetState(R->GetEnabled() ? 1 : 0);
        EnableGroup(gbRemoteAccess, R->GetEnabled(), true);
        bnRemoteEnable->setEnabled(true);
        if (R->LANServer)
            lbPort->setText(QString::number(R->LANServer->GetPort()));
        QString IP = QStringLiteral("--");
        const QString UnitHost = FInstrument.UnitHostAddress();
        // The last local address that differs from the unit's own is shown. If there is none, the
        // two dashes stay.
        for (const QString& A : jx::bus::GetLocalIPList())
            if (A.compare(UnitHost, Qt::CaseInsensitive) != 0)
                IP = A;
        lbIPAddress->setText(IP);
        // The field never shows the stored password (only its digest is kept).
        const bool Lan = R->Parser->GetActDevice() == R->LANServer;
        pnLan->setVisible(Lan);
        pnRS232->setVisible(!Lan);
        // An existing setup dialog is refreshed first and supplies the text; otherwise the text
        // comes straight from the serial device.
        if (I3ESetupDlg) {
            auto* F = I3ESetupDlg->I3ESetupFrame1;
            F->DataToFields(jx::bus::dvRS232);
            lbRS232Info->setText(QStringLiteral("RS 232:\r\n\t") + F->GetRS232Settings(QStringLiteral(", ")));
        } else if (R->RS232Device)
            lbRS232Info->setText(QStringLiteral("RS 232:\r\n\t") +
                                 jx::bus::ui::TI3ESetupFrame::RS232SettingsText(*R->RS232Device, QStringLiteral(", ")));
    }
    Loading = false;
}

void TJXSetupFrame::InitJXDocData(bool WithDUTGeneral)
{
    auto* D = Doc();
    if (!D)
        return;
    const auto G = D->DUTGeneral();
    // Without this flag the description of the test object is kept, and only the setup values
    // below return to their defaults.
    if (WithDUTGeneral) {
        for (const char* N : {"Type", "Built", "Description", "User", "Manufacturer", "Location", "SerialNo",
                              "InventoryNo", "Operator", "Supervisor", "Job", "Notes"})
            SetVal(G, N, QString());
        for (int i = 0; i < 7; ++i) {
            G.AuxTitleList().SetS(i, QString());
            G.AuxTextList().SetS(i, QString());
        }
    }
    const auto S = D->JX().Setup();
    // Both branches mean the same temperature, since 20 degrees Celsius is 68 degrees Fahrenheit.
    // The number has to suit the unit in use.
    if (!IsFahrenheit()) {
        SetVal(S, "AmbientTemp", QStringLiteral("20"));
        SetVal(S, "InsulationTemp", QStringLiteral("20"));
    } else {
        SetVal(S, "AmbientTemp", QStringLiteral("68"));
        SetVal(S, "InsulationTemp", QStringLiteral("68"));
        SetLengthUnits(true);
    }
    SetVal(S, "RelHumidity", QStringLiteral("50"));
    // The default columns are found through the instrument's own value index, so the selection
    // suits the values it knows.
    ChildOf(D->JX().Sequence(), "FieldSelection").SetAttrText(
        "Value", jx::views::DefaultVisibleColsOf([this](const QString& C) { return FInstrument.MeasValueIndex(C); }));
    S.MaxACVoltage().SetAttrText("Value", QStringLiteral("10000"));
    SetVal(S, "InsulationDefinition", JXConsts::SInsNotDefined());
    lbInsulation->setText(JXConsts::SInsNotDefined());
    Set_tvTempCorr(JXConsts::SInsNotDefined());
    SetVal(S, "TempCorrection", QStringLiteral("1"));
    const TSetupState St = FInstrument.State();
    // The document starts with the capacitor that is selected now, not with a fixed default.
    if (St.NominalCap == sig::capIntern) {
        SetVal(S, "StandardCapacitor", QStringLiteral("Intern"));
        SetVal(S, "StandardCapacitorValue", lbCnIntern->text());
        SetVal(S, "StandardCapacitorTanD", QString());
    } else {
        SetVal(S, "StandardCapacitor",
               St.NominalCap == sig::capCurrentBooster ? QStringLiteral("CurrentBooster") : QStringLiteral("Extern"));
        SetVal(S, "StandardCapacitorValue", FloatToStr(edExtCnValue->Value()));
        SetVal(S, "StandardCapacitorValue", edExtCnValue->Text(), "Text");
        SetVal(S, "StandardCapacitorTanD", edTgDCn50Hz->Text());
    }
    SetVal(S, "StandardCapCableLen", FloatToStr(edExtCableCnLen->Value()));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    SetVal(S, "MeasCableLen", FloatToStr(St.CxLen));
    SetVal(S, "SerialNr", St.SerialNr);
    SetVal(S, "CalibrationDate", St.LastCalibrationDate);
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", 0);
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
}

// Returns true also when there is nothing to load: no document, loading switched off, or no
// comparator node. False means that the values were present but refused.
bool TJXSetupFrame::LoadSettingsFromXML()
{
    auto* D = Doc();
    if (!D)
        return true;
    const TSetupState St = FInstrument.State();
    // UpdateExtCnList turns this setting off once a capacitor list is configured, and the document
    // is then ignored here.
    if (!St.LoadSettingsFromXML)
        return true;
    const auto S = D->JX().Setup();
    if (!S.HasChild("CurrentComparator"))
        return true;
    const auto CC = ChildOf(S, "CurrentComparator");
    // Everything is read and checked before anything is applied.
    double XLow = 0, XHgh = 0, Cn = 0, TanD = 0, CnLen = 0, CxLen = 0;
    // Either 1 or true in any case enables X; other text counts as off and is not an error.
    bool XEnable = CC.ChildText("XEnable").trimmed() == QLatin1String("1") ||
                   CC.ChildText("XEnable").trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // An unknown letter gives -1 and fails the check below; c is accepted as C and gives 2.
    const int Mode = QStringList{"A", "B", "C", "D"}.indexOf(CC.ChildText("Mode").trimmed().toUpper());
    // One bad value refuses the whole set. Ratios must be above 0, the capacitance within the
    // range of its field, and lengths from 0 to the maximum of theirs. An empty loss factor counts
    // as 0.
    bool Ok = PlainNumber(CC.ChildText("XRatioLow"), XLow) && XLow > 0 &&
              PlainNumber(CC.ChildText("XRatioHigh"), XHgh) && XHgh > 0 && Mode >= 0 &&
              PlainNumber(Val(S, "StandardCapacitorValue"), Cn) && Cn >= edExtCnValue->Min() &&
              Cn <= edExtCnValue->Max() && PlainNumber(Val(S, "StandardCapacitorTanD").isEmpty()
                                                           ? QStringLiteral("0")
                                                           : Val(S, "StandardCapacitorTanD"),
                                                       TanD) &&
              PlainNumber(Val(S, "StandardCapCableLen"), CnLen) && CnLen >= 0 &&
              CnLen <= edExtCableCnLen->Max() && PlainNumber(Val(S, "MeasCableLen"), CxLen) && CxLen >= 0 &&
              CxLen <= edCableCxLength->Max();
    if (!Ok) {
        Msg(Format(QStringLiteral("Error Loading File %s"), {D->GetFileName()}));
        return false;
    }
    // Starting from the current settings keeps what the document does not supply here, such as the
    // N ratios and the cable resistors.
    TSetupCurrentComparator CCS = St.CC;
    // On a Zavra X stays off, whatever the document says.
    CCS.XEnable = St.Zavra ? false : XEnable;
    CCS.XRatioLow = XLow;
    CCS.XRatioHgh = XHgh;
    CCS.Mode = jx::instrument::TCCMeasuringMode(Mode);
    FInstrument.SetCurrentComparator(CCS);
    // The values go to the external capacitor; which capacitor is selected does not change here.
    FInstrument.SetCapacitance(sig::capExtern, Cn);
    FInstrument.SetCapacitorEntry(sig::capExtern, TanD, CnLen, CxLen);
    return true;
}

} // namespace jx::app
