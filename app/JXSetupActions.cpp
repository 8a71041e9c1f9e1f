// The setup page's buttons and field actions.
#include "app/JXSetupLocal.h"

namespace jx::app {

// ---- actions --------------------------------------------------------------------------------------

void TJXSetupFrame::UpdateExtCnList()
{
    // An empty list hides the box and ends here, so the button keeps its captions and the settings
    // are left alone.
    gbExternalCnList->setVisible(!ExternalCnList.empty());
    if (ExternalCnList.empty())
        return;
    if (FW.LoadSettingsFromXML()) {
        // With a configured list documents no longer override the external Cn.
        FW.SetLoadSettingsFromXML(false);
        FW.StoreSettings();
    }
    // The captions are cleared first because the loop appends one per capacitor. State i then
    // stands for ExternalCnList[i], which bnCnListClick relies on.
    bnCnList->SetCaptionItems(QStringList());
    const bool Feet = IsFahrenheit();
    for (const TCnParams& P : ExternalCnList) {
        // Value and length are shown in display form only; lengths are held in metres, so 20 m
        // reads 65.62 ft when Fahrenheit is in use.
        const QString V = jx::foundation::FloatToSIStrWDef(0, 10, true, P.Value);
        const QString Len = QString::number(Feet ? P.Len / FootInMetres : P.Len, 'f', 2);
        bnCnList->AddState(QStringLiteral("Cn = %1F, %2 %3").arg(V, Len, Feet ? QStringLiteral("ft") : QStringLiteral("m")),
                           -1);
    }
    // States count from 0, so three capacitors give a highest state of 2.
    bnCnList->SetStateMax(bnCnList->StateCount() - 1);
    bnCnList->PopupStateMax = bnCnList->StateCount() - 1;
    bnCnList->SetState(FExtCnListSelected);
}

// The index is remembered even when the button has no such state yet; UpdateExtCnList applies it
// once the captions are built.
void TJXSetupFrame::SetExtCnListSelected(int Value)
{
    FExtCnListSelected = Value;
    if (Value >= 0 && Value < bnCnList->StateCount())
        bnCnList->SetState(Value);
}

void TJXSetupFrame::bnCnListClick()
{
    const int I = bnCnList->State();
    if (I < 0 || I >= int(ExternalCnList.size()))
        return;
    FExtCnListSelected = I;
    // Capacitance and cable length come from the same entry and must change together. The inner
    // block ends the lock before the settings are stored and the change is announced.
    FW.SetRefComponent(sig::capExtern, ExternalCnList[size_t(I)].Value);
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults());
        FW.JXResults()->CableCnLen[sig::capExtern] = ExternalCnList[size_t(I)].Len;
    }
    StoreSettings();
    FW.SettingsChanged(true, 0);
}

void TJXSetupFrame::bnExtCnClick()
{
    // The external supply needs the external capacitor, so the button is put back to 1 and nothing
    // is stored.
    if (FW.ExternalACSource()) {
        bnExtCn->SetState(1);
        Msg(JXConsts::SErrInternalNomCap());
        return;
    }
    if (IsShowing() && !Loading) {
        if (FW.IsZavra() && !FW.Simulation() && FW.IsCBConnected()) {
            // The click has already moved the button, so refusing it means flipping it back: a new
            // state of 1 returns to 0.
            bnExtCn->SetState(bnExtCn->State() == 0 ? 1 : 0);
            Msg(JXConsts::SErrSelectExtCn());
            return;
        }
        // Loading keeps the field handlers from treating these updates as user input. DataToFields
        // then refreshes the page from the instrument state and clears the flag again itself.
        Loading = true;
        if (bnExtCn->State() == 1) {
            FW.SetNominalCapSwitch(sig::capExtern);
            ShowCnFields(sig::capExtern, false);
        } else {
            FW.SetNominalCapSwitch(sig::capIntern);
        }
        Loading = false;
        DataToFields(false);
    }
    DoChangeFields(bnExtCn);
}

void TJXSetupFrame::bnCurrentBoosterClick()
{
    if (IsShowing() && !Loading) {
        // On real hardware the plugged cable decides, not the button. The click only brings up the
        // message to plug or unplug, and the button returns to the cable's state.
        if (FW.IsZavra() && !FW.Simulation()) {
            Msg(FW.IsCBConnected() ? JXConsts::SErrCurrentBoosterUnPlug() : JXConsts::SErrCurrentBoosterPlug());
            bnCurrentBooster->SetState(FW.IsCBConnected() ? 1 : 0);
            return;
        }
        if (FW.IsZavra())
            FW.SetIsCBConnected(bnCurrentBooster->State() == 1); // the button is the cable
        Loading = true;
        // Both the button and the connection must be on. A pressed button without a connected
        // booster takes the other branch and falls back to the internal capacitor.
        if (bnCurrentBooster->State() == 1 && FW.IsCBConnected()) {
            FW.SetNominalCapSwitch(sig::capCurrentBooster);
            bnExtACSupply->SetState(0);
            bnExtCn->SetState(1);
            FW.SetExternalACSource(false);
            FW.SetIsAutoVoltageActive(false);
            gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn (Current Booster)"));
            ShowCnFields(sig::capCurrentBooster, false);
        } else {
            FW.SetNominalCapSwitch(sig::capIntern);
            FW.SetExternalACSource(false);
            FW.SetAutoVoltageEnabled(true);
            gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn"));
            bnExtCn->SetState(0);
        }
        Loading = false;
    }
    DoChangeFields(bnCurrentBooster);
}

