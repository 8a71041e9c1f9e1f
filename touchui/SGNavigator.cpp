#include "touchui/SGNavigator.h"

#include "platform/UiServices.h"
#include "touchui/QVConsts.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace jx::touchui {

namespace {
const char* const ButtonNames[SGNavButtonCount] = {
    "First", "Prior", "Next", "Last", "Insert", "Delete", "Load", "Save", "Copy", "Paste",
    "AddCol", "DelCol", "IncFixCol", "DecFixCol", "IncFixRow", "DecFixRow", "AdjustWidth", "DefColums"};
// Short faces where no glyph is loaded.
const char* const ButtonFaces[SGNavButtonCount] = {
    "|<", "<", ">", ">|", "+", "-", "L", "S", "C", "P", "+C", "-C", "+FC", "-FC", "+FR", "-FR", "<>", "[]"};

bool ClipboardHasLines()
{
    const QClipboard* C = QApplication::clipboard();
    return C && C->text().contains(QLatin1Char('\n'));
}
} // namespace

// ---- one button ------------------------------------------------------------------------------

TSGNavButton::TSGNavButton(TSGNavigateBtn AIndex, QWidget* Parent) : QToolButton(Parent), FIndex(AIndex)
{
    setObjectName(QStringLiteral("nb") + QString::fromLatin1(ButtonNames[AIndex]));
    setText(QString::fromLatin1(ButtonFaces[AIndex]));
    setFocusPolicy(Qt::NoFocus);
}

void TSGNavButton::mousePressEvent(QMouseEvent* E)
{
    QToolButton::mousePressEvent(E);
    FClickedOnPress = false;
    if ((FNavStyle & nsAllowTimer) && E->button() == Qt::LeftButton && isEnabled() && isDown()) {
        if (!FRepeatTimer) {
            FRepeatTimer = new QTimer(this);
            connect(FRepeatTimer, &QTimer::timeout, this, &TSGNavButton::RepeatTick);
        }
        FRepeatTimer->start(400);
        // A repeating button acts at once; its release adds no further click.
        FClickedOnPress = true;
        emit clicked();
    }
}

void TSGNavButton::mouseReleaseEvent(QMouseEvent* E)
{
    if (FRepeatTimer)
        FRepeatTimer->stop();
    if (FClickedOnPress) {
        FClickedOnPress = false;
        setDown(false);
    }
    QToolButton::mouseReleaseEvent(E);
}

void TSGNavButton::RepeatTick()
{
    FRepeatTimer->setInterval(100);
    if (isDown() && isEnabled())
        emit clicked();
    else
        FRepeatTimer->stop();
}

void TSGNavButton::paintEvent(QPaintEvent* E)
{
    QToolButton::paintEvent(E);
    if (!FocusShown)
        return;
    // Dotted rectangle 3 pixels inside the edge, one further down and right while pressed.
    QPainter P(this);
    QPen Pen(palette().color(QPalette::ButtonText));
    Pen.setStyle(Qt::DotLine);
    P.setPen(Pen);
    QRect R = rect().adjusted(3, 3, -4, -4);
    if (isDown())
        R.translate(1, 1);
    P.drawRect(R);
}

// ---- the bar ---------------------------------------------------------------------------------

TSGNavigator::TSGNavigator(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SGNavigator"));
    setFocusPolicy(Qt::StrongFocus);
    for (int i = 0; i < SGNavButtonCount; ++i) {
        auto* B = new TSGNavButton(TSGNavigateBtn(i), this);
        if (i == nbPrior || i == nbNext)
            B->FNavStyle |= nsAllowTimer;
        B->FNavStyle |= nsFocusRect;
        connect(B, &QToolButton::clicked, this, [this, i] { BtnClick(TSGNavigateBtn(i)); });
        Buttons[i] = B;
    }
    for (int i = nbFirst; i <= nbDecFixRow; ++i)
        FVisibleButtons.insert(TSGNavigateBtn(i));
    InitHints();
    resize(241, 25);
    Layout();
    ActiveChanged();
}

void TSGNavigator::InitHints()
{
    const QString* Defaults[SGNavButtonCount] = {
        &SFirstRecord, &SPriorRecord, &SNextRecord, &SLastRecord, &SInsertRecord, &SDeleteRecord,
        &SLoadCSV, &SSaveCSV, &SCopyRow, &SPasteRow, &SAddCol, &SDelCol, &SIncFixedCol, &SDecFixedCol,
        &SIncFixedRow, &SDecFixedRow, &SAdjustWidth, &SDefineColumns};
    FDefHints.clear();
    for (const QString* S : Defaults)
        FDefHints << *S;
    for (int i = 0; i < SGNavButtonCount; ++i) {
        const QString Custom = i < FHints.size() ? FHints[i] : QString();
        Buttons[i]->setToolTip(Custom.isEmpty() ? FDefHints[i] : Custom);
    }
}

