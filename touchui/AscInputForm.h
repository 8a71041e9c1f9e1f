#pragma once
// On-screen keyboard: edits the text of a field with touch keys, offers the
// field's entry list while typing and manages that list.
#include "touchui/KeyboardForm.h"
#include "touchui/PanelButton.h"
#include "touchui/SelectList.h"

#include <QDialog>
#include <QMap>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace jx::touchui {

class TAscInputForm : public TKeyboardForm {
    Q_OBJECT
public:
    // Edits its own memo.
    explicit TAscInputForm(QWidget* Owner = nullptr);
    static TAscInputForm* CreateWithEdit(QWidget* Owner, QLineEdit* AEdit);
    static TAscInputForm* CreateWithMemo(QWidget* Owner, QPlainTextEdit* AMemo);
    ~TAscInputForm() override;

    void AssignTEdit(QLineEdit* AEdit);
    void AssignTMemo(QPlainTextEdit* AMemo);
    void AssignString(const QString& AString, bool MultiLine);
    QString GetText() const;
    QString GetSectionName() const;

    QString SectionName() const { return FSectionName; }
    void SetSectionName(const QString& S) { FSectionName = S; }
    TInsertMode InsertMode() const { return FInsertMode; }
    void SetInsertMode(TInsertMode M);
    bool PasswordMode() const { return FPassword; }
    void SetPasswordMode(bool B);
    bool IsAsked = false;

    TSelectList* SelectList() const { return FSelectList.get(); }
    QLineEdit* edText = nullptr;
    QPlainTextEdit* edMemo = nullptr;
    QListWidget* lbSelect = nullptr;
    QLabel* lbHelp = nullptr;
    // The line above the text: what the field asks for.
    QLabel* lbPrompt = nullptr;
    void SetPrompt(const QString& P);
    bool ShiftOn() const { return FShiftOn; }
    bool CapsOn() const { return FCapsOn; }
    // The character a tagged key types now.
    QString TagChar(int Tag) const;

    // OK key: adds to the list as the insert mode says, stores it, closes.
    void Confirm();

protected:
    void showEvent(QShowEvent* E) override;
    void changeEvent(QEvent* E) override;
    bool eventFilter(QObject* O, QEvent* E) override;

private:
    void CharKey(TPanelButton* K);
    void SendKey(int Key, const QString& Text, Qt::KeyboardModifiers Mods = Qt::NoModifier);
    void SetShift(bool On);
    void SetCaps(bool On);
    void UpdateCaptions();
    void UpdatePrompt();
    void UpdateListButtons();
    void RefreshSelect();
    void StoreList();
    void InsertModeChoice(int State);
    QWidget* ActEdit() const;

    QString FSectionName;
    TInsertMode FInsertMode = imAutoInsert;
    bool FCapsOn = false, FShiftOn = false;
    bool FPassword = false;
    bool FMultiLine = false;
    std::unique_ptr<TSelectList> FSelectList;
    QString CopySave;
    QString FPrompt;
    QWidget* FHelpPanel = nullptr;
    QList<TPanelButton*> FTagged; // tag 1 .. 15
    QList<TPanelButton*> FLetters;
};

// Character of tag 1 .. 17, normal or shifted.
QString NumTableChar(int Tag, bool Shifted);

} // namespace jx::touchui
