/*
 * Builds the manual measurement page and keeps its input fields in step with the instrument FW.
 * DataToFields copies the instrument state into the widgets, while the change and click handlers
 * write user input back through FW. The Loading flag and the detached OnChange handlers keep the
 * first direction from setting off the second. FFieldsInCurrent records whether the voltage fields
 * hold amperes at the moment, and the write-back relies on it. The measurement list is made late
 * by List(), and until then the page holds the list's record time and answers its messages. A
 * timer compares the clock with LastRecordTick to take automatic records.
 */
#include "app/JXManualFrame.h"

#include "app/JXInstrument.h"
#include "foundation/JXConsts.h"
#include "foundation/LangManager.h"
#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "platform/MessageIds.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace jx::app {

using namespace jx::foundation;
using jx::touchui::TNumEdit;
using jx::touchui::TPanelButton;

// Shared by all instances of the frame, in milliseconds of the tick clock. Zero means that no
// count has been started yet, which Timer1Timer tests for.
uint32_t TJXManualFrame::LastRecordTick = 0;

namespace {
// Connection -> pictures of A, B and HV ground.
const int ConnPictures[7][3] = {{8, 7, 7}, {7, 8, 7}, {8, 8, 7}, {8, 8, 8}, {7, 8, 8}, {8, 7, 8}, {7, 7, 8}};

// The order of the names matters, because the state index is passed to FW.SetConnection and also
// picks the row of ConnPictures. State 3, "GST A+B", selects {8, 8, 8}, so all three inputs are
// drawn as wired.
TPanelButton* ConnectionButton(QWidget* Parent, const char* Name)
{
    auto* B = new TPanelButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    const QStringList Names = {QStringLiteral("UST A"),   QStringLiteral("UST B"),  QStringLiteral("UST A+B"),
                               QStringLiteral("GST A+B"), QStringLiteral("GST gA"), QStringLiteral("GST gB"),
                               QStringLiteral("GST g(A+B)")};
    for (const QString& N : Names)
        B->AddState(N, 52);
    // Seven names give the states 0 to 6. Another connection needs this limit, the ConnPictures
    // table and the range test in TConnectionFrame::DoUpdate changed together.
    B->SetStateMax(6);
    B->setMinimumSize(128, 44);
    return B;
}

// Sets up a numeric field before any OnChange handler is attached, so the starting value given
// here does not reach the instrument.
TNumEdit* NumField(QWidget* Parent, const char* Name, const QString& Label, const QString& Unit, double Min,
                   double Max, double Value, int Frac)
{
    auto* E = new TNumEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->SetLabelStr(Label);
    E->SetUnitStr(Unit);
    E->SetWithUnit(true);
    E->SetFracLen(Frac);
    E->SetMin(Min);
    E->SetMax(Max);
    E->SetValue(Value);
    return E;
}
} // namespace

// Lays out a caption and a symbol label for each input. The symbols stay blank until the first
// DoUpdate call.
TConnectionFrame::TConnectionFrame(QWidget* Parent) : QWidget(Parent)
{
    auto* L = new QGridLayout(this);
    L->setContentsMargins(2, 2, 2, 2);
    FA = new QLabel(this);
    FB = new QLabel(this);
    FG = new QLabel(this);
    FA->setObjectName(QStringLiteral("imA"));
    FB->setObjectName(QStringLiteral("imB"));
    FG->setObjectName(QStringLiteral("imHVGND"));
    for (QLabel* Im : {FA, FB, FG})
        Im->setProperty("Tag", 98); // pictures, no texts for a language file
    L->addWidget(new QLabel(QStringLiteral("INPUT A"), this), 0, 0);
    L->addWidget(FA, 0, 1);
    L->addWidget(new QLabel(QStringLiteral("INPUT B"), this), 1, 0);
    L->addWidget(FB, 1, 1);
    L->addWidget(new QLabel(QStringLiteral("HVGND"), this), 2, 0);
    L->addWidget(FG, 2, 1);
}

