/*
 * Shows and stores the calibration record of an instrument: the operator, the date of the last
 * calibration and a text file with the history. The constructor fills the fields through
 * DataToFields. The OK and factory buttons both pass CheckOperator and then FieldsToData, which
 * hands the date to the instrument, appends a history line to the memo and rewrites the whole file
 * from the memo. HistoryRead links loading and storing: the file is written only if the memo holds
 * all of it. OK then notifies the pages and closes, while the factory button leaves the dialog
 * open.
 */
#include "app/JXQVOXSettings.h"

#include "foundation/WinTools.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/Paths.h"
#include "platform/UiServices.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace jx::app {

using jx::touchui::TPanelButton;

namespace {
TPanelButton* Button(QWidget* Parent, const char* Name, const char* Caption, int Image)
{
    TPanelButton* B = jx::touchui::CreateFaceButton(Parent, QString::fromLatin1(Name), QString::fromLatin1(Caption), Image, 40);
    // A panel button has no width of its own in a row with a stretch.
    B->setMinimumWidth(std::max(100, B->fontMetrics().horizontalAdvance(B->Caption()) + 24));
    return B;
}

QDate ToQDate(jx::platform::TDateTime D) { return jx::platform::DateTimeToQDateTime(D).date(); }
} // namespace

QString TJXQVOXSetting::HistoryFileName(const IJXInstrument& AInstrument)
{
    const jx::instrument::TFWUnitGlobals& U = jx::instrument::FWUnit();
    // Folder and name are joined without a separator, so CFGFolder has to end with one; the
    // fallback beside the configuration file adds its own.
    QString Folder = U.CFGFolder;
    if (Folder.isEmpty() || !jx::platform::CheckWriteAccess(Folder))
        Folder = QFileInfo(U.CFGFileName).path() + u'/';
    return Folder + AInstrument.ModelName() + QStringLiteral(".his");
}

TJXQVOXSetting::TJXQVOXSetting(IJXInstrument& AInstrument, QWidget* AOwner) : QDialog(AOwner), FI(AInstrument)
{
    setObjectName(QStringLiteral("JXQVOXSetting"));
    setWindowTitle(QStringLiteral("QVOX Settings"));
    resize(486, 419);
    PageControl = new QTabWidget(this);
    auto* Tab = new QWidget(PageControl);
    Tab->setObjectName(QStringLiteral("tsCalibration"));
    PageControl->addTab(Tab, QStringLiteral("Calibration"));
    edOperator = new jx::touchui::TAscEdit(Tab);
    edOperator->setObjectName(QStringLiteral("edOperator"));
    edLastCalDate = new jx::touchui::TAscEdit(Tab);
    edLastCalDate->setObjectName(QStringLiteral("edLastCalDate"));
    dtLastCalDate = new QDateEdit(Tab);
    dtLastCalDate->setObjectName(QStringLiteral("dtLastCalDate"));
    dtLastCalDate->setCalendarPopup(true);
    mmHistory = new QPlainTextEdit(Tab);
    mmHistory->setObjectName(QStringLiteral("mmHistory"));
    mmHistory->setReadOnly(true);
    mmHistory->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* TL = new QGridLayout(Tab);
    TL->addWidget(new QLabel(QStringLiteral("Calibrated by"), Tab), 0, 0);
    TL->addWidget(edOperator, 0, 1, 1, 2);
    TL->addWidget(new QLabel(QStringLiteral("Last Calibration Date"), Tab), 1, 0);
    TL->addWidget(edLastCalDate, 1, 1);
    TL->addWidget(dtLastCalDate, 1, 2);
    TL->addWidget(new QLabel(QStringLiteral("History"), Tab), 2, 0);
    TL->addWidget(mmHistory, 3, 0, 1, 3);
    TL->setRowStretch(3, 1);
    bnFactorySettings = Button(this, "bnFactorySettings", "Save As Factory Settings", -1);
    pnOK = Button(this, "pnOK", "OK", -1);
    pnCancel = Button(this, "pnCancel", "Cancel", -1);
    auto* L = new QVBoxLayout(this);
    L->addWidget(PageControl, 1);
    auto* BL = new QHBoxLayout;
    BL->addWidget(bnFactorySettings);
    BL->addStretch(1);
    BL->addWidget(pnOK);
    BL->addWidget(pnCancel);
    L->addLayout(BL);
    bnFactorySettings->OnClick = [this](TPanelButton*) { bnFactorySettingsClick(); };
    pnOK->OnClick = [this](TPanelButton*) { pnOKClick(); };
    pnCancel->OnClick = [this](TPanelButton*) { pnCancelClick(); };
    // The picker's date is the one taken over: the text follows it.
    connect(dtLastCalDate, &QDateEdit::dateChanged, this, [this](const QDate& D) {
        edLastCalDate->setText(jx::platform::DateToStr(jx::platform::QDateTimeToDateTime(D.startOfDay())));
    });
    // Centred on the desktop.
    if (const QScreen* S = QGuiApplication::primaryScreen())
        move(S->availableGeometry().center() - rect().center());

    // Set before DataToFields, which reads this file. The name is kept, so storing goes to the
    // same file that was loaded.
    HistoryFile = HistoryFileName(FI);
    IsSaved = false;
    DataToFields();
}

