/*
 * Guides the adjustment of a voltage towards a target with a gauge, an arrow hint and editable
 * tolerances. ShowNonModal resets the result and fills the edits, SetValue feeds in measured
 * values, and ModalResult tells how the window ended: 0 still open, 1 recorded, 2 closed by its
 * frame. The gauge itself holds the tolerances; the edits show them in percent, and the settings
 * file keeps them as fractions together with the window position.
 */
#include "sequence/ui/JXCatchValue.h"

#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QVBoxLayout>

namespace jx::sequence::ui {

namespace {
// LoadSettings and StoreSettings must use the same section and key names, or stored settings are
// not found again.
const QString Section = QStringLiteral("JXFitValue");
}

QString TJXCatchValue::ActionHint(int AAction)
{
    // The codes come from TCatchValue::GetControlAction: upward arrows while the value is too low,
    // downward ones while it is too high. The default branch serves 4 and any other number.
    switch (AAction) {
    case 0: return QStringLiteral("\u2191\u2191");
    case 1: return QStringLiteral("\u2191");
    case 2: return QStringLiteral("\u2713");
    case 3: return QStringLiteral("\u2193");
    default: return QStringLiteral("\u2193\u2193");
    }
}

TJXCatchValue::TJXCatchValue(QWidget* AOwner, const QString& ACfgFileName)
    : QWidget(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint), FCfgFileName(ACfgFileName)
{
    setObjectName(QStringLiteral("JXCatchValue"));
    setWindowTitle(QStringLiteral("Tuning Assistance for Test Voltage"));
    auto* L = new QGridLayout(this);
    CatchValue1 = new TCatchValue(this);
    CatchValue1->setObjectName(QStringLiteral("CatchValue1"));
    CatchValue1->SetValue(20);
    CatchValue1->SetDeltaMin(0.005);
    CatchValue1->SetDeltaMax(0.005);
    CatchValue1->SetFitPos(0.7);
    CatchValue1->FracLen = 3;
    CatchValue1->UnitStr = QStringLiteral("V");
    CatchValue1->FastLevel = 0.75;
    CatchValue1->PenValue = QPen(QColor(0, 0, 128), 25);
    CatchValue1->PenFit = QPen(QColor(Qt::green), 1);
    CatchValue1->BrushLow = QColor(255, 140, 140);
    CatchValue1->BrushHgh = QColor(255, 98, 98);
    CatchValue1->BrushFit = QColor(106, 213, 0);
    CatchValue1->setMinimumSize(400, 60);
    TntLabel1 = new QLabel(QStringLiteral("0 V"), this);
    lbSetVoltage = new QLabel(this);
    lbSetVoltage->setObjectName(QStringLiteral("lbSetVoltage"));
    lbAction = new QLabel(this);
    lbAction->setObjectName(QStringLiteral("lbAction"));
    QFont F = lbAction->font();
    F.setPointSize(28);
    lbAction->setFont(F);
    bnTools = new jx::touchui::TPanelButton(this);
    bnTools->setObjectName(QStringLiteral("bnTools"));
    bnApply = new jx::touchui::TPanelButton(this);
    bnApply->setObjectName(QStringLiteral("bnApply"));
    bnApply->SetCaption(QStringLiteral("Record"));
    gbGreenArea = new QGroupBox(QStringLiteral(" Accepted lock-in range "), this);
    gbGreenArea->setObjectName(QStringLiteral("gbGreenArea"));
    auto* G = new QVBoxLayout(gbGreenArea);
    auto Edit = [&](const char* AName, const QString& ACaption) {
        auto* E = jx::touchui::CreateNumEdit(gbGreenArea, 1, QStringLiteral("%"), 25, 0, 100);
        E->setObjectName(QString::fromLatin1(AName));
        G->addWidget(new QLabel(ACaption, gbGreenArea));
        G->addWidget(E);
        // Attached only after the edit has been created with its starting value of 25, which is a
        // placeholder until DataToFields runs.
        E->OnChange = [this](jx::touchui::TNumEdit*) { FieldsToData(); };
        return E;
    };
    edMinLevel = Edit("edMinLevel", QStringLiteral("Neg. Tolerance  - "));
    edMaxLevel = Edit("edMaxLevel", QStringLiteral("Pos. Tolerance + "));
    edSlowLevel = Edit("edSlowLevel", QStringLiteral("\"Slow\" Range"));
    gbGreenArea->hide();
    L->addWidget(CatchValue1, 0, 0, 1, 3);
    L->addWidget(TntLabel1, 1, 0);
    L->addWidget(lbSetVoltage, 1, 1);
    L->addWidget(lbAction, 0, 3);
    L->addWidget(bnTools, 2, 0);
    L->addWidget(bnApply, 2, 2);
    L->addWidget(gbGreenArea, 3, 0, 1, 4);
    bnApply->OnClick = [this](jx::touchui::TPanelButton*) { bnApplyClick(); };
    bnTools->OnClick = [this](jx::touchui::TPanelButton*) { gbGreenArea->setVisible(!gbGreenArea->isVisible()); };
    // Comes last because it writes into the gauge created above and overrides the tolerances set
    // there.
    LoadSettings();
}

TJXCatchValue::~TJXCatchValue() = default;

void TJXCatchValue::LoadSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    // The gauge's present values serve as defaults, so a missing key changes nothing.
    CatchValue1->SetDeltaMin(Ini.ReadFloat(Section, QStringLiteral("MinLevel"), CatchValue1->DeltaMin()));
    CatchValue1->SetDeltaMax(Ini.ReadFloat(Section, QStringLiteral("MaxLevel"), CatchValue1->DeltaMax()));
    CatchValue1->FastLevel = Ini.ReadFloat(Section, QStringLiteral("SlowLevel"), CatchValue1->FastLevel);
    const int X = Ini.ReadInteger(Section, QStringLiteral("Left"), -1), Y = Ini.ReadInteger(Section, QStringLiteral("Top"), -1);
    // A missing coordinate reads as -1, so the window is moved only when both are stored and
    // neither is negative.
    if (X >= 0 && Y >= 0)
        move(X, Y);
}

