#pragma once
// What the screen tour checks beyond the geometry of ScreenGeometry.h: texts
// cut inside grid cells and list items, charts whose data fills less than
// half a value axis, chart texts drawn over each other, controls covered by
// a control drawn above them, windows that long texts widen, the close road
// of a window and the keys of the on-screen keyboards and keypads.
#include "tests/support/ScreenGeometry.h"
#include "touchui/FStringGrid.h"
#include "touchui/KeyboardForm.h"
#include "touchui/PanelButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChart>
#include <QCategoryAxis>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <QStyle>
#include <QTableView>
#include <QValueAxis>
#include <QXYSeries>
#include <cmath>
#include <functional>

namespace jx::screencheck {

inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A cell or list item in the view's viewport whose text is wider than the
// cell and not offered whole as its tip: the customer reads it cut or elided. Cells cut by the viewport's
// edge (scrolled partly out) are not counted: scrolling shows them.
inline QStringList CutItemTexts(QWidget* Window)
{
    QStringList Found;
    for (QAbstractItemView* V : Window->findChildren<QAbstractItemView*>()) {
        if (!V->isVisibleTo(Window) || !V->model() || qobject_cast<QHeaderView*>(V) || V->viewport()->width() <= 0)
            continue;
        const QRect Port = V->viewport()->rect();
        const int Margin = V->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, V) + 1;
        QAbstractItemModel* M = V->model();
        auto* T = qobject_cast<QTableView*>(V);
        const int Rows = M->rowCount(V->rootIndex());
        const int Cols = T ? M->columnCount(V->rootIndex()) : 1;
        for (int r = 0; r < Rows; ++r) {
            if (T && T->isRowHidden(r))
                continue;
            for (int c = 0; c < Cols; ++c) {
                if (T && T->isColumnHidden(c))
                    continue;
                const QModelIndex I = M->index(r, c, V->rootIndex());
                const QRect R = V->visualRect(I);
                if (R.width() <= 0 || R.height() <= 0 || R.top() >= Port.bottom() || R.bottom() <= Port.top())
                    continue;
                if (R.left() < Port.left() || R.right() > Port.right())
                    continue;
                const QString Text = I.data(Qt::DisplayRole).toString();
                if (Text.trimmed().isEmpty() || Text.contains(QLatin1Char('\n')))
                    continue;
                const QVariant F = I.data(Qt::FontRole);
                const QFontMetrics FM(F.isValid() ? F.value<QFont>() : V->font());
                int Need = FM.horizontalAdvance(Text.trimmed()) + 2 * Margin;
                if (!I.data(Qt::DecorationRole).isNull())
                    Need += V->iconSize().width() + Margin;
                // A cut text whose cell shows it whole as its tip is read there.
                const bool Tip = I.data(Qt::ToolTipRole).toString().trimmed() == Text.trimmed();
                if ((Need > R.width() && !Tip) || IsElided(Text))
                    Found << QStringLiteral("cut item in %1 row %2 column %3 (%4 of %5 px): \"%6\"")
                                 .arg(Describe(V)).arg(r).arg(c).arg(R.width()).arg(Need).arg(Text.trimmed());
            }
        }
    }
    return Found;
}

