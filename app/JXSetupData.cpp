// The setup page's data binding: the document and the data module into the fields and back.
#include "app/JXSetupLocal.h"
#include "views/JXMeasList.h"

namespace jx::app {

// ---- load -----------------------------------------------------------------------------------------

void TJXSetupFrame::DataToFields(bool ByRemote)
{
    Loading = true;
    const int Model = FW.JXModel();
    const int XMLIdx = PageControl1->indexOf(tbXML);
    PageControl1->setTabVisible(XMLIdx, FW.UserMode() != jx::instrument::usrNormal);
    tbXML->setHidden(FW.UserMode() == jx::instrument::usrNormal);
    PageControl1->setTabVisible(PageControl1->indexOf(tbCondition), Model != 6115);
    gbRemoteAccess->setVisible(Model != 6115);
    auto* D = Doc();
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
    if (FW.Language() >= 0 && FW.Language() < bnLanguage->StateCount())
        bnLanguage->SetState(FW.Language());
    lbInsulation->setText(Val(S, "InsulationDefinition"));
    double V = 0;
    if (!NumberOf(Val(S, "RelHumidity"), V) || V == 0)
        SetVal(S, "RelHumidity", QStringLiteral("50"));
    lbZavraLen->setVisible(FW.IsZavra());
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
    if (!Val(S, "AmbientTemp").trimmed().isEmpty() && TemperatureOf(Val(S, "AmbientTemp"), V))
        edAmbientTemp->SetValue(V);
    Loading = true;
    const TTempCorrNode N = Set_tvTempCorr(lbInsulation->text());
    FTreeHandlerOn = false;
    tvTempCorr->setCurrentItem(TreeItem(N));
    FTreeHandlerOn = true;
    SetCnValues();
    Loading = true;
    imCnIntern->setVisible(!lbCnIntern->isHidden());
    bnExtCn->setVisible(!lbCnIntern->isHidden());
    lbCnIntern1->setVisible(!lbCnIntern->isHidden());
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, FW.GetCalcSettings().RefComponent[sig::capIntern]) +
                        QStringLiteral("F"));
    // Cn values: the selected capacitor, or the external one beside the internal.
    ShowCnFields(ShownCap(), true);
    bnExtACSupply->setEnabled(!FW.IsHVOn() && !RemoteControlled());
    bnExtACSupply->SetState(FW.ExternalACSource() ? 1 : (FW.IsZavra() ? 0 : 1));
    const QString Unit = FW.TemperatureUnit();
    edInsulationTemp->SetUnitStr(Unit);
    edAmbientTemp->SetUnitStr(Unit);
    SetLengthUnits(Unit.contains(u'F'));
    const bool Zavra = FW.IsZavra();
    const bool Has6105 = Model == 6105 || Model == 6125;
    gbCurrentBooster->setVisible(Zavra);
    gbCurrentTrafo->setVisible(!(Zavra || FW.IsOilTester()));
    gbInductance->setVisible(Zavra && !FW.ExternalACSource());
    gbACSupply->setVisible(Zavra);
    gbStandardConns->setVisible(!Zavra);
    bnCCConfiguration->setVisible(Has6105);
    // Current comparator.
    if (Model == 6085) {
        pnNPath->setVisible(true);
        imCCInfo->hide();
        lbCCConfiguration->hide();
        cbCT_XEnable->SetStateMin(0);
        cbCT_XEnable->SetStateMax(1);
        cbCT_NEnable->SetStateMin(0);
        cbCT_NEnable->SetStateMax(1);
        cbCT_NEnable->SetState(FW.CT_NEnable() ? 1 : 0);
        edCT_NRatioLow->SetValue(FW.CT_NRatioLow());
        edCT_NRatioHgh->SetValue(FW.CT_NRatioHgh());
        SetRatioLabel(lbNRatio, FW.CT_NRatioHgh(), FW.CT_NRatioLow());
        cbCT_XEnable->SetState(FW.CT_XEnable() ? 1 : 0);
    } else {
        cbCT_XEnable->SetStateMax(3);
        cbCT_XEnable->SetStateMin(2);
        cbCT_XEnable->SetState((FW.CT_XEnable() ? 1 : 0) + 2);
        pnNPath->setVisible(false);
    }
    edCT_XRatioLow->SetValue(FW.CT_XRatioLow());
    edCT_XRatioHgh->SetValue(FW.CT_XRatioHgh());
    cbCT_XPhaseShift180->SetState(FW.CT_XPhaseShift180() ? 1 : 0);
    bnPhaseShift180->SetState(FW.CT_XPhaseShift180() ? 1 : 0);
    SetRatioLabel(lbXRatio, FW.CT_XRatioHgh(), FW.CT_XRatioLow());
    bnCCConfiguration->SetState(int(FW.CCMeasuringMode()) + 1);
    const QStringList CC = JXConsts::SCCConfigList();
    if (int(FW.CCMeasuringMode()) < CC.size()) {
        lbCCConfiguration->setWordWrap(false);
        lbCCConfiguration->setText(CC[int(FW.CCMeasuringMode())]);
        lbCCConfiguration->setWordWrap(true);
    }
    const bool Remote = RemoteControlled();
    EnableGroup(gbCurrentTrafo, FW.CT_XEnable() && !Remote, false);
    cbCT_XEnable->setEnabled(!Remote);
    // Stray correction.
    const double ImY = double(FW.StrayY().Imaginary()), ReY = double(FW.StrayY().Real());
    edStrayCap->SetValue(ImY / Omega50);
    edStrayTanD->SetFracLen(Model == 6125 ? 4 : 3);
    edStrayTanD->SetValue(ImY != 0 ? ReY / ImY * 100 : 0);
    edStrayVolt->SetValue(FW.StrayTestVoltage());
    bnStrayCalc->SetState(FW.StrayCalcWithParams() ? 1 : 0);
    EnableGroup(gbExtGSTAccurracy, FW.StrayCalcWithParams() && !Remote, false);
    bnStrayCalc->setEnabled(!Remote);
    edStrayCap->setEnabled(false);
    bnInductance->SetState(FW.ResonatingInductanceEnabled() ? 1 : 0);
    bnStartup->SetState(int(FW.StartupMode()));
    // A missing line printer hides the choice; the stored mode stays.
    const bool Printer = FI.HasActiveLinePrinter();
    bnLinePrinter->setVisible(Printer);
    lbLinePrint->setVisible(Printer);
    if (Printer)
        bnLinePrinter->SetState(int(FW.LinePrinterMode()));
    // Wizard.
    SetupWiz->SetActive(false);
    if (S.HasChild("CheckMandatories") && ChildOf(S, "CheckMandatories").HasAttribute("Value"))
        SetupWiz->SetActive(ChildOf(S, "CheckMandatories").AttrIntDef("Value", 0) == 1);
    bnEnableMandats->SetState(SetupWiz->Active() ? 1 : 0);
    SetTabImages();
    lbQVOXPath->setText(ShortPath(jx::instrument::FWUnit().QVOXPath));
    sbUserInput->SetState(int(FW.UserInputList()));
    sbUserInterface->SetState(int(FW.UserInterface()));
    // Cable resistance.
    const bool ShowR = FW.CT_XEnable() && (FW.CCMeasuringMode() == jx::instrument::ccConfC ||
                                         FW.CCMeasuringMode() == jx::instrument::ccConfD);
    SetCableResistorView(ShowR);
    if (FW.CCMeasuringMode() == jx::instrument::ccConfC) {
        edCableResistor->SetValue(FW.TestCableResistor());
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
    } else if (FW.CCMeasuringMode() == jx::instrument::ccConfD) {
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetValue(FW.HVCableResistor());
    }
    // Test frequency.
    gbTestFrequency->setEnabled(FW.NominalCapSwitch() == sig::capExtern);
    bnTestFreqEnable->SetState(FW.GetCalcOptions().cMainFreq > 0 ? 1 : 0);
    edTestFreq->SetValue(FW.GetCalcOptions().cMainFreq);
    edTestFreq->setEnabled(FW.GetCalcOptions().cMainFreq > 0);
    Loading = false;
}

