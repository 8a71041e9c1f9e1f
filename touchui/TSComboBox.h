#pragma once
// Touch combo box: an edit for the text and a drop-down button; a tap on the
// text opens the on-screen keyboard in touch operation, the button (or any
// tap with DropDownList) opens a list with rows as high as the combo box.
#include "touchui/PanelButton.h"

#include <QFrame>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;

namespace jx::touchui {

class TTSComboBox : public QFrame {
    Q_OBJECT
public:
    explicit TTSComboBox(QWidget* Parent = nullptr);
    ~TTSComboBox() override;

    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& L) { FItems = L; }
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int I);
    QString Caption() const;
    void SetCaption(const QString& S);
    bool DropDownList = false;
    bool DroppedDown() const { return FList != nullptr; }
    void SetDroppedDown(bool B);
    QListWidget* List() const { return FList; }
    QLineEdit* Edit() const { return FEdit; }
    TPanelButton* Button() const { return FButton; }
    // Rows of the open list (count + 1, 9 above 7 lines).
    static int ListRows(int Count) { return Count > 7 ? 9 : Count + 1; }
    // Closes the list; with TakeLine the selected line becomes the text.
    void CloseList(bool TakeLine);
    void TextTap();

    std::function<void(TTSComboBox*)> OnClick, OnChange;

protected:
    void resizeEvent(QResizeEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    bool eventFilter(QObject* O, QEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void DoLayout();
    void OpenList();
    void ButtonTap();

    QStringList FItems;
    int FItemIndex = -1;
    QLineEdit* FEdit;
    TPanelButton* FButton;
    QListWidget* FList = nullptr;
};

} // namespace jx::touchui
