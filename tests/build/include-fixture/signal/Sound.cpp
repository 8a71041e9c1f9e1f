// A core file whose includes keep the layers: its own folder, the folders
// below it that its library links, Qt Core and the standard library.
#include "signal/Sound.h"

#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "moc_Sound.cpp"

#include <QDBusConnection>
#include <QString>
#include <vector>
