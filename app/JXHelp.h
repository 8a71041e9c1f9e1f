#pragma once
// The help road of the program: every help button, the title bar's "?" and
// F1 open the model's instructions manual through this one function.
#include <QString>
#include <functional>

namespace jx::app {

// The manual to open for the model's help file: the file itself when it is
// there and a PDF document; otherwise the PDF document of the same name in
// the same folder when that is there; otherwise an empty text.
QString FindInstructionsManual(const QString& AHelpFile);

// Opens the manual with AOpen. When no manual is installed, or it does not
// open, the user is told in plain words which manual was looked for and in
// which folder. True when the manual opened.
bool ShowInstructionsManual(const QString& AHelpFile, const QString& ACaption,
                            const std::function<bool(const QString&)>& AOpen);

// The message shown when no manual is installed.
QString NoManualText(const QString& AHelpFile);

} // namespace jx::app
