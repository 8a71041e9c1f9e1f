#include "tools/ipsettings/IPSettingsForm.h"

#include "foundation/LangManager.h"
#include "platform/UiServices.h"
#include "touchui/PanelButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <sys/socket.h>

namespace jx::ipsettings {

using namespace jx::platform;

bool TSystemAdapterSource::List(QList<TNetAdapter>& Adapters, QString* Error) { return ListNetAdapters(Adapters, Error); }
bool TSystemAdapterSource::Snapshot(int Index, const QString& MAC, TNetSnapshot& S, QString* Error)
{
    return TNetConfig::TakeSnapshot(Index, MAC, S, Error);
}
bool TSystemAdapterSource::ApplyStatic(int Index, const QString& MAC, const TStaticIp4& Cfg, QString* Error)
{
    return TNetConfig::ApplyStatic(Index, MAC, Cfg, Error);
}
bool TSystemAdapterSource::ApplyDhcp(int Index, const QString& MAC, QString* Error)
{
    return TNetConfig::ApplyDhcp(Index, MAC, Error);
}
bool TSystemAdapterSource::ApplySnapshot(const TNetSnapshot& S, QString* Error)
{
    return TNetConfig::ApplySnapshot(S, Error);
}
bool TSystemAdapterSource::CanChange() { return CanChangeNetConfig(); }

QString IpSettingsAdapterText(const TNetAdapter& A)
{
    const QString Eol = QStringLiteral("\r\n");
    QString T;
    if (!A.Name.isEmpty())
        T += A.Name + QLatin1Char(':') + Eol;
    T += QStringLiteral("IP Address:");
    for (const TNetAddress& N : A.Addresses)
        T += N.Address + Eol;
    return T;
}

TIpSettingsForm::TIpSettingsForm(IAdapterSource* Source, QWidget* Parent) : QDialog(Parent)
{
    if (!Source) {
        FOwnSource = std::make_unique<TSystemAdapterSource>();
        Source = FOwnSource.get();
    }
    FSource = Source;
    setObjectName(QStringLiteral("IPSettingsForm"));
    setWindowTitle(QStringLiteral("IP Settings"));
    setFixedSize(379, 259 + 40);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(15, 8, 349, 96);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("It is not possible to communicate with the Zavra.\n"
                                       "\n"
                                       "Please connect the zavra with the PC with the ethernet cable\n"
                                       "\n"
                                       "Select the Network Adaptor below for communication with the Zavra\v\n"
                                       "\n"
                                       "and confirm it "));

    bnAdapter = new jx::touchui::TPanelButton(this);
    bnAdapter->setObjectName(QStringLiteral("bnAdapter"));
    bnAdapter->setGeometry(15, 110, 349, 48);
    bnAdapter->SetPopup(true);
    bnAdapter->SetPopupButton(false);
    bnAdapter->PopupAutoClose = true;
    bnAdapter->WordWrap = true;

    auto MakeButton = [this](const char* Name, const QString& Caption, const QRect& R) {
        auto* B = new QPushButton(Caption, this);
        B->setObjectName(QLatin1String(Name));
        B->setGeometry(R);
        return B;
    };
    bnTestIt = MakeButton("bnTestIt", QStringLiteral("Set Zavra Ip"), {15, 166, 110, 40});
    bnDHCP = MakeButton("bnDHCP", QStringLiteral("DHCP on"), {134, 166, 110, 40});
    bnRestore = MakeButton("bnRestore", QStringLiteral("Restore Ip"), {254, 166, 110, 40});
    bnOk = MakeButton("bnOk", QStringLiteral("OK"), {134, 214, 110, 36});
    bnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    bnCancel = MakeButton("bnCancel", QStringLiteral("Cancel"), {254, 214, 110, 36});
    bnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    lbNoRights = new QLabel(this);
    lbNoRights->setObjectName(QStringLiteral("lbNoRights"));
    lbNoRights->setGeometry(15, 256, 349, 40);
    lbNoRights->setWordWrap(true);
    lbNoRights->setText(QStringLiteral("This program may not change network addresses: start it with administrator "
                                       "rights (root or the capability CAP_NET_ADMIN)."));
    lbNoRights->hide();

    connect(bnTestIt, &QPushButton::clicked, this, &TIpSettingsForm::bnTestItClick);
    connect(bnDHCP, &QPushButton::clicked, this, &TIpSettingsForm::bnDHCPClick);
    connect(bnRestore, &QPushButton::clicked, this, &TIpSettingsForm::bnRestoreClick);
    connect(bnOk, &QPushButton::clicked, this, &TIpSettingsForm::bnOkClick);
    connect(bnCancel, &QPushButton::clicked, this, &TIpSettingsForm::bnCancelClick);
    FormCreate();
}

TIpSettingsForm::~TIpSettingsForm() = default;

void TIpSettingsForm::FormCreate()
{
    FDefaultSettings = TAdapterConfig{};
    FDefaultSettings.DHCP = false;
    FDefaultSettings.IPAddress = QStringLiteral("192.168.0.44");
    FDefaultSettings.IPSubNetMask = QStringLiteral("255.255.255.0");
    FDefaultSettings.DefaultGateWay = QStringLiteral("192.168.0.2");
    UpdateIps(InitCfgAr);
    ActCfgAr = InitCfgAr;
    for (const TNetAdapter& A : FNet) {
        TNetSnapshot S;
        if (FSource->Snapshot(A.Index, A.MACAddress, S, nullptr))
            InitSnapshots.append(S);
    }
    if (!FSource->CanChange()) {
        lbNoRights->show();
        for (QPushButton* B : {bnTestIt, bnDHCP, bnRestore})
            B->setEnabled(false);
    }
}

