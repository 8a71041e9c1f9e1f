// The setup page: its frame (the tab pages, the wizard's text and button), helpers, page
// settings and messages. Each tab is built, with its handlers, in a JXSetupTab*.cpp of its own.
#include "app/JXSetupLocal.h"

namespace jx::app {

TJXSetupFrame* JXSetupFrame = nullptr;

// ---- construction ---------------------------------------------------------------------------------

TJXSetupFrame::TJXSetupFrame(QWidget* AOwner, std::unique_ptr<ISetupInstrument> AInstrument)
    : TJXSetupFrame(AOwner, *AInstrument)
{
    FOwnedInstrument = std::move(AInstrument);
}

TJXSetupFrame::TJXSetupFrame(QWidget* AOwner, ISetupInstrument& AInstrument) : QWidget(AOwner), FInstrument(AInstrument)
{
    setObjectName(QStringLiteral("JXSetupFrame1"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    {
        QFont Fnt(jx::platform::ProgramFontFamily());
        Fnt.setPixelSize(13);
        PageControl1->tabBar()->setFont(Fnt);
        // Tabs of one size, set on the tab bar itself (a style sheet would
        // restyle the bar, and on the page control every control below it).
        PageControl1->XPTabBar()->FixedTabSize = QSize(120, 33);
    }
    Main->addWidget(PageControl1, 1);
    auto Tab = [this](const char* Name) {
        auto* W = new QWidget(PageControl1);
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };
    tbEUTInfo = Tab("tbEUTInfo");
    tbCondition = Tab("tbCondition");
    tbSettings = Tab("tbSettings");
    tbOptions = Tab("tbOptions");
    tbAuxiliary = Tab("tbAuxiliary");
    tbXML = Tab("tbXML");

    BuildTabDUTInfo();
    BuildTabConditions();
    BuildTabSettings();
    BuildTabOptions();
    BuildTabAuxiliary();
    BuildTabXML();

    PageControl1->addTab(tbEUTInfo, QStringLiteral("DUT Info"));
    PageControl1->addTab(tbCondition, QStringLiteral("Conditions"));
    PageControl1->addTab(tbSettings, QStringLiteral("Settings"));
    PageControl1->addTab(tbOptions, QStringLiteral("Options"));
    PageControl1->addTab(tbAuxiliary, QStringLiteral("Auxiliary"));
    PageControl1->addTab(tbXML, QStringLiteral("XML"));
    PageControl1->OnChanging = [this](int F, int T) { return PageControl1Changing(F, T); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });

    txSetupWiz = new QPlainTextEdit(this);
    txSetupWiz->setObjectName(QStringLiteral("txSetupWiz"));
    txSetupWiz->setFrameShape(QFrame::NoFrame);
    txSetupWiz->setReadOnly(true);
    txSetupWiz->hide();
    bnAbortMandatory = Choice(this, "bnAbortMandatory", {"Abort Mandatory (*)"});
    bnAbortMandatory->OnClick = [this](TPanelButton*) { bnAbortMandatoryClick(); };
    bnAbortMandatory->hide();
    Main->addWidget(bnAbortMandatory);

    // Texts composed at run time are not written to the language files.
    for (QWidget* W : std::initializer_list<QWidget*>{
             lbInsulation, lbCorrFact, lbCnIntern, lbXRatio, lbNRatio, lbCCConfiguration, lbHVCableResistor,
             lbQVOXPath, lbServerName, lbIPAddress, lbPort, lbRS232Info, bnCnList, bnLanguage, gbExtCn, txSetupWiz,
             // their units follow the temperature unit, not the language
             edInsulationTemp, edAmbientTemp, edCableCxLength, edExtCableCnLen})
        W->setProperty("Tag", 98);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXSetupFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    SetupWiz = new TSetupWiz(this);
    JXSetupFrame = this;
    LoadSettings();
    // In language build mode the dialog is made with the page: the pages
    // write their lists' shared section in an order that follows from what
    // each page holds when it is written.
    if (FInstrument.LanguageBuildMode())
        RemoteSetupDialog();
    Loading = false;
}

TJXSetupFrame::~TJXSetupFrame()
{
    StoreSettings();
    // The tabs go with the frame's children, after its instrument: their
    // changes no longer reach the page.
    PageControl1->disconnect(this);
    PageControl1->OnChanging = nullptr;
    delete SetupWiz;
    SetupWiz = nullptr;
    if (JXSetupFrame == this)
        JXSetupFrame = nullptr;
}

// ---- helpers --------------------------------------------------------------------------------------

jx::document::TQVXML* TJXSetupFrame::Doc() const { return FInstrument.Document(); }

bool TJXSetupFrame::RemoteControlled() const { return FInstrument.RemoteControlled(); }

bool TJXSetupFrame::IsShowing() const { return isVisible(); }

bool TJXSetupFrame::IsFahrenheit() const
{
    return FInstrument.State().TemperatureUnit.contains(QStringLiteral("F"));
}

bool TJXSetupFrame::IsCelsius() const
{
    return FInstrument.State().TemperatureUnit.contains(QStringLiteral("C"));
}

// A temperature of the document in the page's unit: a text that names the
// other unit is converted, a bare number is taken as it stands.
bool TJXSetupFrame::TemperatureOf(const QString& Text, double& V) const
{
    if (!NumberOf(Text, V))
        return false;
    const bool F = IsFahrenheit();
    if (F && Text.contains(DegC))
        V = V * 9 / 5 + 32;
    else if (!F && Text.contains(DegF))
        V = (V - 32) * 5 / 9;
    return true;
}

// A temperature field as the document keeps it: the number with its unit,
// whatever the field shows while it is being edited.
QString TJXSetupFrame::TemperatureText(const TNumEdit* E) const
{
    if (E->Text().trimmed().isEmpty())
        return QString();
    return jx::platform::FloatToStrF(E->Value(), jx::platform::ffFixed, 7, 1) + QLatin1Char(' ') + E->UnitStr();
}

// The document's temperatures follow a change of the unit at once, so that
// a re-read or a store before the page writes its fields finds them in the
// unit in force.
void TJXSetupFrame::StoreTemperaturesInUnit()
{
    auto* D = Doc();
    if (!D)
        return;
    const auto S = D->JX().Setup();
    const QString Unit = IsFahrenheit() ? DegF : DegC;
    for (const char* N : {"InsulationTemp", "AmbientTemp"}) {
        double V = 0;
        const QString T = Val(S, N);
        if (!T.trimmed().isEmpty() && TemperatureOf(T, V))
            SetVal(S, N, jx::platform::FloatToStrF(V, jx::platform::ffFixed, 7, 1) + QLatin1Char(' ') + Unit);
    }
}

double TJXSetupFrame::LenToField(double Metres) const { return IsFahrenheit() ? Metres / FootInMetres : Metres; }
double TJXSetupFrame::FieldToLen(double Value) const { return IsFahrenheit() ? Value * FootInMetres : Value; }

double TJXSetupFrame::StoredLen(const TNumEdit* E, double AMetres) const
{
    if (E->FormatValue(LenToField(AMetres), true) == E->Text())
        return AMetres;
    return FieldToLen(E->Value());
}

void TJXSetupFrame::SetLengthUnits(bool Feet)
{
    for (TNumEdit* E : {edCableCxLength, edExtCableCnLen})
        E->SetUnitStr(Feet ? QStringLiteral("ft") : QStringLiteral("m"));
}

QString TJXSetupFrame::Msg(const QString& Text)
{
    jx::platform::UiServices().MessageBox(Text, FInstrument.ModelName(), {jx::platform::mbOK}, jx::platform::mtWarning,
                                          jx::platform::mbOK);
    return Text;
}

bool TJXSetupFrame::Ask(const QString& Text)
{
    return jx::platform::UiServices().MessageBox(Text, FInstrument.ModelName(), {jx::platform::mbOK, jx::platform::mbCancel},
                                                 jx::platform::mtConfirmation, jx::platform::mbOK) == jx::platform::mrOk;
}

TCapSwitch TJXSetupFrame::ShownCap() const
{
    // Beside the internal capacitor the fields show the external one.
    const TCapSwitch C = FInstrument.State().NominalCap;
    return C == sig::capIntern || C == sig::capNone ? sig::capExtern : C;
}

void TJXSetupFrame::ShowCnFields(TCapSwitch C, bool WithCxLength)
{
    const TSetupState St = FInstrument.State();
    edExtCnValue->SetValue(St.Cn[C].Value);
    edExtCableCnLen->SetValue(LenToField(St.Cn[C].CableLen));
    edTgDCn50Hz->SetValue(St.Cn[C].TanD);
    if (WithCxLength)
        edCableCxLength->SetValue(LenToField(St.CxLen));
}

void TJXSetupFrame::SetRatioLabel(QLabel* L, double Hgh, double Low) { L->setText(RatioText(Hgh, Low)); }

void TJXSetupFrame::EnableGroup(QWidget* Group, bool Enabled, bool WithTextEdits)
{
    for (QWidget* W : Group->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(W) || dynamic_cast<TPanelButton*>(W) || dynamic_cast<TNumEdit*>(W) ||
            (WithTextEdits && dynamic_cast<TAscEdit*>(W)))
            W->setEnabled(Enabled);
    }
}

void TJXSetupFrame::SetCableResistorView(bool Show)
{
    edCableResistor->setVisible(Show);
    lbHVCableResistor->setVisible(Show);
    pnHVCableResistor->setVisible(Show);
}

void TJXSetupFrame::SaveXML() { FInstrument.SendNotifyAll(WM_DOC_WRITE, 2, 0); }

void TJXSetupFrame::DoSaveXML(QObject* Sender)
{
    if (IsShowing() && !Loading) {
        FieldsToData(Sender);
        SaveXML();
    }
}

void TJXSetupFrame::DoChangeFields(QObject* Sender)
{
    if (!IsShowing() || Loading)
        return;
    Loading = true;
    FieldsToData(Sender);
    FInstrument.SettingsChanged(true, 0);
    Loading = false;
}

// ---- settings of the page -------------------------------------------------------------------------

void TJXSetupFrame::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FInstrument.CFGFileName());
    const QString Sec = QStringLiteral("JXSetup");
    const int Page = Ini.ReadInteger(Sec, QStringLiteral("ActivePageIndex"), PageControl1->currentIndex());
    const int Count = Ini.ReadInteger(Sec, QStringLiteral("ExternalCnList.Count"), FExternalCnListCount);
    if (Count > 0 && Count <= 100) {
        FExternalCnListCount = Count;
        ExternalCnList.resize(size_t(Count));
        for (int i = 0; i < Count; ++i) {
            TCnParams& P = ExternalCnList[size_t(i)];
            P.Len = Ini.ReadFloat(Sec, QStringLiteral("ExternalCnList[%1].len").arg(i + 1), P.Len);
            P.Value = Ini.ReadFloat(Sec, QStringLiteral("ExternalCnList[%1].Value").arg(i + 1), P.Value);
        }
    }
    UpdateExtCnList();
    SetExtCnListSelected(Ini.ReadInteger(Sec, QStringLiteral("ExternalCnList.Selected"), FExtCnListSelected));
    // The interfaces take their settings from the same file; the parser
    // speaks on the interface chosen there. The remote-interface dialog is
    // made when it is first shown (its frame reads the file then).
    if (auto* R = jx::remote::JXRemote) {
        jx::bus::TCommIFace* Want = nullptr;
        if (I3ESetupDlg) {
            I3ESetupDlg->SetInterfaces(R->LANServer, R->RS232Device, R->Parser->GetActDevice());
            I3ESetupDlg->I3ESetupFrame1->LoadSettings(Ini);
            Want = I3ESetupDlg->ChosenInterface();
        } else {
            const auto Own = jx::bus::TComDevice(R->LANServer && R->Parser->GetActDevice() == R->LANServer
                                                     ? jx::bus::dvLAN
                                                     : jx::bus::dvRS232);
            FRemoteDevice = jx::bus::ui::TI3ESetupFrame::LoadDeviceSettings(
                Ini, QStringLiteral("I3ESetupFrame1"), Own, R->RS232Device, R->LANServer, nullptr);
            Want = FRemoteDevice == jx::bus::dvLAN ? static_cast<jx::bus::TCommIFace*>(R->LANServer)
                                                   : static_cast<jx::bus::TCommIFace*>(R->RS232Device);
        }
        if (Want && Want != R->Parser->GetActDevice()) {
            const bool Active = R->Parser->GetActive() || R->Parser->IsRunning();
            R->Parser->SetActive(false);
            R->Parser->SetActDevice(Want);
            R->Parser->SetActive(Active);
        }
    }
    if (Page >= 0 && Page < PageControl1->count()) {
        const bool Old = Loading;
        Loading = true;
        PageControl1->setCurrentIndex(Page);
        Loading = Old;
    }
    PageControl1Change();
}

