/*
 * Moves texts between Qt objects and the language entries reached through ILangTexts. KindOf sorts
 * an object into one kind, and ReadTexts and WriteTexts each switch on that kind to choose the
 * entries and the Qt property behind each. A new kind therefore needs a place in KindOf's order
 * and a case in both switches. Reading changes the object just where an entry was delivered, and
 * it accepts a few entries that writing does not produce. AppendToDocument is separate and serves
 * text output to multi-line controls.
 */
#include "foundation/ui/QtFormWidgets.h"

#include "foundation/LangManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

namespace jx::foundation {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// A kind stands for a set of entries as much as for a widget class: masked and plain line edits
// are one Qt class but two kinds.
enum TCompKind {
    ckNone,
    ckForm,
    ckTabSheet,
    ckAction,
    ckMenu,
    ckMenuBar,
    ckCombo,
    ckListWidget,
    ckRichEdit,
    ckMemo,
    ckMaskEdit,
    ckEdit,
    ckTable,
    ckTabWidget,
    ckTabBar,
    ckLabel,
    ckGroupBox,
    ckButton,
    ckWidget,
};

// The tab widget and index of a tab page.
QTabWidget* TabOfPage(const QObject* O, int& Index)
{
    const auto* W = qobject_cast<const QWidget*>(O);
    if (!W)
        return nullptr;
    // QTabWidget keeps its pages in an inner QStackedWidget, so the page's parent is the stack and
    // its grandparent the tab widget. A stacked widget used on its own fails the second cast and
    // its pages are treated as ordinary widgets.
    auto* Stack = qobject_cast<QStackedWidget*>(W->parentWidget());
    if (!Stack)
        return nullptr;
    auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget());
    if (!Tabs)
        return nullptr;
    Index = Tabs->indexOf(const_cast<QWidget*>(W));
    return Index < 0 ? nullptr : Tabs;
}

// The first match wins, so the order of the tests matters. The root is a form whatever its class,
// and a tab page is recognised before its own class: a QTextEdit used directly as a page gives its
// tab's caption and hint, not its lines. ckWidget has to stay last because every widget would
// match it.
TCompKind KindOf(const QObject* O, bool IsRoot)
{
    if (IsRoot)
        return ckForm;
    int Index = 0;
    if (TabOfPage(O, Index))
        return ckTabSheet;
    if (qobject_cast<const QAction*>(O))
        return ckAction;
    // Actions are not widgets, so they must be tested before this line; other plain objects carry
    // no texts.
    if (!O->isWidgetType())
        return ckNone;
    if (qobject_cast<const QMenu*>(O))
        return ckMenu;
    if (qobject_cast<const QMenuBar*>(O))
        return ckMenuBar;
    if (qobject_cast<const QComboBox*>(O))
        return ckCombo;
    if (qobject_cast<const QListWidget*>(O))
        return ckListWidget;
    if (qobject_cast<const QTextEdit*>(O))
        return ckRichEdit;
    if (qobject_cast<const QPlainTextEdit*>(O))
        return ckMemo;
    // The input mask decides at the time of the call, so setting or clearing a mask changes which
    // entries the same line edit uses.
    if (const auto* E = qobject_cast<const QLineEdit*>(O))
        return E->inputMask().isEmpty() ? ckEdit : ckMaskEdit;
    if (qobject_cast<const QTableView*>(O))
        return ckTable;
    if (qobject_cast<const QTabWidget*>(O))
        return ckTabWidget;
    if (qobject_cast<const QTabBar*>(O))
        return ckTabBar;
    if (qobject_cast<const QLabel*>(O))
        return ckLabel;
    if (qobject_cast<const QGroupBox*>(O))
        return ckGroupBox;
    if (qobject_cast<const QAbstractButton*>(O))
        return ckButton;
    return ckWidget;
}

QStringList ComboItems(const QComboBox* C)
{
    QStringList L;
    for (int I = 0; I < C->count(); ++I)
        L.append(C->itemText(I));
    return L;
}

