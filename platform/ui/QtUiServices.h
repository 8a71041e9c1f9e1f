#pragma once
// IUiServices on Qt widgets: QMessageBox, QInputDialog, QFileDialog.
// Called from any thread but the main thread it shows nothing, traces the
// question and answers like the headless services.
#include "platform/UiServices.h"

namespace jx::platform {

// A message of several "label<tabs>value" lines as a table of two columns
// (HTML); an empty text for any other message.
QString TabbedTextAsTable(const QString& Text);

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