void TJXSetupFrame::bnExtACSupplyClick()
{
    if (Loading)
        return;
    // High voltage goes off before the supply is switched, even if the alarm check below then
    // refuses the change.
    FW.SetHVOff();
    if (bnExtACSupply->State() == 1 && FW.IsAlarm()) {
        // No switch to the external supply while an alarm is present.
        bnExtACSupply->SetState(0);
        Msg(JXConsts::SErrExternalCn());
        return;
    }
    const bool Ext = bnExtACSupply->State() == 1;
    FW.SetExternalACSource(Ext);
    Loading = true;
    // Supply and capacitor are switched as a pair: external supply with the external capacitor,
    // internal supply with the internal one. The booster button is released in both cases.
    FW.SetNominalCapSwitch(Ext ? sig::capExtern : sig::capIntern);
    const TCapSwitch C = Ext ? sig::capExtern : sig::capIntern;
    ShowCnFields(C, false);
    bnExtCn->SetState(Ext ? 1 : 0);
    bnCurrentBooster->SetState(0);
    Loading = false;
    DoChangeFields(bnExtACSupply);
}

void TJXSetupFrame::bnCCConfigurationClick()
{
    // The new mode must be stored before it is read below. Passing this button as the sender keeps
    // FieldsToData from storing the resistor of the old mode under the new one.
    DoChangeFields(bnCCConfiguration);
    DoChangeSettings();
    const bool Show = FW.CT_XEnable() && (FW.CCMeasuringMode() == jx::instrument::ccConfC ||
                                        FW.CCMeasuringMode() == jx::instrument::ccConfD);
    SetCableResistorView(Show);
    // The former flag is restored rather than cleared, so a call made during a load does not end
    // that load's protection.
    const bool Old = Loading;
    Loading = true;
    if (FW.CCMeasuringMode() == jx::instrument::ccConfC) {
        edCableResistor->SetValue(FW.TestCableResistor());
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
        edCableResistor->SetLabelStr(JXConsts::STestCableResistance());
    } else if (FW.CCMeasuringMode() == jx::instrument::ccConfD) {
        edCableResistor->SetValue(FW.HVCableResistor());
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetLabelStr(JXConsts::SHVCableResistance());
    }
    Loading = Old;
}

void TJXSetupFrame::bnTestFreqEnableClick()
{
    const bool Old = Loading;
    Loading = true;
    // A frequency of 0 means off. Switching on with 0 takes the measured mains frequency, rounded,
    // so 49.98 becomes 50; without a measurement 50 is used. Switching off writes 0 back.
    if (bnTestFreqEnable->State() == 1 && edTestFreq->Value() == 0) {
        double F = 0;
        {
            std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults());
            F = double(FW.JXResults()->Values.MainsFrequency);
        }
        edTestFreq->SetValue(F > 0 ? std::round(F) : 50.0);
    } else if (bnTestFreqEnable->State() == 0 && edTestFreq->Value() > 0) {
        edTestFreq->SetValue(0);
    }
    Loading = Old;
    DoChangeFields(bnTestFreqEnable);
}

void TJXSetupFrame::bnDetStrayParClick()
{
    if (!Ask(JXConsts::SMsgStartStray()))
        return;
    // The sequence file is checked before anything is cleared or stored.
    const auto& U = jx::instrument::FWUnit();
    const QString File = U.ToolsPath + U.StrayCapFileName;
    if (!QFileInfo(File).isFile()) {
        Msg(Format(JXConsts::SErrOpenFile(), {File}));
        return;
    }
    // The correction is switched off before DoChangeSettings, which reads the state again and
    // shows bnStrayCalc as off.
    FW.SetStrayCalcWithParams(false);
    DoChangeSettings();
    FW.SettingsChanged(true, 0);
    if (SequenceHooks.SetFileNameSave && Doc())
        SequenceHooks.SetFileNameSave(Doc()->GetFileName());
    SaveXML();
    // Each hook is optional. The stray voltage goes into the cells and the sequence message is
    // posted only after the file has loaded.
    if (SequenceHooks.LoadSeqFile && SequenceHooks.LoadSeqFile(File)) {
        if (SequenceHooks.SetCell) {
            SequenceHooks.SetCell(2, 1, edStrayVolt->Text());
            SequenceHooks.SetCell(2, 2, edStrayVolt->Text());
        }
        FW.WinMsgList()->PostNotifyAll(WM_SEQ_CONTROL, 0, 0);
    }
}

