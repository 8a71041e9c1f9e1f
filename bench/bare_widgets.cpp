// The bare Qt Widgets program the memory benchmark compares JX6105a with: a
// QApplication showing one window with a label and a button, as small a
// Widgets program as a user would start. Ends after JX_QUIT_AFTER_MS.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication App(argc, argv);
    QWidget W;
    auto* L = new QVBoxLayout(&W);
    L->addWidget(new QLabel(QStringLiteral("Qt Widgets"), &W));
    L->addWidget(new QPushButton(QStringLiteral("OK"), &W));
    W.resize(800, 600);
    W.show();
    if (qEnvironmentVariableIsSet("JX_QUIT_AFTER_MS"))
        QTimer::singleShot(qEnvironmentVariableIntValue("JX_QUIT_AFTER_MS"), &App, &QApplication::quit);
    return App.exec();
}