void TIpSettingsForm::UpdateIps(TAdapterConfigAr& Configs)
{
    int ChosenIndex = 0;
    QString ChosenMAC;
    const int Old = bnAdapter->State();
    if (Old >= 0 && Old < FNet.size()) {
        ChosenIndex = FNet[Old].Index;
        ChosenMAC = FNet[Old].MACAddress;
    }
    QList<TNetAdapter> Net;
    QString Error;
    if (!FSource->List(Net, &Error))
        UiServices().MessageBox(Txt("SCannotList", "The network adapters cannot be read: ") + Error, QString(), {mbOK},
                                mtError, mbOK);
    FNet.clear();
    Configs.clear();
    QStringList Texts;
    for (const TNetAdapter& A : Net) {
        if (A.Addresses.isEmpty())
            continue;
        FNet.append(A);
        Configs.append(jx::bus::AdapterConfigOf(A));
        Texts.append(IpSettingsAdapterText(A));
    }
    bnAdapter->SetCaptionItems(Texts);
    for (int i = 0; i < Texts.size(); ++i)
        bnAdapter->SetCaptionOf(i, Texts[i]);
    bnAdapter->SetStateMax(std::max(0, int(Texts.size()) - 1));
    int Chosen = 0;
    for (int i = 0; i < FNet.size(); ++i)
        if (FNet[i].Index == ChosenIndex && FNet[i].MACAddress == ChosenMAC)
            Chosen = i;
    if (!Texts.isEmpty())
        bnAdapter->SetState(Chosen);
}

void TIpSettingsForm::SetLanManager(jx::foundation::TLangManager* ALM)
{
    if (FLM || !ALM)
        return;
    FLM = ALM;
    auto* Lang = new jx::foundation::TLangComponent(this);
    Lang->setObjectName(QStringLiteral("LangComponent1"));
    Lang->SetLanManager(ALM);
}

QString TIpSettingsForm::Txt(const char* AName, const char* ADefault) const
{
    QString V = QString::fromUtf8(ADefault);
    if (FLM)
        FLM->MakeText(QStringLiteral("IPSettingsForm"), QString::fromLatin1(AName), V, false);
    return V;
}

const TAdapterConfig* TIpSettingsForm::ChosenForChange()
{
    const int I = bnAdapter->State();
    if (I < 0 || I >= ActCfgAr.size() || I >= FNet.size()) {
        UiServices().MessageBox(Txt("SNoAdapter", "No network adapter is chosen."), QString(), {mbOK}, mtError, mbOK);
        return nullptr;
    }
    if (FNet[I].DefaultRoute(AF_INET)) {
        const QString Q =
            Txt("SDefaultRoute", "The network adapter %1 carries the PC's default route. If you change it, the PC may "
                                "lose its network connection.\r\nChange it anyway?")
                .arg(FNet[I].Name);
        if (UiServices().MessageBox(Q, QString(), {mbYes, mbNo}, mtConfirmation, mbNo) != mrYes)
            return nullptr;
    }
    return &ActCfgAr[I];
}

void TIpSettingsForm::Done(bool Ok, const QString& Error)
{
    UpdateIps(ActCfgAr);
    if (!Ok)
        UiServices().MessageBox(Txt("SNotChanged", "The network settings could not be changed: ") + Error, QString(),
                                {mbOK}, mtError, mbOK);
}

void TIpSettingsForm::bnTestItClick()
{
    const TAdapterConfig* C = ChosenForChange();
    if (!C)
        return;
    QString Error;
    const TStaticIp4 Cfg{FDefaultSettings.IPAddress, FDefaultSettings.IPSubNetMask, FDefaultSettings.DefaultGateWay};
    const bool Ok = FDefaultSettings.DHCP ? FSource->ApplyDhcp(C->InterfaceIndex, C->MACAddress, &Error)
                                          : FSource->ApplyStatic(C->InterfaceIndex, C->MACAddress, Cfg, &Error);
    Done(Ok, Error);
}

void TIpSettingsForm::bnDHCPClick()
{
    const TAdapterConfig* C = ChosenForChange();
    if (!C)
        return;
    QString Error;
    const bool Ok = FSource->ApplyDhcp(C->InterfaceIndex, C->MACAddress, &Error);
    Done(Ok, Error);
}

void TIpSettingsForm::bnRestoreClick()
{
    const TAdapterConfig* C = ChosenForChange();
    if (!C)
        return;
    const TNetSnapshot* Init = nullptr;
    for (const TNetSnapshot& S : InitSnapshots)
        if (S.Index == C->InterfaceIndex && S.MACAddress == C->MACAddress)
            Init = &S;
    QString Error;
    bool Ok = false;
    if (!Init)
        Error = QStringLiteral("the network adapter %1 was not present when this program started").arg(C->InterfaceName);
    else
        Ok = FSource->ApplySnapshot(*Init, &Error);
    Done(Ok, Error);
}

void TIpSettingsForm::bnOkClick() { accept(); }
void TIpSettingsForm::bnCancelClick() { reject(); }

} // namespace jx::ipsettings
