// A core file that includes a Qt Widgets header.
#include <QString>
#include <QWidget>
