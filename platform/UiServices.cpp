#include "platform/UiServices.h"

#include "platform/DebugOutput.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <atomic>

namespace jx::platform {

int ButtonResult(TMsgDlgBtn Button)
{
    switch (Button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    }
    return mrNone;
}

int CautiousResult(TMsgDlgButtons Buttons)
{
    static const TMsgDlgBtn order[] = {mbCancel, mbNo, mbAbort, mbOK, mbYes, mbRetry,
                                       mbIgnore, mbAll, mbNoToAll, mbYesToAll};
    for (TMsgDlgBtn b : order)
        if (Buttons.Contains(b))
            return ButtonResult(b);
    return mrOk; // a box without buttons gets OK, as a plain message box would
}

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

namespace {

// Used while no services are installed: shows nothing.
class THeadlessUiServices : public IUiServices {
public:
    int MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons, TMsgDlgType,
                   TMsgDlgBtn) override
    {
        const int r = CautiousResult(Buttons);
        OutputDebugString(QStringLiteral("No user interface: message box \"%1\" \"%2\" answered %3")
                              .arg(Caption, Text)
                              .arg(r));
        return r;
    }
    bool InputQuery(const QString& Caption, const QString& Prompt, QString&) override
    {
        return Refuse(QStringLiteral("input query"), Caption, Prompt);
    }
    bool PasswordQuery(const QString& Caption, const QString& Prompt, QString&) override
    {
        return Refuse(QStringLiteral("password query"), Caption, Prompt);
    }
    bool OpenFileName(const QString& Caption, const QString&, const QString&, QString&) override
    {
        return Refuse(QStringLiteral("open dialog"), Caption, {});
    }
    bool SaveFileName(const QString& Caption, const QString&, const QString&, QString&) override
    {
        return Refuse(QStringLiteral("save dialog"), Caption, {});
    }
    bool SelectFolder(const QString& Caption, const QString&, QString&) override
    {
        return Refuse(QStringLiteral("folder dialog"), Caption, {});
    }

private:
    static bool Refuse(const QString& What, const QString& Caption, const QString& Prompt)
    {
        OutputDebugString(QStringLiteral("No user interface: %1 \"%2\" \"%3\" cancelled").arg(What, Caption, Prompt));
        return false;
    }
};

THeadlessUiServices& Headless()
{
    static THeadlessUiServices h;
    return h;
}

std::atomic<IUiServices*>& Current()
{
    static std::atomic<IUiServices*> c(nullptr);
    return c;
}

} // namespace

IUiServices* SetUiServices(IUiServices* Services)
{
    IUiServices* old = Current().exchange(Services);
    return old;
}

IUiServices& UiServices()
{
    IUiServices* s = Current().load();
    return s ? *s : Headless();
}

QString DelphiFilterToQt(const QString& Filter)
{
    if (!Filter.contains(u'|'))
        return Filter;
    const QStringList parts = Filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // "*.*" means every file.
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        QString name = parts[i];
        // Delphi filter names often already show the patterns in brackets.
        if (name.contains(u'('))
            name = name.left(name.indexOf(u'(')).trimmed();
        out << QStringLiteral("%1 (%2)").arg(name, patterns.simplified());
    }
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        out << parts.last();
    return out.join(QStringLiteral(";;"));
}

} // namespace jx::platform
