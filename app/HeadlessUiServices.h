#pragma once
// UI services for a program without a display: every question goes to the
// error output and gets its cautious answer (No, Cancel, OK for notices);
// text queries are refused. Password entries are never written out.
#include "platform/UiServices.h"

namespace jx::app {

class THeadlessUiServices : public jx::platform::IUiServices {
public:
    int MessageBox(const QString& Text, const QString& Caption, jx::platform::TMsgDlgButtons Buttons,
                   jx::platform::TMsgDlgType Type, jx::platform::TMsgDlgBtn DefaultButton) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool OpenFileName(const QString&, const QString&, const QString&, QString&) override { return false; }
    bool SaveFileName(const QString&, const QString&, const QString&, QString&) override { return false; }
    bool SelectFolder(const QString&, const QString&, QString&) override { return false; }
};

} // namespace jx::app
