#pragma once
// What a customer sees wrong in a window regardless of its texts: a window
// larger than the 800 x 600 screen or beyond its edges, a control outside its
// parent, two sibling controls on top of each other, a text cut short with
// "...", a non-printing character drawn as a glyph and a chart axis that no
// series is drawn on.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractAxis>
#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QDir>
#include <QWidget>
#include <functional>

#include "touchui/PanelButton.h"

namespace jx::screencheck {

inline const QRect cScreen(0, 0, 800, 600);

// The text a control shows as its caption.
inline QString TextOf(const QWidget* W)
{
    if (auto* B = dynamic_cast<const jx::touchui::TPanelButton*>(W))
        return B->Caption();
    if (auto* L = qobject_cast<const QLabel*>(W))
        return L->text();
    if (auto* B = qobject_cast<const QAbstractButton*>(W))
        return B->text();
    if (auto* G = qobject_cast<const QGroupBox*>(W))
        return G->title();
    return QString();
}

inline QString Describe(const QWidget* W)
{
    return QString::fromLatin1(W->metaObject()->className()) + QLatin1Char(' ') + W->objectName();
}

// A character that is not drawn as itself: controls other than line breaks
// and tabs (a vertical tab shows as a box).
inline bool HasNonPrinting(const QString& T)
{
    for (const QChar C : T)
        if (C.category() == QChar::Other_Control && C != u'\n' && C != u'\r' && C != u'\t')
            return true;
    return false;
}

inline bool IsElided(const QString& T)
{
    const QString S = T.trimmed();
    return S.contains(QChar(0x2026)) || (S.size() > 3 && (S.endsWith(QLatin1String("...")) || S.startsWith(QLatin1String("..."))));
}

// Texts the chart draws on its scene: tick labels, axis titles, legend entries.
inline QStringList ChartTexts(const QChartView* V)
{
    QStringList L;
    if (!V->scene())
        return L;
    for (QGraphicsItem* I : V->scene()->items()) {
        if (!I->isVisible())
            continue;
        if (auto* T = dynamic_cast<QGraphicsTextItem*>(I))
            L << T->toPlainText();
        else if (auto* S = dynamic_cast<QGraphicsSimpleTextItem*>(I))
            L << S->text();
    }
    return L;
}

// Children that may lie beyond their parent's rectangle by design: the
// content of a scroll area (it scrolls) and the pages of stacks and tabs
// that are not shown.
inline bool ClipsByDesign(const QWidget* Parent)
{
    if (!Parent)
        return true;
    if (auto* A = qobject_cast<const QAbstractScrollArea*>(Parent->parentWidget()))
        return A->viewport() == Parent;
    return false;
}

// Grabs the window into "<name>.png" in JX_SCREENSHOT_DIR (when set) and
// returns its geometry faults.
inline QStringList ShotFaults(QWidget* Window, const QString& AName, const std::function<QString(const QWidget*)>& ATextOf);

inline QStringList GeometryFaults(QWidget* Window, const std::function<QString(const QWidget*)>& TextOf)
{
    QStringList Found;
    const QRect Frame = Window->frameGeometry();
    if (Frame.width() > cScreen.width() || Frame.height() > cScreen.height())
        Found << QStringLiteral("window %1 is %2 x %3, larger than the screen").arg(Describe(Window)).arg(Frame.width()).arg(Frame.height());
    else if (!cScreen.contains(Frame))
        Found << QStringLiteral("window %1 at %2,%3 (%4 x %5) leaves the screen")
                     .arg(Describe(Window)).arg(Frame.x()).arg(Frame.y()).arg(Frame.width()).arg(Frame.height());
    QList<QWidget*> All = Window->findChildren<QWidget*>();
    for (QWidget* W : All) {
        if (W->isWindow() || !W->isVisibleTo(Window))
            continue;
        QWidget* P = W->parentWidget();
        const QString T = TextOf(W);
        if (HasNonPrinting(T))
            Found << QStringLiteral("non-printing character in %1: \"%2\"").arg(Describe(W), T);
        if (auto* B = qobject_cast<QAbstractButton*>(W); B && B->text().trimmed().isEmpty() && B->icon().isNull()) {
            auto* Tool = qobject_cast<QToolButton*>(W);
            if (!(Tool && Tool->arrowType() != Qt::NoArrow) && !qobject_cast<QTabBar*>(P))
                Found << QStringLiteral("blank button %1").arg(Describe(W));
        }
        if (qobject_cast<QLabel*>(W) && IsElided(T))
            Found << QStringLiteral("elided %1: \"%2\"").arg(Describe(W), T);
        if (auto* V = qobject_cast<QChartView*>(W); V && V->chart())
            // A scale nothing is drawn on: an axis shown without a series.
            for (QAbstractAxis* A : V->chart()->axes()) {
                bool Used = false;
                for (QAbstractSeries* S : V->chart()->series())
                    Used = Used || S->attachedAxes().contains(A);
                if (A->isVisible() && !Used)
                    Found << QStringLiteral("%1 axis without a series in %2")
                                 .arg(A->orientation() == Qt::Horizontal ? QStringLiteral("X") : QStringLiteral("Y"), Describe(W));
            }
        if (auto* V = qobject_cast<QChartView*>(W))
            for (const QString& C : ChartTexts(V)) {
                if (IsElided(C) || C.trimmed() == QLatin1String("..."))
                    Found << QStringLiteral("elided chart text in %1: \"%2\"").arg(Describe(W), C);
                if (HasNonPrinting(C))
                    Found << QStringLiteral("non-printing character in chart %1: \"%2\"").arg(Describe(W), C);
            }
        if (W->width() <= 0 || W->height() <= 0 || ClipsByDesign(P))
            continue;
        if (!P->rect().contains(W->geometry()))
            Found << QStringLiteral("%1 (%2,%3 %4 x %5) outside its parent %6 (%7 x %8)")
                         .arg(Describe(W)).arg(W->x()).arg(W->y()).arg(W->width()).arg(W->height())
                         .arg(Describe(P)).arg(P->width()).arg(P->height());
    }
    // Siblings on top of each other: two visible controls of one parent whose
    // rectangles share more than a border line.
    QList<QWidget*> Parents = All;
    Parents.prepend(Window);
    for (QWidget* P : Parents) {
        if (!P->isVisibleTo(Window) && P != Window)
            continue;
        if (ClipsByDesign(P) || qobject_cast<QAbstractScrollArea*>(P) || qobject_cast<QStackedWidget*>(P))
            continue;
        QList<QWidget*> Kids;
        for (QObject* O : P->children())
            if (auto* K = qobject_cast<QWidget*>(O); K && !K->isWindow() && K->isVisibleTo(Window) && K->width() > 0 && K->height() > 0)
                Kids << K;
        for (int i = 0; i < Kids.size(); ++i)
            for (int j = i + 1; j < Kids.size(); ++j) {
                const QRect X = Kids[i]->geometry().intersected(Kids[j]->geometry());
                if (X.width() > 2 && X.height() > 2)
                    Found << QStringLiteral("%1 and %2 overlap in %3 x %4 at %5,%6 of %7")
                                 .arg(Describe(Kids[i]), Describe(Kids[j])).arg(X.width()).arg(X.height())
                                 .arg(X.x()).arg(X.y()).arg(Describe(P));
            }
    }
    return Found;
}

inline QStringList ShotFaults(QWidget* Window, const QString& AName, const std::function<QString(const QWidget*)>& ATextOf)
{
    const QString Folder = qEnvironmentVariable("JX_SCREENSHOT_DIR");
    if (!Folder.isEmpty()) {
        QDir().mkpath(Folder);
        Window->grab().save(Folder + QLatin1Char('/') + AName + QStringLiteral(".png"));
    }
    return GeometryFaults(Window, ATextOf);
}

} // namespace jx::screencheck
