/*
 * Lists the PC's network adapters that have an address and changes the chosen one through an
 * IAdapterSource. FormCreate records the starting state, UpdateIps rebuilds the list, and the
 * button handlers pick an adapter with ChosenForChange, apply the change and end in Done, which
 * reads the list again. The state number of bnAdapter is the index into both FNet and ActCfgAr, so
 * these must be rebuilt together. Only the DHCP button works on a second thread; its result comes
 * back to the form's thread through DhcpDone.
 */
#include "tools/ipsettings/IPSettingsForm.h"

#include "foundation/LangManager.h"
#include "platform/QueuedCall.h"
#include "platform/UiServices.h"
#include "touchui/PanelButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <cmath>
#include <QStyle>
#include <algorithm>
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
bool TSystemAdapterSource::ApplyDhcp(int Index, const QString& MAC, QString* Error, const std::atomic<bool>* Cancel)
{
    return TNetConfig::ApplyDhcp(Index, MAC, Error, Cancel);
}
bool TSystemAdapterSource::ApplySnapshot(const TNetSnapshot& S, QString* Error)
{
    return TNetConfig::ApplySnapshot(S, Error);
}
bool TSystemAdapterSource::CanChange() { return CanChangeNetConfig(); }

// The first address stands on the same line as its label and further ones get a line each; an
// adapter without a name starts with the label.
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
    // FOwnSource only holds the lifetime of a source made here; the rest of the form uses FSource,
    // whichever way it was given.
    if (!Source) {
        FOwnSource = std::make_unique<TSystemAdapterSource>();
        Source = FOwnSource.get();
    }
    FSource = Source;
    setObjectName(QStringLiteral("IPSettingsForm"));
    setWindowTitle(QStringLiteral("IP Settings"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(15, 8, 349, 96);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("It is not possible to communicate with the Zavra.\n"
                                       "\n"
                                       "Please connect the zavra with the PC with the ethernet cable\n"
                                       "\n"
                                       "Select the Network Adaptor below for communication with the Zavra\n"
                                       "\n"
                                       "and confirm it "));

    bnAdapter = new jx::touchui::TPanelButton(this);
    bnAdapter->setObjectName(QStringLiteral("bnAdapter"));
    bnAdapter->SetPopup(true);
    bnAdapter->SetPopupButton(false);
    bnAdapter->PopupAutoClose = true;
    bnAdapter->WordWrap = true;

    auto MakeButton = [this](const char* Name, const QString& Caption) {
        auto* B = new QPushButton(Caption, this);
        B->setObjectName(QLatin1String(Name));
        return B;
    };
    bnTestIt = MakeButton("bnTestIt", QStringLiteral("Set Zavra Ip"));
    bnDHCP = MakeButton("bnDHCP", QStringLiteral("DHCP on"));
    bnRestore = MakeButton("bnRestore", QStringLiteral("Restore Ip"));
    bnOk = MakeButton("bnOk", QStringLiteral("OK"));
    bnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    bnCancel = MakeButton("bnCancel", QStringLiteral("Cancel"));
    bnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    lbNoRights = new QLabel(this);
    lbNoRights->setObjectName(QStringLiteral("lbNoRights"));
    lbNoRights->setWordWrap(true);
    lbNoRights->setText(QStringLiteral("This program may not change network addresses: start it with administrator "
                                       "rights (root or the capability CAP_NET_ADMIN)."));
    lbNoRights->hide();
    lbWait = new QLabel(this);
    lbWait->setObjectName(QStringLiteral("lbWait"));
    lbWait->setWordWrap(true);
    lbWait->setText(QStringLiteral("Waiting for a DHCP lease ... (Cancel stops the wait)"));
    lbWait->hide();
    Relayout();

    connect(bnTestIt, &QPushButton::clicked, this, &TIpSettingsForm::bnTestItClick);
    connect(bnDHCP, &QPushButton::clicked, this, &TIpSettingsForm::bnDHCPClick);
    connect(bnRestore, &QPushButton::clicked, this, &TIpSettingsForm::bnRestoreClick);
    connect(bnOk, &QPushButton::clicked, this, &TIpSettingsForm::bnOkClick);
    connect(bnCancel, &QPushButton::clicked, this, &TIpSettingsForm::bnCancelClick);
    FormCreate();
}

