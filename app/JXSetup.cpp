#include "app/JXSetup.h"

#include "app/JXFWInstrument.h"
#include "bus/NetWorkTools.h"
#include "document/QVXML.h"
#include <pugixml.hpp>
#include "foundation/JXConsts.h"
#include "foundation/LogFile.h"
#include "foundation/StrTools.h"
#include "instrument/FWGlobal.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "remote/ui/JXI3ESetupDlg.h"
#include "platform/MessageIds.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>

namespace jx::app {

TJXSetupFrame* JXSetupFrame = nullptr;

using jx::document::TXMLNode;
namespace JXConsts = jx::foundation::JXConsts;
using jx::instrument::TFWGlobal;
using jx::platform::FloatToStr;
using jx::platform::Format;
namespace sig = jx::signal;
using jx::signal::TCapSwitch;
using jx::touchui::TAscEdit;
using jx::touchui::TAscMemo;
using jx::touchui::TNumEdit;
using jx::touchui::TPanelButton;
using jx::touchui::TStateButton;
using namespace jx::views;

namespace {

constexpr double FootInMetres = 0.3048;
constexpr double Omega50 = 314.1592653589793; // 2 pi 50 Hz
const QString DegC = QString::fromUtf16(u"\u00b0C");
const QString DegF = QString::fromUtf16(u"\u00b0F");

// A panel around a field: a click on the panel clicks the enabled field in it.
class TFieldPanel : public QFrame {
public:
    explicit TFieldPanel(QWidget* Parent) : QFrame(Parent) {}
    QWidget* Field = nullptr;

protected:
    void mousePressEvent(QMouseEvent* E) override
    {
        QFrame::mousePressEvent(E);
        if (!Field || !Field->isEnabled())
            return;
        if (auto* A = dynamic_cast<TAscEdit*>(Field))
            A->Click();
        else if (auto* M = dynamic_cast<TAscMemo*>(Field))
            M->Click();
        else if (auto* N = dynamic_cast<TNumEdit*>(Field))
            N->Click();
    }
};

// Child element Name of Parent, appended when missing.
TXMLNode ChildOf(const TXMLNode& Parent, const char* Name)
{
    pugi::xml_node C = Parent.Node().child(Name);
    if (!C)
        C = Parent.Node().append_child(Name);
    return TXMLNode(Parent.Doc(), C);
}

QString Val(const TXMLNode& Parent, const char* Name)
{
    if (Parent.IsNull() || !Parent.HasChild(Name))
        return {};
    return ChildOf(Parent, Name).AttrGuarded("Value");
}
void SetVal(const TXMLNode& Parent, const char* Name, const QString& V, const char* Attr = "Value")
{
    ChildOf(Parent, Name).SetAttrText(Attr, V);
}
QString Attr(const TXMLNode& Parent, const char* Name, const char* A)
{
    if (Parent.IsNull() || !Parent.HasChild(Name))
        return {};
    return ChildOf(Parent, Name).AttrGuarded(A);
}

// The number of a text with a unit ("20.0 °C", "50 % r.h."); SI prefixes allowed.
bool NumberOf(const QString& Text, double& V)
{
    QString T = Text;
    for (const QString& U : {DegC, DegF, QStringLiteral("% r.h."), QStringLiteral("%")})
        T.remove(U);
    T = T.trimmed();
    return !T.isEmpty() && jx::foundation::SIStrToFloat(T, V);
}

// A plain decimal number (the document's "Value" attributes).
bool PlainNumber(const QString& Text, double& V)
{
    bool Ok = false;
    V = Text.trimmed().toDouble(&Ok);
    return Ok && std::isfinite(V);
}

QString RatioText(double Hgh, double Low)
{
    if (Low == 0)
        return QStringLiteral("Error");
    return jx::foundation::StripTrailingZeros(QString::number(Hgh / Low, 'f', 3));
}

// Drive, "..", the last two folders and the name.
QString ShortPath(const QString& Path)
{
    QString P = QDir::fromNativeSeparators(Path);
    const bool Trailing = P.endsWith(u'/');
    if (Trailing)
        P.chop(1);
    QStringList Parts = P.split(u'/');
    if (Parts.size() <= 4)
        return Path;
    const QString Short = Parts.first() + QStringLiteral("/../") + Parts.mid(Parts.size() - 3).join(u'/');
    return Trailing ? Short + u'/' : Short;
}

TNumEdit* NumEdit(QWidget* P, const char* Name, const char* Label, const QString& Unit, int Len, int Frac,
                  double Min, double Max)
{
    auto* E = new TNumEdit(P);
    E->setObjectName(QString::fromLatin1(Name));
    E->SetLabelStr(QString::fromUtf8(Label));
    E->SetUnitStr(Unit);
    E->SetWithUnit(!Unit.isEmpty());
    E->SetNumLen(Len);
    E->SetFracLen(Frac);
    E->SetMin(Min);
    E->SetMax(Max);
    return E;
}

TStateButton* TwoState(QWidget* P, const char* Name, const char* Caption, int Img0 = 50, int Img1 = 51)
{
    auto* B = new TStateButton(P);
    B->setObjectName(QString::fromLatin1(Name));
    B->AddState(QString::fromUtf8(Caption), Img0);
    B->AddState(QString::fromUtf8(Caption), Img1);
    B->SetStateMax(1);
    B->setMinimumSize(120, 36);
    B->WordWrap = true; // long captions ("use external Inductor (7721A,  7722)") take two lines
    return B;
}

TPanelButton* Choice(QWidget* P, const char* Name, std::initializer_list<const char*> Items, int Img = -1)
{
    auto* B = new TPanelButton(P);
    B->setObjectName(QString::fromLatin1(Name));
    for (const char* I : Items)
        B->AddState(QString::fromUtf8(I), Img);
    if (B->StateCount() > 0)
        B->SetStateMax(B->StateCount() - 1);
    if (B->StateCount() > 1) {
        B->SetPopup(true);
        B->PopupStateMin = 0;
        B->PopupStateMax = B->StateCount() - 1;
    }
    B->setMinimumSize(140, 36);
    return B;
}

QLabel* Label(QWidget* P, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, P);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

QGroupBox* Group(QWidget* P, const char* Name, const char* Caption)
{
    auto* G = new QGroupBox(QString::fromUtf8(Caption), P);
    G->setObjectName(QString::fromLatin1(Name));
    return G;
}

// Wraps a field in its click panel.
QWidget* InPanel(QWidget* P, QWidget* Field)
{
    auto* Pn = new TFieldPanel(P);
    Pn->setObjectName(QStringLiteral("pn") + Field->objectName().mid(2));
    auto* L = new QHBoxLayout(Pn);
    L->setContentsMargins(2, 2, 2, 2);
    Field->setParent(Pn);
    L->addWidget(Field);
    Pn->Field = Field;
    return Pn;
}

// The tab pictures of the wizard: 0 open (red mark), 1 done (green tick).
QIcon WizardTabIcon(int AIndex)
{
    if (AIndex < 0)
        return QIcon();
    QPixmap P(16, 16);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setRenderHint(QPainter::Antialiasing);
    G.setPen(QPen(AIndex == 1 ? QColor(0, 150, 0) : QColor(200, 0, 0), 2.5));
    if (AIndex == 1) {
        G.drawLine(QPointF(3, 8), QPointF(7, 12));
        G.drawLine(QPointF(7, 12), QPointF(13, 3));
    } else {
        G.drawLine(QPointF(8, 2), QPointF(8, 10));
        G.drawPoint(QPointF(8, 13.5));
    }
    return QIcon(P);
}

void RedStar(QLabel* L)
{
    L->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
}

} // namespace

// ---- TSetupWiz ------------------------------------------------------------------------------------

TSetupWiz::TSetupWiz(TJXSetupFrame* AFrame) : JXSetup(AFrame)
{
    SetActive(true);
    Reset();
}

void TSetupWiz::Reset()
{
    bDUTDone = bCondDone = bSetDone = bOptDone = bTempDone = false;
}

void TSetupWiz::SetActive(bool Val)
{
    FActive = Val;
    TJXSetupFrame* F = JXSetup;
    for (QLabel* L : {F->lbSrNrStar, F->lbOpStar, F->lbTempStar, F->lbCnSetStar, F->lbMandatory, F->lbTempMand})
        L->setVisible(Val);
    for (QLabel* L : {F->lbSrNr, F->lbOp, F->lbTemp}) {
        QFont Fnt = L->font();
        Fnt.setBold(Val);
        L->setFont(Fnt);
    }
}

bool TSetupWiz::IsDone(QWidget* ATab) const
{
    if (!FActive)
        return true;
    const TJXSetupFrame* F = JXSetup;
    if (ATab == F->tbEUTInfo)
        return !F->edSerialNo->text().isEmpty() && !F->edOperator->text().isEmpty();
    if (ATab == F->tbCondition)
        return !F->edInsulationTemp->Text().isEmpty() && bTempDone;
    if (ATab == F->tbSettings)
        return bSetDone;
    return true;
}

bool TSetupWiz::IsAllDone() const
{
    return IsDone(JXSetup->tbEUTInfo) && IsDone(JXSetup->tbCondition) && IsDone(JXSetup->tbSettings);
}

int TSetupWiz::GetTabImageIndex(QWidget* ATab) const
{
    if (!FActive)
        return -1;
    return IsDone(ATab) ? 1 : 0;
}

void TSetupWiz::SetDone(QWidget* ATab)
{
    if (ATab == JXSetup->tbCondition)
        bTempDone = bCondDone = true;
    else if (ATab == JXSetup->tbSettings)
        bSetDone = true;
}

bool TSetupWiz::AllowNextPage(QWidget* AActivePage, QPlainTextEdit* AMemo)
{
    if (!FActive)
        return true;
    TJXSetupFrame* F = JXSetup;
    F->bnAbortMandatory->hide();
    AMemo->hide();
    bCondDone = false;
    bDUTDone = IsDone(F->tbEUTInfo);
    bSetDone = IsDone(F->tbSettings);
    bOptDone = false;
    bTempDone = IsDone(F->tbCondition);
    AMemo->clear();
    bool Result = true;
    if (!bDUTDone && AActivePage == F->tbEUTInfo) {
        if (F->edSerialNo->text().isEmpty())
            AMemo->appendPlainText(QStringLiteral("Please enter Value in Field 'Serial No.'"));
        if (F->edOperator->text().isEmpty())
            AMemo->appendPlainText(QStringLiteral("Please enter Value in Field 'Operator'"));
        Result = false;
    }
    if (!bTempDone && AActivePage == F->tbCondition) {
        AMemo->appendPlainText(QStringLiteral("Please set DUT Insulation Temperature "));
        Result = false;
    }
    if (!bSetDone && AActivePage == F->tbSettings) {
        AMemo->appendPlainText(QStringLiteral("Please check Cn Settings, esp. Value"));
        Result = false;
    }
    if (!Result) {
        QTextCursor C = AMemo->textCursor();
        C.setPosition(0);
        AMemo->setTextCursor(C);
        AMemo->show();
        AMemo->raise();
        AMemo->setFocus();
    }
    bCondDone = bTempDone;
    bOptDone = true;
    return Result;
}

// ---- construction ---------------------------------------------------------------------------------

TJXSetupFrame::TJXSetupFrame(QWidget* AOwner, TJXFWInstrument& AFW) : QWidget(AOwner), FI(AFW), FW(AFW.FW)
{
    setObjectName(QStringLiteral("JXSetupFrame1"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    {
        QFont Fnt(QStringLiteral("Arial"));
        Fnt.setPixelSize(13);
        PageControl1->tabBar()->setFont(Fnt);
        PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 33px; width: 120px; }"));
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

    // ---- DUT Info
    {
        auto* L = new QGridLayout(tbEUTInfo);
        gbDUT = Group(tbEUTInfo, "gbDUT", " Device Under Test (DUT) Information ");
        gbTestInfo = Group(tbEUTInfo, "gbTestInfo", " Test Information ");
        gbNotes = Group(tbEUTInfo, "gbNotes", " Notes ");
        auto* GD = new QGridLayout(gbDUT);
        auto* GT = new QGridLayout(gbTestInfo);
        struct TDef {
            TAscEdit** Field;
            const char* Name;
            const char* Label;
            const char* Section;
            const char* HintLabel;
            QGroupBox* Box;
        };
        const TDef Defs[] = {
            {&edType, "edType", "Type", "frJXSetupX.edType", "Type", gbDUT},
            {&edBuilt, "edBuilt", "Built", "frJXSetupX.edBuilt", "Built", gbDUT},
            {&edSerialNo, "edSerialNo", "Serial No.", "frJXSetupX.edSerialNo", "Serial No.", gbDUT},
            {&edManufacturer, "edManufacturer", "Manufacturer", "edManufacturer", "Manufacturer", gbDUT},
            {&edDescription, "edDescription", "Description", "frJXSetupX.edDescription", "Description", gbDUT},
            {&edUser, "edUser", "User", "frJXSetupX.edUser", "User", gbDUT},
            {&edLocation, "edLocation", "Location", "frJXSetupX.edLocation", "Location", gbDUT},
            {&edInventoryNo, "edInventoryNo", "Inventory No.", "frJXSetupX.edInventoryNo", "Inventory No.", gbDUT},
            {&edOperator, "edOperator", "Operator", "frJXSetupX.Operator", "Operator", gbTestInfo},
            {&edSupervisor, "edSupervisor", "Supervisor", "frJXSetupX.Operator", "SuperVisor", gbTestInfo},
            {&edJobNo, "edJobNo", "Job #", "frJXSetupX.edJobNo", "Job#", gbTestInfo},
        };
        int RowD = 0, RowT = 0;
        for (const TDef& D : Defs) {
            auto* E = new TAscEdit(D.Box);
            E->setObjectName(QString::fromLatin1(D.Name));
            E->SetSectionName(QString::fromLatin1(D.Section));
            E->SetInsertMode(jx::touchui::imAskBeforeInsert);
            const QString Hint = QStringLiteral("Please Enter Text for \"%1\"").arg(QString::fromLatin1(D.HintLabel));
            E->OnChange = [this](TAscEdit* S) { DoChangeFields(S); };
            *D.Field = E;
            QLabel* Lb = new QLabel(QString::fromLatin1(D.Label), D.Box);
            QWidget* Pn = InPanel(D.Box, E);
            if (E == edLocation)
                Pn->setToolTip(Hint);
            else
                E->setToolTip(Hint);
            QLabel* Star = nullptr;
            if (E == edSerialNo) {
                lbSrNr = Lb;
                lbSrNr->setObjectName(QStringLiteral("lbSrNr"));
                Star = lbSrNrStar = Label(D.Box, "lbSrNrStar", QStringLiteral("*"));
            } else if (E == edOperator) {
                lbOp = Lb;
                lbOp->setObjectName(QStringLiteral("lbOp"));
                Star = lbOpStar = Label(D.Box, "lbOpStar", QStringLiteral("*"));
            }
            QGridLayout* G = D.Box == gbDUT ? GD : GT;
            int& Row = D.Box == gbDUT ? RowD : RowT;
            if (Star) {
                RedStar(Star);
                G->addWidget(Star, Row, 0);
            }
            G->addWidget(Lb, Row, 1);
            G->addWidget(Pn, Row, 2);
            ++Row;
        }
        edNotes = new TAscMemo(gbNotes);
        edNotes->setObjectName(QStringLiteral("edNotes"));
        auto* GN = new QVBoxLayout(gbNotes);
        GN->addWidget(InPanel(gbNotes, edNotes));
        lbMandatory = Label(tbEUTInfo, "lbMandatory",
                            QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbMandatory->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        L->addWidget(gbDUT, 0, 0, 2, 1);
        L->addWidget(gbTestInfo, 0, 1);
        L->addWidget(gbNotes, 1, 1);
        L->addWidget(lbMandatory, 2, 0, 1, 2);
    }

    // ---- Conditions
    {
        auto* L = new QGridLayout(tbCondition);
        tvTempCorr = new QTreeWidget(tbCondition);
        tvTempCorr->setObjectName(QStringLiteral("tvTempCorr"));
        tvTempCorr->setHeaderHidden(true);
        tvTempCorr->setIndentation(35);
        tvTempCorr->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgTempTable = new QTableWidget(3, 1, tbCondition);
        sgTempTable->setObjectName(QStringLiteral("sgTempTable"));
        sgTempTable->horizontalHeader()->hide();
        sgTempTable->verticalHeader()->hide();
        sgTempTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgTempTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgTempTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgTempTable->setFocusPolicy(Qt::NoFocus);
        sgTempTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
        lbInsulation = Label(tbCondition, "lbInsulation", QStringLiteral("not defined"));
        lbCorrFact = Label(tbCondition, "lbCorrFact", QStringLiteral("1.00"));
        lbCorrFact->setAutoFillBackground(true);
        // The factor stands off the edge of its coloured field like the values of the edits.
        lbCorrFact->setIndent(6);
        lbCorrFact->setMinimumHeight(26);
        lbTemp = Label(tbCondition, "lbTemp", QStringLiteral("Temperature"));
        lbTempStar = Label(tbCondition, "lbTempStar", QStringLiteral("*"));
        RedStar(lbTempStar);
        lbTempMand = Label(tbCondition, "lbTempMand",
                           QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbTempMand->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        edInsulationTemp = NumEdit(tbCondition, "edInsulationTemp", "Oil temp.", DegC, 6, 1, -15.0, 100.0);
        edAmbientTemp = NumEdit(tbCondition, "edAmbientTemp", "Ambient temp.", DegC, 6, 1, -15.0, 100.0);
        edHumidity = NumEdit(tbCondition, "edHumidity", "Humidity", QStringLiteral("% r.h."), 6, 0, 0, 100);
        edInsulationTemp->OnChange = [this](TNumEdit* S) { CalcTempCorrFact(S); };
        edInsulationTemp->OnClick = [this](TNumEdit* S) { CalcTempCorrFact(S); };
        edAmbientTemp->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edHumidity->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnTempUnit = Choice(tbCondition, "bnTempUnit", {"Celsius      \u00b0C", "Fahrenheit \u00b0F"});
        bnTempUnit->OnClick = [this](TPanelButton*) { bnTempUnitClick(); };
        connect(tvTempCorr, &QTreeWidget::currentItemChanged, this, [this] {
            if (FTreeHandlerOn)
                tvTempCorrChange(tvTempCorr);
        });
        L->addWidget(tvTempCorr, 0, 0, 6, 1);
        L->addWidget(lbInsulation, 0, 1, 1, 3);
        L->addWidget(sgTempTable, 1, 1, 1, 3);
        L->addWidget(lbTempStar, 2, 1);
        L->addWidget(lbTemp, 2, 2);
        L->addWidget(InPanel(tbCondition, edInsulationTemp), 2, 3);
        L->addWidget(Label(tbCondition, "lbK", QStringLiteral("K")), 3, 2);
        L->addWidget(lbCorrFact, 3, 3);
        L->addWidget(Label(tbCondition, "lbAmbientTemp", edAmbientTemp->LabelStr()), 4, 2);
        L->addWidget(InPanel(tbCondition, edAmbientTemp), 4, 3);
        L->addWidget(Label(tbCondition, "lbHumidity", edHumidity->LabelStr()), 5, 2);
        L->addWidget(InPanel(tbCondition, edHumidity), 5, 3);
        L->addWidget(bnTempUnit, 6, 3);
        L->addWidget(lbTempMand, 7, 0, 1, 4);
    }

    // ---- Settings
    {
        auto* L = new QVBoxLayout(tbSettings);
        auto* Panel2 = new QWidget(tbSettings);
        Panel2->setObjectName(QStringLiteral("Panel2"));
        auto* P2 = new QGridLayout(Panel2);
        L->addWidget(Panel2);

        gbExternalCnList = Group(Panel2, "gbExternalCnList", " Standard Capacitor Cn     ");
        bnCnList = Choice(gbExternalCnList, "bnCnList", {"Cn = 100.3233 pF, 2 m", "Cn = 340.3233 pF, 20 m"});
        bnCnList->Selection = jx::touchui::fsSingle;
        bnCnList->OnClick = [this](TPanelButton*) { bnCnListClick(); };
        (new QVBoxLayout(gbExternalCnList))->addWidget(bnCnList);
        gbExternalCnList->hide();

        gbExtCn = Group(Panel2, "gbExtCn", " Standard Capacitor Cn     ");
        auto* GC = new QGridLayout(gbExtCn);
        lbCnIntern1 = Label(gbExtCn, "lbCnIntern1", QStringLiteral("Value Cn internal"));
        lbCnIntern = Label(gbExtCn, "lbCnIntern", QStringLiteral("100.03456 pF"));
        imCnIntern = Label(gbExtCn, "imCnIntern", QString());
        edExtCnValue = NumEdit(gbExtCn, "edExtCnValue", "External Cn", QStringLiteral("F"), 0, 10, 1e-12, 0.999);
        edExtCnValue->SetKillZeros(true);
        edExtCnValue->SetValue(190e-9);
        edTgDCn50Hz = NumEdit(gbExtCn, "edTgDCn50Hz", "DF (tanD) of ext. Cn", QString(), 0, 6, 0, 0);
        edTgDCn50Hz->SetValue(10);
        edExtCableCnLen = NumEdit(gbExtCn, "edExtCableCnLen", "Cable length Cn path", QStringLiteral("m"), 0, 0, 0, 100);
        edExtCableCnLen->SetValue(2);
        bnExtCn = TwoState(gbExtCn, "bnExtCn", "use external Cn");
        lbCnSetStar = Label(gbExtCn, "lbCnSetStar", QStringLiteral("*"));
        RedStar(lbCnSetStar);
        lbSettingsMandatary = Label(tbSettings, "lbSettingsMandatary",
                                    QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbSettingsMandatary->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        GC->addWidget(lbCnIntern1, 0, 0);
        GC->addWidget(lbCnIntern, 0, 1);
        GC->addWidget(imCnIntern, 0, 2);
        GC->addWidget(lbCnSetStar, 1, 0);
        GC->addWidget(InPanel(gbExtCn, edExtCnValue), 1, 1, 1, 2);
        GC->addWidget(new QLabel(QString::fromUtf16(u"DF (tan\u03b4) @ 50Hz"), gbExtCn), 2, 0);
        GC->addWidget(InPanel(gbExtCn, edTgDCn50Hz), 2, 1, 1, 2);
        GC->addWidget(new QLabel(QStringLiteral("Cable to Cn"), gbExtCn), 3, 0);
        GC->addWidget(InPanel(gbExtCn, edExtCableCnLen), 3, 1, 1, 2);
        GC->addWidget(bnExtCn, 4, 1);
        edExtCnValue->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edExtCnValue->OnClick = [this](TNumEdit* S) { SetDone(S); };
        edTgDCn50Hz->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edExtCableCnLen->OnChange = [this](TNumEdit*) { edExtCableCnLenChange(); };
        bnExtCn->OnClick = [this](TPanelButton*) { bnExtCnClick(); };

        gbStandardConns = Group(Panel2, "gbStandardConns", "Standard Connections");
        bnTestCircuits = Choice(gbStandardConns, "bnTestCircuits", {"Test Circuits Information"});
        bnTestCircuits->SetImgIndexOf(0, -1);
        bnTestCircuits->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
        (new QVBoxLayout(gbStandardConns))->addWidget(bnTestCircuits);

        gbMeasuringCable = Group(Panel2, "gbMeasuringCable", " Measuring Cables ");
        edCableCxLength = NumEdit(gbMeasuringCable, "edCableCxLength", "Cable length A, B", QStringLiteral("m"), 0, 0, 0, 100);
        edCableCxLength->SetValue(20);
        edCableCxLength->OnChange = [this](TNumEdit*) { edCableCxLengthChange(); };
        lbZavraLen = Label(gbMeasuringCable, "lbZavraLen", QStringLiteral("A, B, HVGND  "));
        auto* GM = new QHBoxLayout(gbMeasuringCable);
        GM->addWidget(lbZavraLen);
        GM->addWidget(InPanel(gbMeasuringCable, edCableCxLength));

        gbExtGSTAccurracy = Group(Panel2, "gbExtGSTAccurracy", "Stray Error Correction (Extended GST Accuracy) ");
        edStrayCap = NumEdit(gbExtGSTAccurracy, "edStrayCap", "Stray Cap", QStringLiteral("F"), 6, 2, 0, 0.999);
        edStrayCap->SetValue(7e-12);
        edStrayCap->setEnabled(false);
        edStrayTanD = NumEdit(gbExtGSTAccurracy, "edStrayTanD", "Stray TanD", QStringLiteral("%"), 0, 4, 0, 0);
        edStrayTanD->SetFixedLen(true);
        edStrayTanD->SetValue(0.003);
        edStrayVolt = NumEdit(gbExtGSTAccurracy, "edStrayVolt", "Stray Test Voltage", QStringLiteral("V"), 2, 1, 0, 6e6);
        edStrayVolt->SetValue(15000);
        bnDetStrayPar = Choice(gbExtGSTAccurracy, "bnDetStrayPar", {"Evaluate Parameters"}, 103);
        bnStrayCalc = TwoState(gbExtGSTAccurracy, "bnStrayCalc", "Enable");
        bnStrayCalc->SetState(1);
        for (TNumEdit* E : {edStrayCap, edStrayTanD, edStrayVolt})
            E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnStrayCalc->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnDetStrayPar->OnClick = [this](TPanelButton*) { bnDetStrayParClick(); };
        auto* GS = new QGridLayout(gbExtGSTAccurracy);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayCap), 0, 0);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayTanD), 0, 1);
        GS->addWidget(new QLabel(QStringLiteral("@"), gbExtGSTAccurracy), 1, 0);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayVolt), 1, 1);
        GS->addWidget(bnDetStrayPar, 2, 0);
        GS->addWidget(bnStrayCalc, 2, 1);

        gbACSupply = Group(Panel2, "gbACSupply", " AC Supply ");
        bnExtACSupply = TwoState(gbACSupply, "bnExtACSupply", "use external Supply");
        bnExtACSupply->OnClick = [this](TPanelButton*) { bnExtACSupplyClick(); };
        (new QVBoxLayout(gbACSupply))->addWidget(bnExtACSupply);
        gbCurrentBooster = Group(Panel2, "gbCurrentBooster", "Current Booster ");
        bnCurrentBooster = TwoState(gbCurrentBooster, "bnCurrentBooster", "use 7716");
        bnCurrentBooster->OnClick = [this](TPanelButton*) { bnCurrentBoosterClick(); };
        (new QVBoxLayout(gbCurrentBooster))->addWidget(bnCurrentBooster);
        gbInductance = Group(Panel2, "gbInductance", "Resonating Inductor");
        bnInductance = TwoState(gbInductance, "bnInductance", "use external Inductor (7721A,  7722)");
        bnInductance->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        (new QVBoxLayout(gbInductance))->addWidget(bnInductance);
        gbTestFrequency = Group(Panel2, "gbTestFrequency", "Test Frequency Detection");
        edTestFreq = NumEdit(gbTestFrequency, "edTestFreq", "Detect Test Frequency @", QStringLiteral("Hz"), 0, 0, 0, 1000);
        edTestFreq->SetValue(20);
        edTestFreq->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnTestFreqEnable = TwoState(gbTestFrequency, "bnTestFreqEnable", "Enable");
        bnTestFreqEnable->SetState(1);
        bnTestFreqEnable->OnClick = [this](TPanelButton*) { bnTestFreqEnableClick(); };
        auto* GF = new QHBoxLayout(gbTestFrequency);
        GF->addWidget(new QLabel(QStringLiteral("Detect Frequency @"), gbTestFrequency));
        GF->addWidget(InPanel(gbTestFrequency, edTestFreq));
        GF->addWidget(bnTestFreqEnable);

        P2->addWidget(gbExternalCnList, 0, 0);
        P2->addWidget(gbExtCn, 1, 0, 2, 1);
        P2->addWidget(gbStandardConns, 0, 1);
        P2->addWidget(gbMeasuringCable, 1, 1);
        P2->addWidget(gbExtGSTAccurracy, 2, 1);
        P2->addWidget(gbACSupply, 0, 2);
        P2->addWidget(gbCurrentBooster, 1, 2);
        P2->addWidget(gbInductance, 2, 2);
        P2->addWidget(gbTestFrequency, 3, 0, 1, 3);

        gbCurrentTrafo = Group(tbSettings, "gbCurrentTrafo",
                               " Current Comparator (Lorvex 9353, 9354, 9356, 9358, 9352)");
        auto* GT = new QGridLayout(gbCurrentTrafo);
        auto PathButton = [this](const char* Name, const char* Caption) {
            auto* B = new TStateButton(gbCurrentTrafo);
            B->setObjectName(QString::fromLatin1(Name));
            B->AddState(QString::fromLatin1(Caption), 50);
            B->AddState(QString::fromLatin1(Caption), 51);
            B->AddState(QStringLiteral("Enable"), 50);
            B->AddState(QStringLiteral("Enable"), 51);
            B->SetStateMax(3);
            B->OnClick = [this](TPanelButton* S) {
                if (IsShowing() && !Loading)
                    DoChangeFields(S);
            };
            return B;
        };
        cbCT_XEnable = PathButton("cbCT_XEnable", "X-Path");
        edCT_XRatioHgh = NumEdit(gbCurrentTrafo, "edCT_XRatioHgh", "IPX", QStringLiteral("A"), 4, 3, 0, 100000);
        edCT_XRatioLow = NumEdit(gbCurrentTrafo, "edCT_XRatioLow", "ISX", QStringLiteral("A"), 4, 3, 0, 100000);
        lbXRatio = Label(gbCurrentTrafo, "lbXRatio", QStringLiteral("25"));
        cbCT_XPhaseShift180 = TwoState(gbCurrentTrafo, "cbCT_XPhaseShift180", "Invert");
        cbCT_XPhaseShift180->hide();
        bnPhaseShift180 = Choice(gbCurrentTrafo, "bnPhaseShift180", {"Capacitive", "Inductive (signal inverted)"});
        bnPhaseShift180->hide();
        pnNPath = new QWidget(gbCurrentTrafo);
        pnNPath->setObjectName(QStringLiteral("pnNPath"));
        auto* GN = new QHBoxLayout(pnNPath);
        cbCT_NEnable = PathButton("cbCT_NEnable", "N-Path");
        cbCT_NEnable->setParent(pnNPath);
        edCT_NRatioHgh = NumEdit(pnNPath, "edCT_NRatioHgh", "IPN", QStringLiteral("A"), 4, 3, 0, 100000);
        edCT_NRatioLow = NumEdit(pnNPath, "edCT_NRatioLow", "ISN", QStringLiteral("A"), 4, 3, 0, 100000);
        lbNRatio = Label(pnNPath, "lbNRatio", QString());
        GN->addWidget(cbCT_NEnable);
        GN->addWidget(edCT_NRatioHgh);
        GN->addWidget(edCT_NRatioLow);
        GN->addWidget(lbNRatio);
        pnNPath->hide();
        for (TNumEdit* E : {edCT_XRatioHgh, edCT_XRatioLow, edCT_NRatioHgh, edCT_NRatioLow}) {
            E->SetKillZeros(true);
            E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        }
        bnCCConfiguration = Choice(gbCurrentTrafo, "bnCCConfiguration",
                                   {"Configuration", "Configuration A", "Configuration B", "Configuration C",
                                    "Configuration D"});
        for (int i = 1; i <= 4; ++i)
            bnCCConfiguration->SetImgIndexOf(i, i - 1);
        bnCCConfiguration->PopupWidth = 250;
        bnCCConfiguration->PopupHeight = 145;
        bnCCConfiguration->PopupStateMin = 1;
        bnCCConfiguration->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
        lbCCConfiguration = Label(gbCurrentTrafo, "lbCCConfiguration", QStringLiteral("Source grounded; DUT ungrounded"));
        imCCInfo = Label(gbCurrentTrafo, "imCCInfo", QString());
        pnHVCableResistor = new QWidget(gbCurrentTrafo);
        pnHVCableResistor->setObjectName(QStringLiteral("pnHVCableResistor"));
        lbHVCableResistor = Label(pnHVCableResistor, "lbHVCableResistor", QStringLiteral("HV Cable Resistance (total) "));
        edCableResistor = NumEdit(pnHVCableResistor, "edCableResistor", "HV Cable Resistor", QStringLiteral("Ohm"), 2, 3,
                                  0.001, 100);
        edCableResistor->AllowZero = true;
        edCableResistor->SetValue(1);
        edCableResistor->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        auto* GR = new QHBoxLayout(pnHVCableResistor);
        GR->addWidget(lbHVCableResistor);
        GR->addWidget(edCableResistor);
        GT->addWidget(cbCT_XEnable, 0, 0);
        GT->addWidget(edCT_XRatioHgh, 0, 1);
        GT->addWidget(edCT_XRatioLow, 0, 2);
        GT->addWidget(lbXRatio, 0, 3);
        GT->addWidget(cbCT_XPhaseShift180, 0, 4);
        GT->addWidget(bnPhaseShift180, 0, 5);
        GT->addWidget(pnNPath, 1, 0, 1, 4);
        GT->addWidget(bnCCConfiguration, 2, 0);
        GT->addWidget(lbCCConfiguration, 2, 1, 1, 2);
        GT->addWidget(imCCInfo, 2, 3);
        GT->addWidget(pnHVCableResistor, 3, 0, 1, 4);
        L->addWidget(gbCurrentTrafo);
        L->addWidget(lbSettingsMandatary);
    }