QStringList ListItems(const QListWidget* C)
{
    QStringList L;
    for (int I = 0; I < C->count(); ++I)
        L.append(C->item(I)->text());
    return L;
}

QStringList HeaderItems(const QTableWidget* T)
{
    QStringList L;
    for (int I = 0; I < T->columnCount(); ++I) {
        const QTableWidgetItem* It = T->horizontalHeaderItem(I);
        // A column without a header item still gives an empty entry, so that list positions stay
        // equal to column numbers.
        L.append(It ? It->text() : QString());
    }
    return L;
}

QStringList TextLines(const QString& Text)
{
    // Splitting an empty string would give one empty line instead of no lines.
    if (Text.isEmpty())
        return {};
    QString T = Text;
    // Both line endings are accepted: "a\r\nb" and "a\nb" each give the two lines a and b.
    T.replace(CrLf, QStringLiteral("\n"));
    return T.split(u'\n');
}

} // namespace

bool TQtFormWidgets::IsWindow(const QObject* Object) const
{
    const auto* W = qobject_cast<const QWidget*>(Object);
    return W && W->isWindow();
}

bool TQtFormWidgets::IsPopup(const QObject* Object) const
{
    const auto* W = qobject_cast<const QWidget*>(Object);
    // A menu counts by its class, whatever window type it has at the moment.
    return W && (qobject_cast<const QMenu*>(W) || W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip);
}

