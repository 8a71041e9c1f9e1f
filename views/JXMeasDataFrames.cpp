/*
 * Shows four measured values in large digits, each under its own choice button, and can put a
 * small scope where the fourth value stands. A button's state is a position in the source's value
 * catalogue, so BuildUserList has to fill the lists before stored states are loaded, because
 * loading clamps them to those lists. A click writes the choices to the configuration file and to
 * the test document, and a document read brings them back. New results reach HandleMessage through
 * the frame's handle and lead to DoUpdate and PaintScope; they are passed over while the frame is
 * hidden.
 */
#include "views/JXMeasDataFrames.h"

#include <cmath>

#include "document/QVXML.h"
#include "platform/IniFile.h"
#include "touchui/PanelButton.h"
#include "platform/MessageIds.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace jx::views {

using jx::touchui::TPanelButton;
using namespace jx::signal;

// Set around the drawing in HandleMessage, so a result message that comes in while a frame is
// still drawing cannot start a second pass inside the first.
bool TJXMeasDataFrame::Busy = false;
// The first row serves the frame with DisplayIndex 0, the second row the other frame, with one
// column for each display. The numbers are button states, that is catalogue positions, so they
// depend on the order of the catalogue.
const int TJXMeasDataFrame::NewDocStates[2][4] = {{11, 1, 25, 16}, {15, 14, 44, 72}};

namespace {
const QString Section = QStringLiteral("JXMain");
// Label colours: overload, accurate, otherwise.
const QColor ClOlive(128, 128, 0), ClLime(0, 255, 0), ClGreen(0, 128, 0);
} // namespace

