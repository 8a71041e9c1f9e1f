// The setup page's "Options" tab: language, start-up, printing, input, remote access and the data folder.
#include "app/JXSetupLocal.h"

namespace jx::app {

// Builds the controls of the Options tab and holds the handlers of its special buttons. Most
// buttons pass themselves to DoChangeFields. The data path, remote setup, password, go-to-local
// and factory handlers act on the path unit, the remote parser or the instrument directly. Widgets
// are created first, then wired to their handlers and placed in nested grids, and the language
// list is filled last. The handlers check or ask first and change shared state only after that, so
// a refused step leaves the old settings in force.
void TJXSetupFrame::BuildTabOptions()
{
    auto* L = new QGridLayout(tbOptions);
    bnLanguage = Choice(tbOptions, "bnLanguage", {"English"});
    bnLanguage->SetPopup(true);
    bnStartup = Choice(tbOptions, "bnStartup", {"Select Start Up", "Quick Start Up", "File Manager", "Load Last File"});
    bnLinePrinter = Choice(tbOptions, "bnLinePrinter", {"No Printing", "Always", "Only At Manual", "Only At Sequence"});
    lbLinePrint = Label(tbOptions, "lbLinePrint", QStringLiteral("Line Print"));
    bnEnableMandats = TwoState(tbOptions, "bnEnableMandats", "Enable Mandatories");
    bnFactorySettings = Choice(tbOptions, "bnFactorySettings", {"Load Factory Settings"}, 134);
    sbUserInterface = Choice(tbOptions, "sbUserInterface", {"External", "Touchscreen"});
    sbUserInput = Choice(tbOptions, "sbUserInput", {"No Input Lists", "Use Input Lists"});
    // These buttons share one handler. The sender is passed on, so DoChangeFields can tell which
    // setting was changed.
    for (TPanelButton* B : {bnLanguage, bnStartup, bnLinePrinter, sbUserInterface, sbUserInput})
        B->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
    bnEnableMandats->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
    // Loading factory settings is an action, not a field value, so this button bypasses
    // DoChangeFields and asks for confirmation in its own handler.
    bnFactorySettings->OnClick = [this](TPanelButton*) { bnFactorySettingsClick(); };

    gbRemoteAccess = Group(tbOptions, "gbRemoteAccess", "Remote Access ");
    auto* GR = new QGridLayout(gbRemoteAccess);
    bnRemoteEnable = TwoState(gbRemoteAccess, "bnRemoteEnable", "Enable");
    bnGoToLocal = Choice(gbRemoteAccess, "bnGoToLocal", {"Go To Local"}, 130);
    bnRemoteSetup = Choice(gbRemoteAccess, "bnRemoteSetup", {"Config"}, 16);
    edRemotePassword = new TAscEdit(gbRemoteAccess);
    edRemotePassword->setObjectName(QStringLiteral("edRemotePassword"));
    edRemotePassword->SetSectionName(QStringLiteral("JXSetupFrame.TntAscEdit1"));
    // The password never goes to an entry list or the clipboard.
    edRemotePassword->SetInsertMode(jx::touchui::imNoInsert);
    edRemotePassword->setEchoMode(QLineEdit::Password);
    edRemotePassword->setContextMenuPolicy(Qt::NoContextMenu);
    // The stars show whenever the field is empty, which is its normal state because
    // edRemotePasswordChange clears it after each entry. They do not tell whether a password is
    // set.
    edRemotePassword->setPlaceholderText(QStringLiteral("****"));
    pnLan = new QWidget(gbRemoteAccess);
    pnLan->setObjectName(QStringLiteral("pnLan"));
    auto* GL = new QGridLayout(pnLan);
    lbServerName = Label(pnLan, "lbServerName", QString());
    lbIPAddress = Label(pnLan, "lbIPAddress", QStringLiteral("--"));
    lbPort = Label(pnLan, "lbPort", QString());
    GL->addWidget(new QLabel(QStringLiteral("Server:"), pnLan), 0, 0);
    GL->addWidget(lbServerName, 0, 1);
    GL->addWidget(new QLabel(QStringLiteral("IP Address:"), pnLan), 1, 0);
    GL->addWidget(lbIPAddress, 1, 1);
    GL->addWidget(new QLabel(QStringLiteral("Port:"), pnLan), 2, 0);
    GL->addWidget(lbPort, 2, 1);
    pnRS232 = new QWidget(gbRemoteAccess);
    pnRS232->setObjectName(QStringLiteral("pnRS232"));
    lbRS232Info = Label(pnRS232, "lbRS232Info", QString());
    (new QVBoxLayout(pnRS232))->addWidget(lbRS232Info);
    // The LAN and RS232 panels have separate rows in the group's grid. Only the LAN panel is
    // visible after building, and the hidden one takes up no room.
    pnRS232->hide();
    GR->addWidget(bnRemoteEnable, 0, 0);
    GR->addWidget(bnGoToLocal, 0, 1);
    GR->addWidget(bnRemoteSetup, 0, 2);
    GR->addWidget(new QLabel(QStringLiteral("REN Password"), gbRemoteAccess), 1, 0);
    GR->addWidget(InPanel(gbRemoteAccess, edRemotePassword), 1, 1, 1, 2);
    GR->addWidget(pnLan, 2, 0, 1, 3);
    GR->addWidget(pnRS232, 3, 0, 1, 3);
    bnRemoteEnable->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
    bnGoToLocal->OnClick = [this](TPanelButton*) { bnGoToLocalClick(); };
    bnRemoteSetup->OnClick = [this](TPanelButton*) { bnRemoteSetupClick(); };
    edRemotePassword->OnChange = [this](TAscEdit*) { edRemotePasswordChange(); };

    GroupBox6 = Group(tbOptions, "GroupBox6", " Data Directory");
    auto* GP = new QHBoxLayout(GroupBox6);
    lbQVOXPath = Label(GroupBox6, "lbQVOXPath", QStringLiteral("Zavra Data Path:"));
    bnDataPath = Choice(GroupBox6, "bnDataPath", {"Browse"}, 16);
    bnDataPath->OnClick = [this](TPanelButton*) { bnDataPathClick(); };
    GP->addWidget(new QLabel(QStringLiteral("Path:"), GroupBox6));
    // The stretch of 1 gives the path text all the spare width, so the Browse button keeps its own
    // size at the right.
    GP->addWidget(lbQVOXPath, 1);
    GP->addWidget(bnDataPath);

    L->addWidget(new QLabel(QStringLiteral("Language"), tbOptions), 0, 0);
    L->addWidget(bnLanguage, 0, 1);
    L->addWidget(new QLabel(QStringLiteral("Start Up"), tbOptions), 1, 0);
    L->addWidget(bnStartup, 1, 1);
    L->addWidget(lbLinePrint, 2, 0);
    L->addWidget(bnLinePrinter, 2, 1);
    L->addWidget(bnEnableMandats, 3, 1);
    L->addWidget(bnFactorySettings, 4, 1);
    L->addWidget(new QLabel(QStringLiteral("Keyboard"), tbOptions), 5, 0);
    L->addWidget(sbUserInterface, 5, 1);
    L->addWidget(new QLabel(QStringLiteral("User Input"), tbOptions), 6, 0);
    L->addWidget(new QLabel(QStringLiteral("DUT, Conditions,.."), tbOptions), 7, 0);
    L->addWidget(sbUserInput, 6, 1);
    // The remote group covers rows 0 to 4 of the third column, and the data directory group starts
    // at row 5 below it. A new row on the left must keep these spans in step.
    L->addWidget(gbRemoteAccess, 0, 2, 5, 1);
    L->addWidget(GroupBox6, 5, 2, 2, 1);

    // The language button lists the languages of the language manager.
    const QStringList Languages = FInstrument.Languages().Names;
    // With no languages found the button keeps its built-in "English" caption, so it is never left
    // without a state.
    if (!Languages.isEmpty()) {
        bnLanguage->SetCaptionItems(QStringList());
        // Each entry is cut down to its file name without folder and last suffix, so
        // "lang/German.txt" would show as "German". The states follow the order of Names.
        for (const QString& N : Languages)
            bnLanguage->AddState(QFileInfo(N).completeBaseName(), -1);
        // States count from 0, so three languages give a highest state of 2. The click range and
        // the popup range are set separately and must agree.
        bnLanguage->SetStateMax(bnLanguage->StateCount() - 1);
        bnLanguage->PopupStateMax = bnLanguage->StateCount() - 1;
    }
}

// ---- handlers -------------------------------------------------------------------------------------

void TJXSetupFrame::bnDataPathClick()
{
    auto& U = jx::instrument::FWUnit();
    // Folder starts as the present path and is replaced by the dialog's choice. Cancelling leaves
    // everything as it was.
    QString Folder = U.QVOXPath;
    if (!jx::platform::UiServices().SelectFolder(QStringLiteral("Data Directory"), U.QVOXPath, Folder))
        return;
    // The path is brought to one form: forward slashes and no slash at the end. "/data/lab/"
    // becomes "/data/lab" for the question, and Root then adds exactly one slash again.
    Folder = QDir::fromNativeSeparators(Folder);
    if (Folder.endsWith(u'/'))
        Folder.chop(1);
    if (!Ask(Format(JXConsts::SMsgUseDefaultDirectory(), {Folder})))
        return;
    // The paths built here all end in a slash, and Working lies inside Data, so its parent comes
    // earlier in the loop below.
    const QString Root = Folder + u'/';
    const QString Data = Root + QStringLiteral("Data/"), Working = Data + QStringLiteral("Working/"),
                  Templates = Root + QStringLiteral("Templates/"), Bitmap = Root + QStringLiteral("Bitmap/");
    // The folders are made first; a folder that cannot be made keeps the old ones.
    for (const QString& F : {Root, Data, Working, Templates, Bitmap})
        if (!QDir().mkpath(F) || !QFileInfo(F).isWritable()) {
            // Leaving at the first failure means none of the stored paths has been touched yet.
            // Folders made earlier in the loop stay on the disk.
            Msg(Format(JXConsts::SErrWritingFile(), {F}));
            return;
        }
    // The five paths change together, after every folder has passed the check, so they cannot
    // point to a mix of old and new roots.
    U.QVOXPath = Root;
    U.DataPath = Data;
    U.WorkingPath = Working;
    U.TemplatesPath = Templates;
    U.BitmapPath = Bitmap;
    lbQVOXPath->setText(ShortPath(Root));
    if (OnDocumentFolderChanged)
        OnDocumentFolderChanged(Data);
    // The paths are already switched at this point, so whoever reacts to the change reads the new
    // ones. This runs even when no folder callback is set.
    FInstrument.SettingsChanged(true, 0);
}

// Runs the remote configuration, through the OnRemoteSetupDialog callback if one is set and
// otherwise through the built-in dialog. Without a remote object it does nothing, and a cancelled
// dialog stores nothing.
void TJXSetupFrame::bnRemoteSetupClick()
{
    auto* R = jx::remote::JXRemote;
    if (!R)
        return;
    bool Ok = false;
    if (OnRemoteSetupDialog)
        Ok = OnRemoteSetupDialog();
    else
        Ok = RemoteSetupDialog()->ExecuteFor(*R) == QDialog::Accepted;
    if (!Ok)
        return;
    // Storing and passing on the settings comes before the port check, so that the check below
    // looks at the device as the new configuration left it. It applies only when RS232 is the
    // active device.
    StoreSettings();
    DoChangeSettings();
    // The port did not open: its open failed or its device is not there.
    if (R->Parser->GetActDevice() == R->RS232Device && R->RS232Device &&
        (R->RS232Device->ErrorCode == jx::bus::ceComOpen || !QFileInfo::exists(QString::fromLocal8Bit(R->RS232Device->DevicePath()))))
        Msg(JXConsts::SErrComPortUsed());
}

// Takes a new password from the field and hands it to the parser as UTF-8. "abc" is refused with a
// message, while "abcd" is accepted. The field is emptied in both cases.
void TJXSetupFrame::edRemotePasswordChange()
{
    const QString T = edRemotePassword->text();
    // Clearing the field below is itself a change of text. If that calls this handler again, the
    // empty text ends it here without a second message.
    if (T.isEmpty())
        return;
    auto* R = jx::remote::JXRemote;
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

// Drops the remote state first and sends the status message afterwards, so that receivers who ask
// for the state find it already local.
void TJXSetupFrame::bnGoToLocalClick()
{
    if (auto* R = jx::remote::JXRemote) {
        R->Parser->SetRemoteControlled(false);
        FInstrument.SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
    }
}

// Factory settings are loaded only after the user agrees to the question.
void TJXSetupFrame::bnFactorySettingsClick()
{
    if (Ask(JXConsts::SMsgUseFactory()))
        FInstrument.LoadFactorySettings();
}

} // namespace jx::app
