/*
 * Shows modal Qt dialogs for messages, text input, files and folders, and turns the outcome into a
 * result code or a bool. Each service method first makes sure it runs on the main thread, because
 * Qt widgets may be used only there; elsewhere it traces the request and returns a refusal without
 * a dialog. Text and password queries meet in TextQuery, open and save dialogs in FileQuery. The
 * caller's string is written only after the user accepts, so a cancelled dialog leaves the old
 * value in place.
 */
#include "platform/ui/QtUiServices.h"

#include "platform/DebugOutput.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace jx::platform {

// A run of tabs counts as one separator, so "Range<tab><tab>5" and "Limit<tab>3" give two rows of
// two cells. With fewer than two tabbed lines the result is empty, which tells MessageBox to show
// the text unchanged.
QString TabbedTextAsTable(const QString& Text)
{
    // Lines of "label<tabs>value" line up in columns only in a table: tab
    // stops of a proportional font give ragged columns.
    const QStringList Lines = Text.split(QRegularExpression(QStringLiteral("\r?\n")));
    int Tabbed = 0;
    // Counts lines, not tabs: contains() adds at most 1 for each line.
    for (const QString& L : Lines)
        Tabbed += L.contains(QLatin1Char('\t'));
    if (Tabbed < 2)
        return {};
    QString H = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const QString& L : Lines) {
        // Blank lines get no row, so paragraph gaps vanish in the table.
        if (L.trimmed().isEmpty())
            continue;
        const QStringList Cells = L.split(QRegularExpression(QStringLiteral("\t+")));
        H += QStringLiteral("<tr>");
        // A line without a tab spans both columns. One that starts with a tab still splits into
        // two cells, the first of them empty.
        if (Cells.size() < 2) {
            H += QStringLiteral("<td colspan=\"2\" style=\"white-space:pre\">") + L.trimmed().toHtmlEscaped() +
                 QStringLiteral("</td>");
        } else {
            // The box shows the table as rich text, so the cells are escaped; a "<" in a message
            // would otherwise be read as markup. Cells after the second join it: "a<tab>b<tab>c"
            // gives "a" and "b c".
            H += QStringLiteral("<td style=\"white-space:pre\">") + Cells[0].trimmed().toHtmlEscaped() +
                 QStringLiteral("&nbsp;&nbsp;</td><td style=\"white-space:pre\">") +
                 Cells.mid(1).join(QLatin1Char(' ')).trimmed().toHtmlEscaped() + QStringLiteral("</td>");
        }
        H += QStringLiteral("</tr>");
    }
    return H + QStringLiteral("</table>");
}

namespace {

QString CaptionOr(const QString& Caption)
{
    return Caption.isEmpty() ? QCoreApplication::applicationName() : Caption;
}

// mbAll and mbYesToAll share one Qt button, so the way back from Qt's button to the program's is
// not unique; MessageBox therefore keeps the result on the button itself.
QMessageBox::StandardButton QtButton(TMsgDlgBtn B)
{
    switch (B) {
    case mbYes: return QMessageBox::Yes;
    case mbNo: return QMessageBox::No;
    case mbOK: return QMessageBox::Ok;
    case mbCancel: return QMessageBox::Cancel;
    case mbAbort: return QMessageBox::Abort;
    case mbRetry: return QMessageBox::Retry;
    case mbIgnore: return QMessageBox::Ignore;
    case mbAll: return QMessageBox::YesToAll; // Qt has no plain "All"
    case mbNoToAll: return QMessageBox::NoToAll;
    case mbYesToAll: return QMessageBox::YesToAll;
    }
    return QMessageBox::NoButton;
}

// Returns the same false as a cancelled dialog, so callers need no separate case for the wrong
// thread.
bool RefuseOffThread(const QString& What, const QString& Caption)
{
    OutputDebugString(QStringLiteral("%1 \"%2\" asked outside the main thread: not shown, cancelled").arg(What, Caption));
    return false;
}

} // namespace