// Builds the four columns and the message handle but leaves the choice lists empty; BuildUserList
// fills them when a document or settings message asks for it. The object names carry DisplayIndex
// + 1, which keeps the widgets and handles of two frames apart.
TJXMeasDataFrame::TJXMeasDataFrame(QWidget* Parent, IJXSignalSource& ASource, int ADisplayIndex)
    : QWidget(Parent), DisplayIndex(ADisplayIndex), FW(ASource)
{
    setObjectName(QStringLiteral("JXMeasDataFrame%1").arg(ADisplayIndex + 1));
    resize(741, 69);
    auto* L = new QHBoxLayout(this);
    L->setContentsMargins(2, 1, 2, 1);
    L->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* P = new QWidget(this);
        auto* V = new QVBoxLayout(P);
        V->setContentsMargins(0, 0, 0, 0);
        V->setSpacing(0);
        bnSelectDisp[i] = new TPanelButton(P);
        bnSelectDisp[i]->setObjectName(QStringLiteral("bnSelectDisp%1").arg(i + 1));
        bnSelectDisp[i]->setMinimumHeight(20);
        stDisp[i] = new QLabel(QStringLiteral("--"), P);
        stDisp[i]->setObjectName(QStringLiteral("stDisp%1").arg(i + 1));
        stDisp[i]->setProperty("Tag", 98); // a measured value
        stDisp[i]->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        stDisp[i]->setAutoFillBackground(true);
        // A value never widens the window: the display keeps the width its
        // row gives it, whatever the text (a value too long for it is
        // shown in full as its tip).
        stDisp[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        stDisp[i]->setMinimumWidth(0);
        QFont F = stDisp[i]->font();
        F.setPointSize(F.pointSize() + 8);
        F.setBold(true);
        stDisp[i]->setFont(F);
        V->addWidget(bnSelectDisp[i]);
        V->addWidget(stDisp[i], 1);
        L->addWidget(P, 1);
        // The fourth button has a handler of its own because its last entry switches the scope
        // instead of choosing a value.
        if (i < 3)
            bnSelectDisp[i]->OnClick = [this, i](TPanelButton*) { bnSelectDisp3Click(i); };
        else
            bnSelectDisp[i]->OnClick = [this](TPanelButton*) { bnSelectDisp4Click(); };
    }
    // The small scope is made when it is first shown.
    pmScope = new QMenu(this);
    mnScope = pmScope->addAction(QStringLiteral("Scope"));
    mnLissajous = pmScope->addAction(QStringLiteral("Lissajous"));
    mnScopeOff = pmScope->addAction(QStringLiteral("Off"));
    connect(mnScopeOff, &QAction::triggered, this, [this] { mnScopeOffClick(); });

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(objectName() + QStringLiteral("Handle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

// The last two catalogue positions are not offered for choice. The lower bound keeps a short
// catalogue from giving a negative count: with one entry, 1 - 2 = -1 becomes 0.
int TJXMeasDataFrame::CatalogSlots() const
{
    return std::max(FW.CatalogCount() - 2, 0);
}

// Rebuilds one button's list and keeps its choice where the new list still has that position.
// Formula entries get an empty caption but keep their place, since the state must stay equal to
// the catalogue position that DoUpdate looks up.
void TJXMeasDataFrame::BuildDspTitles(int AButton)
{
    TPanelButton* B = bnSelectDisp[AButton];
    // Read before the list is emptied and its limits go to 0, as the old choice is needed again
    // for the clamp at the end.
    const int Old = B->State();
    B->SetCaptionItems({});
    B->SetStateMin(0);
    B->SetStateMax(0);
    if (AButton == 0 && DisplayIndex == 0) {
        // The test level: one entry, not selectable.
        QString C;
        if ((FW.OpMode() == somMeasure && FW.CalibrationMode() == scmOff) || FW.IsSimulation()) {
            // What this entry names depends on the regulation: the effective current or the
            // effective voltage. An index outside the catalogue gives an empty caption.
            const int I = FW.CurrentRegulation() ? FW.MeasIEffIdx() : FW.MeasUEffIdx();
            C = I >= 0 && I < FW.CatalogCount() ? FW.CatalogCaption(I) : QString();
        } else
            C = FW.CalibrationMode() == scmIntern ? QStringLiteral("Calibration Ueff") : QStringLiteral("Calibration IEff");
        B->AddState(C, -1);
        B->SetStateMax(0);
        B->SetState(0);
        B->SetPopup(false);
        return;
    }
    const int N = CatalogSlots();
    for (int i = 0; i < N; ++i)
        B->AddState(FW.CatalogKind(i) == rlFormula ? QString() : FW.CatalogCaption(i), 11);
    B->SetPopup(true);
    B->SetStateMax(std::max(N - 1, 0));
    B->SetState(std::clamp(Old, 0, std::max(N - 1, 0)));
}

// Rebuilds the four lists and then adds the scope entry behind the values of the fourth button.
// With 40 values the scope entry has state 40, the state count is 41 and the state maximum 40.
void TJXMeasDataFrame::BuildUserList()
{
    // Saved here because BuildDspTitles clamps to the last value: a scope choice of 40 would come
    // back as 39, and the scope entry is not in the list until afterwards.
    const int Old4 = bnSelectDisp[3]->State();
    for (int i = 0; i < 4; ++i)
        BuildDspTitles(i);
    if (!NoScope) {
        TPanelButton* B = bnSelectDisp[3];
        B->AddState(QStringLiteral("Scope"), -1);
        B->SetStateMax(B->StateCount() - 1);
        B->SetState(std::clamp(Old4, 0, B->StateCount() - 1));
    }
}

bool TJXMeasDataFrame::ScopeVisible() const
{
    return FScopeVisible;
}

void TJXMeasDataFrame::MakeScope()
{
    // The small scope at full scale without auto-scaling, after the four displays.
    JXScopeBase1 = new TJXScopeBase(this, QStringLiteral("JXScopeBase1"));
    JXScopeBase1->setFixedSize(180, 68);
    JXScopeBase1->OnScopeClick = [this](TJXScopeBase*) { JXScopeBase1ScopeClick(); };
    JXScopeBase1->IsAutoScale = false;
    JXScopeBase1->SetScope(scdAll);
    layout()->addWidget(JXScopeBase1);
}

void TJXMeasDataFrame::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    // A scope chosen while the frame was hidden is made now.
    if (FScopeVisible && !JXScopeBase1) {
        MakeScope();
        JXScopeBase1->show();
    }
}

// The wish is kept in FScopeVisible even when the scope itself can't be made yet; a hidden frame
// leaves that to showEvent. The button, the label and their common parent are switched together,
// opposite to the scope.
void TJXMeasDataFrame::SetScopeVisible(bool AVisible)
{
    FScopeVisible = AVisible;
    if (AVisible && !JXScopeBase1 && isVisible())
        MakeScope();
    if (JXScopeBase1)
        JXScopeBase1->setVisible(AVisible);
    bnSelectDisp[3]->setVisible(!AVisible);
    stDisp[3]->setVisible(!AVisible);
    // The fourth display's place goes to the scope: the other three share
    // the width instead of leaving an empty column.
    bnSelectDisp[3]->parentWidget()->setVisible(!AVisible);
}

// Writes the trimmed text of one value into its label. A font size of 0 or less leaves the font of
// the earlier value in place.
void TJXMeasDataFrame::ShowValue(int AButton, TMeasValues AKind, bool DoubleAmpersand)
{
    const TMeasText T = FW.GetMeasValue(AKind);
    QString S = T.Text.trimmed();
    if (DoubleAmpersand)
        S.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QLabel* L = stDisp[AButton];
    L->setText(S);
    if (T.FontSize > 0) {
        QFont F = L->font();
        F.setPointSize(T.FontSize);
        L->setFont(F);
    }
    L->setProperty("BackStrLen", T.InvFigure);
    // Measured after the font was set, as the width depends on it. A text that fits clears the tip
    // of an earlier, longer one.
    L->setToolTip(L->fontMetrics().horizontalAdvance(S) > L->contentsRect().width() ? S : QString());
}

void TJXMeasDataFrame::DoUpdate()
{
    if (!isVisible())
        return;
    // Overload takes precedence over the accurate state, so a value measured in overload is not
    // shown in the accurate colour.
    const QColor C = FW.IsOverflow() ? ClOlive : (FW.IsMeasuringAccurate() ? ClLime : ClGreen);
    for (QLabel* L : stDisp) {
        QPalette P = L->palette();
        P.setColor(QPalette::WindowText, C);
        L->setPalette(P);
    }
    const int N = FW.CatalogCount();
    // A state outside the catalogue gives -1, which Show turns into an empty display instead of
    // reading past the end.
    auto KindOf = [&](int State) { return State >= 0 && State < N ? FW.CatalogKind(State) : -1; };
    auto Show = [&](int Button, int Kind, bool Amp) {
        if (Kind < 0 || Kind >= MeasValuesCount)
            stDisp[Button]->setText(QString()); // an entry without item
        else
            ShowValue(Button, TMeasValues(Kind), Amp);
    };
    // Display 1.
    TPanelButton* B1 = bnSelectDisp[0];
    if (B1->State() > B1->StateMax())
        B1->SetState(B1->StateMax());
    // In the second frame, display 1 is a free choice. In the first it follows the operating
    // state: calibration outside simulation comes first, then model 6085, then the regulated
    // quantity. Internal calibration thus shows rlURefSensorRMS even on model 6085.
    int K1;
    if (DisplayIndex == 1)
        K1 = KindOf(B1->State());
    else if (FW.CalibrationMode() != scmOff && !FW.IsSimulation())
        K1 = FW.CalibrationMode() == scmIntern ? rlURefSensorRMS : rlIEffRef;
    else if (FW.JXModel() == 6085)
        K1 = rlIPXabs;
    else
        K1 = FW.CurrentRegulation() ? rlIEffTest : rlUEff;
    Show(0, K1, true);
    // Displays 2 and 3.
    for (int b : {1, 2}) {
        // The state is clamped for this reading alone; the button keeps its own state.
        const int S = std::clamp(bnSelectDisp[b]->State(), 0, std::max(CatalogSlots() - 1, 0));
        Show(b, KindOf(S), false);
    }
    // Display 4: nothing on the scope entry.
    const int S4 = bnSelectDisp[3]->State();
    if (S4 < CatalogSlots())
        Show(3, KindOf(S4), false);
}

void TJXMeasDataFrame::PaintScope()
{
    if (!FScopeVisible || !JXScopeBase1)
        return;
    // The first two raw channels in volts over one period of the measured frequency.
    const TSignalBlock B = FW.CopyBlock(false, true);
    const double F = FW.ReaderValues().Frequency;
    // A frequency of 50 gives a period of 0.02. Zero, tiny, infinite or undefined frequencies fall
    // back to 0.05, which avoids a division by zero and an endless time axis.
    const double Period = F > 1e-12 && std::isfinite(F) ? 1 / F : 0.05;
    JXScopeBase1->DrawPeriod(B.Raw, 2, FW.ADCMaxVolt(), Period);
}

// The button index isn't needed, since both stores write the states of all four buttons.
void TJXMeasDataFrame::bnSelectDisp3Click(int /*AButton*/)
{
    StoreToXMLDoc();
    StoreSettings();
}

// The last entry toggles the scope. Choosing it while the scope is shown hides the scope and
// returns the button to the value saved in Disp4Save; choosing a value saves that value and hides
// the scope. The stores come last so that they write the settled state, not the one just clicked.
void TJXMeasDataFrame::bnSelectDisp4Click()
{
    TPanelButton* B = bnSelectDisp[3];
    if (!NoScope && B->State() == B->StateCount() - 1) {
        mnScopeOffClick();
        if (!FScopeVisible)
            B->SetState(Disp4Save);
    } else {
        Disp4Save = B->State();
        SetScopeVisible(false);
    }
    StoreSettings();
    StoreToXMLDoc();
}

// Toggles in both directions; bnSelectDisp4Click relies on this to switch the scope on as well as
// off.
void TJXMeasDataFrame::mnScopeOffClick()
{
    SetScopeVisible(!FScopeVisible);
}

// The fourth button is hidden while the scope stands in its place, together with its parent. Both
// must be shown again before the popup can open at the button.
void TJXMeasDataFrame::JXScopeBase1ScopeClick()
{
    bnSelectDisp[3]->setEnabled(true);
    bnSelectDisp[3]->parentWidget()->show();
    bnSelectDisp[3]->show();
    bnSelectDisp[3]->DoPopup();
}

// The states are clamped to the present lists, so BuildUserList has to run first; with empty lists
// each choice would fall to 0.
void TJXMeasDataFrame::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    for (int n = 1; n <= 4; ++n) {
        TPanelButton* B = bnSelectDisp[n - 1];
        // Unstored choices count on through both frames (0 .. 3 above, 4 .. 7
        // below): the eight displays never start on the same values twice.
        const int Key = 4 * DisplayIndex + n;
        const int V = Ini.ReadInteger(Section, QStringLiteral("MeasDisp%1").arg(Key), Key - 1);
        B->SetState(std::clamp(V, 0, std::max(B->StateMax(), 0)));
    }
    TPanelButton* B4 = bnSelectDisp[3];
    const bool Scope = !NoScope && B4->StateCount() > 0 && B4->State() == B4->StateCount() - 1;
    // When the scope was the stored choice, no earlier value is known, and leaving the scope goes
    // to entry 0.
    Disp4Save = Scope ? 0 : B4->State();
    SetScopeVisible(Scope);
}

void TJXMeasDataFrame::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FW.CFGFileName());
    for (int n = 1; n <= 4; ++n)
        Ini.WriteInteger(Section, QStringLiteral("MeasDisp%1").arg(4 * DisplayIndex + n), bnSelectDisp[n - 1]->State());
    Ini.UpdateFile();
}