    // ---- Options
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
        for (TPanelButton* B : {bnLanguage, bnStartup, bnLinePrinter, sbUserInterface, sbUserInput})
            B->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnEnableMandats->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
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
        L->addWidget(gbRemoteAccess, 0, 2, 5, 1);
        L->addWidget(GroupBox6, 5, 2, 2, 1);
    }

    // ---- Auxiliary
    {
        auto* L = new QGridLayout(tbAuxiliary);
        for (int i = 0; i < 7; ++i) {
            edAuxTitle[i] = new TAscEdit(tbAuxiliary);
            edAuxTitle[i]->setObjectName(QStringLiteral("edAuxTitle%1").arg(i + 1));
            edAuxTitle[i]->setText(QStringLiteral("AuxiliaryTitle"));
            edAuxTitle[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxTitle%1").arg(i + 1));
            edAuxText[i] = new TAscEdit(tbAuxiliary);
            edAuxText[i]->setObjectName(QStringLiteral("edAuxText%1").arg(i + 1));
            edAuxText[i]->setToolTip(QStringLiteral("Please Enter Text"));
            // Empty pairs say what belongs into them.
            edAuxTitle[i]->setPlaceholderText(QStringLiteral("AuxiliaryTitle"));
            edAuxText[i]->setPlaceholderText(QStringLiteral("Please Enter Text"));
            edAuxText[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxText%1").arg(i + 1));
            L->addWidget(InPanel(tbAuxiliary, edAuxTitle[i]), i, 0);
            L->addWidget(InPanel(tbAuxiliary, edAuxText[i]), i, 1);
        }
    }

    // ---- XML
    mmXML = new QPlainTextEdit(tbXML);
    mmXML->setObjectName(QStringLiteral("mmXML"));
    mmXML->setReadOnly(true);
    (new QVBoxLayout(tbXML))->addWidget(mmXML);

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

    // The language button lists the languages of the language manager.
    if (FW.LM && !FW.LM->LanguageList().isEmpty()) {
        bnLanguage->SetCaptionItems(QStringList());
        for (const QString& N : FW.LM->LanguageList())
            bnLanguage->AddState(QFileInfo(N).completeBaseName(), -1);
        bnLanguage->SetStateMax(bnLanguage->StateCount() - 1);
        bnLanguage->PopupStateMax = bnLanguage->StateCount() - 1;
    }

    // Texts composed at run time are not written to the language files.
    for (QWidget* W : std::initializer_list<QWidget*>{
             lbInsulation, lbCorrFact, lbCnIntern, lbXRatio, lbNRatio, lbCCConfiguration, lbHVCableResistor,
             lbQVOXPath, lbServerName, lbIPAddress, lbPort, lbRS232Info, bnCnList, bnLanguage, gbExtCn, txSetupWiz,
             mmXML,
             // their units follow the temperature unit, not the language
             edInsulationTemp, edAmbientTemp, edCableCxLength, edExtCableCnLen})
        W->setProperty("Tag", 98);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXSetupFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    SetupWiz = new TSetupWiz(this);
    JXSetupFrame = this;
    LoadSettings();
    Loading = false;
}

TJXSetupFrame::~TJXSetupFrame()
{
    StoreSettings();
    delete SetupWiz;
    SetupWiz = nullptr;
    if (JXSetupFrame == this)
        JXSetupFrame = nullptr;
}

// ---- helpers --------------------------------------------------------------------------------------

jx::document::TQVXML* TJXSetupFrame::Doc() const { return FI.Document(); }

bool TJXSetupFrame::RemoteControlled() const { return FI.RemoteControlled(); }

bool TJXSetupFrame::IsShowing() const { return isVisible(); }

bool TJXSetupFrame::IsFahrenheit() const
{
    std::lock_guard<jx::signal::TJXResultsExt> G(*FW.JXResults);
    return FW.JXResults->TemperatureUnit.contains(QStringLiteral("F"));
}

bool TJXSetupFrame::IsCelsius() const
{
    std::lock_guard<jx::signal::TJXResultsExt> G(*FW.JXResults);
    return FW.JXResults->TemperatureUnit.contains(QStringLiteral("C"));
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

// The unit of every results record (the readers' copy answers the host).
void TJXSetupFrame::SetRecordsUnit(const QString& AUnit)
{
    for (jx::signal::TJXResultsExt* R : {FW.JXResults.get(), FW.CopyJXResults.get(), FW.MixedResults.get()}) {
        if (!R)
            continue;
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*R);
        R->TemperatureUnit = AUnit;
    }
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

void TJXSetupFrame::SetLengthUnits(bool Feet)
{
    for (TNumEdit* E : {edCableCxLength, edExtCableCnLen})
        E->SetUnitStr(Feet ? QStringLiteral("ft") : QStringLiteral("m"));
}

QString TJXSetupFrame::Msg(const QString& Text)
{
    jx::platform::UiServices().MessageBox(Text, FI.ModelName(), {jx::platform::mbOK}, jx::platform::mtWarning,
                                          jx::platform::mbOK);
    return Text;
}

bool TJXSetupFrame::Ask(const QString& Text)
{
    return jx::platform::UiServices().MessageBox(Text, FI.ModelName(), {jx::platform::mbOK, jx::platform::mbCancel},
                                                 jx::platform::mtConfirmation, jx::platform::mbOK) == jx::platform::mrOk;
}

TCapSwitch TJXSetupFrame::ShownCap() const
{
    // Beside the internal capacitor the fields show the external one.
    return FW.NominalCapSwitch == sig::capIntern || FW.NominalCapSwitch == jx::signal::capNone ? sig::capExtern
                                                                                             : FW.NominalCapSwitch;
}

void TJXSetupFrame::ShowCnFields(TCapSwitch C, bool WithCxLength)
{
    double CnLen = 0, CxLen = 0;
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        CnLen = FW.JXResults->CableCnLen[C];
        CxLen = FW.JXResults->CableCxLen;
    }
    edExtCnValue->SetValue(FW.CalcSettings.RefComponent[C]);
    edExtCableCnLen->SetValue(LenToField(CnLen));
    edTgDCn50Hz->SetValue(FW.CalcSettings.RefTgDelta[C]);
    if (WithCxLength)
        edCableCxLength->SetValue(LenToField(CxLen));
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

void TJXSetupFrame::ShowXML()
{
    if (Doc() && !tbXML->isHidden())
        mmXML->setPlainText(Doc()->XMLFormat());
}

void TJXSetupFrame::SaveXML() { FW.WinMsgList->SendNotifyAll(WM_DOC_WRITE, 2, 0); }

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
    FW.SettingsChanged(true, 0);
    Loading = false;
}

// ---- load -----------------------------------------------------------------------------------------

void TJXSetupFrame::DataToFields(bool ByRemote)
{
    Loading = true;
    const int Model = FW.JXModel;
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
    const std::pair<TAscEdit*, const char*> DUT[] = {
        {edType, "Type"},           {edBuilt, "Built"},         {edSerialNo, "SerialNo"},
        {edManufacturer, "Manufacturer"}, {edDescription, "Description"}, {edUser, "User"},
        {edLocation, "Location"},   {edInventoryNo, "InventoryNo"}, {edOperator, "Operator"},
        {edSupervisor, "Supervisor"}, {edJobNo, "Job"}};
    for (const auto& [E, Name] : DUT)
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
    lbZavraLen->setVisible(FW.IsZavra);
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
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, FW.CalcSettings.RefComponent[sig::capIntern]) +
                        QStringLiteral("F"));
    // Cn values: the selected capacitor, or the external one beside the internal.
    ShowCnFields(ShownCap(), true);
    bnExtACSupply->setEnabled(!FW.IsHVOn && !RemoteControlled());
    bnExtACSupply->SetState(FW.ExternalACSource ? 1 : (FW.IsZavra ? 0 : 1));
    const QString Unit = [this] {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        return FW.JXResults->TemperatureUnit;
    }();
    edInsulationTemp->SetUnitStr(Unit);
    edAmbientTemp->SetUnitStr(Unit);
    SetLengthUnits(Unit.contains(u'F'));
    const bool Zavra = FW.IsZavra;
    const bool Has6105 = Model == 6105 || Model == 6125;
    gbCurrentBooster->setVisible(Zavra);
    gbCurrentTrafo->setVisible(!(Zavra || FW.IsOilTester));
    gbInductance->setVisible(Zavra && !FW.ExternalACSource);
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
        cbCT_NEnable->SetState(FW.CT_NEnable ? 1 : 0);
        edCT_NRatioLow->SetValue(FW.FCT_NRatioLow);
        edCT_NRatioHgh->SetValue(FW.FCT_NRatioHgh);
        SetRatioLabel(lbNRatio, FW.FCT_NRatioHgh, FW.FCT_NRatioLow);
        cbCT_XEnable->SetState(FW.CT_XEnable ? 1 : 0);
    } else {
        cbCT_XEnable->SetStateMax(3);
        cbCT_XEnable->SetStateMin(2);
        cbCT_XEnable->SetState((FW.CT_XEnable ? 1 : 0) + 2);
        pnNPath->setVisible(false);
    }
    edCT_XRatioLow->SetValue(FW.FCT_XRatioLow);
    edCT_XRatioHgh->SetValue(FW.FCT_XRatioHgh);
    cbCT_XPhaseShift180->SetState(FW.CT_XPhaseShift180 ? 1 : 0);
    bnPhaseShift180->SetState(FW.CT_XPhaseShift180 ? 1 : 0);
    SetRatioLabel(lbXRatio, FW.FCT_XRatioHgh, FW.FCT_XRatioLow);
    bnCCConfiguration->SetState(int(FW.CCMeasuringMode) + 1);
    const QStringList CC = JXConsts::SCCConfigList();
    if (int(FW.CCMeasuringMode) < CC.size()) {
        lbCCConfiguration->setWordWrap(false);
        lbCCConfiguration->setText(CC[int(FW.CCMeasuringMode)]);
        lbCCConfiguration->setWordWrap(true);
    }
    const bool Remote = RemoteControlled();
    EnableGroup(gbCurrentTrafo, FW.CT_XEnable && !Remote, false);
    cbCT_XEnable->setEnabled(!Remote);
    // Stray correction.
    const double ImY = double(FW.StrayY.Imaginary()), ReY = double(FW.StrayY.Real());
    edStrayCap->SetValue(ImY / Omega50);
    edStrayTanD->SetFracLen(Model == 6125 ? 4 : 3);
    edStrayTanD->SetValue(ImY != 0 ? ReY / ImY * 100 : 0);
    edStrayVolt->SetValue(FW.StrayTestVoltage);
    bnStrayCalc->SetState(FW.StrayCalcWithParams ? 1 : 0);
    EnableGroup(gbExtGSTAccurracy, FW.StrayCalcWithParams && !Remote, false);
    bnStrayCalc->setEnabled(!Remote);
    edStrayCap->setEnabled(false);
    bnInductance->SetState(FW.ResonatingInductanceEnabled ? 1 : 0);
    bnStartup->SetState(int(FW.StartupMode));
    // A missing line printer hides the choice; the stored mode stays.
    const bool Printer = FI.HasActiveLinePrinter();
    bnLinePrinter->setVisible(Printer);
    lbLinePrint->setVisible(Printer);
    if (Printer)
        bnLinePrinter->SetState(int(FW.LinePrinterMode));
    // Wizard.
    SetupWiz->SetActive(false);
    if (S.HasChild("CheckMandatories") && ChildOf(S, "CheckMandatories").HasAttribute("Value"))
        SetupWiz->SetActive(ChildOf(S, "CheckMandatories").AttrIntDef("Value", 0) == 1);
    bnEnableMandats->SetState(SetupWiz->Active() ? 1 : 0);
    SetTabImages();
    lbQVOXPath->setText(ShortPath(jx::instrument::FWUnit().QVOXPath));
    sbUserInput->SetState(int(FW.UserInputList));
    sbUserInterface->SetState(int(FW.UserInterface));
    // Cable resistance.
    const bool ShowR = FW.CT_XEnable && (FW.CCMeasuringMode == jx::instrument::ccConfC ||
                                         FW.CCMeasuringMode == jx::instrument::ccConfD);
    SetCableResistorView(ShowR);
    if (FW.CCMeasuringMode == jx::instrument::ccConfC) {
        edCableResistor->SetValue(FW.TestCableResistor);
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
    } else if (FW.CCMeasuringMode == jx::instrument::ccConfD) {
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetValue(FW.HVCableResistor);
    }
    // Test frequency.
    gbTestFrequency->setEnabled(FW.NominalCapSwitch == sig::capExtern);
    bnTestFreqEnable->SetState(FW.CalcOptions.cMainFreq > 0 ? 1 : 0);
    edTestFreq->SetValue(FW.CalcOptions.cMainFreq);
    edTestFreq->setEnabled(FW.CalcOptions.cMainFreq > 0);
    Loading = false;
}

