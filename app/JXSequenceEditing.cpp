// The sequence page: editing the cells of the sequence grid (the column
// editors, the picture cell, multiple selections, the keys).
#include "app/JXSequenceFrame.h"

#include "app/JXMsgBoxes.h"

#include "document/QVXML.h"
#include "document/StringTable.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "sequence/ui/JXLimits.h"
#include "sequence/ui/SeqDialogs.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"
#include "platform/MessageIds.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

namespace jx::app {


using namespace jx::foundation;
using jx::platform::mrOk;
using jx::touchui::TFStringGrid;

// ---- editing -------------------------------------------------------------------------------

void TJXSequenceFrame::CommitCellText(int ACol, int ARow, const QString& AText)
{
    const QString Old = sgSequence->Cells(ACol, ARow);
    // The test looks at the text the cell held before the edit, so the old text has to be read
    // before the cell is written.
    sgSequence->SetCells(ACol, ARow, Old.startsWith(u' ') ? AText : QStringLiteral(" ") + AText);
}

// Turns a chosen file into the text of the picture cell. There are three ways: "None" for no
// picture or a missing file, a path relative to the document root for a file inside it, and a copy
// in the picture folder for a file from elsewhere. False means that nothing may be stored, and
// ACellText is then left as the caller passed it.
bool TJXSequenceFrame::PictureCellText(const QString& AChosen, QString& ACellText)
{
    // "None" is chosen by the file's name; a folder of the path may be called anything.
    if (QFileInfo(AChosen).fileName().contains(QLatin1String("NONE"), Qt::CaseInsensitive) || !QFileInfo::exists(AChosen)) {
        ACellText = QStringLiteral("None");
        return true;
    }
    const QString Root = QDir::cleanPath(FW.DocumentRootFolder());
    const QString Chosen = QDir::cleanPath(QFileInfo(AChosen).absoluteFilePath());
    // With a root of C:/Docs, the file C:/Docs/Bitmap/a.bmp gives Bitmap/a.bmp and is stored as
    // Bitmap\a.bmp, while C:/Other/a.bmp gives ../Other/a.bmp and counts as outside. A file on
    // another drive has no relative path and comes back absolute, hence the second test. An empty
    // root has to be excluded because QDir would take it for the current directory.
    const QString Rel = QDir(Root).relativeFilePath(Chosen);
    if (!Root.isEmpty() && !Rel.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(Rel)) {
        // Inside the document root: stored relative, with backslashes.
        ACellText = QString(Rel).replace(u'/', u'\\');
        return true;
    }
    // Outside the root: a copy in the picture folder.
    const QString Folder = FW.BitmapPath().isEmpty() ? Root + QStringLiteral("/Bitmap") : QDir::cleanPath(FW.BitmapPath());
    const QString Dest = Folder + u'/' + QFileInfo(Chosen).fileName();
    // The copy keeps the file's own name, so another picture may already hold it. Without an OK
    // the method ends here, with both the existing file and the cell unchanged.
    if (QFileInfo::exists(Dest)) {
        if (AskOkCancel(jx::platform::Format(JXConsts::SMsgFileExists(), {Dest})) != mrOk)
            return false;
    }
    QDir().mkpath(Folder);
    QFile Src(Chosen);
    QByteArray Bytes;
    bool Ok = Src.open(QIODevice::ReadOnly);
    if (Ok)
        Bytes = Src.readAll();
    // readAll reports no failure by its result, so the file's error state is asked before the
    // bytes are written. Otherwise a picture read in part would be stored as if it were whole.
    Ok = Ok && Src.error() == QFile::NoError && jx::platform::WriteFileAtomic(Dest, Bytes);
    if (!Ok) {
        // A failed copy stores nothing.
        ShowMessage(jx::platform::Format(JXConsts::SErrCopyFile(), {Chosen}).section(QStringLiteral("\r\n\r\nDo"), 0, 0));
        return false;
    }
    ACellText = QDir(Root).relativeFilePath(Dest).replace(u'/', u'\\');
    return true;
}

// Edits one cell in one of two ways. In standard operation a number or text editor is laid over
// the cell and the method returns at once; CloseSeqEdit stores the text later. In all other cases
// a keypad, keyboard or dialog runs to its end in here. True therefore means that a new value has
// been stored by the time of the return, and false may mean that an editor is now open.
bool TJXSequenceFrame::EditSeqCell(int ACol, int ARow)
{
    // Column 0 holds the row numbers and row 0 the titles, so neither is edited. A second editor
    // is refused while one is open, because FEditCol and FEditRow describe a single cell.
    if (ACol < 1 || ACol >= SeqColCount || ARow < 1 || ARow >= sgSequence->RowCount() || sgSeqEdit)
        return false;
    // The picture column has no editor of its own, as it is served by a file dialog. For the text
    // columns this call may create the editor.
    if (ACol != scPicture && !ColumnEditor(ACol))
        return false;
    const bool Touch = TouchInput();
    QString Text = sgSequence->Cells(ACol, ARow);
    using jx::touchui::TAscEdit;
    using jx::touchui::TAscMemo;
    using jx::touchui::TNumEdit;
    QWidget* Editor = ColumnEditor(ACol);
    auto* Num = qobject_cast<TNumEdit*>(Editor);
    auto* Asc = qobject_cast<TAscEdit*>(Editor);
    if (Num) {
        Num->SetLabelStr(sgSequence->Cells(ACol, 0).trimmed());
        if (ACol == scVoltage) {
            Num->SetUnitStr(QStringLiteral("V"));
            // The maximum is asked from the instrument at each edit, so the editor does not keep
            // the value it was built with.
            Num->SetMax(FW.MaxACVoltage());
        }
        Num->SetText(Text.trimmed());
    } else if (Asc) {
        Asc->setText(Text.trimmed());
        Asc->selectAll();
    }
    if (!Touch && (Num || Asc)) {
        // Standard operation: the editor over the cell takes the keys; the
        // exit handler or the keys commit it.
        FW.SetMeasuringStopped(true);
        // The cell is noted before the editor is shown and focused, since the key handler, the
        // exit handler and the repositioning on scrolling all read it from these fields.
        FEditCol = ACol;
        FEditRow = ARow;
        sgSeqEdit = Editor;
        Editor->setGeometry(sgSequence->visualRect(sgSequence->Model().index(ARow, ACol)));
        Editor->show();
        Editor->raise();
        Editor->setFocus(Qt::OtherFocusReason);
        if (auto* L = qobject_cast<QLineEdit*>(Editor))
            L->selectAll();
        return false;
    }
    FW.SetMeasuringStopped(true);
    bool Committed = false;
    // The keypads and keyboards of the touch controls open in touch operation.
    const bool OldTouch = jx::touchui::TouchOperation;
    if (Touch)
        jx::touchui::TouchOperation = true;
    if (ACol == scText) {
        // The cell holds the instruction in escaped form. It is unescaped for editing and escaped
        // again when stored, in both ways of operation.
        QString T = UnescapeStr(Text);
        if (Touch) {
            auto* M = static_cast<TAscMemo*>(Editor);
            M->SetText(T);
            M->Click();
            if (M->ModalResult() == mrOk) {
                sgSequence->SetCells(scText, ARow, EscapeStr(M->Text()));
                Committed = true;
            }
        } else if (ShowSeqInfo(ARow, false, T) == mrOk) {
            sgSequence->SetCells(scText, ARow, EscapeStr(T));
            Committed = true;
        }
    } else if (ACol == scPicture) {
        QString File = Text.trimmed();
        if (File.isEmpty() || File.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
            File.clear();
        else {
            // The stored path is relative with backslashes: Bitmap\a.bmp becomes Bitmap/a.bmp
            // below the document root. If that file is gone, the dialog starts in the picture
            // folder instead of the file's own.
            File = QDir(FW.DocumentRootFolder()).filePath(QString(File).replace(u'\\', u'/'));
            if (!QFileInfo::exists(File))
                File.clear();
        }
        const QString Folder = FW.BitmapPath();
        bool Chosen = false;
        if (Touch) {
            // Touch operation: the program's own open dialog, fit for a finger.
            jx::document::ui::TXMLOpenDialog D(this);
            D.setWindowTitle(QStringLiteral("Load Bitmap File"));
            D.SetHomeFolder(FW.DocumentRootFolder());
            D.SetFilter(QStringLiteral(".BMP"));
            D.SetPath(File.isEmpty() ? Folder : QFileInfo(File).path());
            if (!File.isEmpty())
                D.SetFileName(File);
            Chosen = D.exec() == mrOk;
            if (Chosen)
                File = D.FileName();
        } else {
            Chosen = jx::platform::UiServices().OpenFileName(QStringLiteral("Load Bitmap File"), QStringLiteral("*.BMP"),
                                                             File.isEmpty() ? Folder : QFileInfo(File).path(), File);
        }
        if (Chosen) {
            QString Cell;
            // A chosen file is not yet a stored one: PictureCellText returns false when
            // overwriting is declined or the copy fails, and the cell then keeps its old picture.
            if (PictureCellText(File, Cell)) {
                sgSequence->SetCells(scPicture, ARow, Cell);
                Committed = true;
            }
        }
    } else if (Num) {
        // The keypad checks the limits before it closes with OK.
        Num->Click();
        if (Num->ModalResult() == mrOk) {
            CommitCellText(ACol, ARow, Num->text().trimmed());
            Committed = true;
        }
    } else if (Asc) {
        Asc->Click();
        if (Asc->ModalResult() == mrOk) {
            CommitCellText(ACol, ARow, Asc->text().trimmed());
            Committed = true;
        }
    }
    jx::touchui::TouchOperation = OldTouch;
    if (Committed) {
        AfterCommit();
        if (Touch)
            sgSequence->AdjustWidths(false, true);
    }
    FW.SetMeasuringStopped(false);
    return Committed;
}

// Ends in-place editing and returns whether a value was stored. Without ACommit the typed text is
// dropped. AShowLimits adds the display of the permitted range when a number is refused; the keys
// ask for it, leaving the editor by focus does not.
bool TJXSequenceFrame::CloseSeqEdit(bool ACommit, bool AShowLimits)
{
    QWidget* E = sgSeqEdit;
    if (!E)
        return false;
    // Cleared first: hiding the editor moves the focus and runs the exit handler again.
    sgSeqEdit = nullptr;
    const int Col = FEditCol, Row = FEditRow;
    FEditCol = FEditRow = -1;
    // Asked before hiding, because a hidden widget loses the focus. The grid gets the focus only
    // if the editor had it, so a control the user has just clicked keeps it.
    const bool HadFocus = E->hasFocus();
    E->hide();
    if (HadFocus)
        sgSequence->setFocus(Qt::OtherFocusReason);
    bool Committed = false;
    // The row is checked again because the grid may have become shorter while the editor was open.
    if (ACommit && Row >= 1 && Row < sgSequence->RowCount()) {
        QString Text;
        bool Ok = true;
        if (auto* N = qobject_cast<jx::touchui::TNumEdit*>(E)) {
            // A number outside its limits is not stored: the editor closes all the same and the
            // cell keeps its former text.
            Ok = N->CheckLimits(false);
            if (!Ok && AShowLimits)
                N->ShowBorders();
            Text = N->text();
        } else if (auto* A = qobject_cast<jx::touchui::TAscEdit*>(E)) {
            A->DoExit();
            Text = A->text();
        }
        if (Ok) {
            CommitCellText(Col, Row, Text.trimmed());
            Committed = true;
        }
    }
    if (Committed)
        AfterCommit();
    FW.SetMeasuringStopped(false);
    return Committed;
}

// Stores the whole sequence after a change to a cell. The row numbers come first, because a
// voltage filled in or blanked changes whether its row has a number. The modified mark is set for
// the time of storing and cleared after the file has been saved.
void TJXSequenceFrame::AfterCommit()
{
    // Storing renews the grid's rows; the cursor stays where it was.
    const int Row = sgSequence->Row(), Col = sgSequence->Col();
    RenumberRows();
    sgSequence->SetModified(true);
    CreateSequence();
    StoreSettings();
    sgSequence->GridToCopyStr();
    if (Doc())
        SaveJXDocFile(Doc()->GetFileName(), 1);
    sgSequence->SetModified(false);
    // The cursor is set only if it really moved and its old cell still exists, which avoids
    // needless change signals.
    if (Row >= 0 && Row < sgSequence->RowCount() && Col >= 0 && Col < sgSequence->ColCount() &&
        (sgSequence->Row() != Row || sgSequence->Col() != Col))
        sgSequence->setCurrentIndex(sgSequence->Model().index(Row, Col));
}

// Offers to copy the current cell's text into all selected cells. The selection must lie in the
// label columns or in a single column, without the title row: voltages of rows 1 to 3 qualify, a
// voltage together with a frequency does not. True means that the question was asked, even if it
// was answered with Cancel.
bool TJXSequenceFrame::CheckMultipleCellSelected()
{
    const QModelIndexList Sel = sgSequence->selectionModel() ? sgSequence->selectionModel()->selectedIndexes()
                                                              : QModelIndexList();
    if (Sel.size() < 2)
        return false;
    bool Labels = true, OneColumn = true;
    for (const QModelIndex& I : Sel) {
        Labels = Labels && I.column() >= scFirstConn && I.column() <= scLastConn && I.row() >= 1;
        OneColumn = OneColumn && I.column() == Sel.first().column() && I.row() >= 1;
    }
    if (!Labels && !OneColumn)
        return false;
    // The text is read once before the loop, which also writes the current cell if that is part of
    // the selection.
    const QString Text = sgSequence->Cells(sgSequence->Col(), sgSequence->Row());
    if (AskOkCancel(jx::platform::Format(JXConsts::SMsgApplySelFields(), {Text})) == mrOk) {
        for (const QModelIndex& I : Sel)
            sgSequence->SetCells(I.column(), I.row(), Text);
        RenumberRows();
        sgSequence->GridToCopyStr();
        if (Doc())
            SaveJXDocFile(Doc()->GetFileName(), 1);
    }
    return true;
}

// Handles a key pressed in the grid or in the open editor. True tells eventFilter to swallow the
// key, false lets the widget treat it itself.
bool TJXSequenceFrame::GridKey(int AKey, Qt::KeyboardModifiers AModifiers, const QString& AText)
{
    // Keys with Shift pass through, so that Shift with the arrows can extend the selection.
    if (AModifiers & Qt::ShiftModifier)
        return false;
    TFStringGrid& G = *sgSequence;
    const bool Open = sgSeqEdit != nullptr;
    // Taken before CloseSeqEdit, which resets the editor's cell to -1. The moves below start from
    // the cell that was edited.
    const int R = Open ? FEditRow : G.Row(), C = Open ? FEditCol : G.Col();
    auto MoveTo = [&](int ACol, int ARow) { G.setCurrentIndex(G.Model().index(ARow, ACol)); };
    switch (AKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // Without an open editor this call does nothing and the key just moves the cursor. With
        // one, the cursor moves on even if the number was refused.
        CloseSeqEdit(true, true);
        if (R + 1 < G.RowCount())
            MoveTo(C, R + 1);
        return true;
    case Qt::Key_Up:
        CloseSeqEdit(true, true);
        if (R > 1)
            MoveTo(C, R - 1);
        return true;
    case Qt::Key_Escape:
        if (!Open)
            return false;
        SeqCol = -1;
        CloseSeqEdit(false);
        return true;
    default:
        break;
    }
    // Everything else typed while an editor is open is the editor's.
    if (Open)
        return false;
    switch (AKey) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int D = AKey == Qt::Key_Left ? -1 : 1;
        int N = C + D;
        // Hidden columns have a negative width and are stepped over. If no visible column follows
        // in that direction, the cursor stays and the key still counts as handled.
        while (N >= 0 && N < G.ColCount() && G.ColWidths(N) < 0)
            N += D;
        if (N >= 0 && N < G.ColCount())
            MoveTo(N, R);
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F1:
    case Qt::Key_F3: case Qt::Key_F4: case Qt::Key_F5: case Qt::Key_F6: case Qt::Key_F7:
    case Qt::Key_F8: case Qt::Key_F9: case Qt::Key_F10: case Qt::Key_F11: case Qt::Key_F12:
        return false;
    case Qt::Key_Insert:
        acInsertRowExecute();
        return true;
    case Qt::Key_Delete:
        acDeleteRowsExecute();
        return true;
    case Qt::Key_F2:
        EditSeqCell(C, R);
        return true;
    default:
        // Characters below 32 are control codes, such as those sent by Ctrl with a letter, and
        // must not open an editor.
        if (!AText.isEmpty() && AText[0].unicode() >= 32) {
            EditSeqCell(C, R);
            // The character that opened the editor is its first one.
            if (auto* L = qobject_cast<QLineEdit*>(sgSeqEdit)) {
                // EditSeqCell has selected the old text, so this character replaces it. The event
                // passes through eventFilter and GridKey once more, but as an editor is now open
                // GridKey hands it on and does not open another. After a dialog there is no open
                // editor and nothing is sent.
                QKeyEvent K(QEvent::KeyPress, AKey, AModifiers, AText);
                QCoreApplication::sendEvent(L, &K);
            }
            return true;
        }
        return false;
    }
}

// Watches the grid and the column editors. Keys go to GridKey first, and a loss of focus either
// stores the open editor or offers to fill a multiple selection.
bool TJXSequenceFrame::eventFilter(QObject* O, QEvent* E)
{
    const bool IsEditor = O->isWidgetType() && O == sgSeqEdit;
    if ((O == sgSequence || IsEditor) && E->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(E);
        if (GridKey(K->key(), K->modifiers(), K->text())) {
            if (!sgSeqEdit)
                sgSequence->setFocus();
            return true;
        }
    } else if (E->type() == QEvent::FocusOut) {
        const auto Reason = static_cast<QFocusEvent*>(E)->reason();
        // A question, a menu or another window coming up does not leave the cell.
        bool Left = Reason != Qt::ActiveWindowFocusReason && Reason != Qt::PopupFocusReason;
        // Nor does the drop-down list of a text editor.
        if (auto* A = qobject_cast<jx::touchui::TAscEdit*>(O); IsEditor && A && A->SelectFrm() &&
                                                                 A->SelectFrm()->isAncestorOf(QApplication::focusWidget()))
            Left = false;
        if (IsEditor && Left) {
            CloseSeqEdit(true);
            // The widths are adjusted only when the focus leaves the grid altogether, so the
            // columns do not shift while the user goes from cell to cell.
            if (QApplication::focusWidget() != sgSequence)
                sgSequence->AdjustWidths(false, true);
        } else if (O == sgSequence && Left && !sgSeqEdit && !TouchInput()) {
            CheckMultipleCellSelected();
        }
    }
    return QWidget::eventFilter(O, E);
}

} // namespace jx::app
