/*
 * Lays out a scope with its buttons and turns presses, timer ticks and notify messages into
 * changes of the scope's public fields. The scope object holds the scaling, offsets and trigger
 * levels, while this page keeps only what a held button needs: its direction, channel and growing
 * step. A press on a level, delay or offset button makes the first step, sets a catch flag and
 * starts the timer; the ticks go on from there until the release clears the flags. New results
 * arrive as a message and are drawn at once or, on a hidden page, when it is shown. Settings are
 * read when the startup message comes and written back on a click on a channel box.
 */
#include "views/JXScopeFrames.h"

#include "foundation/MathTools.h"
#include "touchui/PanelButton.h"
#include "platform/MessageIds.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace jx::views {

using jx::foundation::NiceDown;
using jx::foundation::NiceUp;
using jx::touchui::TPanelButton;

namespace {
// Indexed by channel number like ChannelColours, cbCh and pnCh. The constructor loop runs over
// seven entries of each, so these arrays must change together.
const char* const ChannelCaptions[7] = {"Ch1 (Ref)", "Ch2 (Test)", "Ch3 (Mains)", "Ch4 (AC source)",
                                        "Un (calc.)", "Ix (calc.)", "Ux (calc.)"};
const QColor ChannelColours[7] = {Qt::red, Qt::yellow, QColor(0, 255, 0), QColor(0, 128, 0),
                                  Qt::gray, Qt::magenta, Qt::white};
} // namespace