// Translates a connection number into the three symbols. Connection 1 reads row {7, 8, 7}, so A
// and HVGND get the hollow circle and B the filled one. A number outside 0 to 6 sets the pictures
// to -1, which Show turns into empty text, so the table is not read out of bounds.
void TConnectionFrame::DoUpdate(int AConnection)
{
    if (AConnection < 0 || AConnection > 6) {
        ImA = ImB = ImHVGND = -1;
    } else {
        ImA = ConnPictures[AConnection][0];
        ImB = ConnPictures[AConnection][1];
        ImHVGND = ConnPictures[AConnection][2];
    }
    // Picture 8 is the wired input, picture 7 the open one.
    auto Show = [](QLabel* L, int Im) {
        L->setText(Im == 8 ? QStringLiteral("\u25cf") : Im == 7 ? QStringLiteral("\u25cb") : QString());
    };
    Show(FA, ImA);
    Show(FB, ImB);
    Show(FG, ImHVGND);
}

// Composes the status line from the instrument's present state: capacitor source, reference
// capacitance and temperature factor, followed by the stray compensation and CT ratio texts when
// those are enabled. A capacitor setting without a case adds no prefix, and the line then starts
// with the capacitance.
QString GetCnInfoText(const IJXInstrument& FW)
{
    QString Text;
    switch (FW.NominalCapSwitch()) {
    case capIntern: Text = JXConsts::STcCnInt(); break;
    case capExtern: Text = JXConsts::STcCnExt(); break;
    case capCurrentBooster: Text = JXConsts::STcCurrentBooster(); break;
    default: break;
    }
    Text += FloatToStrFmt(7, 3, fkSI, FW.RefCapacitance(), false) + QStringLiteral("F, ");
    Text += JXConsts::STcTempCorrection() + jx::platform::FloatToStr(FW.TempCorrectionFactor());
    const jx::views::TMeasListInfo I = FW.GetMeasListInfo();
    if (I.StrayCalcWithParams)
        Text += JXConsts::STcStrayCompensation();
    if (I.CT_XEnable)
        Text += jx::platform::Format(JXConsts::SCCRatio(), {I.CT_XRatioHgh, I.CT_XRatioLow});
    return Text;
}