// Each setter runs only when its read returns true, so a text without an entry stays as it is. V
// is the common buffer of all single reads and is valid only right after a successful one.
void TQtFormWidgets::ReadTexts(ILangTexts& W, QObject* AComp, bool IsRoot)
{
    QString V;
    // The setters are passed in because the target differs: most objects set their own property,
    // but a tab page's texts belong to the tab widget and need an index.
    auto Pair = [&](auto SetCaption, auto SetHint) {
        if (W.ReadPairCaption(V))
            SetCaption(V);
        if (W.ReadPairHint(V))
            SetHint(V);
    };
    auto SingleHint = [&](QWidget* Wd) {
        if (W.ReadSingle(QStringLiteral(".Hint"), V))
            Wd->setToolTip(V);
    };
    auto* Wd = qobject_cast<QWidget*>(AComp);
    const TCompKind Kind = KindOf(AComp, IsRoot);
    switch (Kind) {
    case ckForm:
        if (Wd)
            Pair([&](const QString& T) { Wd->setWindowTitle(T); }, [&](const QString& T) { Wd->setToolTip(T); });
        break;
    case ckTabSheet: {
        int Index = 0;
        // Cannot be null here: KindOf chose this case through the same lookup.
        QTabWidget* Tabs = TabOfPage(AComp, Index);
        Pair([&](const QString& T) { Tabs->setTabText(Index, T); },
             [&](const QString& T) { Tabs->setTabToolTip(Index, T); });
        break;
    }
    case ckAction: {
        auto* A = qobject_cast<QAction*>(AComp);
        Pair([&](const QString& T) { A->setText(T); }, [&](const QString& T) { A->setToolTip(T); });
        break;
    }
    case ckMenu: {
        auto* M = qobject_cast<QMenu*>(AComp);
        Pair([&](const QString& T) { M->setTitle(T); }, [&](const QString& T) { M->setToolTip(T); });
        break;
    }
    case ckMenuBar: {
        const QList<QAction*> Top = qobject_cast<QMenuBar*>(AComp)->actions();
        // Titles are read from .Menu[0] upwards until the first missing index, so a gap ends the
        // list. With three top-level actions and five entries, the last two are read and dropped.
        for (int I = 0;; ++I) {
            QString Raw;
            if (!W.ReadRaw(QStringLiteral(".Menu[%1]").arg(I), Raw))
                break;
            if (I < Top.size())
                Top[I]->setText(LangUnquote(Raw));
        }
        break;
    }
    case ckCombo: {
        auto* C = qobject_cast<QComboBox*>(AComp);
        // The current texts go in with the call, and the list that comes back is applied by
        // position.
        QStringList Items = ComboItems(C);
        if (W.ReadList(Items, false)) {
            const int Sel = C->currentIndex();
            // Items are renamed in place, which keeps their user data. A combo box with three
            // items and a list of five gets three renamed and two added; with a shorter list the
            // remaining items stay.
            for (int I = 0; I < Items.size(); ++I) {
                if (I < C->count())
                    C->setItemText(I, Items[I]);
                else
                    C->addItem(Items[I]);
            }
            // Adding to an empty combo box can select its first item, so the old index, -1 in that
            // case, is put back.
            C->setCurrentIndex(Sel);
        }
        break;
    }
    case ckListWidget: {
        auto* L = qobject_cast<QListWidget*>(AComp);
        QStringList Items = ListItems(L);
        if (W.ReadList(Items, false)) {
            const int Sel = L->currentRow();
            // Same scheme as for the combo box: rename by position, append the surplus, remove
            // nothing.
            for (int I = 0; I < Items.size(); ++I) {
                if (I < L->count())
                    L->item(I)->setText(Items[I]);
                else
                    L->addItem(Items[I]);
            }
            L->setCurrentRow(Sel);
        }
        break;
    }
    case ckRichEdit: {
        auto* E = qobject_cast<QTextEdit*>(AComp);
        QStringList Lines = TextLines(E->toPlainText());
        // setPlainText replaces the whole document, so formatting and undo history are lost;
        // without a list the control is not touched.
        if (W.ReadList(Lines, true))
            E->setPlainText(Lines.join(u'\n'));
        break;
    }
    case ckMemo: {
        auto* E = qobject_cast<QPlainTextEdit*>(AComp);
        SingleHint(E);
        QStringList Lines = TextLines(E->toPlainText());
        if (W.ReadList(Lines, false))
            E->setPlainText(Lines.join(u'\n'));
        break;
    }
    case ckMaskEdit:
    case ckEdit: {
        auto* E = qobject_cast<QLineEdit*>(AComp);
        // For a line edit the caption entry is the content of the field itself.
        if (W.ReadPairCaption(V))
            E->setText(V);
        // The two kinds differ in the hint: a masked edit takes it from the pair, a plain one from
        // its own .Hint entry.
        if (Kind == ckMaskEdit) {
            if (W.ReadPairHint(V))
                E->setToolTip(V);
        } else
            SingleHint(E);
        break;
    }
    case ckTable: {
        SingleHint(Wd);
        // Only a QTableWidget has header items to set; any other QTableView stops at its hint.
        if (auto* T = qobject_cast<QTableWidget*>(AComp)) {
            // Column titles: existing columns only.
            QStringList Items = HeaderItems(T);
            // Counted before the read, so surplus entries never create columns. The loop indexes
            // Items up to this count, so ReadList must not return fewer entries than it was given.
            const int Columns = int(Items.size());
            if (W.ReadList(Items, false))
                for (int I = 0; I < Columns; ++I) {
                    if (QTableWidgetItem* It = T->horizontalHeaderItem(I))
                        It->setText(Items[I]);
                    else
                        T->setHorizontalHeaderItem(I, new QTableWidgetItem(Items[I]));
                }
        }
        break;
    }
    case ckTabWidget:
    case ckTabBar:
        SingleHint(Wd);
        break;
    case ckLabel: {
        auto* L = qobject_cast<QLabel*>(AComp);
        Pair([&](const QString& T) { L->setText(T); }, [&](const QString& T) { L->setToolTip(T); });
        break;
    }
    case ckGroupBox: {
        auto* G = qobject_cast<QGroupBox*>(AComp);
        Pair([&](const QString& T) { G->setTitle(T); }, [&](const QString& T) { G->setToolTip(T); });
        break;
    }
    case ckButton: {
        auto* B = qobject_cast<QAbstractButton*>(AComp);
        Pair([&](const QString& T) { B->setText(T); }, [&](const QString& T) { B->setToolTip(T); });
        break;
    }
    case ckWidget:
        if (W.ReadPairHint(V))
            Wd->setToolTip(V);
        break;
    case ckNone:
        break;
    }
}