void TJXSetupFrame::SetCnValues()
{
    Loading = true;
    const bool Remote = RemoteControlled();
    bnExtACSupply->setEnabled(!FW.IsHVOn && !Remote);
    gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn"));
    if (FW.NominalCapSwitch == sig::capIntern && FW.IsZavra) {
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
    lbCnIntern->setVisible(FW.IsZavra);
    if (FW.NominalCapSwitch == sig::capCurrentBooster) {
        bnCurrentBooster->SetState(1);
        bnExtACSupply->SetState(0);
        FW.SetExternalACSource(false);
        FW.SetIsAutoVoltageActive(false);
        gbExtCn->setTitle(QStringLiteral("Standard Capacitor Cn (Current Booster)"));
    } else {
        bnCurrentBooster->SetState(0);
    }
    ShowCnFields(FW.NominalCapSwitch == jx::signal::capNone ? sig::capExtern : FW.NominalCapSwitch, false);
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
    const std::pair<TAscEdit*, const char*> DUT[] = {
        {edType, "Type"},           {edBuilt, "Built"},         {edSerialNo, "SerialNo"},
        {edManufacturer, "Manufacturer"}, {edDescription, "Description"}, {edUser, "User"},
        {edLocation, "Location"},   {edInventoryNo, "InventoryNo"}, {edOperator, "Operator"},
        {edSupervisor, "Supervisor"}, {edJobNo, "Job"}};
    for (const auto& [E, Name] : DUT)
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
    double K = 1.0;
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        if (FW.JXResults->Values.TemperatureCorrection > 0)
            K = FW.JXResults->Values.TemperatureCorrection;
    }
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
            FW.CalcSettings.RefComponent[FW.NominalCapSwitch] = edExtCnValue->Value();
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
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        FW.JXResults->CableCxLen = CxLen;
        FW.JXResults->CableCnLen[C] = CnLen;
    }
    FW.CalcSettings.RefTgDelta[C] = edTgDCn50Hz->Value();
    if (C == sig::capExtern && FW.NominalCapSwitch != sig::capIntern)
        FW.CalcSettings.RefComponent[C] = edExtCnValue->Value();
    FW.SetExternalACSource(bnExtACSupply->State() == 1);
    SetVal(S, "StandardCapCableLen", FloatToStr(CnLen));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    SetVal(S, "MeasCableLen", FloatToStr(CxLen));
    SetVal(S, "SerialNr", FW.SerialNr);
    SetVal(S, "CalibrationDate", FW.LastCalibrationDate);
    // Current comparator.
    const bool Remote = RemoteControlled();
    FW.CT_XEnable = cbCT_XEnable->State() == 1 || cbCT_XEnable->State() == 3;
    EnableGroup(gbCurrentTrafo, FW.CT_XEnable && !Remote, false);
    cbCT_XEnable->setEnabled(true);
    auto Ratio = [this](TNumEdit* E, double& Target, bool ResetField) {
        if (E->Value() != 0) {
            Target = E->Value();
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
    Ratio(edCT_XRatioLow, FW.FCT_XRatioLow, true);
    Ratio(edCT_XRatioHgh, FW.FCT_XRatioHgh, true);
    FW.CT_XPhaseShift180 = bnPhaseShift180->State() == 1;
    const auto CCNode = ChildOf(S, "CurrentComparator");
    CCNode.SetChildText("XEnable", FW.CT_XEnable ? QStringLiteral("1") : QStringLiteral("0"));
    CCNode.SetChildText("XRatioLow", FloatToStr(FW.FCT_XRatioLow));
    CCNode.SetChildText("XRatioHigh", FloatToStr(FW.FCT_XRatioHgh));
    if (int(FW.CCMeasuringMode) < 4)
        CCNode.SetChildText("Mode", QString(QChar(u'A' + int(FW.CCMeasuringMode))));
    FW.CT_NEnable = cbCT_NEnable->State() == 1;
    edCT_NRatioLow->setEnabled(FW.CT_NEnable && !Remote);
    edCT_NRatioHgh->setEnabled(FW.CT_NEnable && !Remote);
    if (!pnNPath->isHidden()) {
        Ratio(edCT_NRatioLow, FW.FCT_NRatioLow, true);
        Ratio(edCT_NRatioHgh, FW.FCT_NRatioHgh, true);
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
        FW.CCMeasuringMode = jx::instrument::TCCMeasuringMode(Mode);
        const QStringList CC = JXConsts::SCCConfigList();
        if (Mode < CC.size())
            lbCCConfiguration->setText(CC[Mode]);
        CCNode.SetChildText("Mode", QString(QChar(u'A' + Mode)));
    }
    if (Sender != bnCCConfiguration && Sender != cbCT_XEnable) {
        if (FW.CCMeasuringMode == jx::instrument::ccConfC)
            FW.TestCableResistor = edCableResistor->Value();
        else if (FW.CCMeasuringMode == jx::instrument::ccConfD)
            FW.HVCableResistor = edCableResistor->Value();
    }
    SetRatioLabel(lbXRatio, FW.FCT_XRatioHgh, FW.FCT_XRatioLow);
    if (!pnNPath->isHidden())
        SetRatioLabel(lbNRatio, FW.FCT_NRatioHgh, FW.FCT_NRatioLow);
    // Stray correction.
    const double Cs = edStrayCap->Value();
    FW.StrayY = jx::signal::TComplexData(edStrayTanD->Value() / 100 * Omega50 * Cs, Omega50 * Cs);
    FW.StrayTestVoltage = edStrayVolt->Value();
    FW.StrayCalcWithParams = bnStrayCalc->State() == 1;
    FW.StartupMode = jx::instrument::TJXStartupMode(std::clamp(bnStartup->State(), 0, 3));
    if (!bnLinePrinter->isHidden())
        FW.LinePrinterMode = jx::instrument::TJXLinePrinterMode(std::clamp(bnLinePrinter->State(), 0, 3));
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", bnEnableMandats->State());
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
    FW.UserInterface = jx::instrument::TJXUserInterface(std::clamp(sbUserInterface->State(), 0, 1));
    FW.UserInputList = jx::instrument::TJXUserInputList(std::clamp(sbUserInput->State(), 0, 1));
    FW.CalcOptions.cMainFreq = edTestFreq->Value();
    bnTestFreqEnable->SetState(FW.CalcOptions.cMainFreq > 0 ? 1 : 0);
    edTestFreq->setEnabled(FW.CalcOptions.cMainFreq > 0);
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
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        if (HasT)
            FW.JXResults->Values.InsulationTemperature = T;
        if (HasA)
            FW.JXResults->Values.AmbientTemperature = A;
        if (HasH)
            FW.JXResults->Values.RelativeHumidity = H;
    }
    const bool Remote = RemoteControlled();
    if (FW.NominalCapSwitch == sig::capIntern && FW.IsZavra) {
        bnExtCn->SetState(0);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(false);
        lbCnIntern->setVisible(true);
        bnCurrentBooster->SetState(0);
    } else {
        bnExtCn->SetState(1);
        for (TNumEdit* E : {edExtCableCnLen, edExtCnValue, edTgDCn50Hz})
            E->setEnabled(!Remote);
        lbCnIntern->setVisible(FW.IsZavra);
    }
    lbCnIntern->setText(jx::foundation::FloatToSIStrWDef(7, 3, false, FW.CalcSettings.RefComponent[sig::capIntern]) +
                        QStringLiteral("F"));
    bnStrayCalc->SetState(FW.StrayCalcWithParams ? 1 : 0);
    gbTestFrequency->setVisible(!FW.IsHVOn);
    EnableGroup(gbExtGSTAccurracy, FW.StrayCalcWithParams && !Remote, false);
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
            if (A.compare(FW.ETHDeviceIPAddrHost, Qt::CaseInsensitive) != 0)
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
    ChildOf(D->JX().Sequence(), "FieldSelection").SetAttrText("Value", QStringLiteral("11, 1, 24, 16, 15"));
    S.MaxACVoltage().SetAttrText("Value", QStringLiteral("10000"));
    SetVal(S, "InsulationDefinition", JXConsts::SInsNotDefined());
    lbInsulation->setText(JXConsts::SInsNotDefined());
    Set_tvTempCorr(JXConsts::SInsNotDefined());
    SetVal(S, "TempCorrection", QStringLiteral("1"));
    if (FW.NominalCapSwitch == sig::capIntern) {
        SetVal(S, "StandardCapacitor", QStringLiteral("Intern"));
        SetVal(S, "StandardCapacitorValue", lbCnIntern->text());
        SetVal(S, "StandardCapacitorTanD", QString());
    } else {
        SetVal(S, "StandardCapacitor",
               FW.NominalCapSwitch == sig::capCurrentBooster ? QStringLiteral("CurrentBooster") : QStringLiteral("Extern"));
        SetVal(S, "StandardCapacitorValue", FloatToStr(edExtCnValue->Value()));
        SetVal(S, "StandardCapacitorValue", edExtCnValue->Text(), "Text");
        SetVal(S, "StandardCapacitorTanD", edTgDCn50Hz->Text());
    }
    SetVal(S, "StandardCapCableLen", FloatToStr(edExtCableCnLen->Value()));
    SetVal(S, "StandardCapCableLen", edExtCableCnLen->Text(), "Text");
    SetVal(S, "MeasCableLen", edCableCxLength->Text(), "Text");
    double CxLen = 0;
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        CxLen = FW.JXResults->CableCxLen;
    }
    SetVal(S, "MeasCableLen", FloatToStr(CxLen));
    SetVal(S, "SerialNr", FW.SerialNr);
    SetVal(S, "CalibrationDate", FW.LastCalibrationDate);
    ChildOf(S, "CheckMandatories").SetAttrInt("Value", 0);
    SetupWiz->SetActive(bnEnableMandats->State() == 1);
}