// The order of the steps counts: the widgets exist before the handlers are attached, and both
// exist before LoadSettings and DataToFields fill the page. Child widgets, the timer and the
// notify targets get a Qt parent, which deletes them with the page.
TJXManualFrame::TJXManualFrame(QWidget* AOwner, IJXInstrument& AFW) : QWidget(AOwner), FW(AFW)
{
    setObjectName(QStringLiteral("JXManualFrame1"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 4);

    pnJX6145 = new QWidget(this);
    pnJX6145->setObjectName(QStringLiteral("pnJX6145"));
    auto* G = new QGridLayout(pnJX6145);
    lbSetVoltage = new QLabel(QStringLiteral("Set Voltage"), pnJX6145);
    lbSetVoltage->setObjectName(QStringLiteral("lbSetVoltage"));
    edRefVoltage = NumField(pnJX6145, "edRefVoltage", QStringLiteral("Voltage"), QStringLiteral("V"), 0, 12000, 0, 3);
    edRefVoltage->AllowZero = false;
    edRefVoltage->WithCheckLimits = true;
    lbMax = new QLabel(QStringLiteral("Max Voltage"), pnJX6145);
    lbMax->setObjectName(QStringLiteral("lbMax"));
    edMaxACVoltage = NumField(pnJX6145, "edMaxACVoltage", QStringLiteral("Max Voltage"), QStringLiteral("V"), 0, 15000,
                              15000, 0);
    auto* lbFreq = new QLabel(QStringLiteral("Set &Frequency"), pnJX6145);
    lbFreq->setObjectName(QStringLiteral("Label3"));
    edFrequency = NumField(pnJX6145, "edFrequency", QStringLiteral("Frequency"), QStringLiteral("Hz"), 15, 100, 50, 2);
    auto* lbConn = new QLabel(QStringLiteral("Set &Connection"), pnJX6145);
    lbConn->setObjectName(QStringLiteral("Label34"));
    bnConnection = ConnectionButton(pnJX6145, "bnConnection");
    ConnectionFrame1 = new TConnectionFrame(pnJX6145);
    // The labels show their access letters; the main window runs the keys.
    lbFreq->setBuddy(edFrequency);
    lbConn->setBuddy(bnConnection);
    lbRiseSpeed = new QLabel(QStringLiteral("Rise Speed"), pnJX6145);
    lbRiseSpeed->setObjectName(QStringLiteral("lbRiseSpeed"));
    edRiseSpeed = NumField(pnJX6145, "edRiseSpeed", QStringLiteral("Rise Speed"), QStringLiteral("V/s"), 0, 15000, 50, 3);
    edRiseSpeed->SetNumLen(6);
    bnCBMode = new TPanelButton(pnJX6145);
    bnCBMode->setObjectName(QStringLiteral("bnCBMode"));
    bnCBMode->AddState(QStringLiteral("Voltage Mode[%]"), -1);
    bnCBMode->AddState(QStringLiteral("Current Mode[A]"), -1);
    bnCBMode->SetStateMax(1);
    bnCBMode->setMinimumSize(128, 44);
    G->addWidget(lbSetVoltage, 0, 0);
    G->addWidget(edRefVoltage, 0, 1);
    G->addWidget(lbMax, 1, 0);
    G->addWidget(edMaxACVoltage, 1, 1);
    G->addWidget(lbRiseSpeed, 2, 0);
    G->addWidget(edRiseSpeed, 2, 1);
    G->addWidget(lbFreq, 0, 2);
    G->addWidget(edFrequency, 0, 3);
    G->addWidget(lbConn, 1, 2);
    G->addWidget(bnConnection, 1, 3);
    G->addWidget(ConnectionFrame1, 0, 4, 3, 1);
    G->addWidget(bnCBMode, 2, 3);
    Main->addWidget(pnJX6145);

    auto* pnRecord = new QWidget(this);
    pnRecord->setObjectName(QStringLiteral("pnRecord"));
    auto* R = new QHBoxLayout(pnRecord);
    lbConnection1 = new QLabel(QStringLiteral("&Connection"), pnRecord);
    lbConnection1->setObjectName(QStringLiteral("lbConnection1"));
    bnConnection1 = ConnectionButton(pnRecord, "bnConnection1");
    lbConnection1->setBuddy(bnConnection1);
    ConnectionFrame2 = new TConnectionFrame(pnRecord);
    bnRecData = new TPanelButton(pnRecord);
    bnRecData->setObjectName(QStringLiteral("bnRecData"));
    bnRecData->SetCaption(QStringLiteral("Record"));
    bnRecData->setMinimumSize(100, 44);
    bnComment = new TPanelButton(pnRecord);
    bnComment->setObjectName(QStringLiteral("bnComment"));
    bnComment->SetCaption(QStringLiteral("Description"));
    bnComment->setMinimumSize(100, 44);
    bnTools = new TPanelButton(pnRecord);
    bnTools->setObjectName(QStringLiteral("bnTools"));
    // The images of the list's own tools entries.
    const std::pair<const char*, int> Tools[] = {
        {"Tools", 100},          {"Define Columns", 54}, {"Edit Note", 90},       {"New Meas. Serie", 96},
        {"Delete Row(s)", 59},   {"Delete All Rows", 82}, {"Signal Analysis", 123}, {"Test Conditions", 142},
        {"Record Timer", 140},   {"Print Row(s)", 14}};
    for (const auto& [Caption, Image] : Tools)
        bnTools->AddState(QString::fromLatin1(Caption), Image);
    bnTools->SetStateMax(9);
    bnTools->SetPopup(true);
    bnTools->SetCaption(QStringLiteral("Tools"));
    // A menu: the face stays "Tools" (entry 0, not offered) while a tool runs.
    bnTools->SetPopupButton(true);
    bnTools->PopupStateMin = 0;
    bnTools->PopupStateMax = 9;
    bnTools->setMinimumSize(100, 44);
    pbRecord = new QProgressBar(pnRecord);
    pbRecord->setObjectName(QStringLiteral("pbRecord"));
    pbRecord->hide();
    lbTestInfo = new QLabel(pnRecord);
    lbTestInfo->setObjectName(QStringLiteral("lbTestInfo"));
    lbTestInfo->setProperty("Tag", 98); // composed at run time
    lbTestInfo->setWordWrap(true);      // a narrow row (bridge models) breaks the line rather than cutting it
    R->addWidget(lbConnection1);
    R->addWidget(bnConnection1);
    R->addWidget(ConnectionFrame2);
    R->addWidget(bnRecData);
    R->addWidget(bnComment);
    R->addWidget(bnTools);
    R->addWidget(pbRecord);
    R->addWidget(lbTestInfo, 1);
    Main->addWidget(pnRecord);

    // The list is made when the page is first shown; until then the page
    // keeps what the list would have read at its creation.
    FListPrints = FW.HasActiveLinePrinter() && !FW.IsSimulation();
    // Without a configuration file name there is nothing to read, and FListRecordTime keeps its
    // initial value.
    if (!FW.CFGFileName().isEmpty())
        FListRecordTime = jx::platform::TMemIniFile(FW.CFGFileName())
                              .ReadInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), 0);
    // Without the list's print action the tools end at "Record Timer".
    if (!FListPrints) {
        // The states run from 0 to 9, so a maximum of 8 cuts off exactly the print entry and
        // leaves the other numbers unchanged.
        bnTools->SetStateMax(8);
        bnTools->PopupStateMax = 8;
    }

    edRefVoltage->OnChange = [this](TNumEdit*) { edRefVoltageChange(); };
    edMaxACVoltage->OnChange = [this](TNumEdit*) { edMaxACVoltageChange(); };
    edFrequency->OnChange = [this](TNumEdit*) { edFrequencyChange(); };
    // The rise speed has no handler of its own. ChangeFields writes the whole set of fields back,
    // not just this one.
    edRiseSpeed->OnChange = [this](TNumEdit*) { ChangeFields(); };
    // Both connection buttons share one handler, which takes the new state from the button that
    // was clicked and then brings the other into line.
    bnConnection->OnClick = [this](TPanelButton* B) { bnConnectionClick(B); };
    bnConnection1->OnClick = [this](TPanelButton* B) { bnConnectionClick(B); };
    bnCBMode->OnClick = [this](TPanelButton*) { bnCBModeClick(); };
    bnRecData->OnClick = [this](TPanelButton*) { bnRecDataClick(); };
    bnComment->OnClick = [this](TPanelButton*) { bnCommentClick(); };
    bnTools->OnClick = [this](TPanelButton*) { bnToolsClick(); };

    // At four ticks a second the progress bar, which counts whole seconds, keeps up, and a due
    // record starts about a quarter of a second late at most while the event loop is free.
    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1->start();

    // Two message targets are made: FHandle serves the page itself, while FListHandle stands in
    // for the list and passes messages on once the list exists.
    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXManualFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    FListHandle = new jx::platform::TNotifyTarget(this);
    FListHandle->setObjectName(QStringLiteral("JXManualListHandle"));
    FListHandle->SetHandler([this](jx::platform::TMessage& M) { HandleListMessage(M); });

    Loading = false;
    // LoadSettings sets the visibility by instrument model first. DataToFields then refines it by
    // regulation mode, so swapping the two could bring back fields that the mode has hidden.
    LoadSettings();
    DataToFields();
    // In language build mode the page writes its list's texts with its own,
    // before the other lists write their shared section.
    if (FW.LanguageBuildMode())
        List();
}

