#pragma once
// TSGNavigator: a bar of eighteen buttons bound to one string grid that move
// through its rows, insert, delete, load, save, copy and paste rows, add and
// delete columns, change the fixed rows and columns, fit the widths and open
// the column chooser. Prior and Next repeat while held.
#include "touchui/FStringGrid.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <set>

namespace jx::touchui {

enum TSGNavigateBtn {
    nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbLoad, nbSave, nbCopy, nbPaste,
    nbAddCol, nbDelCol, nbIncFixCol, nbDecFixCol, nbIncFixRow, nbDecFixRow, nbAdjustWidth, nbDefColums
};
constexpr int SGNavButtonCount = nbDefColums + 1;
using TSGButtonSet = std::set<TSGNavigateBtn>;

enum TSGNavButtonStyleItem { nsAllowTimer = 1, nsFocusRect = 2 };
using TSGNavButtonStyle = int; // set of TSGNavButtonStyleItem

class TSGNavigator;
using ENavClick = std::function<void(TSGNavigator* Sender, TSGNavigateBtn Button)>;

// One button of the bar. Buttons with nsAllowTimer click again after 400 ms
// and then every 100 ms while the mouse holds them.
class TSGNavButton : public QToolButton {
    Q_OBJECT
public:
    TSGNavButton(TSGNavigateBtn AIndex, QWidget* Parent);
    TSGNavigateBtn FIndex;
    TSGNavButtonStyle FNavStyle = 0;
    QTimer* FRepeatTimer = nullptr; // created on first need
    bool FocusShown = false;        // the bar's focused button while the bar has the focus
    // One tick of the repeat timer: 100 ms from now on, and a click while still held.
    void RepeatTick();

protected:
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void paintEvent(QPaintEvent* E) override;

private:
    bool FClickedOnPress = false;
};

class TSGNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TSGNavigator(QWidget* Parent = nullptr);

    TFStringGrid* DataSource() const { return FDataLink; }
    void SetDataSource(TFStringGrid* AGrid);
    TSGButtonSet VisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(const TSGButtonSet& ASet);
    bool Flat() const { return FFlat; }
    void SetFlat(bool AFlat);
    QStringList Hints() const { return FHints.isEmpty() ? FDefHints : FHints; }
    void SetHints(const QStringList& AHints);
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool A) { FConfirmDelete = A; }
    TSGNavigateBtn FocusedButton() const { return FFocusedButton; }

    ENavClick BeforeAction;
    ENavClick OnClick;

    // Called by each button's click.
    virtual void BtnClick(TSGNavigateBtn Index);
    void DataChanged();
    void EditingChanged();
    void ActiveChanged();

    TSGNavButton* Buttons[SGNavButtonCount] = {};
    int ButtonWidth = 0;
    QSize MinBtnSize{16, 16};

protected:
    void resizeEvent(QResizeEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;
    void focusInEvent(QFocusEvent* E) override;
    void focusOutEvent(QFocusEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void InitHints();
    void Layout();
    void SetFocusedButton(TSGNavigateBtn B);
    void ShowFocus(bool AShow);

    QPointer<TFStringGrid> FDataLink;
    TSGButtonSet FVisibleButtons;
    QStringList FHints, FDefHints;
    TSGNavigateBtn FFocusedButton = nbFirst;
    bool FConfirmDelete = true;
    bool FFlat = false;
    bool FInLayout = false;
};

} // namespace jx::touchui
