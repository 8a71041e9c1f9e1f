#pragma once
// IUiServices on Qt widgets: QMessageBox, QInputDialog, QFileDialog.
// Called from any thread but the main thread it shows nothing, traces the
// question and answers like the headless services.
#include "platform/UiServices.h"

namespace jx::platform {

class TQtUiServices : public IUiServices {
public:
    int MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons, TMsgDlgType Type,
                   TMsgDlgBtn DefaultButton) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                      QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                      QString& FileName) override;
    bool SelectFolder(const QString& Caption, const QString& InitialDir, QString& Folder) override;
};

} // namespace jx::platform