// Makes the list on the first call and returns the same one afterwards. The page being shown, a
// remote record or a tools entry can each be that first call, so callers that need the list use
// this method, while code that must not create it tests ML.
jx::views::TJXMeasList* TJXManualFrame::List()
{
    if (ML)
        return ML;
    // ML is assigned before the steps below run, so a call of List() from within them, for
    // instance from OnListMade, gets this list and does not build a second one.
    ML = new jx::views::TJXMeasList(this, FW, FW.Document(), &FW, FW.CFGFileName());
    // What a list made with the page would hold by now.
    ML->RecordTime = FListRecordTime;
    if (ML->acPrintRow->isVisible() != FListPrints) {
        ML->acPrintRow->setVisible(FListPrints);
        // With n states the last index is n - 1, and leaving out the print entry makes it n - 2.
        // For 11 states that is 10 or 9. This depends on print being the last entry of the list's
        // menu.
        const int Max = FListPrints ? ML->bnTools->StateCount() - 1 : ML->bnTools->StateCount() - 2;
        ML->bnTools->SetStateMax(Max);
        ML->bnTools->PopupStateMax = Max;
    }
    ML->LoadFromXML(0);
    // The cast relies on the constructor having given the page a QVBoxLayout. The stretch factor
    // of 1 hands the spare height to the list, since the panels above were added without one.
    static_cast<QVBoxLayout*>(layout())->addWidget(ML, 1);
    if (OnListMade)
        OnListMade(*ML);
    // Translated as the page was; the page's texts of the moment follow.
    if (auto* Lang = findChild<jx::foundation::TLangComponent*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Clears the events still queued for the language component, because the language change
        // is sent directly on the next line. DataToFields must come after it, as it sets captions
        // that depend on the regulation mode and that a translation could overwrite.
        QCoreApplication::removePostedEvents(Lang);
        jx::platform::SendMessage(Lang, jx::WM_LANGUAGE_CHANGED, 0, 0);
        DataToFields();
    }
    ML->sgMeasData->AdjustWidths(true, true);
    // Qt does not show a child at once when it is added to a parent that is already visible, so
    // the list needs its own call here.
    if (isVisible())
        ML->show();
    return ML;
}

