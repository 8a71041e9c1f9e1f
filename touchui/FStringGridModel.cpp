#include "touchui/FStringGridModel.h"

namespace jx::touchui {

TFStringGridModel::TFStringGridModel(TFStringGridCore& Core, QObject* Parent)
    : QAbstractTableModel(Parent), FCore(Core), FRows(Core.RowCount()), FCols(Core.ColCount())
{
    FCore.SetObserver(this);
}

TFStringGridModel::~TFStringGridModel()
{
    FCore.SetObserver(nullptr);
}

int TFStringGridModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FRows;
}

int TFStringGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : FCols;
}

QVariant TFStringGridModel::data(const QModelIndex& Index, int Role) const
{
    if (!Index.isValid())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FCore.Cells(Index.column(), Index.row());
    case Qt::ToolTipRole:
        return OnGetHint ? QVariant(OnGetHint(Index.column(), Index.row())) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            (OnGetAlignment ? OnGetAlignment(Index.column(), Index.row()) : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TFStringGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    if (!Index.isValid() || Role != Qt::EditRole)
        return false;
    const QString S = Value.toString();
    if (OnSetEditText)
        OnSetEditText(Index.column(), Index.row(), S);
    FCore.SetCells(Index.column(), Index.row(), S);
    return true;
}

Qt::ItemFlags TFStringGridModel::flags(const QModelIndex& Index) const
{
    Qt::ItemFlags F = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Editable && Index.row() >= FCore.FixedRows() && Index.column() >= FCore.FixedCols())
        F |= Qt::ItemIsEditable;
    return F;
}

void TFStringGridModel::GridReset()
{
    beginResetModel();
    FRows = FCore.RowCount();
    FCols = FCore.ColCount();
    endResetModel();
}

void TFStringGridModel::GridCellChanged(int ACol, int ARow)
{
    const QModelIndex I = index(ARow, ACol);
    emit dataChanged(I, I);
}

void TFStringGridModel::GridRowsAppended(int First, int Last)
{
    if (First != FRows || FCols != FCore.ColCount()) {
        GridReset();
        return;
    }
    beginInsertRows(QModelIndex(), First, Last);
    FRows = Last + 1;
    endInsertRows();
}

} // namespace jx::touchui
