#include "app/HeadlessUiServices.h"

#include <cstdio>

namespace jx::app {

using namespace jx::platform;

namespace {
const char* ResultName(int R)
{
    switch (R) {
    case mrOk: return "OK";
    case mrCancel: return "Cancel";
    case mrAbort: return "Abort";
    case mrRetry: return "Retry";
    case mrIgnore: return "Ignore";
    case mrYes: return "Yes";
    case mrNo: return "No";
    case mrAll: return "All";
    case mrNoToAll: return "No to All";
    case mrYesToAll: return "Yes to All";
    default: return "nothing";
    }
}
} // namespace

int THeadlessUiServices::MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons,
                                    TMsgDlgType, TMsgDlgBtn)
{
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    const int R = CautiousResult(Buttons);
    // Without a display nobody can answer: the cautious answer is given, and said.
    std::fprintf(stderr, "JX6105a: %s: %s [answered %s without a display]\n", qPrintable(Caption), qPrintable(T),
                 ResultName(R));
    return R;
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
