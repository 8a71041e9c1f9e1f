#pragma once
// What the views' own windows (the dialogs and windows they create on
// demand) need of the program: the language that translates them.
#include "foundation/ui/ContextHelp.h"

#include <QString>
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jx::foundation {
class TLangComponent;
}

namespace jx::views {

// The program's language as the views' windows use it: Subscribe links a
// window's language component to it (the window is translated once its
// construction has finished and after every language change), MakeText reads
// a run-time text into AValue, which holds the English text (false without a
// language: AValue untouched).
struct TViewsLanguage {
    std::function<void(jx::foundation::TLangComponent* AComponent)> Subscribe;
    std::function<bool(const QString& ASection, const QString& AName, QString& AValue)> MakeText;
};
// The language that translates the views' windows; an empty one: they stay as built.
void SetViewsLanguage(TViewsLanguage ALanguage);
// Links a window to the language, then AAfter runs after every translation
// (texts composed at run time). A window made once and used again follows a
// newer language.
void TranslateWindow(QWidget* AWindow, std::function<void()> AAfter = {});
// A run-time text of a window's section (unchanged without a language).
QString ViewsText(const QString& ASection, const QString& AName, const QString& AValue);

// The help behind the views' help buttons and F1 is the application's
// (foundation/ui/ContextHelp.h).
using jx::foundation::InstallContextHelp;
using jx::foundation::ShowContextHelp;

} // namespace jx::views
