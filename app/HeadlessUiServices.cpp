#include "app/HeadlessUiServices.h"

#include <cstdio>

namespace jx::app {

using namespace jx::platform;

int THeadlessUiServices::MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons,
                                    TMsgDlgType, TMsgDlgBtn)
{
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    std::fprintf(stderr, "JX6105a: %s: %s\n", qPrintable(Caption), qPrintable(T));
    return CautiousResult(Buttons);
}

bool THeadlessUiServices::InputQuery(const QString& Caption, const QString&, QString&)
{
    std::fprintf(stderr, "JX6105a: input \"%s\" refused without a display\n", qPrintable(Caption));
    return false;
}

bool THeadlessUiServices::PasswordQuery(const QString&, const QString&, QString&)
{
    return false;
}

} // namespace jx::app
