#pragma once
// The control set's shared module: the edit and entry-list actions with
// their menu pmAscEdit, the grid actions with pmStrGrid, the dialogs' image
// lists and the translatable texts; and the unit-text list TSIConversion.
#include "touchui/ImageList.h"
#include "touchui/SelectList.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace jx::touchui {

class TAscEdit;
class TFStringGrid;

// Unit texts addressed by a unit index (V, A, VA, ... hPa).
class TSIConversion {
public:
    TSIConversion();
    int Count() const { return int(FUnits.size()); }
    QString SIUnit(int Idx) const;
    // Refreshes every unit text from the current texts of the control set.
    void SetSIUnits();
    // r with an SI prefix, FracLen decimals, trailing zeros removed, and the
    // unit text of SIUnitIdx when that is a valid index.
    QString SIToStr(double r, int SIUnitIdx, int FracLen) const;
    // AString read with SI prefix and unit; ADefault when it does not read.
    double StrToSI(const QString& AString, int SIUnitIdx, double ADefault) const;

private:
    QStringList FUnits;
};

TSIConversion& SIConversion();

class TQVOXBase : public QObject {
    Q_OBJECT
public:
    explicit TQVOXBase(QObject* Owner = nullptr);
    ~TQVOXBase() override;
    // The module of the running program (the most recently created one).
    static TQVOXBase* Instance();

    // Reads a text of the common language file: (Section, Key, Default).
    using TTextReader = std::function<QString(const QString&, const QString&, const QString&)>;
    // The language manager's reader; nothing happens without one. BuildMode:
    // the manager is building language files (the prefix table stays).
    void SetLM(TTextReader Reader, bool BuildMode = false);
    void MakeConsts();

    // Check marks of the insert-mode actions for a field entered.
    void CheckInsertMode(TInsertMode Mode, bool ReadOnly);

    QMenu* pmAscEdit = nullptr;
    QMenu* pmStrGrid = nullptr;
    TImageList* Image32x16 = nullptr;
    TImageList* OkCancel64x32 = nullptr;
    TImageList* im32x32XP = nullptr;
    TImageList* im32x32_2K = nullptr;

    QAction *EditUndo1, *EditCut1, *EditCopy1, *EditPaste1, *EditSelectAll1, *EditDelete1;
    QAction *acLockEntry, *acClearEntry, *acClearAll, *acAskInsert, *acAutoInsert, *acNoInsert, *acNoList,
        *acOnlySelectionList;
    QAction *acSGCut, *acSGCopy, *acSGPaste, *acSGSelectAll, *acSGtDelete, *acSGInsert, *acSGAdjustWidth,
        *agSGDefineColumns, *acSGLoad, *acSGSave, *acSGEditable;

    // The control the actions work on (the focused widget by default).
    std::function<QWidget*()> ActiveControl;

private:
    QAction* Make(const QString& Name, const QString& Caption, const QString& Category, const QKeySequence& Key,
                  std::function<void()> Run);
    TAscEdit* ActiveEdit() const;
    TFStringGrid* ActiveGrid() const;
    void SetMode(TInsertMode M);
    void GridDelete();

    TTextReader FReader;
    bool FBuildMode = false;
};

} // namespace jx::touchui
