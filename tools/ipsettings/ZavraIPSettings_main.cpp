// The network settings tool: one form, no command line, no settings.
#include "platform/ui/QtUiServices.h"
#include "tools/ipsettings/IPSettingsForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    jx::platform::TQtUiServices Ui;
    jx::platform::SetUiServices(&Ui);
    int Rc = 0;
    {
        jx::ipsettings::TIpSettingsForm Form;
        Form.show();
        QObject::connect(&Form, &QDialog::finished, &App, &QApplication::quit);
        Rc = App.exec();
    }
    jx::platform::SetUiServices(nullptr);
    return Rc;
}