// The document with the default name takes the choices from the configuration, others bring their
// own. An empty catalogue ends the call early, because clamping to empty lists would throw the
// current choices away.
void TJXMeasDataFrame::LoadFromXMLDoc()
{
    jx::document::TQVXML* Doc = FW.Document();
    if (!Doc || FW.CatalogCount() == 0)
        return;
    if (Doc->JX().GetName() == FW.DefaultDocName()) {
        LoadSettings();
        return;
    }
    const auto Setup = Doc->JX().Setup();
    for (int n = 1; n <= 4; ++n) {
        TPanelButton* B = bnSelectDisp[n - 1];
        int V = B->State();
        try {
            V = Setup.MeasDisplay(4 * DisplayIndex + n).GetValue();
        } catch (const std::exception&) {
            // a missing or malformed element keeps the current choice
        }
        B->SetState(std::clamp(V, 0, std::max(B->StateMax(), 0)));
    }
    TPanelButton* B4 = bnSelectDisp[3];
    const bool Scope = !NoScope && B4->StateCount() > 0 && B4->State() == B4->StateCount() - 1;
    Disp4Save = Scope ? 0 : B4->State();
    SetScopeVisible(Scope);
}

// Writes the four states under the numbers 1 to 4 or 5 to 8, depending on DisplayIndex, and then
// tells the pages that the document was written to.
void TJXMeasDataFrame::StoreToXMLDoc()
{
    jx::document::TQVXML* Doc = FW.Document();
    if (!Doc)
        return;
    const auto Setup = Doc->JX().Setup();
    for (int n = 1; n <= 4; ++n)
        Setup.MeasDisplay(4 * DisplayIndex + n).SetValue(bnSelectDisp[n - 1]->State());
    FW.NotifyPages(WM_DOC_WRITE, 2, 0);
}

void TJXMeasDataFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_NEW_RESULTS:
        if (isVisible() && !Busy && !FW.IsMeasuringStopped()) {
            Busy = true;
            DoUpdate();
            PaintScope();
            Busy = false;
        }
        break;
    case WM_NEW_DOC:
        if (jx::document::TQVXML* Doc = FW.Document()) {
            const auto Setup = Doc->JX().Setup();
            for (int n = 1; n <= 4; ++n)
                Setup.MeasDisplay(4 * DisplayIndex + n).SetValue(NewDocStates[DisplayIndex == 0 ? 0 : 1][n - 1]);
            for (int n = 1; n <= 4; ++n)
                bnSelectDisp[n - 1]->SetState(NewDocStates[DisplayIndex == 0 ? 0 : 1][n - 1]);
            // Runs after the states are set: the rebuild carries them over and limits them to the
            // catalogue present now.
            BuildUserList();
        }
        break;
    case WM_DOC_READ:
        // The lists come first, since LoadFromXMLDoc clamps the document's states to them.
        BuildUserList();
        LoadFromXMLDoc();
        break;
    case WM_SETTINGS_CHANGED:
        if (M.LParam == 20 || M.LParam == 30 || M.LParam == 31)
            BuildUserList();
        break;
    default:
        break;
    }
}

} // namespace jx::views
