#pragma once
// What the views' own windows (the dialogs and windows they create on
// demand) need of the program: the language manager that translates them.
#include "foundation/ui/ContextHelp.h"

#include <QString>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jx::foundation {
class TLangManager;
}

namespace jx::views {

// The manager that translates the views' windows; null: they stay as built.
void SetViewsLanguageManager(jx::foundation::TLangManager* ALM);
jx::foundation::TLangManager* ViewsLanguageManager();
// Links a window to the manager: translated once its construction has
// finished and after every language change, then AAfter runs (texts composed
// at run time). A window made once and used again follows a newer manager.
void TranslateWindow(QWidget* AWindow, std::function<void()> AAfter = {});
// A run-time text of a window's section (unchanged without a manager).
QString ViewsText(const QString& ASection, const QString& AName, const QString& AValue);

// The help behind the views' help buttons and F1 is the application's
// (foundation/ui/ContextHelp.h).
using jx::foundation::InstallContextHelp;
using jx::foundation::ShowContextHelp;

} // namespace jx::views