// The data of a chart's series against its value axes: the data spans at
// least half of each axis, and a steady value stands on an axis no wider
// than the value itself (not as a flat line on zero of a wide scale). An
// axis that shows bands spans them instead.
inline QStringList ChartFitFaults(QWidget* Window)
{
    QStringList Found;
    for (QChartView* V : Window->findChildren<QChartView*>()) {
        if (!V->isVisibleTo(Window) || !V->chart())
            continue;
        for (QAbstractAxis* A : V->chart()->axes()) {
            auto* Axis = qobject_cast<QValueAxis*>(A);
            if (!Axis || !Axis->isVisible())
                continue;
            // An axis that shows bands (area series: the limits of a preview)
            // spans the bands, which the data are read against.
            bool Bands = false;
            for (QAbstractSeries* S : V->chart()->series())
                Bands = Bands || (S->type() == QAbstractSeries::SeriesTypeArea && S->isVisible() && S->attachedAxes().contains(Axis));
            if (Bands)
                continue;
            const bool Horizontal = Axis->orientation() == Qt::Horizontal;
            double Lo = INFINITY, Hi = -INFINITY;
            for (QAbstractSeries* S : V->chart()->series()) {
                auto* XY = qobject_cast<QXYSeries*>(S);
                if (!XY || !XY->isVisible() || !XY->attachedAxes().contains(Axis))
                    continue;
                // The scope's axis lines and trigger line run across the whole plot: no data.
                if (QRegularExpression(QStringLiteral("^(BottomAxisLine|LeftAxisLine|srTrgLevel)$")).match(XY->objectName()).hasMatch())
                    continue;
                for (const QPointF& P : XY->points()) {
                    const double v = Horizontal ? P.x() : P.y();
                    if (std::isfinite(v)) {
                        Lo = std::min(Lo, v);
                        Hi = std::max(Hi, v);
                    }
                }
            }
            if (Lo > Hi)
                continue;
            const double Span = Axis->max() - Axis->min();
            const QString What = QStringLiteral("%1 axis %2 .. %3 of %4, data %5 .. %6")
                                     .arg(Horizontal ? QStringLiteral("X") : QStringLiteral("Y"))
                                     .arg(Axis->min(), 0, 'g', 4).arg(Axis->max(), 0, 'g', 4)
                                     .arg(Describe(V)).arg(Lo, 0, 'g', 4).arg(Hi, 0, 'g', 4);
            const double Size = std::max(std::fabs(Lo), std::fabs(Hi));
            if (Hi - Lo > 1e-9 * Size) {
                if (Hi - Lo < 0.5 * Span * (1 - 1e-9))
                    Found << QStringLiteral("data spans less than half of the ") + What;
            } else if (Lo < Axis->min() + 0.25 * Span || Hi > Axis->max() - 0.25 * Span ||
                       (Size > 0 && Span > Size * (1 + 1e-9)))
                // A steady value stands in the middle half of a scale no wider than itself.
                Found << QStringLiteral("steady value lost on the ") + What;
        }
    }
    return Found;
}