// Later show events find the list in place, so List() then simply returns it.
void TJXManualFrame::showEvent(QShowEvent* E)
{
    List();
    QWidget::showEvent(E);
}

// Once the list exists it handles its own messages. Before that, only the record time is saved and
// loaded here, so a change of settings does not lose it while the page has never been shown.
void TJXManualFrame::HandleListMessage(jx::platform::TMessage& M)
{
    if (ML) {
        ML->Handle()->Dispatch(M);
        return;
    }
    // The list's own keys, as the list keeps them.
    const QString Cfg = FW.CFGFileName();
    switch (M.Msg) {
    case WM_SETTINGS_CHANGED:
        if (!Cfg.isEmpty()) {
            jx::platform::TMemIniFile Ini(Cfg);
            Ini.WriteInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), FListRecordTime);
            // TMemIniFile changes its copy in memory, and UpdateFile is what writes the value to
            // disk.
            Ini.UpdateFile();
        }
        break;
    case WM_LOAD_SETTINGS:
        // The present value serves as the default, so a file without the key leaves the record
        // time as it was.
        if (!Cfg.isEmpty())
            FListRecordTime = jx::platform::TMemIniFile(Cfg).ReadInteger(QStringLiteral("JXManual"),
                                                                          QStringLiteral("RecordTime"), FListRecordTime);
        break;
    default:
        // The document is read when the list is made.
        break;
    }
}

// Messages for the page. Settings and status changes refresh the fields from the instrument, and a
// newly read document can supply the maximum voltage.
void TJXManualFrame::HandleMessage(jx::platform::TMessage& M)
{
    using namespace jx::views;
    switch (M.Msg) {
    case WM_SETTINGS_CHANGED:
        DataToFields();
        StoreSettings();
        break;
    case WM_STATUS_CHANGED:
        DataToFields();
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        DataToFields();
        break;
    case WM_DOC_READ:
        if (auto* Doc = FW.Document()) {
            const auto Setup = Doc->JX().Setup();
            // The document's maximum is taken over only if it has such an entry and no run voltage
            // limits are in force. Those limits take precedence over the stored value.
            if (Setup.HasChild("MaxACVoltage") && !FW.HasRunVoltageLimits()) {
                // The document stores the number in the program's number format.
                const QString V = QString::fromUtf8(Setup.Node().child("MaxACVoltage").attribute("Value").value());
                double D = 0;
                // Blank or unreadable text leaves the instrument's maximum untouched instead of
                // setting it to 0.
                if (!V.trimmed().isEmpty() && jx::platform::TryStrToFloat(V.trimmed(), D))
                    FW.SetMaxACVoltage(D);
            }
        }
        // Tests ML and does not call List(), so reading a document does not create the list early.
        if (ML)
            ML->sgMeasData->AdjustWidths(true, true);
        break;
    case WM_REMOTE_RECORD:
        // A remote record can arrive before the page was ever shown. List() then makes the list
        // first, so the record has somewhere to go.
        List()->acRecordExecute();
        break;
    default:
        break;
    }
}

// Chooses the visible parts by instrument model. The second connection button, in the record row,
// appears for model 6105 alone.
void TJXManualFrame::LoadSettings()
{
    pnJX6145->setVisible(FW.IsZavra());
    lbRiseSpeed->setVisible(FW.IsZavra());
    edRiseSpeed->setVisible(FW.IsZavra());
    const bool Is6105 = FW.JXModel() == 6105;
    lbConnection1->setVisible(Is6105);
    bnConnection1->setVisible(Is6105);
    ConnectionFrame2->setVisible(Is6105);
}

// A callback set from outside decides when present, and otherwise the instrument is asked.
bool TJXManualFrame::InMeasureMode() const
{
    if (IsMeasureMode)
        return IsMeasureMode();
    return FW.InMeasureMode();
}

// Qt's isVisible is also false when a parent is hidden, so a page in the background counts as not
// showing and its edit handlers ignore changes.
bool TJXManualFrame::Showing() const
{
    return isVisible();
}