void TSGNavigator::SetHints(const QStringList& AHints)
{
    FHints = AHints == FDefHints ? QStringList() : AHints;
    InitHints();
}

void TSGNavigator::SetFlat(bool AFlat)
{
    FFlat = AFlat;
    for (TSGNavButton* B : Buttons)
        B->setAutoRaise(AFlat);
}

void TSGNavigator::SetDataSource(TFStringGrid* AGrid)
{
    if (FDataLink)
        disconnect(FDataLink, nullptr, this, nullptr);
    FDataLink = AGrid;
    if (AGrid)
        // A freed grid unbinds itself. The widget announces its end before the
        // guarded pointer empties, when it is no longer a grid: the link goes first.
        connect(AGrid, &QObject::destroyed, this, [this] {
            FDataLink = nullptr;
            ActiveChanged();
        });
    ActiveChanged();
}

void TSGNavigator::SetVisibleButtons(const TSGButtonSet& ASet)
{
    FVisibleButtons = ASet;
    for (int i = 0; i < SGNavButtonCount; ++i)
        Buttons[i]->setVisible(ASet.count(TSGNavigateBtn(i)) > 0);
    Layout();
}

void TSGNavigator::BtnClick(TSGNavigateBtn Index)
{
    using namespace jx::platform;
    TFStringGrid* G = FDataLink;
    if (G) {
        if (BeforeAction)
            BeforeAction(this, Index);
        switch (Index) {
        case nbFirst: G->First(); break;
        case nbPrior: G->Prior(); break;
        case nbNext: G->Next(); break;
        case nbLast: G->Last(); break;
        case nbInsert: G->Insert(); break;
        case nbDelete: {
            const bool One = G->SelectedRows().size() <= 1;
            const QString Q = One ? SDeleteRecordQuestion : SDeleteMultipleRecordsQuestion;
            if (!FConfirmDelete
                || UiServices().MessageBox(Q, QString(), {mbOK, mbCancel}, mtConfirmation, mbOK) == mrOk) {
                if (One)
                    G->Delete();
                else
                    G->DeleteSelectedRows();
            }
            break;
        }
        case nbLoad: G->Load(true); break;
        case nbSave: G->Save(); break;
        case nbCopy: G->Copy(); break;
        case nbPaste: G->Paste(); break;
        case nbAddCol: {
            QString Name;
            if (G->FixedRows() > 0 && !UiServices().InputQuery(SColumn, SColumnName, Name))
                Name.clear();
            G->SetColCount(G->ColCount() + 1);
            if (G->FixedRows() > 0)
                G->SetCells(G->ColCount() - 1, 0, Name);
            G->AdjustWidths(true, true);
            break;
        }
        case nbDelCol:
            if (G->ColCount() >= 2
                && UiServices().MessageBox(SDeleteColumnQuestion, QString(), {mbOK, mbCancel}, mtConfirmation, mbOK)
                       == mrOk) {
                G->SetColCount(G->ColCount() - 1);
                G->AdjustWidths(true, true);
            }
            break;
        case nbIncFixCol:
            if (G->FixedCols() < G->ColCount() - 1)
                G->SetFixedCols(G->FixedCols() + 1);
            break;
        case nbDecFixCol:
            if (G->FixedCols() > 0)
                G->SetFixedCols(G->FixedCols() - 1);
            break;
        case nbIncFixRow:
            if (G->FixedRows() < G->RowCount() - 1)
                G->SetFixedRows(G->FixedRows() + 1);
            break;
        case nbDecFixRow:
            if (G->FixedRows() > 0)
                G->SetFixedRows(G->FixedRows() - 1);
            break;
        case nbAdjustWidth: G->AdjustWidths(true, true); break;
        case nbDefColums: G->DefineColumns(); break;
        }
        // The visible rows become the full data only while no filter hides rows:
        // a snapshot of a filtered view would drop the hidden rows.
        if (FDataLink && !FDataLink->Core().IsFiltered())
            FDataLink->GridToCopyStr();
        DataChanged();
    }
    if (OnClick)
        OnClick(this, Index);
}

