#pragma once
// "Choose Measuring Values": the measured-value columns of a measurement
// list, chosen and ordered from the catalogue, and the grid rearranged so
// that the recorded data move with their columns.
#include "document/QVXML.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "views/MeasSource.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>

namespace jx::views {

class TJXFormula;

class TDualListDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDualListDlg(QWidget* AOwner = nullptr);

    // The one dialog of the program, created on first use.
    static TDualListDlg& Instance();

    // Each list item carries its catalogue index in this role.
    static constexpr int IdxRole = Qt::UserRole + 1;
    void AddItem(QListWidget* AList, const QString& ACaption, int AIdx);
    // Catalogue indices of Active Columns in order.
    QList<int> ActiveIndices() const;

    void IncludeBtnClick();
    void ExcludeBtnClick();
    void IncAllBtnClick();
    void ExAllBtnClick();
    void bnUpClick();
    void bnDownClick();
    void bnDefineClick();
    void SetButtons();

    // The document whose formula "Define Formula" edits.
    jx::document::TQVXML* Doc = nullptr;

    QLabel* SrcLabel = nullptr;
    QLabel* DstLabel = nullptr;
    QListWidget* SrcList = nullptr;
    QListWidget* DstList = nullptr;
    jx::touchui::TPanelButton* IncludeBtn = nullptr;
    jx::touchui::TPanelButton* ExcludeBtn = nullptr;
    jx::touchui::TPanelButton* IncAllBtn = nullptr;
    jx::touchui::TPanelButton* ExAllBtn = nullptr;
    jx::touchui::TPanelButton* bnUp = nullptr;
    jx::touchui::TPanelButton* bnDown = nullptr;
    jx::touchui::TPanelButton* bnDefine = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;

protected:
    // Centred on the main form, whole on the screen.
    void showEvent(QShowEvent* E) override;

private:
    void MoveSelected(QListWidget* From, QListWidget* To);
    void MoveAll(QListWidget* From, QListWidget* To);
};

// Swaps columns A and B in every row, header and hidden rows included;
// nothing happens when either lies outside the grid.
void ExchangeGridCols(jx::touchui::TFStringGrid& Grid, int A, int B);

// Runs the chooser for a measurement grid of ADoc; VisibleCols holds the new
// column list when it was accepted. Always true.
bool ChooseMeasListCols(jx::touchui::TFStringGrid& Grid, IJXMeasSource& MeasValList, jx::document::TQVXML* ADoc,
                        QString& VisibleCols);

} // namespace jx::views
