#pragma once
// A core header that includes a Qt Gui module header.
#include <QtGui/QFont>