void TJXSetupFrame::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FInstrument.CFGFileName());
    const QString Sec = QStringLiteral("JXSetup");
    if (PageControl1->currentIndex() >= 0)
        Ini.WriteInteger(Sec, QStringLiteral("ActivePageIndex"), PageControl1->currentIndex());
    Ini.WriteInteger(Sec, QStringLiteral("ExternalCnList.Selected"), FExtCnListSelected);
    if (I3ESetupDlg)
        I3ESetupDlg->I3ESetupFrame1->StoreSettings(Ini);
    else if (auto* R = jx::remote::JXRemote)
        // What the dialog's frame would write of the interfaces; its own
        // fields (address list, scan range) are still as the file has them.
        jx::bus::ui::TI3ESetupFrame::StoreDeviceSettings(Ini, QStringLiteral("I3ESetupFrame1"), FRemoteDevice,
                                                         R->RS232Device, R->LANServer, nullptr);
    Ini.UpdateFile();
}

jx::remote::ui::TJXI3ESetupDlg* TJXSetupFrame::RemoteSetupDialog()
{
    if (I3ESetupDlg)
        return I3ESetupDlg;
    auto* R = jx::remote::JXRemote;
    if (!R)
        return nullptr;
    I3ESetupDlg = new jx::remote::ui::TJXI3ESetupDlg(this);
    auto* F = I3ESetupDlg->I3ESetupFrame1;
    // The interfaces hold their settings already; the frame shows them with
    // the choice and the stored address list.
    I3ESetupDlg->SetInterfaces(R->LANServer, R->RS232Device, R->Parser->GetActDevice());
    F->SetActDevice(FRemoteDevice);
    jx::platform::TMemIniFile Ini(FInstrument.CFGFileName());
    F->LoadAddressList(Ini);
    F->DataToFields(FRemoteDevice);
    return I3ESetupDlg;
}

