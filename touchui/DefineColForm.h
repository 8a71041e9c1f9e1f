#pragma once
// TDefineColForm: the column chooser of a string grid. A check list of the
// grid's header cells decides which columns are shown; OK gives the checked
// columns a width of 20 pixels and hides the others, then fits the widths.
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace jx::touchui {

class TFStringGrid;

class TDefineColForm : public QDialog {
    Q_OBJECT
public:
    explicit TDefineColForm(QWidget* Parent = nullptr);

    // Lists the grid's header cells, checks the columns wider than 0 and
    // unchecks "Use As Default".
    void SetStringGrid(TFStringGrid* AGrid);
    TFStringGrid* StringGrid() const { return FStringGrid; }
    // Applies the checks to the grid's widths (what OK does).
    void ApplyToGrid();

    QListWidget* clTitles = nullptr;
    QCheckBox* cbDefault = nullptr;
    QCheckBox* cbSelectAll = nullptr;
    QCheckBox* cbDeselectAll = nullptr;
    QPushButton* bnOk = nullptr;
    QPushButton* bnCancel = nullptr;

private:
    void SelectAllClick();
    void DeselectAllClick();
    QPointer<TFStringGrid> FStringGrid;
};

} // namespace jx::touchui
