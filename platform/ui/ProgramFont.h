#pragma once
// The one font family of the program and its tools. Every window is laid out
// for it; whatever other fonts the machine has, no request of the program (or
// of the chart library's themes, which ask for "arial") may end in another
// family, so the layout is the same on every desktop.
#include <QString>

class QFont;

namespace jx::platform {

// "DejaVu Sans" (fonts-dejavu-core) and its monospaced sister.
QString ProgramFontFamily();
QString ProgramMonoFontFamily();
// The family at the program's point size (9 pt) or at PointSize.
QFont ProgramFont(int PointSize = -1);
QFont ProgramMonoFont(int PointSize = -1);

// Registers the font files, maps the family names the program's layouts and
// Qt's own themes ask for onto the program's families and makes the program's
// font the application font. Call once, right after the QApplication exists.
// Returns false (and says so on stderr) when the font files are missing.
bool InstallProgramFont();

} // namespace jx::platform
