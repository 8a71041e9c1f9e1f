#pragma once
// Owner-drawn multi-state touch button. Each state has a caption and an image
// index; a tap advances the state through a range, or, with Popup, opens a
// borderless panel with one button per state to pick from (one or several
// entries with a Selection mode).
#include "foundation/LangTranslatable.h"
#include "touchui/ControlSet.h"
#include "touchui/DataList.h"
#include "touchui/ImageList.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace jx::touchui {

class TPanelButton;

// Popup form holding one entry button per offered state.
class TPopupPanelForm : public QWidget {
    Q_OBJECT
public:
    explicit TPopupPanelForm(TPanelButton* Owner);
    ~TPopupPanelForm() override;
    // Lays out the entries for the owner: entry size W x H, Elements columns.
    void SetPanelBtn(TPanelButton* Owner, int H, int W, int Elements);
    QList<TPanelButton*> SBList; // the offered entries in state order (owned by the form)
    TPanelButton* PanelBtn = nullptr;

protected:
    void hideEvent(QHideEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Translation: the state entries are the language file's list ("List[i]",
// each the whole entry line: caption in double quotes, comma, image index),
// the hint goes with them; a button without entries has a caption and hint.
// The entries of a popup have no texts of their own.
class TPanelButton : public QWidget, public jx::foundation::ILangTranslatable {
    Q_OBJECT
public:
    explicit TPanelButton(QWidget* Parent = nullptr);
    ~TPanelButton() override;

    // ---- states
    QStringList CaptionItems() const { return FCaptionItems; }
    void SetCaptionItems(const QStringList& Items);
    int StateCount() const { return int(FCaptionItems.size()); }
    int State() const { return FPopupButton ? FPopupState : FState; }
    void SetState(int Index);
    // The choice of entry Index as a tap on its popup entry makes it (a menu
    // button keeps its face): the state and the state last chosen.
    void ChoosePopupState(int Index);
    int StateMin() const { return FStateMin; }
    int StateMax() const { return FStateMax; }
    void SetStateMin(int V);
    void SetStateMax(int V);
    QString GetCaptionOf(int Index) const;
    void SetCaptionOf(int Index, const QString& ACaption);
    int GetImgIndexOf(int Index) const;
    void SetImgIndexOf(int Index, int AnImage);
    void AddState(const QString& ACaption, int AImageIndex);
    bool IsInPopup(int Index) const;
    int GetIndexOf(const QString& S, bool RemoveSpaces) const;

    // ---- selection flags (one per entry)
    const TDataList& SelList() const { return FSelList; }
    bool IsSelected(int Index) const;
    void SetSelected(int Index, bool B);
    void ClearSelection();

    // ---- popup
    bool Popup() const { return FPopup; }
    void SetPopup(bool B) { FPopup = B; SelfClick = false; }
    bool PopupImages = true;
    bool PopupButton() const { return FPopupButton; }
    void SetPopupButton(bool B) { FPopupButton = B; }
    int PopupWidth = 0, PopupHeight = 0, PopupElements = 0;
    int PopupStateMin = 0, PopupStateMax = 0;
    TSGSelection Selection = fsNone;
    bool PopupAutoClose = false;
    bool IsPopupOpen() const;
    void DoPopup();
    QPointer<TPopupPanelForm> PopupPanel;
    TPanelButton* PopupOwner = nullptr;

    // ---- look
    bool Pressed() const { return FPressed; }
    void SetPressed(bool B);
    bool ShowPressed() const { return FShowPressed; }
    void SetShowPressed(bool B);
    bool UseBackGroundColor() const { return FUseBackGroundColor; }
    void SetUseBackGroundColor(bool B);
    QColor BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(const QColor& C);
    TImageList* ImageList() const { return FImageList; }
    void SetImageList(TImageList* L);
    bool DrawDisabledImage = true;
    bool WordWrap = false;
    // A wrapping face keeps this margin to the left and right edges of its key.
    static constexpr int WrapMargin = 4;
    // The width a popup entry needs for the widest face it offers.
    int PopupEntryWidth() const;
    TButtonLayout Layout = blGlyphLeft;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& S);
    // The image of the shown state after the disabled conversion.
    static QImage DisabledImage(const QImage& Src, bool Grey);

    // ---- events
    std::function<void(TPanelButton*)> OnClick;
    std::function<void(TPanelButton*, QMouseEvent*)> OnMouseDown, OnMouseUp;
    std::function<void(TPanelButton*, QPainter&)> OnAfterDraw;

    // The tap.
    virtual void Click();
    // The state button lays its popup out by rules of its own (always the
    // whole state range, no extra height for a form wider than the screen).
    virtual bool IsStateButton() const { return false; }
    // A popup entry's look as chosen (pressed) or not; the state button's
    // entries take their owner's gradient or its lightened colours.
    virtual void SetEntryLook(bool AChosen) { (void)AChosen; }
    // Handling of the posted close and click notifications.
    void ClosePopupNotify();
    void ClickNotify();
    void PostClosePopup();
    void PostClick();

    // ---- language manager
    bool GetLangText(jx::foundation::TLangTextKind Kind, QString& Value) const override;
    void SetLangText(jx::foundation::TLangTextKind Kind, const QString& Value) override;
    bool GetLangItems(QStringList& Items) const override;
    // Takes the translated entries; state, range and selection flags stay,
    // the caption becomes the translated one of the current state.
    void SetLangItems(const QStringList& Items) override;

    int FPopupState = 0;
    bool SelfClick = false;
    bool DoRedraw = false;

protected:
    // Checks one entry line before SetCaptionItems takes the list (the state
    // button refuses lines it cannot read).
    virtual void CheckCaptionItem(const QString& Line) const { (void)Line; }
    virtual void DrawItem(QPainter& P);
    // The face caption for state Index by the state rules (popup face entry,
    // selection captions), without touching state or flags.
    QString StateCaption(int Index) const;
    // The caption after translated entries.
    virtual void ApplyLangCaption();
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void enterEvent(QEnterEvent*) override { FMouseInControl = true; update(); }
    void leaveEvent(QEvent*) override { FMouseInControl = false; update(); }

private:
    void OpenPopup();
    void FreePopup();
    void EntryClick();
    QString MultiCaption() const;
    void SyncSelList();
    void Deselect(int J);

    QStringList FCaptionItems;
    int FState = 0;
    int FStateMin = 0, FStateMax = 0;
    bool FPopup = false;
    bool FPopupButton = false;
    bool FPressed = false;
    bool FShowPressed = false;
    bool FHeld = false;
    bool FUseBackGroundColor = false;
    QColor FBackGroundColor = QColor(0, 0, 255);
    QPointer<TImageList> FImageList;
    QString FCaption;
    TDataList FSelList;
    bool FMouseInControl = false;
    bool FSuppressRelease = false;
};

// A panel button with one face (caption and image), at least AMinHeight high.
TPanelButton* CreateFaceButton(QWidget* Parent, const QString& Name, const QString& Caption, int Image,
                               int AMinHeight);
// A key of the on-screen keypads: a panel button that takes no focus.
TPanelButton* CreateKey(QWidget* Parent, const QString& Name, const QString& Caption, const QRect& R);

} // namespace jx::touchui