void TJXSetupFrame::SetCnValues()
{
    Loading = true;
    const bool Remote = RemoteControlled();
    bnExtACSupply->setEnabled(!FW.IsHVOn() && !Remote);
    gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn"));
    if (FW.NominalCapSwitch() == sig::capIntern && FW.IsZavra()) {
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
    lbCnIntern->setVisible(FW.IsZavra());
    if (FW.NominalCapSwitch() == sig::capCurrentBooster) {
        bnCurrentBooster->SetState(1);
        bnExtACSupply->SetState(0);
        FW.SetExternalACSource(false);
        FW.SetIsAutoVoltageActive(false);
        gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn (Current Booster)"));
    } else {
        bnCurrentBooster->SetState(0);
    }
    ShowCnFields(FW.NominalCapSwitch() == jx::signal::capNone ? sig::capExtern : FW.NominalCapSwitch(), false);
    Loading = false;
}

// ---- store ----------------------------------------------------------------------------------------

void TJXSetupFrame::FieldsToData(QObject* Sender)
{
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
    const auto S = D->JX().Setup();
    SetVal(S, "InsulationDefinition", lbInsulation->text());
    SetVal(S, "InsulationTemp", TemperatureText(edInsulationTemp));
    SetVal(S, "AmbientTemp", TemperatureText(edAmbientTemp));
    SetVal(S, "RelHumidity", edHumidity->Text());
    double K = FW.TemperatureCorrection();
    if (!(K > 0))
        K = 1.0;
    SetVal(S, "TempCorrection", FloatToStr(K));
    FW.SetResonatingInductanceEnabled(bnInductance->State() == 1);
    if (bnLanguage->State() != FW.Language() && bnLanguage->State() >= 0 && bnLanguage->StateCount() > 1)
        FW.SetLanguage(bnLanguage->State());
    if (ExternalCnList.empty()) {
        if (bnExtCn->State() != 0) {
            if (bnCurrentBooster->State() == 1) {
                FW.SetNominalCapSwitch(sig::capCurrentBooster);
                SetVal(S, "StandardCapacitor", QStringLiteral("CurrentBooster"));
            } else {
                FW.SetNominalCapSwitch(sig::capExtern);
                SetVal(S, "StandardCapacitor", QStringLiteral("Extern"));
            }
            FW.SetRefComponent(FW.NominalCapSwitch(), edExtCnValue->Value());
            SetVal(S, "StandardCapacitorValue", FloatToStr(edExtCnValue->Value()));
            if (Attr(S, "StandardCapacitorValue", "Text").compare(edExtCnValue->Text(), Qt::CaseInsensitive) != 0) {
                CnTextChanged = true;
                SetVal(S, "StandardCapacitorValue", edExtCnValue->Text(), "Text");
            }
            SetVal(S, "StandardCapacitorTanD", edTgDCn50Hz->Text());
        } else {
            FW.SetNominalCapSwitch(sig::capIntern);
            SetVal(S, "StandardCapacitor", QStringLiteral("Intern"));
            if (Attr(S, "StandardCapacitorValue", "Text").compare(lbCnIntern->text(), Qt::CaseInsensitive) != 0)
                CnTextChanged = true;
            SetVal(S, "StandardCapacitorValue", lbCnIntern->text(), "Text");
            SetVal(S, "StandardCapacitorTanD", QStringLiteral("0.0"));
        }
    }
    // With the internal capacitor the fields show the external one: their
    // values stay with the external capacitor, never with the internal one.
    const TCapSwitch C = ShownCap();
    const double CnLen = FieldToLen(edExtCableCnLen->Value());
    const double CxLen = FieldToLen(edCableCxLength->Value());
    FW.SetCableLengths(C, CnLen, CxLen);
    FW.SetRefTgDelta(C, edTgDCn50Hz->Value());
    if (C == sig::capExtern && FW.NominalCapSwitch() != sig::capIntern)
        FW.SetRefComponent(C, edExtCnValue->Value());
    FW.SetExternalACSource(bnExtACSupply->State() == 1);
    SetVal(S, "StandardCapCableLen", FloatToStr(CnLen));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    SetVal(S, "MeasCableLen", FloatToStr(CxLen));
    SetVal(S, "SerialNr", FW.SerialNr());
    SetVal(S, "CalibrationDate", FW.LastCalibrationDate());
    // Current comparator.
    const bool Remote = RemoteControlled();
    FW.SetCT_XEnable(cbCT_XEnable->State() == 1 || cbCT_XEnable->State() == 3);
    EnableGroup(gbCurrentTrafo, FW.CT_XEnable() && !Remote, false);
    cbCT_XEnable->setEnabled(true);
    auto Ratio = [this](TNumEdit* E, double Target, void (*Set)(jx::instrument::TFWGlobal&, double), bool ResetField) {
        if (E->Value() != 0) {
            Set(FW, E->Value());
            return;
        }
        Msg(JXConsts::SErrCurrentRatio());
        if (ResetField) {
            // The field shows the ratio current in use again.
            auto H = std::move(E->OnChange);
            E->SetValue(Target);
            E->OnChange = std::move(H);
        }
    };
    Ratio(edCT_XRatioLow, FW.CT_XRatioLow(), [](jx::instrument::TFWGlobal& G, double V) { G.SetCT_XRatioLow(V); }, true);
    Ratio(edCT_XRatioHgh, FW.CT_XRatioHgh(), [](jx::instrument::TFWGlobal& G, double V) { G.SetCT_XRatioHgh(V); }, true);
    FW.SetCT_XPhaseShift180(bnPhaseShift180->State() == 1);
    const auto CCNode = ChildOf(S, "CurrentComparator");
    CCNode.SetChildText("XEnable", FW.CT_XEnable() ? QStringLiteral("1") : QStringLiteral("0"));
    CCNode.SetChildText("XRatioLow", FloatToStr(FW.CT_XRatioLow()));
    CCNode.SetChildText("XRatioHigh", FloatToStr(FW.CT_XRatioHgh()));
    if (int(FW.CCMeasuringMode()) < 4)
        CCNode.SetChildText("Mode", QString(QChar(u'A' + int(FW.CCMeasuringMode()))));
    FW.SetCT_NEnable(cbCT_NEnable->State() == 1);
    edCT_NRatioLow->setEnabled(FW.CT_NEnable() && !Remote);
    edCT_NRatioHgh->setEnabled(FW.CT_NEnable() && !Remote);
    if (!pnNPath->isHidden()) {
        Ratio(edCT_NRatioLow, FW.CT_NRatioLow(), [](jx::instrument::TFWGlobal& G, double V) { G.SetCT_NRatioLow(V); }, true);
        Ratio(edCT_NRatioHgh, FW.CT_NRatioHgh(), [](jx::instrument::TFWGlobal& G, double V) { G.SetCT_NRatioHgh(V); }, true);
    }
    // Remote access.
    if (auto* R = jx::remote::JXRemote) {
        R->SetEnabled(bnRemoteEnable->State() == 1);
        R->StoreSettings();
        EnableGroup(gbRemoteAccess, R->GetEnabled(), true);
        bnRemoteEnable->setEnabled(true);
    }
    const int Mode = bnCCConfiguration->State() - 1;
    if (Mode >= 0 && Mode <= 3) {
        FW.SetCCMeasuringMode(jx::instrument::TCCMeasuringMode(Mode));
        const QStringList CC = JXConsts::SCCConfigList();
        if (Mode < CC.size())
            lbCCConfiguration->setText(CC[Mode]);
        CCNode.SetChildText("Mode", QString(QChar(u'A' + Mode)));
    }
    if (Sender != bnCCConfiguration && Sender != cbCT_XEnable) {
        if (FW.CCMeasuringMode() == jx::instrument::ccConfC)
            FW.SetTestCableResistor(edCableResistor->Value());
        else if (FW.CCMeasuringMode() == jx::instrument::ccConfD)
            FW.SetHVCableResistor(edCableResistor->Value());
    }
    SetRatioLabel(lbXRatio, FW.CT_XRatioHgh(), FW.CT_XRatioLow());
    if (!pnNPath->isHidden())
        SetRatioLabel(lbNRatio, FW.CT_NRatioHgh(), FW.CT_NRatioLow());
    // Stray correction.
    const double Cs = edStrayCap->Value();
    FW.SetStrayY(jx::signal::TComplexData(edStrayTanD->Value() / 100 * Omega50 * Cs, Omega50 * Cs));
    FW.SetStrayTestVoltage(edStrayVolt->Value());
    FW.SetStrayCalcWithParams(bnStrayCalc->State() == 1);
    FW.SetStartupMode(jx::instrument::TJXStartupMode(std::clamp(bnStartup->State(), 0, 3)));
    if (!bnLinePrinter->isHidden())
        FW.SetLinePrinterMode(jx::instrument::TJXLinePrinterMode(std::clamp(bnLinePrinter->State(), 0, 3)));
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", bnEnableMandats->State());
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
    FW.SetUserInterface(jx::instrument::TJXUserInterface(std::clamp(sbUserInterface->State(), 0, 1)));
    FW.SetUserInputList(jx::instrument::TJXUserInputList(std::clamp(sbUserInput->State(), 0, 1)));
    FW.SetMainFreq(edTestFreq->Value());
    bnTestFreqEnable->SetState(FW.GetCalcOptions().cMainFreq > 0 ? 1 : 0);
    edTestFreq->setEnabled(FW.GetCalcOptions().cMainFreq > 0);
    if (CnTextChanged && !FInDocWrite)
        SaveXML();
}

void TJXSetupFrame::DoChangeSettings()
{
    Loading = true;
    if (auto* D = Doc()) {
        const auto S = D->JX().Setup();
        double T = 0, A = 0, H = 0;
        const bool HasT = TemperatureOf(Val(S, "InsulationTemp"), T);
        const bool HasA = TemperatureOf(Val(S, "AmbientTemp"), A);
        const bool HasH = NumberOf(Val(S, "RelHumidity"), H);
        FW.SetClimate(HasT ? std::optional(T) : std::nullopt, HasA ? std::optional(A) : std::nullopt,
                      HasH ? std::optional(H) : std::nullopt);
    }
    const bool Remote = RemoteControlled();
    if (FW.NominalCapSwitch() == sig::capIntern && FW.IsZavra()) {
        bnExtCn->SetState(0);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(false);
        lbCnIntern->setVisible(true);
        bnCurrentBooster->SetState(0);
    } else {
        bnExtCn->SetState(1);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(!Remote);
        lbCnIntern->setVisible(FW.IsZavra());
    }
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, FW.GetCalcSettings().RefComponent[sig::capIntern]) +
                        QStringLiteral("F"));
    bnStrayCalc->SetState(FW.StrayCalcWithParams() ? 1 : 0);
    gbTestFrequency->setVisible(!FW.IsHVOn());
    EnableGroup(gbExtGSTAccurracy, FW.StrayCalcWithParams() && !Remote, false);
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
        for (const QString& A : jx::bus::GetLocalIPList())
            if (A.compare(FW.ETHDeviceIPAddrHost(), Qt::CaseInsensitive) != 0)
                IP = A;
        lbIPAddress->setText(IP);
        // The field never shows the stored password (only its digest is kept).
        const bool Lan = R->Parser->GetActDevice() == R->LANServer;
        pnLan->setVisible(Lan);
        pnRS232->setVisible(!Lan);
        if (I3ESetupDlg) {
            auto* F = I3ESetupDlg->I3ESetupFrame1;
            F->DataToFields(jx::bus::dvRS232);
            lbRS232Info->setText(QStringLiteral("RS 232:\r\n\t") + F->GetRS232Settings(QStringLiteral(", ")));
        }
    }
    Loading = false;
}