int TQtUiServices::MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons,
                              TMsgDlgType Type, TMsgDlgBtn DefaultButton)
{
    if (!IsMainThread()) {
        const int r = CautiousResult(Buttons);
        OutputDebugString(QStringLiteral("Message box \"%1\" \"%2\" asked outside the main thread: not shown, answered %3")
                              .arg(Caption, Text)
                              .arg(r));
        return r;
    }
    // Without this, Qt would add an OK button of its own that lacks the jxResult property, and the
    // call would return mrNone.
    if (Buttons.Empty())
        Buttons = TMsgDlgButtons{mbOK};
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(CaptionOr(Caption));
    const QString Table = TabbedTextAsTable(Text);
    if (!Table.isEmpty()) {
        box.setTextFormat(Qt::RichText);
        box.setText(Table);
    } else {
        box.setText(Text);
    }
    switch (Type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    static const TMsgDlgBtn all[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry,
                                     mbIgnore, mbAll, mbNoToAll, mbYesToAll};
    // Escape and closing the window answer Cancel where it is offered, else No. mbNo stands before
    // mbCancel in the array, so a later Cancel replaces it: Yes/No/Cancel ends with Cancel, Yes/No
    // with No. With neither, Qt's own rules decide.
    QAbstractButton* escape = nullptr;
    for (TMsgDlgBtn b : all) {
        if (!Buttons.Contains(b))
            continue;
        QPushButton* pb = box.addButton(QtButton(b));
        pb->setProperty("jxResult", ButtonResult(b));
        if (b == DefaultButton)
            box.setDefaultButton(pb);
        if (b == mbCancel || (b == mbNo && !escape))
            escape = pb;
    }
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked->property("jxResult").isValid())
        return clicked->property("jxResult").toInt();
    // Reached when the box ended without one of the buttons added above.
    return Buttons.Contains(mbCancel) ? mrCancel : mrNone;
}

namespace {
bool TextQuery(const QString& Caption, const QString& Prompt, QString& Value, bool Password)
{
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(CaptionOr(Caption));
    // The dialog always says what it asks: a caller without a prompt of its
    // own asks for what the caption names.
    dlg.setLabelText(Prompt.trimmed().isEmpty() ? CaptionOr(Caption) + QLatin1Char(':') : Prompt);
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setTextEchoMode(Password ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setTextValue(Value);
    // QInputDialog gives no direct access to its line edit, so it is looked up as a child. The
    // limit is set after the text, and setMaxLength cuts a longer preset value to 255 characters.
    if (Password)
        if (auto* edit = dlg.findChild<QLineEdit*>())
            edit->setMaxLength(255);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Value = dlg.textValue();
    return true;
}
} // namespace

bool TQtUiServices::InputQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    if (!IsMainThread())
        return RefuseOffThread(QStringLiteral("Input query"), Caption);
    return TextQuery(Caption, Prompt, Value, false);
}

bool TQtUiServices::PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    if (!IsMainThread())
        return RefuseOffThread(QStringLiteral("Password query"), Caption);
    return TextQuery(Caption, Prompt, Value, true);
}

namespace {
// FileName is both the suggestion and the result. Qt returns an empty string on cancel, which
// becomes false here.
bool FileQuery(bool Save, const QString& Caption, const QString& Filter, const QString& InitialDir,
               QString& FileName)
{
    if (!IsMainThread())
        return RefuseOffThread(Save ? QStringLiteral("Save dialog") : QStringLiteral("Open dialog"), Caption);
    // QDir::filePath leaves an absolute name as it is, so a full path from an earlier call wins
    // over InitialDir. A bare "run.csv" with "/data" starts at "/data/run.csv".
    const QString start = FileName.isEmpty() ? InitialDir : QDir(InitialDir).filePath(FileName);
    QWidget* parent = QApplication::activeWindow();
    const QString filter = DelphiFilterToQt(Filter);
    const QString r = Save ? QFileDialog::getSaveFileName(parent, CaptionOr(Caption), start, filter)
                           : QFileDialog::getOpenFileName(parent, CaptionOr(Caption), start, filter);
    if (r.isEmpty())
        return false;
    FileName = r;
    return true;
}
} // namespace

bool TQtUiServices::OpenFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                                 QString& FileName)
{
    return FileQuery(false, Caption, Filter, InitialDir, FileName);
}

bool TQtUiServices::SaveFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                                 QString& FileName)
{
    return FileQuery(true, Caption, Filter, InitialDir, FileName);
}

// A Folder already set is where the dialog starts; InitialDir counts only when Folder is empty.
bool TQtUiServices::SelectFolder(const QString& Caption, const QString& InitialDir, QString& Folder)
{
    if (!IsMainThread())
        return RefuseOffThread(QStringLiteral("Folder dialog"), Caption);
    const QString r = QFileDialog::getExistingDirectory(QApplication::activeWindow(), CaptionOr(Caption),
                                                        Folder.isEmpty() ? InitialDir : Folder);
    if (r.isEmpty())
        return false;
    Folder = r;
    return true;
}

} // namespace jx::platform