// Copies the instrument state into the widgets. Limits, units, captions and visibility depend on
// the regulation mode, so they are set together with the values.
void TJXManualFrame::DataToFields()
{
    Loading = true;
    // Takes the field's OnChange away while F runs and puts it back afterwards, so that changing
    // limits or values does not write back to the instrument. F must not assign OnChange itself,
    // since the old handler replaces it.
    auto Quiet = [](TNumEdit* E, auto&& F) {
        auto Old = std::move(E->OnChange);
        E->OnChange = nullptr;
        F();
        E->OnChange = std::move(Old);
    };
    const bool Remote = FW.RemoteControlled();
    // The 6125 (and its LAN variant) has one fixed connection.
    const bool Is6125 = FW.JXModel() == 6125 || FW.JXModel() == 6126;
    bnConnection->setEnabled(!Is6125 && !Remote);
    const bool SourceOk = !FW.ExternalACSource() && !Remote;
    edRefVoltage->setEnabled(SourceOk);
    edFrequency->setEnabled(SourceOk);
    edMaxACVoltage->setEnabled(SourceOk);
    Quiet(edFrequency, [&] {
        edFrequency->SetMin(FW.MinFrequency());
        edFrequency->SetMax(FW.MaxFrequency());
    });
    Quiet(edMaxACVoltage, [&] {
        // The lower of the user's and the system's limit applies: 10000 and 12000 give 10000.
        edMaxACVoltage->SetMax(std::min(FW.UserMaxACVoltage(), FW.GetMaxSystemACVoltage()));
        // The value is set even if the field is hidden further down, because FieldsToData reads it
        // back from there outside current mode.
        edMaxACVoltage->SetValue(FW.MaxACVoltage());
    });
    bnCBMode->SetState(FW.RegulationMode());
    const bool CB = FW.NominalCapSwitch() == capCurrentBooster;
    // This branch covers regulation in percent or amperes. The volt fields in the other branch
    // need automatic voltage and, on a Zavra model, no current booster.
    if (!FW.AutoVoltageEnabled() || (FW.IsZavra() && CB)) {
        lbMax->hide();
        lbRiseSpeed->hide();
        edRiseSpeed->hide();
        bnCBMode->show();
        QString Caption;
        // Both conditions are needed for ampere fields. In current regulation without the booster
        // the percent branch below is used.
        if (CB && FW.RegulationMode() == rmCurrent) {
            Caption = JXConsts::SSetCurrentCB();
            Quiet(edRefVoltage, [&] {
                edRefVoltage->SetMax(FW.MaxACCurrent());
                edRefVoltage->SetUnitStr(QStringLiteral("A"));
                edRefVoltage->SetValue(FW.RefACCurrent());
            });
            Quiet(edMaxACVoltage, [&] {
                edMaxACVoltage->show();
                edMaxACVoltage->SetMax(FW.GetMaxSystemACCurrent());
                edMaxACVoltage->SetUnitStr(QStringLiteral("A"));
                edMaxACVoltage->SetValue(FW.MaxACCurrent());
            });
            edMaxACVoltage->SetLabelStr(QStringLiteral("Max Current (CB)"));
            // Remembers what the fields hold now, not which mode is selected. The mode can change
            // before the fields are refilled, and FieldsToData must still interpret the numbers by
            // their old unit.
            FFieldsInCurrent = true;
        } else {
            Quiet(edRefVoltage, [&] {
                edRefVoltage->SetMax(100);
                edRefVoltage->SetUnitStr(QStringLiteral("%"));
                edRefVoltage->SetValue(FW.RefACVoltage());
            });
            edMaxACVoltage->hide();
            edMaxACVoltage->SetLabelStr(JXConsts::SMaxVoltage());
            FFieldsInCurrent = false;
            Caption = CB ? JXConsts::SSetVoltageCB() : JXConsts::SSetVoltagePC();
        }
        lbSetVoltage->setText(Caption);
        edRefVoltage->SetLabelStr(Caption);
    } else {
        bnCBMode->hide();
        lbMax->setVisible(FW.IsZavra());
        edMaxACVoltage->setVisible(FW.IsZavra());
        lbRiseSpeed->setVisible(FW.IsZavra());
        edRiseSpeed->setVisible(FW.IsZavra());
        Quiet(edRefVoltage, [&] {
            edRefVoltage->SetMin(0);
            // The set voltage may not exceed the maximum set on the instrument or the user's own
            // limit, whichever is lower.
            edRefVoltage->SetMax(std::min(FW.UserMaxACVoltage(), FW.MaxACVoltage()));
            edRefVoltage->SetUnitStr(QStringLiteral("V"));
            edRefVoltage->SetValue(FW.RefACVoltage());
        });
        Quiet(edMaxACVoltage, [&] { edMaxACVoltage->SetUnitStr(QStringLiteral("V")); });
        // A current-booster label does not stay on the voltage field.
        edMaxACVoltage->SetLabelStr(JXConsts::SMaxVoltage());
        FFieldsInCurrent = false;
        lbSetVoltage->setText(JXConsts::SSetVoltage());
        edRefVoltage->SetLabelStr(JXConsts::SSetVoltage());
    }
    // Both buttons show the connection the instrument reports, and the symbols are then derived
    // from the button states, so UpdateConnectionBtns has to follow.
    bnConnection->SetState(FW.actConnection());
    bnConnection1->SetState(FW.actConnection());
    UpdateConnectionBtns();
    Quiet(edFrequency, [&] { edFrequency->SetValue(FW.ACSourceFrequency()); });
    Quiet(edRiseSpeed, [&] { edRiseSpeed->SetValue(FW.ACVoltRiseSpeed()); });
    lbTestInfo->setText(GetCnInfoText(FW));
    Loading = false;
}