void TJXSetupFrame::InitJXDocData(bool WithDUTGeneral)
{
    auto* D = Doc();
    if (!D)
        return;
    const auto G = D->DUTGeneral();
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
    if (!IsFahrenheit()) {
        SetVal(S, "AmbientTemp", QStringLiteral("20"));
        SetVal(S, "InsulationTemp", QStringLiteral("20"));
    } else {
        SetVal(S, "AmbientTemp", QStringLiteral("68"));
        SetVal(S, "InsulationTemp", QStringLiteral("68"));
        SetLengthUnits(true);
    }
    SetVal(S, "RelHumidity", QStringLiteral("50"));
    ChildOf(D->JX().Sequence(), "FieldSelection").SetAttrText(
        "Value", jx::views::DefaultVisibleColsOf([this](const QString& C) { return FW.GetMeasValueIdx(C); }));
    S.MaxACVoltage().SetAttrText("Value", QStringLiteral("10000"));
    SetVal(S, "InsulationDefinition", JXConsts::SInsNotDefined());
    lbInsulation->setText(JXConsts::SInsNotDefined());
    Set_tvTempCorr(JXConsts::SInsNotDefined());
    SetVal(S, "TempCorrection", QStringLiteral("1"));
    if (FW.NominalCapSwitch() == sig::capIntern) {
        SetVal(S, "StandardCapacitor", QStringLiteral("Intern"));
        SetVal(S, "StandardCapacitorValue", lbCnIntern->text());
        SetVal(S, "StandardCapacitorTanD", QString());
    } else {
        SetVal(S, "StandardCapacitor",
               FW.NominalCapSwitch() == sig::capCurrentBooster ? QStringLiteral("CurrentBooster") : QStringLiteral("Extern"));
        SetVal(S, "StandardCapacitorValue", FloatToStr(edExtCnValue->Value()));
        SetVal(S, "StandardCapacitorValue", edExtCnValue->Text(), "Text");
        SetVal(S, "StandardCapacitorTanD", edTgDCn50Hz->Text());
    }
    SetVal(S, "StandardCapCableLen", FloatToStr(edExtCableCnLen->Value()));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    const double CxLen = FW.CableLengths().CxLen;
    SetVal(S, "MeasCableLen", FloatToStr(CxLen));
    SetVal(S, "SerialNr", FW.SerialNr());
    SetVal(S, "CalibrationDate", FW.LastCalibrationDate());
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", 0);
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
}