bool TJXSetupFrame::LoadSettingsFromXML()
{
    auto* D = Doc();
    if (!D || !FW.LoadSettingsFromXML)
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
    FW.CT_XEnable = FW.IsZavra ? false : XEnable;
    FW.FCT_XRatioLow = XLow;
    FW.FCT_XRatioHgh = XHgh;
    FW.CCMeasuringMode = jx::instrument::TCCMeasuringMode(Mode);
    FW.CalcSettings.RefComponent[sig::capExtern] = Cn;
    FW.CalcSettings.RefTgDelta[sig::capExtern] = TanD;
    std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
    FW.JXResults->CableCnLen[sig::capExtern] = CnLen;
    FW.JXResults->CableCxLen = CxLen;
    return true;
}

// ---- settings of the page -------------------------------------------------------------------------

void TJXSetupFrame::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FI.CFGFileName());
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
    // The remote-interface frame reads its settings from the same file; the
    // parser speaks on the interface chosen there.
    if (auto* R = jx::remote::JXRemote) {
        if (!I3ESetupDlg)
            I3ESetupDlg = new jx::remote::ui::TJXI3ESetupDlg(this);
        I3ESetupDlg->SetInterfaces(R->LANServer, R->RS232Device, R->Parser->GetActDevice());
        I3ESetupDlg->I3ESetupFrame1->LoadSettings(Ini);
        jx::bus::TCommIFace* Want = I3ESetupDlg->ChosenInterface();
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
    jx::platform::TMemIniFile Ini(FI.CFGFileName());
    const QString Sec = QStringLiteral("JXSetup");
    if (PageControl1->currentIndex() >= 0)
        Ini.WriteInteger(Sec, QStringLiteral("ActivePageIndex"), PageControl1->currentIndex());
    Ini.WriteInteger(Sec, QStringLiteral("ExternalCnList.Selected"), FExtCnListSelected);
    if (I3ESetupDlg)
        I3ESetupDlg->I3ESetupFrame1->StoreSettings(Ini);
    Ini.UpdateFile();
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
            SetRecordsUnit(DegF);
        else if (Amb.contains(u'C'))
            SetRecordsUnit(DegC);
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

// ---- temperature correction -----------------------------------------------------------------------

bool TJXSetupFrame::LoadTempCorrectionTable()
{
    const QString LangFile = FW.LM ? FW.LM->AppFileName() : QString();
    const QString LangFolder = FW.LM ? FW.LM->LanguageFolder() : QString();
    const QString File = TTempCorrTable::TableFileName(LangFile, LangFolder, jx::instrument::FWUnit().CFGFolder);
    if (!FTempCorr.Load(File)) {
        Msg(Format(JXConsts::SErrTempCorrTable(), {File}));
        return false;
    }
    FillTree();
    return true;
}

void TJXSetupFrame::FillTree()
{
    const bool Old = FTreeHandlerOn;
    FTreeHandlerOn = false;
    tvTempCorr->setUpdatesEnabled(false);
    tvTempCorr->clear();
    const auto& Groups = FTempCorr.Groups();
    for (int g = 0; g < int(Groups.size()); ++g) {
        auto* GI = new QTreeWidgetItem(tvTempCorr, QStringList{Groups[size_t(g)].Name});
        GI->setData(0, Qt::UserRole, g);
        GI->setData(0, Qt::UserRole + 1, -1);
        for (int t = 0; t < int(Groups[size_t(g)].Types.size()); ++t) {
            auto* TI = new QTreeWidgetItem(GI, QStringList{Groups[size_t(g)].Types[size_t(t)].Name});
            TI->setData(0, Qt::UserRole, g);
            TI->setData(0, Qt::UserRole + 1, t);
            TI->setData(0, Qt::UserRole + 2, Groups[size_t(g)].Types[size_t(t)].Row);
        }
    }
    tvTempCorr->setUpdatesEnabled(true);
    FTreeHandlerOn = Old;
}

QTreeWidgetItem* TJXSetupFrame::TreeItem(const TTempCorrNode& N) const
{
    if (!N.IsValid() || N.Group >= tvTempCorr->topLevelItemCount())
        return nullptr;
    QTreeWidgetItem* G = tvTempCorr->topLevelItem(N.Group);
    if (N.Type < 0)
        return G;
    return N.Type < G->childCount() ? G->child(N.Type) : nullptr;
}

TTempCorrNode TJXSetupFrame::Set_tvTempCorr(const QString& AnInsulation)
{
    const TTempCorrNode N = FTempCorr.Find(AnInsulation);
    if (N.IsType()) {
        // Selecting the type runs the selection handler (also while loading).
        if (QTreeWidgetItem* I = TreeItem(N)) {
            if (tvTempCorr->currentItem() == I)
                tvTempCorrChange(tvTempCorr == sender() ? tvTempCorr : nullptr);
            else
                tvTempCorr->setCurrentItem(I);
        }
    }
    tvTempCorr->viewport()->update();
    return N;
}

bool TJXSetupFrame::IsInTempCorrList(const QString& AnInsulation)
{
    if (!FTempCorr.IsInTempCorrList(AnInsulation))
        return false;
    Set_tvTempCorr(AnInsulation);
    return true;
}

void TJXSetupFrame::ShowDisplayGrid()
{
    const auto& D = FTempCorr.Display();
    sgTempTable->clearContents();
    sgTempTable->setRowCount(3);
    sgTempTable->setColumnCount(D.ColCount());
    const int H = 2 * QFontMetrics(sgTempTable->font()).height();
    for (int r = 0; r < 3; ++r) {
        sgTempTable->setRowHeight(r, H);
        for (int c = 0; c < D.ColCount(); ++c)
            sgTempTable->setItem(r, c, new QTableWidgetItem(D.Cells(c, r)));
    }
    sgTempTable->resizeColumnsToContents();
}

void TJXSetupFrame::tvTempCorrChange(QObject* Sender)
{
    lbInsulation->setText(JXConsts::SInsNotDefined());
    QTreeWidgetItem* I = tvTempCorr->currentItem();
    TTempCorrNode N;
    if (I)
        N = {I->data(0, Qt::UserRole).toInt(), I->data(0, Qt::UserRole + 1).toInt()};
    FTempCorr.SetSelected(N);
    if (N.IsType())
        lbInsulation->setText(FTempCorr.InsulationText(N));
    ShowDisplayGrid();
    CalcTempCorrFact(Sender);
    if (Sender == tvTempCorr && IsShowing()) {
        DoChangeFields(Sender);
        DoSaveXML(Sender);
    }
}

void TJXSetupFrame::SetCorrFactLabel(bool Valid, double K)
{
    QPalette P = lbCorrFact->palette();
    if (Valid) {
        P.setColor(QPalette::Window, palette().color(QPalette::Button));
        lbCorrFact->setText(FloatToStr(K));
    } else {
        P.setColor(QPalette::Window, Qt::red);
        lbCorrFact->setText(Format(QStringLiteral("1 %s"), {JXConsts::SInsNotDefined()}));
    }
    lbCorrFact->setPalette(P);
}

void TJXSetupFrame::CalcTempCorrFact(QObject* Sender)
{
    if (Loading)
        return;
    double K = 1.0;
    SetCorrFactLabel(false, K);
    if (!lbInsulation->text().isEmpty()) {
        const bool Celsius = edInsulationTemp->UnitStr().contains(u'C');
        const TTempCorrResult R = FTempCorr.CalcFactor(edInsulationTemp->Value(), Celsius);
        sgTempTable->clearSelection();
        if (R.SelLeft >= 0)
            sgTempTable->setRangeSelected(QTableWidgetSelectionRange(2, R.SelLeft, 2, R.SelRight), true);
        if (R.Valid) {
            K = R.K;
            SetCorrFactLabel(true, K);
        }
        TempCorrFactIsValid = R.Valid;
    }
    if (!TempCorrFactIsValid) {
        if (!RemoteControlled() && IsShowing() && SetupWiz->Active())
            Msg(JXConsts::STempCorrError());
        SetCorrFactLabel(false, 1.0);
        K = 1.0;
    }
    if (auto* D = Doc())
        SetVal(D->JX().Setup(), "TempCorrection", FloatToStr(K));
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        FW.JXResults->Values.TemperatureCorrection = K;
    }
    if (Sender == edInsulationTemp) {
        DoSaveXML(Sender);
        DoChangeFields(Sender);
    }
    SetupWiz->SetDone(PageControl1->currentWidget());
    SetTabImages();
}