TIpSettingsForm::~TIpSettingsForm()
{
    // The worker uses this form and FSource, so it must end before the members go. The flag comes
    // first, so that join does not sit out the whole wait for a lease; destroying a thread that is
    // still joinable would end the program.
    FCancel = true;
    if (FWorker.joinable())
        FWorker.join();
}

void TIpSettingsForm::Relayout()
{
    // The form's columns: 15 pixels margin, 349 pixels of content. Each part
    // is as high as its text needs, so that the message is read whole and
    // the adapter's lines keep a margin inside their box.
    const int X = 15, W = 349;
    // A separate QTextDocument does the measuring, because the layout of a QPlainTextEdit gives
    // its height in lines and not in pixels. It takes over the font, margin and wrap width of
    // Memo1 so that both break the text alike.
    QTextDocument Doc;
    Doc.setDefaultFont(Memo1->font());
    Doc.setDocumentMargin(Memo1->document()->documentMargin());
    Doc.setPlainText(Memo1->toPlainText());
    Doc.setTextWidth(W - 2 * Memo1->frameWidth() - 2);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a text height of 130.2 and a frame width of 1 this gives 131 + 2 + 4 = 137; a short
    // text keeps the minimum of 96.
    const int MemoH = std::max(96, int(std::ceil(Doc.size().height())) + 2 * Memo1->frameWidth() + 4);
    Memo1->setGeometry(X, 8, W, MemoH);
    int Y = 8 + MemoH + 6;
    // The adapter's box: its longest text wrapped inside an 8-pixel margin.
    const QFontMetrics FM(bnAdapter->font());
    // Room for three lines at least, then for the tallest caption of all states, so the box keeps
    // its height when the user steps from one adapter to the next. The 10000 merely leaves the
    // wrapped text free to grow downwards.
    int TextH = 3 * FM.lineSpacing();
    for (int i = 0; i <= bnAdapter->StateMax(); ++i) {
        const QString T = bnAdapter->GetCaptionOf(i);
        if (!T.isEmpty())
            TextH = std::max(TextH, FM.boundingRect(QRect(0, 0, W - 2 * jx::touchui::TPanelButton::WrapMargin, 10000),
                                                    Qt::AlignCenter | Qt::TextWordWrap, T)
                                        .height());
    }
    const int AdapterH = std::max(48, TextH + 2 * jx::touchui::TPanelButton::WrapMargin + 4);
    bnAdapter->setGeometry(X, Y, W, AdapterH);
    Y += AdapterH + 8;
    // Three columns of 110 pixels start at 0, 119 and 239, so the last one ends at 349, the
    // content width W.
    bnTestIt->setGeometry(X, Y, 110, 40);
    bnDHCP->setGeometry(X + 119, Y, 110, 40);
    bnRestore->setGeometry(X + 239, Y, 110, 40);
    Y += 48;
    bnOk->setGeometry(X + 119, Y, 110, 36);
    bnCancel->setGeometry(X + 239, Y, 110, 36);
    Y += 42;
    // The two notes share one place: lbNoRights is shown when the DHCP button is disabled, and
    // lbWait belongs to the wait which that button starts.
    lbNoRights->setGeometry(X, Y, W, lbNoRights->heightForWidth(W));
    lbWait->setGeometry(X, Y, W, lbWait->heightForWidth(W));
    // The form ends below the taller of the two notes.
    setFixedSize(379, Y + std::max(lbNoRights->height(), lbWait->height()) + 8);
}

