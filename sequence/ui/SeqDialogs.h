#pragma once
// Run-time dialogs built by scripts: TXDialog is a modal window with OK and
// Cancel into which a script places labels, edits, combo boxes, radio
// buttons, group boxes and panels by pixel position, fills them, shows the
// window and reads the entries back. TSeqDialogs is the table of a
// program's dialogs (a dialog's number is its index, never reused) and
// enters the dialog routines into the script library.
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <memory>
#include <vector>

namespace jx::sequence {
class TSeqLibrary;
class TSeqParser;
} // namespace jx::sequence

namespace jx::sequence::ui {

enum tElType { tpNone = 0, tpEdit = 1, tpCombo = 2, tpStatic = 3, tpGroup = 4, tpRadio = 5, tpPanel = 6, tpMemo = 7 };

struct tContrElmnt {
    QPointer<QWidget> pEl;
    QString Name;
    tElType ElType = tpNone;
    // Group box or panel: the kind of the last element placed inside it.
    tElType ElChild = tpNone;
};

class TXDialog {
public:
    TXDialog();
    ~TXDialog();
    TXDialog(const TXDialog&) = delete;
    TXDialog& operator=(const TXDialog&) = delete;

    void NewDialog(int x, int y, int w, int h, const QString& dTitle);
    void AddControl(int x, int y, int w, int h, tElType elType, const QString& elName);
    void AddToBox(int x, int y, int w, int h, tElType elType, const QString& elName, const QString& elParent);
    void AddText(const QString& elName, const QString& value);
    // Leaves value unchanged where the element gives nothing.
    void GetText(const QString& elName, QString& value);
    // Shows the window modally; true when it was closed with OK.
    bool Show();
    // Frees the window (the elements go with it).
    void DeleteDialog();

    bool confirmed = false;
    QPointer<QDialog> pDialog;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    // Newest element first; look-ups take the first match.
    std::vector<tContrElmnt> pElList;

private:
    void CreateElement(QWidget* AParent, int x, int y, int w, int h, tElType elType, const QString& elName);
    tContrElmnt* Find(const QString& elName);
    void MoveButtons(int AFromRight);
};

class TSeqDialogs {
public:
    TSeqDialogs() = default;
    ~TSeqDialogs();
    // Enters the dialog routines with the library (and re-binds them).
    void Install(jx::sequence::TSeqLibrary& ALibrary);
    void Uninstall();
    // Enters (ALink false) or re-binds (ALink true) the routines.
    void Enter(jx::sequence::TSeqParser& AParser, bool ALink);
    // The end of a run: every window is freed; the numbers stay taken.
    void FreeWindows();
    int Count() const { return int(FDialogs.size()); }
    TXDialog* Dialog(int ANumber) const
    {
        return ANumber >= 0 && ANumber < Count() ? FDialogs[size_t(ANumber)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<TXDialog>> FDialogs;
    jx::sequence::TSeqLibrary* FLibrary = nullptr;
};

} // namespace jx::sequence::ui