void TSGNavigator::DataChanged()
{
    TFStringGrid* G = FDataLink;
    const bool On = isEnabled() && G;
    const bool UpEnable = On && G->Row() != 1;
    const bool DnEnable = On && G->RowCount() != G->Row() + 1;
    Buttons[nbFirst]->setEnabled(UpEnable);
    Buttons[nbPrior]->setEnabled(UpEnable);
    Buttons[nbNext]->setEnabled(DnEnable);
    Buttons[nbLast]->setEnabled(DnEnable);
    Buttons[nbDelete]->setEnabled(G && G->RowCount() > 2);
    Buttons[nbLoad]->setEnabled(true);
    Buttons[nbSave]->setEnabled(true);
    Buttons[nbCopy]->setEnabled(G && G->selectionMode() != QAbstractItemView::SingleSelection
                                && G->selectionMode() != QAbstractItemView::NoSelection);
    Buttons[nbPaste]->setEnabled(ClipboardHasLines());
}

void TSGNavigator::EditingChanged()
{
    const bool On = isEnabled() && FDataLink && FDataLink->isEnabled();
    for (TSGNavigateBtn B : {nbInsert, nbCopy, nbPaste, nbLoad, nbSave})
        Buttons[B]->setEnabled(On);
}

void TSGNavigator::ActiveChanged()
{
    if (!isEnabled()) {
        for (TSGNavButton* B : Buttons)
            B->setEnabled(false);
        return;
    }
    // The column buttons have no rule of their own: they follow the navigator.
    for (int i = nbAddCol; i <= nbDefColums; ++i)
        Buttons[i]->setEnabled(true);
    DataChanged();
    EditingChanged();
}

void TSGNavigator::changeEvent(QEvent* E)
{
    QWidget::changeEvent(E);
    if (E->type() == QEvent::EnabledChange)
        ActiveChanged();
}

void TSGNavigator::resizeEvent(QResizeEvent* E)
{
    QWidget::resizeEvent(E);
    Layout();
}

void TSGNavigator::Layout()
{
    if (FInLayout)
        return;
    FInLayout = true;
    const int n = std::max(int(FVisibleButtons.size()), 1);
    setMinimumSize(n * MinBtnSize.width(), MinBtnSize.height());
    int W = std::max(width(), n * MinBtnSize.width());
    const int H = std::max(height(), MinBtnSize.height());
    ButtonWidth = W / n;
    // A bar outside a layout is cut to a whole number of buttons.
    const bool Aligned = parentWidget() && parentWidget()->layout()
                         && parentWidget()->layout()->indexOf(this) >= 0;
    if (!Aligned)
        W = ButtonWidth * n;
    if (W != width() || H != height())
        resize(W, H);
    int X = 0;
    int Remain = width() - ButtonWidth * n;
    int Temp = n / 2;
    for (int i = 0; i < SGNavButtonCount; ++i) {
        if (FVisibleButtons.count(TSGNavigateBtn(i))) {
            int Space = 0;
            if (Remain != 0) {
                Temp += Remain;
                if (Temp >= n) {
                    Temp -= n;
                    Space = 1;
                }
            }
            Buttons[i]->setGeometry(X, 0, ButtonWidth + Space, height());
            Buttons[i]->show();
            X += ButtonWidth + Space;
        } else {
            Buttons[i]->setGeometry(width() + 1, 0, ButtonWidth, height());
            Buttons[i]->hide();
        }
    }
    FInLayout = false;
}

void TSGNavigator::SetFocusedButton(TSGNavigateBtn B)
{
    ShowFocus(false);
    FFocusedButton = B;
    ShowFocus(hasFocus());
}

void TSGNavigator::ShowFocus(bool AShow)
{
    TSGNavButton* B = Buttons[FFocusedButton];
    B->FocusShown = AShow && (B->FNavStyle & nsFocusRect);
    B->update();
}

void TSGNavigator::keyPressEvent(QKeyEvent* E)
{
    auto Step = [this](int D) {
        for (int i = int(FFocusedButton) + D; i >= 0 && i < SGNavButtonCount; i += D)
            if (FVisibleButtons.count(TSGNavigateBtn(i))) {
                SetFocusedButton(TSGNavigateBtn(i));
                return;
            }
    };
    switch (E->key()) {
    case Qt::Key_Right: Step(1); break;
    case Qt::Key_Left: Step(-1); break;
    case Qt::Key_Space:
        if (Buttons[FFocusedButton]->isEnabled())
            Buttons[FFocusedButton]->click();
        break;
    default: QWidget::keyPressEvent(E); return;
    }
    E->accept();
}

void TSGNavigator::focusInEvent(QFocusEvent* E)
{
    QWidget::focusInEvent(E);
    ShowFocus(true);
}

void TSGNavigator::focusOutEvent(QFocusEvent* E)
{
    QWidget::focusOutEvent(E);
    ShowFocus(false);
}

} // namespace jx::touchui