void TJXSetupFrame::bnTempUnitClick()
{
    if (Loading)
        return;
    if (bnTempUnit->State() == 0 && IsFahrenheit())
        ChangeTemperatureUnits(true);
    else if (bnTempUnit->State() == 1 && IsCelsius())
        ChangeTemperatureUnits(false);
    StoreTemperaturesInUnit();
}

void TJXSetupFrame::ChangeTemperatureUnits(bool ToCelsius)
{
    const bool Old = Loading;
    Loading = true;
    bnTempUnit->SetState(ToCelsius ? 0 : 1);
    const QString Unit = ToCelsius ? DegC : DegF;
    auto Conv = [ToCelsius](double T) { return ToCelsius ? (T - 32) * 5 / 9 : T * 9 / 5 + 32; };
    {
        // The record's temperatures change their unit with the record's unit
        // text, so no row ever pairs a Celsius number with "°F".
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        const bool WasF = FW.JXResults->TemperatureUnit.contains(u'F');
        if (WasF == ToCelsius) {
            FW.JXResults->Values.InsulationTemperature = Conv(FW.JXResults->Values.InsulationTemperature);
            FW.JXResults->Values.AmbientTemperature = Conv(FW.JXResults->Values.AmbientTemperature);
        }
    }
    SetRecordsUnit(Unit);
    for (TNumEdit* E : {edInsulationTemp, edAmbientTemp}) {
        const double V = Conv(E->Value());
        const double Mn = E->Min(), Mx = E->Max();
        // The limits follow the unit so that the converted value is taken.
        E->SetMin(std::min(Mn, Conv(Mn)));
        E->SetMax(std::max(Mx, Conv(Mx)));
        E->SetUnitStr(Unit);
        E->SetValue(V);
    }
    for (TNumEdit* E : {edCableCxLength, edExtCableCnLen}) {
        const double V = ToCelsius ? E->Value() * FootInMetres : E->Value() / FootInMetres;
        E->SetMax(ToCelsius ? 100 : 100 / FootInMetres);
        E->SetUnitStr(ToCelsius ? QStringLiteral("m") : QStringLiteral("ft"));
        E->SetValue(V);
    }
    Loading = Old;
}