void TIpSettingsForm::FormCreate()
{
    FDefaultSettings = TAdapterConfig{};
    FDefaultSettings.DHCP = false;
    FDefaultSettings.IPAddress = QStringLiteral("192.168.0.44");
    FDefaultSettings.IPSubNetMask = QStringLiteral("255.255.255.0");
    FDefaultSettings.DefaultGateWay = QStringLiteral("192.168.0.2");
    // This must come before the loop below, which walks the FNet it fills. ActCfgAr starts as a
    // copy and is the list refreshed later, while InitCfgAr keeps the first reading.
    UpdateIps(InitCfgAr);
    ActCfgAr = InitCfgAr;
    for (const TNetAdapter& A : FNet) {
        TNetSnapshot S;
        // An adapter whose snapshot fails is left out without a message; bnRestoreClick then finds
        // no entry for it.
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
    // The choice is remembered by index and MAC, not by its place in the list, because adapters
    // may come, go or change places between two readings.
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
        // Skipped here, before the three appends, so that FNet, Configs and Texts keep the same
        // numbering.
        if (A.Addresses.isEmpty())
            continue;
        FNet.append(A);
        Configs.append(jx::bus::AdapterConfigOf(A));
        Texts.append(IpSettingsAdapterText(A));
    }
    bnAdapter->SetCaptionItems(Texts);
    for (int i = 0; i < Texts.size(); ++i)
        bnAdapter->SetCaptionOf(i, Texts[i]);
    // Three adapters give the states 0 to 2; an empty list still leaves state 0, which is why
    // ChosenForChange checks the range.
    bnAdapter->SetStateMax(std::max(0, int(Texts.size()) - 1));
    // The first adapter is chosen when the earlier one is no longer listed.
    int Chosen = 0;
    for (int i = 0; i < FNet.size(); ++i)
        if (FNet[i].Index == ChosenIndex && FNet[i].MACAddress == ChosenMAC)
            Chosen = i;
    if (!Texts.isEmpty())
        bnAdapter->SetState(Chosen);
    // The new captions may need more or fewer lines than the old ones, so the heights are worked
    // out again.
    Relayout();
}

void TIpSettingsForm::SetLanManager(jx::foundation::TLangManager* ALM)
{
    // The first manager stays: later calls, and a null one, do nothing, so the form gets a single
    // language component.
    if (FLM || !ALM)
        return;
    FLM = ALM;
    auto* Lang = new jx::foundation::TLangComponent(this);
    Lang->setObjectName(QStringLiteral("LangComponent1"));
    // A translated text takes the room it needs.
    Lang->SetOnLanguageChanged([this](jx::foundation::TLangComponent*) { Relayout(); });
    Lang->SetLanManager(ALM);
}

QString TIpSettingsForm::Txt(const char* AName, const char* ADefault) const
{
    // V starts as the English default, which is returned unchanged when no manager is set.
    QString V = QString::fromUtf8(ADefault);
    if (FLM)
        FLM->MakeText(QStringLiteral("IPSettingsForm"), QString::fromLatin1(AName), V, false);
    return V;
}

// The pointer leads into ActCfgAr, which UpdateIps clears. Callers must therefore use or copy its
// fields before they call Done or return to the event loop.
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
        // Any answer other than Yes, closing the box included, leaves the adapter as it is.
        if (UiServices().MessageBox(Q, QString(), {mbYes, mbNo}, mtConfirmation, mbNo) != mrYes)
            return nullptr;
    }
    return &ActCfgAr[I];
}

void TIpSettingsForm::Done(bool Ok, const QString& Error)
{
    // The list is read again after a failure too, and before the message, so the form behind the
    // box shows the addresses the adapter has now.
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
    // FormCreate sets DHCP to false, so the static address is applied unless SetDefaultSettings
    // has brought in other settings.
    const bool Ok = FDefaultSettings.DHCP ? FSource->ApplyDhcp(C->InterfaceIndex, C->MACAddress, &Error, nullptr)
                                          : FSource->ApplyStatic(C->InterfaceIndex, C->MACAddress, Cfg, &Error);
    Done(Ok, Error);
}