// Builds the controls first, then connects them and sets the starting state. The notify target
// comes last, so HandleMessage finds its widgets already made.
TJXScopeFrame::TJXScopeFrame(QWidget* Parent, IJXSignalSource& ASource, const QString& AName)
    : QWidget(Parent), FW(ASource)
{
    setObjectName(AName);
    // The plot over the whole width, its controls in rows below it: beside
    // the instrument control frame on an 800 x 600 page the plot keeps most
    // of the room.
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(4, 4, 4, 4);
    L->setSpacing(3);
    frScope = new TJXScopeBase(this, QStringLiteral("frScope"));
    L->addWidget(frScope, 1);
    // The page is the parent at first; the trigger and offset buttons are moved into their group
    // boxes afterwards.
    auto Button = [this](const char* Name, const char* Text) {
        auto* B = new QPushButton(QString::fromLatin1(Text), this);
        B->setObjectName(QString::fromLatin1(Name));
        // As narrow as the caption allows, so that a row of them fits.
        B->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        B->setMinimumWidth(B->fontMetrics().horizontalAdvance(B->text()) + 14);
        return B;
    };
    auto Row = [&](std::initializer_list<QWidget*> AItems) {
        auto* H = new QHBoxLayout;
        H->setSpacing(3);
        for (QWidget* W : AItems)
            H->addWidget(W, 1);
        L->addLayout(H);
        return H;
    };
    bnTimeUp = Button("bnTimeUp", "Time +");
    bnTimeDown = Button("bnTimeDown", "Time -");
    bnVoltUp = Button("bnVoltUp", "Volt +");
    bnVoltDown = Button("bnVoltDown", "Volt -");
    bnTrgDelayLeft = Button("bnTrgDelayLeft", "<<");
    bnTrgDelayRight = Button("bnTrgDelayRight", ">>");
    Row({bnTimeDown, bnTimeUp, bnVoltDown, bnVoltUp, bnTrgDelayLeft, bnTrgDelayRight});

    auto* Trg = new QGroupBox(QStringLiteral("Trigger"), this);
    auto* TL = new QHBoxLayout(Trg);
    TL->setContentsMargins(4, 2, 4, 4);
    TL->setSpacing(3);
    bnTrgLevelUp = Button("bnTrgLevelUp", "Level +");
    bnTrgLevelDown = Button("bnTrgLevelDown", "Level -");
    bnTrgLevelUp->setParent(Trg);
    bnTrgLevelDown->setParent(Trg);
    bnTrgSource = new TPanelButton(Trg);
    bnTrgSource->setObjectName(QStringLiteral("bnTrgSource"));
    bnTrgSource->AddState(QStringLiteral("Ch 1"), -1);
    bnTrgSource->AddState(QStringLiteral("Ch 2"), -1);
    bnTrgSource->SetStateMax(1);
    // State 0 makes the level buttons move UTrgLevel, any other state ITrgLevel.
    bnTrgSource->SetState(0);
    bnTrgSource->setMinimumHeight(24);
    bnTrgSource->setMinimumWidth(bnTrgSource->fontMetrics().horizontalAdvance(QStringLiteral("Ch 2")) + 16);
    lbTrgLevel0 = new QLabel(QStringLiteral("0"), Trg);
    lbTrgLevel0->setObjectName(QStringLiteral("lbTrgLevel0"));
    lbTrgLevel1 = new QLabel(QStringLiteral("0"), Trg);
    lbTrgLevel1->setObjectName(QStringLiteral("lbTrgLevel1"));
    // Room for a level of a few digits with its sign.
    for (QLabel* Lb : {lbTrgLevel0, lbTrgLevel1}) {
        Lb->setMinimumWidth(Lb->fontMetrics().horizontalAdvance(QStringLiteral("-000")));
        Lb->setAlignment(Qt::AlignCenter);
    }
    TL->addWidget(bnTrgLevelDown, 1);
    TL->addWidget(bnTrgLevelUp, 1);
    TL->addWidget(bnTrgSource, 1);
    TL->addWidget(lbTrgLevel0);
    TL->addWidget(lbTrgLevel1);

    auto* Ofs = new QGroupBox(QStringLiteral("Offset"), this);
    auto* OL = new QHBoxLayout(Ofs);
    OL->setContentsMargins(4, 2, 4, 4);
    OL->setSpacing(3);
    bnOfsCh1Up = Button("bnOfsCh1Up", "Ch1 +");
    bnOfsCh1Dn = Button("bnOfsCh1Dn", "Ch1 -");
    bnOfsCh2Up = Button("bnOfsCh2Up", "Ch2 +");
    bnOfsCh2Dn = Button("bnOfsCh2Dn", "Ch2 -");
    for (QPushButton* B : {bnOfsCh1Up, bnOfsCh1Dn, bnOfsCh2Up, bnOfsCh2Dn}) {
        B->setParent(Ofs);
        OL->addWidget(B, 1);
    }
    {
        auto* H = new QHBoxLayout;
        H->setSpacing(3);
        H->addWidget(Trg, 5);
        H->addWidget(Ofs, 4);
        L->addLayout(H);
    }

    bnLissajous = Button("bnLissajous", "Lissajous");
    bnLissajous->setCheckable(true);
    bnDifference = Button("bnDifference", "Difference");
    bnDifference->setCheckable(true);
    bnAutoScale = Button("bnAutoScale", "Auto Scale");
    bnAutoScale->setCheckable(true);
    bnNoise = new TPanelButton(this);
    bnNoise->setObjectName(QStringLiteral("bnNoise"));
    for (const char* C : {"View Signals", "Only Signals", "Noise Signal", "Apex Current", "All Signals"})
        bnNoise->AddState(QString::fromLatin1(C), -1);
    bnNoise->SetStateMax(4);
    bnNoise->SetPopup(true);
    bnNoise->setMinimumHeight(24);
    Row({bnLissajous, bnDifference, bnAutoScale, bnNoise});
    // The channel boxes in a grid of three columns.
    auto* Channels = new QGridLayout;
    Channels->setHorizontalSpacing(6);
    Channels->setVerticalSpacing(0);
    L->addLayout(Channels);
    for (int i = 0; i < 7; ++i) {
        auto* H = new QHBoxLayout;
        H->setSpacing(3);
        cbCh[i] = new QCheckBox(QString::fromLatin1(ChannelCaptions[i]), this);
        cbCh[i]->setObjectName(QStringLiteral("cbCh%1").arg(i + 1));
        cbCh[i]->setProperty("Tag", i);
        cbCh[i]->setChecked(true);
        // The channel's colour with a dark rim: the white of Ux shows on the
        // light form too.
        auto* Swatch = new QFrame(this);
        Swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        Swatch->setLineWidth(1);
        pnCh[i] = Swatch;
        pnCh[i]->setObjectName(QStringLiteral("pnCh%1").arg(i + 1));
        pnCh[i]->setFixedSize(14, 14);
        // Without this the Window colour set below would not be painted, as a child widget leaves
        // its background to the parent by default.
        pnCh[i]->setAutoFillBackground(true);
        QPalette P = pnCh[i]->palette();
        P.setColor(QPalette::Window, ChannelColours[i]);
        P.setColor(QPalette::WindowText, QColor(64, 64, 64));
        pnCh[i]->setPalette(P);
        H->addWidget(pnCh[i]);
        H->addWidget(cbCh[i], 1);
        // Row by row: i = 5 lands in row 1, column 2, and the last box, i = 6, alone in row 2.
        Channels->addLayout(H, i / 3, i % 3);
        // The clicked signal comes from the user only, not from setChecked, so filling the boxes
        // in LoadSettings does not end up here.
        connect(cbCh[i], &QCheckBox::clicked, this, [this, i](bool C) { ChannelBoxClick(i, C); });
    }
    Timer1 = new QTimer(this);
    // Ten steps a second while a button is held. OfsIncrement grows by 0.01 per tick, from 0.01 at
    // the press to 0.11 after one second.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    connect(bnTimeUp, &QPushButton::clicked, this, [this] { bnTimeClick(true); });
    connect(bnTimeDown, &QPushButton::clicked, this, [this] { bnTimeClick(false); });
    // Volt acts on the press but does not repeat: it starts no timer and so needs no release
    // handler below.
    connect(bnVoltUp, &QPushButton::pressed, this, [this] { bnVoltPress(true); });
    connect(bnVoltDown, &QPushButton::pressed, this, [this] { bnVoltPress(false); });
    connect(bnTrgLevelUp, &QPushButton::pressed, this, [this] { bnTrgLevelPress(true); });
    connect(bnTrgLevelDown, &QPushButton::pressed, this, [this] { bnTrgLevelPress(false); });
    connect(bnTrgDelayLeft, &QPushButton::pressed, this, [this] { bnTrgDelayPress(true); });
    connect(bnTrgDelayRight, &QPushButton::pressed, this, [this] { bnTrgDelayPress(false); });
    connect(bnOfsCh1Up, &QPushButton::pressed, this, [this] { bnOfsPress(0, true); });
    connect(bnOfsCh1Dn, &QPushButton::pressed, this, [this] { bnOfsPress(0, false); });
    connect(bnOfsCh2Up, &QPushButton::pressed, this, [this] { bnOfsPress(1, true); });
    connect(bnOfsCh2Dn, &QPushButton::pressed, this, [this] { bnOfsPress(1, false); });
    for (QPushButton* B : {bnTrgLevelUp, bnTrgLevelDown, bnTrgDelayLeft, bnTrgDelayRight, bnOfsCh1Up, bnOfsCh1Dn,
                           bnOfsCh2Up, bnOfsCh2Dn})
        connect(B, &QPushButton::released, this, [this] { ButtonRelease(); });
    connect(bnAutoScale, &QPushButton::clicked, this, [this] { bnAutoScaleClick(); });
    connect(bnLissajous, &QPushButton::clicked, this, [this] { bnLissajousClick(); });
    connect(bnDifference, &QPushButton::clicked, this, [this] { bnDifferenceClick(); });
    bnNoise->OnClick = [this](TPanelButton* B) { bnNoiseChoose(B->State()); };

    // Creation: full scale, catching on, no noise display.
    frScope->ScrUpdRate = 10;
    frScope->SetScope(scdAll);
    frScope->EnableCatch = true;
    frScope->DisplayNoise = false;
    // State 0 is the heading "View Signals"; bnNoiseChoose changes no display flag for it.
    bnNoise->SetState(0);
    bnAutoScale->setChecked(frScope->IsAutoScale);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(AName + QStringLiteral("Handle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
}

// While measuring is stopped, new results neither redraw the scope nor mark a block as missed, so
// the picture stays as it is.
void TJXScopeFrame::HandleMessage(jx::platform::TMessage& M)
{
    if (M.Msg == WM_NEW_RESULTS) {
        // A scope nobody sees copies no block: it draws the last one when it is shown.
        if (FW.IsMeasuringStopped())
            return;
        if (isVisible())
            Redraw();
        else
            FMissedBlock = true;
    } else if (M.Msg == WM_STARTUP_FINISHED)
        LoadSettings();
}

// FMissedBlock starts as true, so the first showing draws even if no message has come yet.
void TJXScopeFrame::showEvent(QShowEvent* E)
{
    QWidget::showEvent(E);
    if (FMissedBlock)
        Redraw();
}

// Does not ask whether measuring is stopped, so moving an offset or switching a view also redraws
// a halted picture. A block without scaled data leaves the scope as it was.
void TJXScopeFrame::Redraw()
{
    FMissedBlock = false;
    const TSignalBlock B = FW.CopyBlock(true, false);
    if (B.Scaled)
        frScope->DrawChannelData(*B.Scaled, 4);
}

// The scope reads the file first, then the boxes follow its channel flags. Loading makes
// ChannelBoxClick return early, so that reading cannot write the settings back.
void TJXScopeFrame::LoadSettings()
{
    frScope->LoadSettings(FW.CFGFileName());
    Loading = true;
    for (int i = 0; i < 7; ++i)
        cbCh[i]->setChecked(frScope->EnableChannel(i));
    Loading = false;
}

void TJXScopeFrame::StoreSettings()
{
    frScope->StoreSettings(FW.CFGFileName());
}

void TJXScopeFrame::ChannelBoxClick(int ATag, bool AChecked)
{
    if (Loading)
        return;
    frScope->SetEnableChannel(ATag, AChecked);
    StoreSettings();
}

void TJXScopeFrame::bnTimeClick(bool AUp)
{
    TJXScopeBase& S = *frScope;
    const double F = AUp ? S.XScaleFactor : 1 / S.XScaleFactor;
    S.XScopeFactor = std::clamp(F * S.XScopeFactor, 0.01, 1.0);
    const double Mn = S.XMin() * F, Mx = S.XMax() * F;
    S.SetXRange(Mn, Mx, NiceUp((Mx - Mn) / S.XScaleDiv));
}

// Works from the tick step, not from the range: the step is scaled and rounded in the direction of
// the press, then the axis is laid evenly around zero. With 9 divisions a step of 200 gives -900
// .. 900. An off-centre range is therefore lost on the first press.
void TJXScopeFrame::bnVoltPress(bool AUp)
{
    TJXScopeBase& S = *frScope;
    const double Inc = AUp ? NiceUp(S.YIncrement() * S.YScaleFactor) : NiceDown(S.YIncrement() / S.YScaleFactor);
    S.YScopeFactor = std::clamp(AUp ? S.YScopeFactor * S.YScaleFactor : S.YScopeFactor / S.YScaleFactor, 0.0, 1.0);
    // A manual scale ends auto-scaling; flag and button must change together, as the button does
    // not follow the flag by itself.
    S.IsAutoScale = false;
    bnAutoScale->setChecked(false);
    S.SetYRange(-Inc * S.YScaleDiv / 2, Inc * S.YScaleDiv / 2, Inc);
}

void TJXScopeFrame::bnTrgLevelPress(bool AUp)
{
    OfsIncrement = 0.01;
    actOfsBtn = AUp ? bnTrgLevelUp : bnTrgLevelDown;
    actOfsUpDir = AUp;
    TJXScopeBase& S = *frScope;
    double& Level = bnTrgSource->State() == 0 ? S.UTrgLevel : S.ITrgLevel;
    Level += (AUp ? 1 : -1) * S.YIncrement() * 0.001 * OfsIncrement;
    double U = 0, I = 0;
    // The field was changed directly, so the pair is passed through SetTriggerLevel as well. Mind
    // the order: GetTriggerLevel gives voltage first, SetTriggerLevel takes current first.
    S.GetTriggerLevel(U, I);
    S.SetTriggerLevel(I, U);
    S.CatchTrgLevel = true;
    Timer1->start();
    AfterMove();
}

// Left counts as the positive direction, and actOfsUpDir keeps that sign for the timer. Both
// channels move by the same amount, so their position relative to each other stays.
void TJXScopeFrame::bnTrgDelayPress(bool ALeft)
{
    OfsIncrement = 0.01;
    actOfsBtn = ALeft ? bnTrgDelayLeft : bnTrgDelayRight;
    actOfsUpDir = ALeft;
    TJXScopeBase& S = *frScope;
    S.IsAutoScale = false;
    bnAutoScale->setChecked(false);
    const double D = (ALeft ? 1 : -1) * S.XIncrement() * OfsIncrement;
    S.XOffset[0] += D;
    S.XOffset[1] += D;
    S.CatchXOfs = true;
    Timer1->start();
    AfterMove();
}

// ATag must be 0 or 1 and is kept in actOfsTag for the ticks. At a tick step of 100 the press
// moves the channel by 1 and the following ticks by 2, 3, 4 and so on, which makes 66 after one
// second.
void TJXScopeFrame::bnOfsPress(int ATag, bool AUp)
{
    OfsIncrement = 0.01;
    actOfsBtn = ATag == 0 ? (AUp ? bnOfsCh1Up : bnOfsCh1Dn) : (AUp ? bnOfsCh2Up : bnOfsCh2Dn);
    actOfsTag = ATag;
    actOfsUpDir = AUp;
    TJXScopeBase& S = *frScope;
    S.IsAutoScale = false;
    bnAutoScale->setChecked(false);
    S.YOffset[size_t(ATag)] += (AUp ? 1 : -1) * S.YIncrement() * OfsIncrement;
    S.CatchYOfs = true;
    Timer1->start();
    AfterMove();
}

// Clears the three catch flags together, whichever button was held, since they decide what a
// further tick would move.
void TJXScopeFrame::ButtonRelease()
{
    TJXScopeBase& S = *frScope;
    S.CatchTrgLevel = S.CatchXOfs = S.CatchYOfs = false;
    OfsIncrement = 0.01;
    Timer1->stop();
}

// Repeats the move of the held button, chosen by the catch flags. The step grows before it is
// used, so the first tick already moves further than the press. With no flag set the timer stops
// itself.
void TJXScopeFrame::Timer1Timer()
{
    TJXScopeBase& S = *frScope;
    OfsIncrement += 0.01; // the step grows while the button is held
    const double Dir = actOfsUpDir ? 1 : -1;
    bool Moved = false;
    if (S.CatchYOfs) {
        S.YOffset[size_t(actOfsTag)] += Dir * S.YIncrement() * OfsIncrement;
        Moved = true;
    }
    if (S.CatchXOfs) {
        S.XOffset[0] += Dir * S.XIncrement() * OfsIncrement;
        S.XOffset[1] += Dir * S.XIncrement() * OfsIncrement;
        Moved = true;
    }
    if (S.CatchTrgLevel) {
        double& Level = bnTrgSource->State() == 0 ? S.UTrgLevel : S.ITrgLevel;
        Level += Dir * S.YIncrement() * OfsIncrement;
        Moved = true;
    }
    if (Moved)
        AfterMove();
    else
        Timer1->stop();
}

// Common end of each press and tick: shows the levels rounded to whole numbers, tells the message
// window and redraws, so that a move is seen without waiting for new results.
void TJXScopeFrame::AfterMove()
{
    lbTrgLevel0->setText(QString::number(std::lround(frScope->UTrgLevel)));
    lbTrgLevel1->setText(QString::number(std::lround(frScope->ITrgLevel)));
    frScope->NotifyTriggerLevel();
    Redraw();
}

void TJXScopeFrame::bnAutoScaleClick()
{
    // Tested before the flag flips, so the X scaling is set only on the way into auto-scaling.
    if (!frScope->IsAutoScale)
        frScope->SetScope(scdScaleX);
    frScope->SetAutoScale(!frScope->IsAutoScale);
    // A checkable button toggles itself on a click; setting it from the scope's flag keeps the two
    // from drifting apart.
    bnAutoScale->setChecked(frScope->IsAutoScale);
}

// Choices 2 and 3 each switch one display on and leave the other alone, so 2 followed by 3 shows
// both, as 4 does. Only choice 1 switches them off.
void TJXScopeFrame::bnNoiseChoose(int AState)
{
    // Starts at 1 because entry 0 is the heading and gets no mark; the chosen entry gets image 51,
    // the others 50.
    for (int i = 1; i <= 4; ++i)
        bnNoise->SetImgIndexOf(i, i == AState ? 51 : 50);
    TJXScopeBase& S = *frScope;
    switch (AState) {
    case 1: S.DisplayNoise = false; S.DisplayApexCurrent = false; break;
    case 2: S.DisplayNoise = true; break;
    case 3: S.DisplayApexCurrent = true; break;
    case 4: S.DisplayNoise = true; S.DisplayApexCurrent = true; break;
    default: break;
    }
}

// The scope's flag decides, and the button is set from it after the switch. The redraw shows the
// new figure at once, even with measuring stopped.
void TJXScopeFrame::bnLissajousClick()
{
    frScope->SetLissajous(!frScope->IsLissajous);
    bnLissajous->setChecked(frScope->IsLissajous);
    Redraw();
}

void TJXScopeFrame::bnDifferenceClick()
{
    frScope->SetDifference(!frScope->IsDifference);
    bnDifference->setChecked(frScope->IsDifference);
    Redraw();
}

} // namespace jx::views