void TJXQVOXSetting::DataToFields()
{
    const QString Text = FI.LastCalibrationDate();
    jx::platform::TDateTime D = 0;
    // Text that is no valid date puts the picker on today, while the text field below still shows
    // the stored text unchanged.
    const QDate Date = jx::platform::TryStrToDate(Text, D) ? ToQDate(D) : ToQDate(jx::platform::Date());
    {
        // Setting the date from code must not run the dateChanged handler, which is meant for a
        // date picked by the user.
        const QSignalBlocker B(dtLastCalDate);
        dtLastCalDate->setDate(Date);
    }
    edLastCalDate->setText(Text);
    // A missing file counts as read, since there are no old records to lose and the first store
    // may create it. Only a file that exists but cannot be opened clears the flag.
    HistoryRead = true;
    mmHistory->clear();
    if (QFileInfo::exists(HistoryFile)) {
        QFile F(HistoryFile);
        if (F.open(QIODevice::ReadOnly)) {
            QString T = QString::fromLocal8Bit(F.readAll());
            // The memo works with bare LF, and the final line ends go so that the next record
            // follows without a blank line. "a CR LF b CR LF" becomes "a LF b"; storing puts a CR
            // LF after each line again.
            T.remove(u'\r');
            while (T.endsWith(u'\n'))
                T.chop(1);
            mmHistory->setPlainText(T);
        } else
            HistoryRead = false;
    }
}

void TJXQVOXSetting::FieldsToData(bool AFactorySetup)
{
    FI.SetLastCalibrationDate(edLastCalDate->text());
    FI.SetLastCalibrationDate(
        jx::platform::DateToStr(jx::platform::QDateTimeToDateTime(dtLastCalDate->date().startOfDay())));
    // Read back from the instrument, so that the field shows the same date as the history line
    // below.
    edLastCalDate->setText(FI.LastCalibrationDate());
    // The columns are separated by tabs: time of storing, operator, serial number, calibration
    // date. A factory record adds two tabs, which leaves one empty column before its note.
    QString Line = jx::platform::DateTimeToStr(jx::platform::Now()) + u'\t' + edOperator->text() + u'\t'
                   + FI.SerialNr() + u'\t' + FI.LastCalibrationDate();
    if (AFactorySetup)
        Line += QStringLiteral("\t\tFactory Setup Stored");
    mmHistory->appendPlainText(Line);
    if (!HistoryRead) {
        // What the memo shows is not the whole file: it is left as it is.
        jx::platform::UiServices().MessageBox(
            jx::platform::Format(QStringLiteral("Error reading file :\r\n\t%s"), {HistoryFile}), QString(),
            {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
        // The instrument already has the new date here, and the callers carry on: a history that
        // cannot be written stops neither the factory copy nor OK.
        return;
    }
    // One line per record, each ending in CR LF.
    const QString Text = mmHistory->toPlainText().split(u'\n').join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QString Error;
    // The old records are rewritten together with the new one, so the write is atomic: a broken
    // one must not cost the earlier history. The local 8-bit encoding matches the one used for
    // reading.
    if (!jx::platform::WriteFileAtomic(HistoryFile, Text.toLocal8Bit(), &Error))
        jx::platform::UiServices().MessageBox(
            jx::platform::Format(QStringLiteral("Error writing file :\r\n\t%s"), {HistoryFile}), QString(),
            {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
}

bool TJXQVOXSetting::CheckOperator()
{
    // A name of blanks only counts as empty.
    if (!edOperator->text().trimmed().isEmpty())
        return true;
    jx::platform::UiServices().MessageBox(QStringLiteral("Please Enter Operator"), QString(), {jx::platform::mbOK},
                                          jx::platform::mtInformation, jx::platform::mbOK);
    PageControl->setCurrentIndex(0);
    edOperator->setFocus();
    return false;
}

void TJXQVOXSetting::bnFactorySettingsClick()
{
    if (!CheckOperator())
        return;
    // Comes before the factory save, so that the copy is taken with the new calibration date
    // already set.
    FieldsToData(true);
    FI.SaveToFactorySettings();
    // Stays set while the dialog exists, so a later OK does not ask again; it still stores the
    // fields and adds a history line of its own.
    IsSaved = true;
}

void TJXQVOXSetting::pnOKClick()
{
    // Checked before the question, so that nobody answers it and is then sent back for the
    // operator. The check repeated in bnFactorySettingsClick then passes.
    if (!CheckOperator())
        return;
    // On Yes the factory copy is stored as by the button: with the new date,
    // and the history line says so.
    if (!IsSaved && jx::foundation::AskYesNo(QStringLiteral("Do you want to store current settings as factory settings?"))
                        == jx::platform::mrYes)
        bnFactorySettingsClick();
    else
        FieldsToData(false);
    // Sent after the fields are stored, so that pages loading their settings now find the new
    // date.
    FI.NotifyPages(jx::WM_LOAD_SETTINGS, 0, 0);
    FI.SettingsChanged(true, 0);
    accept();
}

// Only closes the dialog: a date and history line already stored by the factory button stay.
void TJXQVOXSetting::pnCancelClick() { reject(); }

} // namespace jx::app
