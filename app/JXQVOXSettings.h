#pragma once
// TJXQVOXSetting: "QVOX Settings", the factory calibration record of the
// service staff: who calibrated, the last calibration date, the history of
// calibration records (a tab-separated text file <model>.his beside the
// program, or beside the configuration when the program folder is
// read-only), and the storing of the current settings as factory settings.
#include "app/JXInstrument.h"
#include "touchui/AscEdit.h"
#include "touchui/PanelButton.h"

#include <QDateEdit>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace jx::app {

class TJXQVOXSetting : public QDialog {
public:
    explicit TJXQVOXSetting(IJXInstrument& AInstrument, QWidget* AOwner = nullptr);

    void DataToFields();
    // Takes over the date, appends a history line (marked when the factory
    // settings were stored) and extends the history file.
    void FieldsToData(bool AFactorySetup);
    void pnOKClick();
    void pnCancelClick();
    void bnFactorySettingsClick();
    void AppendCurrentSettings() {}

    // The history file: <ModelName>.his in the program folder, in the
    // configuration folder when the program folder is read-only.
    static QString HistoryFileName(const IJXInstrument& AInstrument);

    QString HistoryFile;
    bool IsSaved = false;
    // False when the history file exists but could not be read: it is then
    // never rewritten from the memo.
    bool HistoryRead = true;

    QTabWidget* PageControl = nullptr;
    jx::touchui::TAscEdit* edOperator = nullptr;
    jx::touchui::TAscEdit* edLastCalDate = nullptr;
    QDateEdit* dtLastCalDate = nullptr;
    QPlainTextEdit* mmHistory = nullptr;
    jx::touchui::TPanelButton* bnFactorySettings = nullptr;
    jx::touchui::TPanelButton* pnOK = nullptr;
    jx::touchui::TPanelButton* pnCancel = nullptr;

private:
    bool CheckOperator();
    IJXInstrument& FI;
};

} // namespace jx::app
