#pragma once
// Without a display nobody sees the value displays: the headless program
// prints the live values of display 1 and 2 instead, a line every few seconds
// while they change, so that a start on a server shows what it measures.
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdio>

namespace jx::app {

class IJXInstrument;

class THeadlessMonitor : public QObject {
public:
    THeadlessMonitor(IJXInstrument& AFW, std::FILE* AOut, int AIntervalMs = 2000);
    // The line as printed: high-voltage state and the values with their units.
    QString Line() const;
    // Prints the line when it differs from the last one printed, or when the
    // same line stood for five intervals; true when printed.
    bool PrintIfChanged();

private:
    IJXInstrument& FW;
    std::FILE* FOut;
    QTimer FTimer;
    QString FLast;
    int FSame = 0;
};

} // namespace jx::app
