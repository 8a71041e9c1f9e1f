#pragma once
// The desktop side of the platform services: URLs and documents are opened
// through Qt's desktop services.
#include <QUrl>

namespace jx::platform {

// Opens Url with the desktop's default application.
bool QtOpenUrl(const QUrl& Url);
// Installs QtOpenUrl as the opener of OpenDocument and OpenPdfAtPage.
void InstallQtDesktopServices();

} // namespace jx::platform
