// The bus command tester: one main form, no command line. Its language
// files (wide INI files, header section "Querex") are read from the
// "Language" folder beside the program, in the system's language when
// there is a file for it, else English.
#include "foundation/LangManager.h"
#include "foundation/ui/QtFormWidgets.h"
#include "platform/Paths.h"
#include "platform/ui/ProgramFont.h"
#include "platform/ui/ProgramStyle.h"
#include "platform/ui/QtUiServices.h"
#include "tools/cmdtester/ChatForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    jx::platform::InstallProgramStyle();
    jx::platform::InstallProgramFont();
    App.setApplicationName(QStringLiteral("Querex"));
    jx::platform::TQtUiServices Ui;
    jx::platform::SetUiServices(&Ui);
    jx::foundation::InstallQtFormWidgets();
    int Rc = 0;
    {
        jx::foundation::TLangManager LM;
        LM.SetWideFiles(true);
        LM.SetLangExtension(QStringLiteral(".lan"));
        LM.SetApplicationTitle(QStringLiteral("Querex"));
        LM.SetLanguageFolder(jx::platform::GetExeFolder() + QStringLiteral("Language/"));
        LM.SetSystemLanguage(QStringLiteral("English"));
        jx::cmdtester::TChatForm Form(QString(), &LM);
        Form.show();
        Rc = App.exec();
    }
    jx::platform::SetUiServices(nullptr);
    return Rc;
}