bool TJXSetupFrame::LoadSettingsFromXML()
{
    auto* D = Doc();
    if (!D || !FW.LoadSettingsFromXML())
        return true;
    const auto S = D->JX().Setup();
    if (!S.HasChild("CurrentComparator"))
        return true;
    const auto CC = ChildOf(S, "CurrentComparator");
    // Everything is read and checked before anything is applied.
    double XLow = 0, XHgh = 0, Cn = 0, TanD = 0, CnLen = 0, CxLen = 0;
    bool XEnable = CC.ChildText("XEnable").trimmed() == QLatin1String("1") ||
                   CC.ChildText("XEnable").trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const int Mode = QStringList{"A", "B", "C", "D"}.indexOf(CC.ChildText("Mode").trimmed().toUpper());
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
    FW.SetCT_XEnable(FW.IsZavra() ? false : XEnable);
    FW.SetCT_XRatioLow(XLow);
    FW.SetCT_XRatioHgh(XHgh);
    FW.SetCCMeasuringMode(jx::instrument::TCCMeasuringMode(Mode));
    FW.SetRefComponent(sig::capExtern, Cn);
    FW.SetRefTgDelta(sig::capExtern, TanD);
    FW.SetCableLengths(sig::capExtern, CnLen, CxLen);
    return true;
}

} // namespace jx::app
