/*
 * Holds one language for all view windows and links each window through a named child component
 * stamped with the language's number, so TranslateWindow can tell a current link from an outdated
 * one.
 */
#include "views/ViewsServices.h"

#include "foundation/LangManager.h"

#include <QWidget>

namespace jx::views {

namespace {
TViewsLanguage GLanguage;
// Counts the languages set: a window linked to an older one is linked again.
int GLanguageNr = 0;
const char* const ComponentName = "ViewsLangComponent";
const char* const LanguageNrProperty = "jxViewsLanguageNr";
} // namespace

void SetViewsLanguage(TViewsLanguage ALanguage)
{
    GLanguage = std::move(ALanguage);
    ++GLanguageNr;
}

void TranslateWindow(QWidget* AWindow, std::function<void()> AAfter)
{
    if (!AWindow || !GLanguage.Subscribe)
        return;
    auto* C = AWindow->findChild<jx::foundation::TLangComponent*>(QString::fromLatin1(ComponentName),
                                                                   Qt::FindDirectChildrenOnly);
    // Still current, so the first AAfter stays and the new one is dropped; a link stamped 1 is
    // replaced once the number is 2.
    if (C && C->property(LanguageNrProperty).toInt() == GLanguageNr)
        return;
    delete C;
    C = new jx::foundation::TLangComponent(AWindow);
    C->setObjectName(QString::fromLatin1(ComponentName));
    C->setProperty(LanguageNrProperty, GLanguageNr);
    // Set before Subscribe, so the first translation already runs it.
    if (AAfter)
        C->SetOnLanguageChanged([AAfter](jx::foundation::TLangComponent*) { AAfter(); });
    GLanguage.Subscribe(C);
}

QString ViewsText(const QString& ASection, const QString& AName, const QString& AValue)
{
    QString V = AValue;
    // V starts as the caller's text, which is returned when no MakeText is set.
    if (GLanguage.MakeText)
        GLanguage.MakeText(ASection, AName, V);
    return V;
}

} // namespace jx::views
