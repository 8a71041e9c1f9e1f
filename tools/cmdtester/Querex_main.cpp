// The bus command tester: one main form, no command line.
#include "platform/ui/QtUiServices.h"
#include "tools/cmdtester/ChatForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    App.setApplicationName(QStringLiteral("Querex"));
    jx::platform::TQtUiServices Ui;
    jx::platform::SetUiServices(&Ui);
    int Rc = 0;
    {
        jx::cmdtester::TChatForm Form;
        Form.show();
        Rc = App.exec();
    }
    jx::platform::SetUiServices(nullptr);
    return Rc;
}