// ---- wizard ---------------------------------------------------------------------------------------

void TJXSetupFrame::SetTabImages()
{
    if (!SetupWiz)
        return;
    for (QWidget* T : {tbEUTInfo, tbCondition, tbSettings}) {
        const int I = PageControl1->indexOf(T);
        const int Img = SetupWiz->GetTabImageIndex(T);
        PageControl1->tabBar()->setTabData(I, Img);
        PageControl1->setTabIcon(I, WizardTabIcon(Img));
    }
    const bool Dut = SetupWiz->IsDone(tbEUTInfo), Cond = SetupWiz->IsDone(tbCondition),
               Set = SetupWiz->IsDone(tbSettings);
    lbMandatory->setVisible(!Dut);
    lbSrNrStar->setVisible(!Dut);
    lbOpStar->setVisible(!Dut);
    lbTempStar->setVisible(!Cond);
    lbTempMand->setVisible(!Cond);
    lbSettingsMandatary->setVisible(!Set);
    lbCnSetStar->setVisible(!Set);
}

void TJXSetupFrame::SetDone(QObject*)
{
    SetupWiz->SetDone(PageControl1->currentWidget());
    SetTabImages();
}

void TJXSetupFrame::LoadFromTemplate()
{
    auto* D = Doc();
    if (!D)
        return;
    const auto S = D->JX().Setup();
    if (S.HasChild("CheckMandatories") && ChildOf(S, "CheckMandatories").HasAttribute("Value") &&
        !SetupWiz->IsAllDone()) {
        const bool Old = Loading;
        Loading = true;
        PageControl1->setCurrentWidget(tbEUTInfo);
        Loading = Old;
        PageControl1Change();
        SetupWiz->Reset();
        SetTabImages();
    }
}