// A row or count axis (its title names the rows or a count, and its data are
// whole numbers) has ticks on whole numbers only: no row 0.45 or 1.55. The
// tick values as the axis draws them: fixed ticks evenly from its minimum
// to its maximum, dynamic ticks from the anchor by the interval, the
// labelled values of a category axis.
inline QStringList FractionalRowTicks(QWidget* Window, const std::function<QString(QChartView*, QValueAxis*)>& ATitle)
{
    QStringList Found;
    static const QRegularExpression RowWords(QStringLiteral("\\b(SqNr|Row|Rows|Nr|No|Index|Count|NrOfValids)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (QChartView* V : Window->findChildren<QChartView*>()) {
        if (!V->isVisibleTo(Window) || !V->chart())
            continue;
        for (QAbstractAxis* A : V->chart()->axes()) {
            auto* Axis = qobject_cast<QValueAxis*>(A);
            if (!Axis || !Axis->isVisible() || !Axis->labelsVisible() || !(Axis->max() > Axis->min()))
                continue;
            const QString Title = ATitle ? ATitle(V, Axis) : Axis->titleText();
            if (!RowWords.match(Title).hasMatch())
                continue;
            const bool Horizontal = Axis->orientation() == Qt::Horizontal;
            bool Whole = true, Any = false;
            for (QAbstractSeries* S : V->chart()->series()) {
                auto* XY = qobject_cast<QXYSeries*>(S);
                if (!XY || !XY->isVisible() || !XY->attachedAxes().contains(Axis))
                    continue;
                for (const QPointF& P : XY->points()) {
                    const double v = Horizontal ? P.x() : P.y();
                    Any = true;
                    Whole = Whole && std::isfinite(v) && v == std::round(v);
                }
            }
            if (!Any || !Whole)
                continue;
            QList<double> Ticks;
            if (auto* C = qobject_cast<QCategoryAxis*>(Axis)) {
                for (const QString& L : C->categoriesLabels())
                    if (!L.trimmed().isEmpty())
                        Ticks << C->endValue(L);
            } else if (Axis->tickType() == QValueAxis::TicksDynamic && Axis->tickInterval() > 0) {
                const double I = Axis->tickInterval(), A0 = Axis->tickAnchor();
                for (double k = std::ceil((Axis->min() - A0) / I - 1e-9); A0 + k * I <= Axis->max() + 1e-9 * I && Ticks.size() < 500; ++k)
                    Ticks << A0 + k * I;
            } else if (Axis->tickCount() > 1) {
                for (int i = 0; i < Axis->tickCount(); ++i)
                    Ticks << Axis->min() + i * (Axis->max() - Axis->min()) / (Axis->tickCount() - 1);
            }
            for (double T : Ticks)
                if (std::fabs(T - std::round(T)) > 1e-6 * std::max(1.0, std::fabs(T))) {
                    Found << QStringLiteral("fractional tick %1 on the row axis \"%2\" of %3 (%4 .. %5)")
                                 .arg(T, 0, 'g', 4).arg(Title, Describe(V)).arg(Axis->min(), 0, 'g', 4).arg(Axis->max(), 0, 'g', 4);
                    break;
                }
        }
    }
    return Found;
}

// Texts of a chart drawn over each other: tick labels, axis titles, legend
// entries and the labels the chart's owner puts on it (the statistics line,
// the column buttons).
inline QStringList ChartTextOverlaps(QWidget* Window)
{
    QStringList Found;
    for (QChartView* V : Window->findChildren<QChartView*>()) {
        if (!V->isVisibleTo(Window) || !V->scene())
            continue;
        struct TText { QString Text; QRect Rect; };
        QList<TText> Texts;
        for (QGraphicsItem* I : V->scene()->items()) {
            if (!I->isVisible())
                continue;
            QString T;
            QRectF R;
            if (auto* G = dynamic_cast<QGraphicsTextItem*>(I)) {
                T = G->toPlainText();
                // The glyphs, not the document's margin around them.
                const qreal M = G->document() ? G->document()->documentMargin() : 0;
                R = G->mapRectToScene(G->boundingRect().adjusted(M, M, -M, -M));
            } else if (auto* S = dynamic_cast<QGraphicsSimpleTextItem*>(I)) {
                T = S->text();
                R = S->sceneBoundingRect();
            } else
                continue;
            if (T.trimmed().isEmpty())
                continue;
            const QRect InView = V->mapFromScene(R).boundingRect().translated(V->viewport()->pos());
            Texts << TText{T.trimmed(), InView};
        }
        for (QWidget* W : V->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (W == V->viewport() || !W->isVisibleTo(Window) || TextOf(W).trimmed().isEmpty())
                continue;
            QRect R = W->geometry();
            if (auto* L = qobject_cast<QLabel*>(W)) {
                // A label's text, not its empty room beside it.
                const int Wd = std::min(R.width(), L->fontMetrics().horizontalAdvance(L->text()) + 2);
                if (L->alignment() & Qt::AlignRight)
                    R.setLeft(R.right() - Wd);
                else
                    R.setWidth(Wd);
            }
            Texts << TText{TextOf(W).trimmed(), R};
        }
        for (int i = 0; i < Texts.size(); ++i)
            for (int j = i + 1; j < Texts.size(); ++j) {
                const QRect X = Texts[i].Rect.intersected(Texts[j].Rect);
                if (X.width() > 2 && X.height() > 2)
                    Found << QStringLiteral("chart texts over each other in %1: \"%2\" and \"%3\"")
                                 .arg(Describe(V), Texts[i].Text, Texts[j].Text);
            }
    }
    return Found;
}

// A control whose centre is taken by another control drawn above it: a tap
// there reaches the other one.
inline QStringList CoveredControls(QWidget* Window)
{
    QStringList Found;
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        if (W->isWindow() || !W->isVisibleTo(Window) || W->width() <= 4 || W->height() <= 4 ||
            W->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        if (!dynamic_cast<jx::touchui::TPanelButton*>(W) && !qobject_cast<QAbstractButton*>(W))
            continue;
        // Only where the parent shows it: a control scrolled out of view is not covered.
        QWidget* P = W->parentWidget();
        if (!P || !P->rect().contains(W->geometry().center()))
            continue;
        const QPoint C = W->mapTo(Window, W->rect().center());
        QWidget* At = Window->childAt(C);
        if (!At || At == W || W->isAncestorOf(At))
            continue;
        // A control inside a sibling of an ancestor, drawn later: covered.
        Found << QStringLiteral("%1 \"%2\" covered by %3 \"%4\"").arg(Describe(W), TextOf(W).trimmed(), Describe(At), TextOf(At).trimmed());
    }
    return Found;
}

// Long texts in every label of the window (a value of twenty figures) must
// not make the window grow past the screen, nor at all when AFixed (the main
// window is the screen's size): each label is set, the layouts settle, the
// window's size is compared, and the texts go back.
inline QStringList GrowthByLongTexts(QWidget* Window, bool AFixed)
{
    QStringList Found;
    const QSize Before = Window->frameGeometry().size();
    // What a value display once showed after a quick HV on, off, on.
    const QString Long = QStringLiteral("-3.98679762981171E19");
    QList<QPair<QPointer<QLabel>, QString>> Saved;
    for (QLabel* L : Window->findChildren<QLabel*>())
        if (L->isVisibleTo(Window) && !L->text().isEmpty() && L->pixmap().isNull()) {
            Saved << qMakePair(QPointer<QLabel>(L), L->text());
            L->setText(Long);
        }
    Settle();
    auto Grew = [AFixed](const QSize& Was, const QSize& Now) {
        if (Now.width() > cScreen.width() || Now.height() > cScreen.height())
            return Now.width() > Was.width() || Now.height() > Was.height();
        return AFixed && (Now.width() > Was.width() || Now.height() > Was.height());
    };
    const QSize After = Window->frameGeometry().size();
    if (Grew(Before, After)) {
        // Which labels: one at a time.
        for (auto& [L, T] : Saved)
            if (L)
                L->setText(T);
        Settle();
        for (auto& [L, T] : Saved) {
            if (!L)
                continue;
            const QSize Was = Window->frameGeometry().size();
            L->setText(Long);
            Settle();
            const QSize Now = Window->frameGeometry().size();
            if (Grew(Was, Now))
                Found << QStringLiteral("a long text in %1 widens %2 from %3 x %4 to %5 x %6")
                             .arg(Describe(L), Describe(Window)).arg(Was.width()).arg(Was.height()).arg(Now.width()).arg(Now.height());
            L->setText(T);
            Settle();
            if (Window->frameGeometry().size() != Was)
                Window->resize(Window->size() - (Window->frameGeometry().size() - Was));
        }
        if (Found.isEmpty())
            Found << QStringLiteral("long texts widen %1 from %2 x %3 to %4 x %5")
                         .arg(Describe(Window)).arg(Before.width()).arg(Before.height()).arg(After.width()).arg(After.height());
    }
    for (auto& [L, T] : Saved)
        if (L)
            L->setText(T);
    Settle();
    if (Window->frameGeometry().size() != Before)
        Window->resize(Window->size() - (Window->frameGeometry().size() - Before));
    return Found;
}

// A list's header rows are the key to its columns: scrolled to the end of
// its rows, by the scroll bar and by swipes (wheel steps), the band of its
// fixed rows looks as it does at the top; and a list that scrolls shows at
// least two data rows below them. The list goes back to where it was.
inline QStringList HeaderRowFaults(QWidget* Window)
{
    QStringList Found;
    for (auto* G : Window->findChildren<jx::touchui::TFStringGrid*>()) {
        if (!G->isVisibleTo(Window) || G->FixedRows() <= 0 || G->RowCount() <= G->FixedRows())
            continue;
        QScrollBar* V = G->verticalScrollBar();
        if (V->maximum() <= V->minimum())
            continue;
        int Band = 0;
        for (int r = 0; r < G->FixedRows(); ++r)
            Band += G->rowHeight(r);
        const int Was = V->value();
        V->setValue(V->minimum());
        Settle();
        const QRect Top(0, 0, G->viewport()->width(), Band);
        const QImage AtTop = G->viewport()->grab(Top).toImage();
        const QString What = QStringLiteral("header row of %1 (%2 rows)").arg(Describe(G)).arg(G->RowCount());
        V->setValue(V->maximum());
        Settle();
        if (G->viewport()->grab(Top).toImage() != AtTop)
            Found << What + QStringLiteral(" scrolled away at the end by the scroll bar");
        V->setValue(V->minimum());
        Settle();
        for (int i = 0; i < 200 && V->value() < V->maximum(); ++i) {
            const QPointF At(G->viewport()->width() / 2.0, G->viewport()->height() / 2.0);
            QWheelEvent W(At, G->viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(G->viewport(), &W);
        }
        Settle();
        if (G->viewport()->grab(Top).toImage() != AtTop)
            Found << What + QStringLiteral(" scrolled away at the end by swipes");
        const int DataRow = G->rowHeight(G->RowCount() - 1);
        if (G->viewport()->height() < Band + 2 * DataRow)
            Found << QStringLiteral("%1 shows fewer than two data rows below its header (%2 px high)")
                         .arg(Describe(G)).arg(G->viewport()->height());
        V->setValue(Was);
        Settle();
    }
    return Found;
}

// A tap: press and release at a point of the window, delivered to the
// control the point shows, as a finger would.
inline void TapAt(QWidget* Window, const QPoint& AtWindow)
{
    QWidget* W = Window->childAt(AtWindow);
    if (!W)
        W = Window;
    const QPoint Local = W->mapFrom(Window, AtWindow);
    const QPointF Global = W->mapToGlobal(QPointF(Local));
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(Local), Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(Local), Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &Release);
    QCoreApplication::processEvents();
}

// Each key of a keyboard or keypad whose face is one character: tapped at
// its centre, it types that character. AClear empties the edited text,
// ATyped returns it.
inline QStringList KeysTypeTheirFaces(jx::touchui::TKeyboardForm* Form, const std::function<void()>& AClear,
                                      const std::function<QString()>& ATyped,
                                      const std::function<bool(const QString&)>& ATypes = nullptr)
{
    QStringList Found;
    for (auto* K : Form->findChildren<jx::touchui::TPanelButton*>()) {
        QString Face = K->Caption();
        Face.replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (Face.size() != 1 || !K->isVisibleTo(Form) || !K->isEnabled() || Face[0].isSpace() || (ATypes && !ATypes(Face)))
            continue;
        // Keys that move, shift or open a list do not type.
        if (QRegularExpression(QStringLiteral("^(pnShift|pnLeft|pnRight|pnUp|pnDown|bnSpecial|pnCaps)")).match(K->objectName()).hasMatch())
            continue;
        AClear();
        TapAt(Form, K->mapTo(Form, K->rect().center()));
        const QString Typed = ATyped();
        // A letter key shows the capital and types the small letter without shift.
        if (Typed.compare(Face, Qt::CaseInsensitive) != 0)
            Found << QStringLiteral("key %1 \"%2\" of %3 types \"%4\"").arg(K->objectName(), Face, Form->objectName(), Typed);
    }
    return Found;
}

} // namespace jx::screencheck
