#pragma once
// What the setup page's files share: the field builders, the document
// accessors and the unit texts (private to app/JXSetup*.cpp).
#include "app/JXSetup.h"

#include "bus/NetWorkTools.h"
#include "document/QVXML.h"
#include <pugixml.hpp>
#include "foundation/JXConsts.h"
#include "foundation/LogFile.h"
#include "foundation/StrTools.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "remote/ui/JXI3ESetupDlg.h"
#include "platform/MessageIds.h"
#include "platform/ui/ProgramFont.h"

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



using jx::document::TXMLNode;
namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::FloatToStr;
using jx::platform::Format;
namespace sig = jx::signal;
using jx::signal::TCapSwitch;
using jx::touchui::TAscEdit;
using jx::touchui::TAscMemo;
using jx::touchui::TNumEdit;
using jx::touchui::TPanelButton;
using jx::touchui::TStateButton;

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
inline TXMLNode ChildOf(const TXMLNode& Parent, const char* Name)
{
    pugi::xml_node C = Parent.Node().child(Name);
    if (!C)
        C = Parent.Node().append_child(Name);
    return TXMLNode(Parent.Doc(), C);
}

inline QString Val(const TXMLNode& Parent, const char* Name)
{
    if (Parent.IsNull() || !Parent.HasChild(Name))
        return {};
    return ChildOf(Parent, Name).AttrGuarded("Value");
}
inline void SetVal(const TXMLNode& Parent, const char* Name, const QString& V, const char* Attr = "Value")
{
    ChildOf(Parent, Name).SetAttrText(Attr, V);
}
inline QString Attr(const TXMLNode& Parent, const char* Name, const char* A)
{
    if (Parent.IsNull() || !Parent.HasChild(Name))
        return {};
    return ChildOf(Parent, Name).AttrGuarded(A);
}

// The number of a text with a unit ("20.0 °C", "50 % r.h."); SI prefixes allowed.
inline bool NumberOf(const QString& Text, double& V)
{
    QString T = Text;
    for (const QString& U : {DegC, DegF, QStringLiteral("% r.h."), QStringLiteral("%")})
        T.remove(U);
    T = T.trimmed();
    return !T.isEmpty() && jx::foundation::SIStrToFloat(T, V);
}

// A plain decimal number (the document's "Value" attributes).
inline bool PlainNumber(const QString& Text, double& V)
{
    bool Ok = false;
    V = Text.trimmed().toDouble(&Ok);
    return Ok && std::isfinite(V);
}

inline QString RatioText(double Hgh, double Low)
{
    if (Low == 0)
        return QStringLiteral("Error");
    return jx::foundation::StripTrailingZeros(QString::number(Hgh / Low, 'f', 3));
}

// Drive, "..", the last two folders and the name.
inline QString ShortPath(const QString& Path)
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

inline TNumEdit* NumEdit(QWidget* P, const char* Name, const char* Label, const QString& Unit, int Len, int Frac,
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

inline TStateButton* TwoState(QWidget* P, const char* Name, const char* Caption, int Img0 = 50, int Img1 = 51)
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

inline TPanelButton* Choice(QWidget* P, const char* Name, std::initializer_list<const char*> Items, int Img = -1)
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

inline QLabel* Label(QWidget* P, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, P);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

inline QGroupBox* Group(QWidget* P, const char* Name, const char* Caption)
{
    auto* G = new QGroupBox(QString::fromUtf8(Caption), P);
    G->setObjectName(QString::fromLatin1(Name));
    return G;
}

// Wraps a field in its click panel.
inline QWidget* InPanel(QWidget* P, QWidget* Field)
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
inline QIcon WizardTabIcon(int AIndex)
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

// Red text on a label, by palette and font (a style sheet would give the
// label a style of its own): bold, or in a small pixel size when given.
inline void RedText(QLabel* L, bool ABold, int APixelSize = 0)
{
    QPalette Pal = L->palette();
    Pal.setColor(QPalette::WindowText, Qt::red);
    L->setPalette(Pal);
    QFont F = L->font();
    F.setBold(ABold);
    if (APixelSize > 0)
        F.setPixelSize(APixelSize);
    L->setFont(F);
}

inline void RedStar(QLabel* L)
{
    RedText(L, true);
}


} // namespace
} // namespace jx::app