void TJXManualFrame::UpdateConnectionBtns()
{
    ConnectionFrame1->DoUpdate(bnConnection->State());
    ConnectionFrame2->DoUpdate(bnConnection1->State());
}

// Warns about a value out of range and changes nothing. The limit is divided by 1000 for the text,
// so a maximum of 12000 V appears as 12.
void TJXManualFrame::Refuse(double AMax)
{
    jx::platform::UiServices().MessageBox(
        jx::platform::Format(JXConsts::SErrValBetween(), {jx::platform::FloatToStr(AMax / 1000)}), FW.ModelName(),
        {jx::platform::mbOK}, jx::platform::mtWarning, jx::platform::mbOK);
}

// Sends a new set value to the instrument at once. Changes made while the page is hidden or being
// filled are ignored, as they do not come from the user.
void TJXManualFrame::edRefVoltageChange()
{
    if (!Showing() || !pnJX6145->isVisible() || Loading)
        return;
    const double V = edRefVoltage->Value();
    const bool CB = FW.NominalCapSwitch() == capCurrentBooster;
    // Checked in volts, for automatic voltage without the booster. With a maximum of 12000, an
    // entry of 12500 is refused and the instrument keeps its previous set value.
    if (!CB && FW.AutoVoltageEnabled() && (V < 0 || V > FW.MaxACVoltage())) {
        Refuse(FW.MaxACVoltage());
        return;
    }
    if (CB && FW.RegulationMode() == rmCurrent && (V < 0 || V > FW.MaxACCurrent())) {
        Refuse(FW.MaxACCurrent());
        return;
    }
    if (FW.RegulationMode() == rmCurrent)
        FW.SetACCurrent(V, true);
    else
        FW.SetACVoltage(V, true);
}

void TJXManualFrame::edMaxACVoltageChange()
{
    if (!Showing() || !pnJX6145->isVisible() || Loading)
        return;
    const double V = edMaxACVoltage->Value();
    const bool CB = FW.NominalCapSwitch() == capCurrentBooster;
    if (FFieldsInCurrent) {
        // The field holds the booster's maximum current: it sets that
        // maximum and never the maximum voltage.
        if (V < 0 || V > FW.GetMaxSystemACCurrent()) {
            Refuse(FW.GetMaxSystemACCurrent());
            return;
        }
        FW.SetMaxACCurrent(V);
        FW.SettingsChanged(true, 0);
        return;
    }
    if (V > 15000 || (!CB && FW.AutoVoltageEnabled() && !FW.ExternalACSource() && V < 0)) {
        Refuse(FW.GetMaxSystemACVoltage());
        return;
    }
    FW.SetMaxACVoltage(V);
    // The document receives the maximum read back from the instrument, not the number typed, so
    // the two agree even if the instrument adjusted it.
    if (auto* Doc = FW.Document())
        Doc->JX().Setup().MaxACVoltage().SetValue(FW.MaxACVoltage());
    FW.SettingsChanged(true, 0);
}

void TJXManualFrame::edFrequencyChange()
{
    if (!Showing() || Loading)
        return;
    FW.SetACSourceFrequency(edFrequency->Value());
    FW.SettingsChanged(false, 0);
}

// Passes the chosen connection on and then sets both buttons from what the instrument reports, so
// they agree with each other and with the instrument.
void TJXManualFrame::bnConnectionClick(TPanelButton* Sender)
{
    if (Loading)
        return;
    FW.SetConnection(Sender->State());
    bnConnection->SetState(FW.actConnection());
    bnConnection1->SetState(FW.actConnection());
    UpdateConnectionBtns();
}

