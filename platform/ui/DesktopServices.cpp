/*
 * Passes URLs to Qt's desktop services, once SetUrlOpener has been given the function.
 */
#include "platform/ui/DesktopServices.h"

#include "platform/Process.h"

#include <QDesktopServices>

namespace jx::platform {

bool QtOpenUrl(const QUrl& Url) { return QDesktopServices::openUrl(Url); }

void InstallQtDesktopServices() { SetUrlOpener(&QtOpenUrl); }

} // namespace jx::platform
