#pragma once
// What the views' own windows (the dialogs and windows they create on
// demand) need of the program: the language manager that translates them,
// and the application's help behind their help button and F1.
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

// The application's help for a help context.
using THelpHandler = std::function<void(int AHelpContext)>;
void SetViewsHelp(THelpHandler AHandler);
// The help of a help index (its context from the help lookup).
void ShowContextHelp(int AHelpIndex);
// The window's help button and F1 open the help of the index.
void InstallContextHelp(QWidget* AWindow, int AHelpIndex);

} // namespace jx::views