bool TJXSetupFrame::PageControl1Changing(int AFrom, int)
{
    if (Loading)
        return true;
    if (SetupWiz && !FW.IsHVOn)
        return SetupWiz->AllowNextPage(PageControl1->widget(AFrom), txSetupWiz);
    SaveXML();
    return true;
}

void TJXSetupFrame::bnAbortMandatoryClick()
{
    SetupWiz->SetActive(false);
    txSetupWiz->hide();
    bnAbortMandatory->hide();
    bnEnableMandats->SetState(0);
    DoChangeFields(bnAbortMandatory);
    SetTabImages();
}

// ---- actions --------------------------------------------------------------------------------------

void TJXSetupFrame::UpdateExtCnList()
{
    gbExternalCnList->setVisible(!ExternalCnList.empty());
    if (ExternalCnList.empty())
        return;
    if (FW.LoadSettingsFromXML) {
        // With a configured list documents no longer override the external Cn.
        FW.LoadSettingsFromXML = false;
        FW.StoreSettings();
    }
    bnCnList->SetCaptionItems(QStringList());
    const bool Feet = IsFahrenheit();
    for (const TCnParams& P : ExternalCnList) {
        const QString V = jx::foundation::FloatToSIStrWDef(0, 10, true, P.Value);
        const QString Len = QString::number(Feet ? P.Len / FootInMetres : P.Len, 'f', 2);
        bnCnList->AddState(QStringLiteral("Cn = %1F, %2 %3").arg(V, Len, Feet ? QStringLiteral("ft") : QStringLiteral("m")),
                           -1);
    }
    bnCnList->SetStateMax(bnCnList->StateCount() - 1);
    bnCnList->PopupStateMax = bnCnList->StateCount() - 1;
    bnCnList->SetState(FExtCnListSelected);
}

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
    FW.CalcSettings.RefComponent[sig::capExtern] = ExternalCnList[size_t(I)].Value;
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        FW.JXResults->CableCnLen[sig::capExtern] = ExternalCnList[size_t(I)].Len;
    }
    StoreSettings();
    FW.SettingsChanged(true, 0);
}

