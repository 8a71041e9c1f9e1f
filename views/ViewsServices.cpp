#include "views/ViewsServices.h"

#include "foundation/LangManager.h"

#include <QPointer>
#include <QWidget>

namespace jx::views {

namespace {
QPointer<jx::foundation::TLangManager> GLM;
const char* const ComponentName = "ViewsLangComponent";
} // namespace

void SetViewsLanguageManager(jx::foundation::TLangManager* ALM) { GLM = ALM; }

jx::foundation::TLangManager* ViewsLanguageManager() { return GLM.data(); }

void TranslateWindow(QWidget* AWindow, std::function<void()> AAfter)
{
    if (!AWindow || !GLM)
        return;
    auto* C = AWindow->findChild<jx::foundation::TLangComponent*>(QString::fromLatin1(ComponentName),
                                                                   Qt::FindDirectChildrenOnly);
    if (C && C->LanManager() == GLM)
        return;
    delete C;
    C = new jx::foundation::TLangComponent(AWindow);
    C->setObjectName(QString::fromLatin1(ComponentName));
    if (AAfter)
        C->SetOnLanguageChanged([AAfter](jx::foundation::TLangComponent*) { AAfter(); });
    C->SetLanManager(GLM.data());
}

QString ViewsText(const QString& ASection, const QString& AName, const QString& AValue)
{
    QString V = AValue;
    if (GLM)
        GLM->MakeText(ASection, AName, V, false);
    return V;
}

} // namespace jx::views