// The lease may take up to the DHCP client's time-out: the wait runs on a
// worker thread, the form stays responsive, shows that it waits and Cancel
// ends the wait (the adapter then gets back what it had).
void TIpSettingsForm::bnDHCPClick()
{
    // Assigning to a std::thread that is still joinable would end the program, so a second wait
    // cannot start before DhcpDone has joined the first.
    if (IsWaiting())
        return;
    const TAdapterConfig* C = ChosenForChange();
    if (!C)
        return;
    // Copied by value, because the worker outlives this call and C points into a list that may be
    // rebuilt meanwhile.
    const int Index = C->InterfaceIndex;
    const QString MAC = C->MACAddress;
    // Cleared before the thread starts; a flag left over from an earlier Cancel would stop the new
    // wait at once.
    FCancel = false;
    SetWaiting(true);
    FWorker = std::thread([this, Index, MAC] {
        QString Error;
        const bool Ok = FSource->ApplyDhcp(Index, MAC, &Error, &FCancel);
        // Posted to the form; a form that is gone has joined this thread
        // first and drops the event with its other posted events.
        jx::platform::InvokeQueued(this, [this, Ok, Error] { DhcpDone(Ok, Error); });
    });
}

void TIpSettingsForm::DhcpDone(bool Ok, const QString& Error)
{
    // The worker posts this call as its last step, so join returns quickly. It also makes
    // IsWaiting false, which lets a new wait start and lets reject close the form again.
    if (FWorker.joinable())
        FWorker.join();
    const bool Cancelled = FCancel.load();
    SetWaiting(false);
    // Cancel can come too late: if the lease arrived all the same, Ok is true and the change is
    // treated as a normal success.
    if (Cancelled && !Ok)
        UpdateIps(ActCfgAr); // the user asked for it: no error box
    else
        Done(Ok, Error);
}

void TIpSettingsForm::SetWaiting(bool Waiting)
{
    // bnCancel is missing from the list on purpose, as it must stay usable to end the wait.
    // Afterwards OK and the adapter box are enabled again in any case, the three change buttons
    // only where CanChange allows it.
    for (QWidget* W : std::initializer_list<QWidget*>{bnTestIt, bnDHCP, bnRestore, bnOk, bnAdapter})
        W->setEnabled(!Waiting && (W == bnOk || W == bnAdapter || FSource->CanChange()));
    // reject replaces this text while the client stops, so it is put back for the next wait.
    lbWait->setText(QStringLiteral("Waiting for a DHCP lease ... (Cancel stops the wait)"));
    lbWait->setVisible(Waiting);
    if (Waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TIpSettingsForm::bnRestoreClick()
{
    const TAdapterConfig* C = ChosenForChange();
    if (!C)
        return;
    const TNetSnapshot* Init = nullptr;
    // Both index and MAC must match, so that another adapter which has taken over an old index
    // does not receive foreign settings.
    for (const TNetSnapshot& S : InitSnapshots)
        if (S.Index == C->InterfaceIndex && S.MACAddress == C->MACAddress)
            Init = &S;
    QString Error;
    bool Ok = false;
    // Without a starting snapshot the source is not called; Ok stays false and Done shows this
    // text.
    if (!Init)
        Error = QStringLiteral("the network adapter %1 was not present when this program started").arg(C->InterfaceName);
    else
        Ok = FSource->ApplySnapshot(*Init, &Error);
    Done(Ok, Error);
}

void TIpSettingsForm::bnOkClick() { accept(); }
// Goes through the override below, so during a wait this button stops the DHCP client and the form
// stays open.
void TIpSettingsForm::bnCancelClick() { reject(); }

// Cancel (or closing the window) during the DHCP wait ends the wait, not the form.
void TIpSettingsForm::reject()
{
    // QDialog sends Escape and the window's close button here as well. The form only raises the
    // flag and returns; DhcpDone ends the wait later, and closing the form then takes a second
    // Cancel.
    if (IsWaiting()) {
        FCancel = true;
        lbWait->setText(QStringLiteral("Stopping the DHCP client ..."));
        return;
    }
    QDialog::reject();
}

} // namespace jx::ipsettings
