#pragma once
// The application's help behind every window's help button and F1: the
// program installs the handler (it opens the instructions manual at a help
// context); windows of any library name their help index.
#include <functional>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace jx::foundation {

// The application's help for a help context; none: help does nothing.
using THelpHandler = std::function<void(int AHelpContext)>;
void SetHelpHandler(THelpHandler AHandler);
// The help of a help index (its context from the help lookup).
void ShowContextHelp(int AHelpIndex);
// The window's help button and F1 open the help of the index.
void InstallContextHelp(QWidget* AWindow, int AHelpIndex);

} // namespace jx::foundation