void TJXSetupFrame::bnDataPathClick()
{
    auto& U = jx::instrument::FWUnit();
    QString Folder = U.QVOXPath;
    if (!jx::platform::UiServices().SelectFolder(QStringLiteral("Data Directory"), U.QVOXPath, Folder))
        return;
    Folder = QDir::fromNativeSeparators(Folder);
    if (Folder.endsWith(u'/'))
        Folder.chop(1);
    if (!Ask(Format(JXConsts::SMsgUseDefaultDirectory(), {Folder})))
        return;
    const QString Root = Folder + u'/';
    const QString Data = Root + QStringLiteral("Data/"), Working = Data + QStringLiteral("Working/"),
                  Templates = Root + QStringLiteral("Templates/"), Bitmap = Root + QStringLiteral("Bitmap/");
    // The folders are made first; a folder that cannot be made keeps the old ones.
    for (const QString& F : {Root, Data, Working, Templates, Bitmap})
        if (!QDir().mkpath(F) || !QFileInfo(F).isWritable()) {
            Msg(Format(JXConsts::SErrWritingFile(), {F}));
            return;
        }
    // The five paths change together, and only after every folder has passed the check above.
    U.QVOXPath = Root;
    U.DataPath = Data;
    U.WorkingPath = Working;
    U.TemplatesPath = Templates;
    U.BitmapPath = Bitmap;
    lbQVOXPath->setText(ShortPath(Root));
    if (OnDocumentFolderChanged)
        OnDocumentFolderChanged(Data);
    FW.SettingsChanged(true, 0);
}

void TJXSetupFrame::bnRemoteSetupClick()
{
    auto* R = jx::remote::JXRemote;
    if (!R)
        return;
    bool Ok = false;
    // An assigned hook comes first, then the existing dialog, then a dialog made for this call.
    // Only acceptance leads to storing.
    if (OnRemoteSetupDialog)
        Ok = OnRemoteSetupDialog();
    else if (I3ESetupDlg)
        Ok = I3ESetupDlg->ExecuteFor(*R) == QDialog::Accepted;
    else
        Ok = jx::remote::ui::TJXI3ESetupDlg::Execute(*R, this) == QDialog::Accepted;
    if (!Ok)
        return;
    StoreSettings();
    DoChangeSettings();
    // The port did not open: its open failed or its device is not there.
    if (R->Parser->GetActDevice() == R->RS232Device && R->RS232Device &&
        (R->RS232Device->ErrorCode == jx::bus::ceComOpen || !QFileInfo::exists(QString::fromLocal8Bit(R->RS232Device->DevicePath()))))
        Msg(JXConsts::SErrComPortUsed());
}

void TJXSetupFrame::edRemotePasswordChange()
{
    const QString T = edRemotePassword->text();
    // The clear() calls below leave the field empty, so a change event they raise ends here.
    if (T.isEmpty())
        return;
    auto* R = jx::remote::JXRemote;
    // Fewer than four characters are refused: abc brings the message, abcd is passed on as UTF-8.
    if (T.size() < 4) {
        Msg(JXConsts::SErrPassword());
        // The stored password stays; only its digest is kept, so the field is cleared.
        edRemotePassword->clear();
        return;
    }
    if (R)
        R->Parser->SetRENPassword(T.toUtf8());
    edRemotePassword->clear();
}

void TJXSetupFrame::bnGoToLocalClick()
{
    if (auto* R = jx::remote::JXRemote) {
        // Remote control is released before the notification, so receivers that read the state
        // find it already local.
        R->Parser->SetRemoteControlled(false);
        FW.WinMsgList()->SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
}

void TJXSetupFrame::bnFactorySettingsClick()
{
    if (Ask(JXConsts::SMsgUseFactory()))
        FW.LoadFactorySettings();
}

void TJXSetupFrame::edCableCxLengthChange()
{
    if (Loading)
        return;
    // The entered length is stored first, because the loop below copies CableCxLen into the three
    // CableParams entries.
    FieldsToData(edCableCxLength);
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults());
        for (int i = 0; i < 3; ++i)
            FW.JXResults()->CableParams[i].Len = FW.JXResults()->CableCxLen;
    }
    FW.SettingsChanged(true, 0);
}

void TJXSetupFrame::edExtCableCnLenChange()
{
    if (Loading)
        return;
    // Unlike the Cx length, this one has no copies to update, so storing the fields is enough.
    FieldsToData(edExtCableCnLen);
    FW.SettingsChanged(true, 0);
}

} // namespace jx::app