void TJXSetupFrame::bnExtCnClick()
{
    if (FW.ExternalACSource) {
        bnExtCn->SetState(1);
        Msg(JXConsts::SErrInternalNomCap());
        return;
    }
    if (IsShowing() && !Loading) {
        if (FW.IsZavra && !FW.Simulation() && FW.IsCBConnected) {
            bnExtCn->SetState(bnExtCn->State() == 0 ? 1 : 0);
            Msg(JXConsts::SErrSelectExtCn());
            return;
        }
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
        if (FW.IsZavra && !FW.Simulation()) {
            Msg(FW.IsCBConnected ? JXConsts::SErrCurrentBoosterUnPlug() : JXConsts::SErrCurrentBoosterPlug());
            bnCurrentBooster->SetState(FW.IsCBConnected ? 1 : 0);
            return;
        }
        if (FW.IsZavra)
            FW.SetIsCBConnected(bnCurrentBooster->State() == 1); // the button is the cable
        Loading = true;
        if (bnCurrentBooster->State() == 1 && FW.IsCBConnected) {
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
    DoChangeFields(bnCCConfiguration);
    DoChangeSettings();
    const bool Show = FW.CT_XEnable && (FW.CCMeasuringMode == jx::instrument::ccConfC ||
                                        FW.CCMeasuringMode == jx::instrument::ccConfD);
    SetCableResistorView(Show);
    const bool Old = Loading;
    Loading = true;
    if (FW.CCMeasuringMode == jx::instrument::ccConfC) {
        edCableResistor->SetValue(FW.TestCableResistor);
        lbHVCableResistor->setText(JXConsts::STestCableResistance());
        edCableResistor->SetLabelStr(JXConsts::STestCableResistance());
    } else if (FW.CCMeasuringMode == jx::instrument::ccConfD) {
        edCableResistor->SetValue(FW.HVCableResistor);
        lbHVCableResistor->setText(JXConsts::SHVCableResistance());
        edCableResistor->SetLabelStr(JXConsts::SHVCableResistance());
    }
    Loading = Old;
}

void TJXSetupFrame::bnTestFreqEnableClick()
{
    const bool Old = Loading;
    Loading = true;
    if (bnTestFreqEnable->State() == 1 && edTestFreq->Value() == 0) {
        double F = 0;
        {
            std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
            F = double(FW.JXResults->Values.MainsFrequency);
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
    FW.StrayCalcWithParams = false;
    DoChangeSettings();
    FW.SettingsChanged(true, 0);
    if (SequenceHooks.SetFileNameSave && Doc())
        SequenceHooks.SetFileNameSave(Doc()->GetFileName());
    SaveXML();
    if (SequenceHooks.LoadSeqFile && SequenceHooks.LoadSeqFile(File)) {
        if (SequenceHooks.SetCell) {
            SequenceHooks.SetCell(2, 1, edStrayVolt->Text());
            SequenceHooks.SetCell(2, 2, edStrayVolt->Text());
        }
        FW.WinMsgList->PostNotifyAll(WM_SEQ_CONTROL, 0, 0);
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

void TJXSetupFrame::bnGoToLocalClick()
{
    if (auto* R = jx::remote::JXRemote) {
        R->Parser->SetRemoteControlled(false);
        FW.WinMsgList->SendNotifyAll(WM_STATUS_CHANGED, 0, 0);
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
    FieldsToData(edCableCxLength);
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults);
        for (int i = 0; i < 3; ++i)
            FW.JXResults->CableParams[i].Len = FW.JXResults->CableCxLen;
    }
    FW.SettingsChanged(true, 0);
}

void TJXSetupFrame::edExtCableCnLenChange()
{
    if (Loading)
        return;
    FieldsToData(edExtCableCnLen);
    FW.SettingsChanged(true, 0);
}

} // namespace jx::app