// Empty captions and hints are handed to Write as well; nothing is filtered here.
void TQtFormWidgets::WriteTexts(ILangTexts& W, QObject* AComp, bool IsRoot)
{
    const QString Caption = QStringLiteral(".Caption");
    const QString Hint = QStringLiteral(".Hint");
    auto* Wd = qobject_cast<QWidget*>(AComp);
    switch (KindOf(AComp, IsRoot)) {
    case ckForm:
        if (Wd) {
            W.Write(Caption, Wd->windowTitle());
            W.Write(Hint, Wd->toolTip());
        }
        break;
    case ckTabSheet: {
        int Index = 0;
        // As in ReadTexts, the tab is certain to be found, and Index is filled by this call.
        QTabWidget* Tabs = TabOfPage(AComp, Index);
        W.Write(Caption, Tabs->tabText(Index));
        W.Write(Hint, Tabs->tabToolTip(Index));
        break;
    }
    case ckAction: {
        auto* A = qobject_cast<QAction*>(AComp);
        W.Write(Caption, A->text());
        W.Write(Hint, A->toolTip() == A->text() ? QString() : A->toolTip()); // Qt's default tool tip is the text
        break;
    }
    case ckMenu: {
        auto* M = qobject_cast<QMenu*>(AComp);
        W.Write(Caption, M->title());
        W.Write(Hint, M->toolTip());
        break;
    }
    case ckCombo:
        W.WriteList(ComboItems(qobject_cast<QComboBox*>(AComp)));
        break;
    case ckListWidget:
        W.WriteList(ListItems(qobject_cast<QListWidget*>(AComp)));
        break;
    case ckRichEdit:
        W.WriteList(TextLines(qobject_cast<QTextEdit*>(AComp)->toPlainText()));
        break;
    case ckMaskEdit:
        W.Write(Caption, qobject_cast<QLineEdit*>(AComp)->text());
        W.Write(Hint, Wd->toolTip());
        break;
    case ckTable:
        W.Write(Hint, Wd->toolTip());
        if (auto* T = qobject_cast<QTableWidget*>(AComp))
            W.WriteList(HeaderItems(T));
        break;
    // Only the hint goes out for these kinds, although ReadTexts also accepts a text for a plain
    // edit and lines for a memo.
    case ckEdit:
    case ckMemo:
    case ckTabWidget:
    case ckTabBar:
    case ckWidget:
        W.Write(Hint, Wd->toolTip());
        break;
    case ckLabel:
        W.Write(Caption, qobject_cast<QLabel*>(AComp)->text());
        W.Write(Hint, Wd->toolTip());
        break;
    case ckGroupBox:
        W.Write(Caption, qobject_cast<QGroupBox*>(AComp)->title());
        W.Write(Hint, Wd->toolTip());
        break;
    case ckButton:
        W.Write(Caption, qobject_cast<QAbstractButton*>(AComp)->text());
        W.Write(Hint, Wd->toolTip());
        break;
    // Menu bar titles are read from .Menu entries but not written.
    case ckMenuBar:
    case ckNone:
        break;
    }
}

bool TQtFormWidgets::AppendToDocument(QObject* Edit, const QString& Text)
{
    // QTextEdit and QPlainTextEdit both hold their document as a descendant object, so one search
    // serves both classes. A control without one, such as a QLineEdit, gives false and stays
    // unchanged.
    auto* Doc = Edit->findChild<QTextDocument*>();
    if (!Doc)
        return false;
    // The end of the document is selected and the empty selection replaced,
    // so the rest of the text is left alone.
    QTextCursor C(Doc);
    C.movePosition(QTextCursor::End);
    // No line break is added, so Text has to bring its own.
    C.insertText(Text);
    return true;
}

void InstallQtFormWidgets()
{
    // The static object lives until the program ends, which keeps the registered pointer valid; a
    // repeated call registers the same object again.
    static TQtFormWidgets Widgets;
    SetFormWidgets(&Widgets);
}

} // namespace jx::foundation
