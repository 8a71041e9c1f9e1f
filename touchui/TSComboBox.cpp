#include "touchui/TSComboBox.h"

#include "touchui/AscInputForm.h"
#include "touchui/ControlSet.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <memory>

namespace jx::touchui {

TTSComboBox::TTSComboBox(QWidget* Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("TSComboBox"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName(QStringLiteral("edText"));
    FEdit->setFrame(false);
    FEdit->installEventFilter(this);
    FButton = new TPanelButton(this);
    FButton->setObjectName(QStringLiteral("bnDropDown"));
    FButton->setProperty("Tag", 98); // the arrow has no text for a language file
    FButton->Layout = blGlyphTop;
    // A drawn arrow; the image list of the original arrow picture is not
    // there. It is the face of the button's one state, so that a tap (which
    // shows that state again) keeps it.
    FButton->SetCaptionItems({QStringLiteral("\"\u25bc\",16")});
    FButton->SetStateMax(0);
    FButton->SetState(0);
    FButton->SetCaption(QString(QChar(0x25BC)));
    FButton->OnClick = [this](TPanelButton*) { ButtonTap(); };
    setGeometry(10, 10, 150, FEdit->sizeHint().height() + 6);
    DoLayout();
}

TTSComboBox::~TTSComboBox()
{
    delete FList;
}

QString TTSComboBox::Caption() const
{
    return FEdit->text();
}

void TTSComboBox::SetCaption(const QString& S)
{
    FEdit->setText(S);
    update();
}

void TTSComboBox::SetItemIndex(int I)
{
    if (I >= 0 && I < FItems.size()) {
        FItemIndex = I;
        FEdit->setText(FItems[I]);
    } else {
        FItemIndex = -1;
        FEdit->clear();
    }
}

void TTSComboBox::DoLayout()
{
    const int B = frameWidth();
    const int EH = FEdit->fontMetrics().height() + 2;
    FEdit->setGeometry(B + 1, (height() - EH - B + 1) / 2, std::max(width() - 40 - 2 * B - 2, 0), EH);
    FButton->setGeometry(width() - 40 - B, B, 40, std::max(height() - 2 * B, 0));
}

void TTSComboBox::resizeEvent(QResizeEvent* E)
{
    QFrame::resizeEvent(E);
    DoLayout();
}

void TTSComboBox::changeEvent(QEvent* E)
{
    QFrame::changeEvent(E);
    if (E->type() == QEvent::EnabledChange) {
        FEdit->setEnabled(isEnabled());
        FButton->setEnabled(isEnabled());
        update();
    }
}

void TTSComboBox::TextTap()
{
    if (DropDownList) {
        OpenList();
    } else if (TouchOperation) {
        std::unique_ptr<TAscInputForm> K(TAscInputForm::CreateWithEdit(this, FEdit));
        K->SetInsertMode(imNoSelList);
        if (K->exec() == QDialog::Accepted) {
            const QString Old = FEdit->text();
            FEdit->setText(K->GetText());
            if (FEdit->text() != Old && OnChange)
                OnChange(this);
        }
    }
    if (OnClick)
        OnClick(this);
}

void TTSComboBox::mousePressEvent(QMouseEvent* E)
{
    QFrame::mousePressEvent(E);
    TextTap();
}

bool TTSComboBox::eventFilter(QObject* O, QEvent* E)
{
    if (O == FEdit && E->type() == QEvent::MouseButtonPress && (TouchOperation || DropDownList)) {
        TextTap();
        return true;
    }
    if (O == FList && E->type() == QEvent::FocusOut) {
        CloseList(false);
        return false;
    }
    // The combo box losing the focus (not to its own list) closes the list.
    if (O == FEdit && E->type() == QEvent::FocusOut && FList) {
        QTimer::singleShot(0, this, [this] {
            QWidget* F = QApplication::focusWidget();
            if (FList && F != FList && !FList->isAncestorOf(F) && F != FEdit)
                CloseList(false);
        });
        return false;
    }
    return QFrame::eventFilter(O, E);
}

void TTSComboBox::ButtonTap()
{
    if (FList || FItems.isEmpty())
        CloseList(false);
    else
        OpenList();
    if (OnClick)
        OnClick(this);
}

void TTSComboBox::SetDroppedDown(bool B)
{
    if (B && !FList)
        OpenList();
    else if (!B && FList)
        CloseList(false);
}

void TTSComboBox::OpenList()
{
    if (FList || FItems.isEmpty())
        return;
    // The list goes onto the active form (the combo box's own when none is active).
    QWidget* Form = QApplication::activeWindow();
    if (!Form)
        Form = window();
    DoLayout();
    FList = new QListWidget(Form);
    FList->setObjectName(QStringLiteral("FrListBox"));
    FList->setFont(FEdit->font());
    FList->addItems(FItems);
    for (int i = 0; i < FList->count(); ++i)
        FList->item(i)->setSizeHint(QSize(width(), height()));
    const int H = ListRows(int(FItems.size())) * height();
    QPoint At = Form->mapFromGlobal(mapToGlobal(QPoint(0, height())));
    // Near the bottom of the form the list opens upwards.
    if (At.y() > Form->height() / 2 && At.y() + H > Form->height())
        At.setY(At.y() - 6 - H);
    FList->setGeometry(At.x(), At.y(), width(), H);
    const QList<QListWidgetItem*> Same = FList->findItems(FEdit->text(), Qt::MatchExactly);
    if (!Same.isEmpty())
        FList->setCurrentItem(Same.first());
    connect(FList, &QListWidget::itemClicked, this, [this] { CloseList(true); });
    FList->installEventFilter(this);
    FList->show();
    FList->raise();
    FList->setFocus();
}

void TTSComboBox::CloseList(bool TakeLine)
{
    if (!FList)
        return;
    QListWidget* L = FList;
    FList = nullptr;
    L->removeEventFilter(this);
    const int Old = FItemIndex;
    if (TakeLine && L->currentRow() >= 0) {
        FItemIndex = L->currentRow();
        FEdit->setText(FItems.value(FItemIndex));
        if (FItemIndex != Old && OnChange)
            OnChange(this);
    }
    L->hide();
    L->deleteLater();
}

} // namespace jx::touchui
