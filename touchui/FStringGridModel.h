#pragma once
// Table model over the string grid's data core: the visible (possibly
// filtered) grid, with edits written through the core into the full data.
#include "touchui/FStringGridCore.h"

#include <QAbstractTableModel>
#include <functional>

namespace jx::touchui {

class TFStringGridModel : public QAbstractTableModel, public IGridObserver {
    Q_OBJECT
public:
    explicit TFStringGridModel(TFStringGridCore& Core, QObject* Parent = nullptr);
    ~TFStringGridModel() override;

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    bool Editable = false;
    // Called first whenever the in-place editor changes a cell.
    std::function<void(int ACol, int ARow, const QString& Value)> OnSetEditText;
    // Alignment of a cell's text (left when absent).
    std::function<Qt::Alignment(int ACol, int ARow)> OnGetAlignment;
    // The tip of a cell: its whole text where the column cuts it (none when absent).
    std::function<QString(int ACol, int ARow)> OnGetHint;

    void GridReset() override;
    void GridCellChanged(int ACol, int ARow) override;
    void GridRowsAppended(int First, int Last) override;

private:
    TFStringGridCore& FCore;
    int FRows = 0, FCols = 0;
};

} // namespace jx::touchui
