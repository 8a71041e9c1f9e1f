#pragma once
// Free-text fields with entry lists: TAscEdit remembers the texts entered
// before (in a section of the configuration file) and offers them again,
// through the on-screen keyboard in touch operation or a drop-down list that
// completes the typed text in standard operation. TAscMemo is the multi-line
// field that opens the keyboard.
#include "foundation/LangTranslatable.h"
#include "touchui/SelectList.h"
#include "touchui/TouchEdit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>
#include <memory>

class QListWidget;

namespace jx::touchui {

class TSelectionListForm : public QWidget {
    Q_OBJECT
public:
    explicit TSelectionListForm(QWidget* Owner);
    QListWidget* lbSelect;
};

// Both fields are translated by hint and default text (".Text", read only).
class TAscEdit : public TTouchEdit, public jx::foundation::ILangTranslatable {
    Q_OBJECT
public:
    explicit TAscEdit(QWidget* Parent = nullptr);
    ~TAscEdit() override;
    // The hint without the help text added while the field has the focus.
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;
    void SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value) override;

    QString SectionName() const { return FSectionName; }
    void SetSectionName(const QString& S) { FSectionName = S; }
    TInsertMode InsertMode() const { return FInsertMode; }
    void SetInsertMode(TInsertMode M);
    TSelectList* SelectList() const { return FSelectList.get(); }
    bool IsPassword() const { return echoMode() != QLineEdit::Normal; }
    bool IsAsked = false;
    TSelectionListForm* SelectFrm() const { return FSelectFrm; }

    // Creates and loads the entry list (done when the field is first shown).
    void PrepareList();
    void ClearSelectionEntry(const QString& AText);
    void ClearSelectionList();
    void Click() override;
    // The leaving steps: entry list, OnChange, OnExit.
    void DoExit();
    // Fills and shows the drop-down list.
    void ShowDropDown();
    void HideDropDown();

    std::function<void(TAscEdit*)> OnChange, OnExit, OnDblClick, OnClick;
    std::function<void(TAscEdit*, QKeyEvent*)> OnKeyUp;

protected:
    void showEvent(QShowEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;
    void mouseDoubleClickEvent(QMouseEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void keyReleaseEvent(QKeyEvent* E) override;
    void contextMenuEvent(QContextMenuEvent* E) override;

private:
    void AskInsert();
    void Complete(const QString& Typed);
    void EnsureSelectFrm();
    void FillDropDown();

    QString FSectionName;
    TInsertMode FInsertMode = imAutoInsert;
    std::unique_ptr<TSelectList> FSelectList;
    TSelectionListForm* FSelectFrm = nullptr;
    QString SaveText;
    bool FExitRun = false;
};

class TAscMemo : public QPlainTextEdit, public jx::foundation::ILangTranslatable {
    Q_OBJECT
public:
    explicit TAscMemo(QWidget* Parent = nullptr);
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;
    void SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value) override;
    QString Text() const { return toPlainText(); }
    void SetText(const QString& S) { setPlainText(S); }
    int ModalResult() const { return FModalResult; }
    virtual void Click();
    std::function<void(TAscMemo*)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* E) override;

private:
    int FModalResult = 1;
};

} // namespace jx::touchui