// The mode changes first, but the fields may still hold numbers of the old one. If they show 5 A
// when voltage mode is chosen, FFieldsInCurrent is still true until the next refill, and the 5 is
// stored as a current, not as a voltage.
void TJXManualFrame::bnCBModeClick()
{
    if (Loading)
        return;
    FW.SetRegulationMode(TRegulationMode(bnCBMode->State()));
    ChangeFields();
}

// Writes the fields back and then announces the change. The order matters because whoever reacts
// to the announcement should find the new values in the instrument.
void TJXManualFrame::ChangeFields()
{
    if (!Showing() || Loading)
        return;
    FieldsToData();
    FW.SettingsChanged(false, 0);
}

// The counterpart of DataToFields: writes the connection, set value, rise speed and frequency in
// one go. It assumes that the fields were filled before, since it also stores those the user did
// not touch.
void TJXManualFrame::FieldsToData()
{
    FW.SetConnection(bnConnection->State());
    // With the current booster in current regulation the fields hold the
    // current and its maximum: they never become voltages.
    if (FFieldsInCurrent) {
        FW.SetACCurrent(edRefVoltage->Value(), true);
    } else {
        FW.SetACVoltage(edRefVoltage->Value(), true);
        FW.SetMaxACVoltage(edMaxACVoltage->Value());
    }
    FW.SetACVoltRiseSpeed(edRiseSpeed->Value());
    FW.SetACSourceFrequency(edFrequency->Value());
    if (auto* Doc = FW.Document())
        Doc->JX().Setup().MaxACVoltage().SetValue(FW.MaxACVoltage());
    StoreSettings();
}

void TJXManualFrame::bnToolsClick()
{
    // Popup states 1 .. 9 in the order of the tools list.
    switch (bnTools->State()) {
    case 1: List()->acDefineColumnsExecute(); break;
    case 2: List()->acEditNoteExecute(); break;
    case 3: List()->acNewMeasSerieExecute(); break;
    case 4: List()->acDeleteRowExecute(); break;
    case 5: List()->acDeleteAllRowsExecute(); break;
    case 6: List()->acSignalAnalysisExecute(); break;
    case 7: List()->acTestConditionsExecute(); break;
    case 8: List()->acRecordTimerExecute(); break;
    // The page's entry 9 corresponds to state 10 in the list's own menu, so the two numberings
    // must not be mixed up.
    case 9: List()->RunToolsState(10); break;
    default: break;
    }
    // Returns the button to its "Tools" entry. State 0 has no case above, so it starts no tool.
    bnTools->ChoosePopupState(0);
}

// Runs the automatic records. Counting needs an existing list with its timer enabled and a
// positive time, no running sequence, measuring not stopped, and high voltage on unless the
// instrument is outside measure mode.
void TJXManualFrame::Timer1Timer()
{
    const uint32_t Now = jx::platform::GetTickCount();
    const bool Sequence = IsSequenceRunning && IsSequenceRunning();
    // Only the list's own record-timer dialog switches automatic records on.
    if (ML && (FW.IsHVOn() || !InMeasureMode()) && !Sequence && !FW.GetMeasuringStopped() && ML->RecordTimeEnabled &&
        ML->RecordTime > 0) {
        // Starts the count when the very first tick already meets the conditions. Otherwise the
        // idle branch has set the time before.
        if (LastRecordTick == 0)
            LastRecordTick = Now;
        pbRecord->setRange(0, ML->RecordTime);
        // Unsigned subtraction stays right when the 32-bit tick counter wraps around. With a
        // record time of 30, an elapsed 12500 ms shows as 12 of 30, and the record is due at 30000
        // ms.
        pbRecord->setValue(int((Now - LastRecordTick) / 1000));
        pbRecord->show();
        if (Now - LastRecordTick >= uint32_t(ML->RecordTime) * 1000u) {
            ML->AddMeasurement(true, JXConsts::SAutoRecord(), -1);
            // Counts on from the present tick, so a long delay leads to one record and not to a
            // burst that catches up on missed ones.
            LastRecordTick = Now;
        }
    } else {
        // Moving the start along while idle means that a full interval passes before the first
        // record once the conditions are met, and that an interruption discards the time counted
        // so far.
        LastRecordTick = Now;
        pbRecord->hide();
    }
}

} // namespace jx::app
