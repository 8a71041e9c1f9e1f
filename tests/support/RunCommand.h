#pragma once
// Runs a program (found on PATH) with arguments and waits for it. The child is
// forked from this file's own code rather than from Qt's process class, so the
// thread checker sees the fork: a fork inside an uninstrumented library leaves
// the forking thread's later lock operations unseen by it.
#include <QString>
#include <QStringList>

namespace jx::testsupport {

// True when the program ran and exited with code 0; AStdErr gets what it wrote
// on its error output (may be null). Gives up after ATimeOutMs.
bool RunCommand(const QString& AProgram, const QStringList& AArgs, QString* AStdErr = nullptr,
                int ATimeOutMs = 20000);

} // namespace jx::testsupport