void TJXSetupFrame::QuickStart()
{
    SetupWiz->SetActive(false);
    PageControl1Change();
}

void TJXSetupFrame::PageControl1Change()
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        QFont F = PageControl1->tabBar()->font();
        F.setBold(i == PageControl1->currentIndex());
        PageControl1->widget(i)->setProperty("Highlighted", i == PageControl1->currentIndex());
    }
    StoreSettings();
    SetTabImages();
}

// ---- messages -------------------------------------------------------------------------------------

void TJXSetupFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_STARTUP_INIT:
        LoadTempCorrectionTable();
        Set_tvTempCorr(lbInsulation->text());
        LoadSettings();
        break;
    case WM_NEW_DOC:
        InitJXDocData(M.WParam != 1);
        DataToFields(false);
        ShowXML();
        QuickStart();
        break;
    case WM_DOC_READ: {
        auto* D = Doc();
        if (!D)
            break;
        // A document read for a remote change keeps the unit the host set;
        // a loaded document brings its own.
        const bool ByRemote = M.WParam == 10 || M.LParam == 10;
        const QString Amb = ByRemote ? QString() : Val(D->JX().Setup(), "AmbientTemp");
        if (Amb.contains(u'F'))
            FInstrument.SetTemperatureUnit(DegF);
        else if (Amb.contains(u'C'))
            FInstrument.SetTemperatureUnit(DegC);
        if (Amb.contains(u'F') || Amb.contains(u'C')) {
            const bool F = Amb.contains(u'F');
            edInsulationTemp->SetUnitStr(F ? DegF : DegC);
            edAmbientTemp->SetUnitStr(F ? DegF : DegC);
            SetLengthUnits(F);
        }
        LoadSettingsFromXML();
        DataToFields(ByRemote);
        // A loaded document and a remote change of the temperature both renew K.
        if (M.WParam == 1 || ByRemote)
            CalcTempCorrFact(this);
        ShowXML();
        LoadFromTemplate();
        break;
    }
    case WM_DOC_WRITE:
        // The document is being written already: a changed Cn text needs no
        // second write request.
        if (IsShowing()) {
            FInDocWrite = true;
            FieldsToData(nullptr);
            FInDocWrite = false;
        }
        ShowXML();
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        DataToFields(false);
        DoChangeSettings();
        break;
    case WM_SETTINGS_CHANGED:
        DoChangeSettings();
        if (M.WParam == 3)
            SetCnValues();
        if (M.WParam == 10) {
            if (bnTempUnit->State() == 0 && IsFahrenheit())
                ChangeTemperatureUnits(false);
            else if (bnTempUnit->State() == 1 && IsCelsius())
                ChangeTemperatureUnits(true);
            StoreTemperaturesInUnit();
        }
        break;
    case WM_STARTUP_FINISHED:
        DataToFields(false);
        break;
    case WM_STATUS_CHANGED:
        SetCnValues();
        break;
    case jx::WM_LANGUAGE_CHANGED:
        FTreeHandlerOn = false;
        LoadTempCorrectionTable();
        FTreeHandlerOn = true;
        Set_tvTempCorr(lbInsulation->text());
        CalcTempCorrFact(this);
        DataToFields(false);
        break;
    default:
        break;
    }
}

} // namespace jx::app
