// The network settings tool: one form, no command line, no settings. Its
// language files (header section "ZavraIPSettings") are read from the
// "Language" folder beside the program, in the system's language when
// there is a file for it, else English.
#include "foundation/LangManager.h"
#include "foundation/ui/QtFormWidgets.h"
#include "platform/Paths.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/ProgramStyle.h"
#include "platform/ui/QtUiServices.h"
#include "tools/ipsettings/IPSettingsForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    jx::platform::InstallProgramStyle();
    jx::platform::InstallProgramFont();
    jx::platform::TQtUiServices Ui;
    jx::platform::SetUiServices(&Ui);
    jx::foundation::InstallQtFormWidgets();
    int Rc = 0;
    {
        jx::foundation::TLangManager LM;
        LM.SetLangExtension(QStringLiteral(".lan"));
        LM.SetApplicationTitle(QStringLiteral("ZavraIPSettings"));
        LM.SetLanguageFolder(jx::platform::GetExeFolder() + QStringLiteral("Language/"));
        LM.SetSystemLanguage(QStringLiteral("English"));
        jx::ipsettings::TIpSettingsForm Form;
        Form.SetLanManager(&LM);
        Form.show();
        QObject::connect(&Form, &QDialog::finished, &App, &QApplication::quit);
        Rc = App.exec();
    }
    jx::platform::SetUiServices(nullptr);
    return Rc;
}
