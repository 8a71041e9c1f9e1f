#pragma once
// The program's chart module, JX6105aCharts.so beside the program: opened by
// the first call of a chart function (ChartModule.cpp).
#include <QString>

namespace jx::app {

// Where the program looks for it: in the program's folder (that of its real
// file, not of a link to it).
QString ChartModulePath();
// True when the module at APath is there to be opened and is the one the
// program was built with (its build id); false with the reason. A program
// without its module does not start, as it would not without a library it
// links: its first chart would otherwise end it mid-session, and another
// build's module could call its functions with classes of another shape.
bool ChartModulePresent(const QString& APath, QString* AError);

} // namespace jx::app