void TJXCatchValue::StoreSettings()
{
    if (FCfgFileName.isEmpty())
        return;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteFloat(Section, QStringLiteral("MinLevel"), CatchValue1->DeltaMin());
    Ini.WriteFloat(Section, QStringLiteral("MaxLevel"), CatchValue1->DeltaMax());
    Ini.WriteFloat(Section, QStringLiteral("SlowLevel"), CatchValue1->FastLevel);
    Ini.WriteInteger(Section, QStringLiteral("Left"), x());
    Ini.WriteInteger(Section, QStringLiteral("Top"), y());
    Ini.UpdateFile();
}

void TJXCatchValue::DataToFields()
{
    // FieldsToData reads all three edits at once. Without this flag a change event from the first
    // edit would write the old contents of the other two into the gauge before they were filled. A
    // tolerance of 0.005 appears as 0.5 %.
    Loading = true;
    edMinLevel->SetValue(CatchValue1->DeltaMin() * 100);
    edMaxLevel->SetValue(CatchValue1->DeltaMax() * 100);
    edSlowLevel->SetValue(CatchValue1->FastLevel * 100);
    Loading = false;
}

void TJXCatchValue::FieldsToData()
{
    if (Loading)
        return;
    CatchValue1->SetDeltaMin(edMinLevel->Value() / 100);
    CatchValue1->SetDeltaMax(edMaxLevel->Value() / 100);
    // FastLevel is a plain field without a repaint; the new limit shows in the hint at the next
    // SetValue.
    CatchValue1->FastLevel = edSlowLevel->Value() / 100;
}

void TJXCatchValue::ShowNonModal()
{
    FModalResult = 0;
    DataToFields();
    show();
}

void TJXCatchValue::SetValue(double AValue, double ATarget)
{
    CatchValue1->SetFitVal(ATarget);
    // The end of the scale is chosen so that the target also lies at FitPos on the unzoomed scale:
    // 70 V at 0.7 gives a maximum of 100 V. A target of 0 is refused by SetMax while the minimum
    // is 0, and the previous maximum stays.
    CatchValue1->SetMax(ATarget / CatchValue1->FitPos());
    CatchValue1->SetValue(AValue);
    lbSetVoltage->setText(CatchValue1->GetValue(ATarget));
    CatchValue1->FracLen = AValue >= 1000 ? 2 : 0;
    const int A = CatchValue1->GetControlAction();
    lbAction->setStyleSheet(A == 2 ? QStringLiteral("color: rgb(106,213,0)") : QStringLiteral("color: rgb(0,0,128)"));
    lbAction->setText(ActionHint(A));
}

void TJXCatchValue::bnApplyClick()
{
    FModalResult = 1;
    // hide() does not pass through closeEvent, so the result 1 is not overwritten by 2.
    hide();
}

void TJXCatchValue::Close()
{
    // A window that is already hidden is left alone, so repeated calls store nothing again. The
    // modal result is not touched.
    if (isVisible()) {
        StoreSettings();
        hide();
    }
}

void TJXCatchValue::closeEvent(QCloseEvent* E)
{
    StoreSettings();
    FModalResult = 2;
    E->accept();
}

} // namespace jx::sequence::ui
