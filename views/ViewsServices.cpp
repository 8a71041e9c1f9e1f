#include "views/ViewsServices.h"

#include "foundation/LangManager.h"
#include "foundation/MathTools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWhatsThis>
#include <QWidget>

namespace jx::views {

namespace {
QPointer<jx::foundation::TLangManager> GLM;
THelpHandler GHelp;
const char* const ComponentName = "ViewsLangComponent";

// Catches the help button (what's-this mode) and F1 of one window.
class TContextHelpFilter : public QObject {
public:
    TContextHelpFilter(QWidget* AWindow, int AIndex) : QObject(AWindow), FIndex(AIndex) {}
    bool eventFilter(QObject* O, QEvent* E) override
    {
        if (E->type() == QEvent::EnterWhatsThisMode) {
            QWhatsThis::leaveWhatsThisMode();
            ShowContextHelp(FIndex);
            return true;
        }
        if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(E)->key() == Qt::Key_F1) {
            ShowContextHelp(FIndex);
            return true;
        }
        return QObject::eventFilter(O, E);
    }

private:
    int FIndex;
};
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

void SetViewsHelp(THelpHandler AHandler) { GHelp = std::move(AHandler); }

void ShowContextHelp(int AHelpIndex)
{
    if (GHelp)
        GHelp(jx::foundation::GetHelpContext(AHelpIndex));
}

void InstallContextHelp(QWidget* AWindow, int AHelpIndex)
{
    if (!AWindow)
        return;
    AWindow->setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    AWindow->installEventFilter(new TContextHelpFilter(AWindow, AHelpIndex));
}

} // namespace jx::views
