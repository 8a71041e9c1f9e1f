#pragma once
// A child process of a test whose error output the test reads: forked from this file's own
// code rather than from Qt's process class. Qt starts its children with vfork semantics
// from uninstrumented code: the child borrows the forking thread's state in the thread
// checker until it execs, and that thread's later lock operations go unseen by it (every
// access under a lock then reads as a race).
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace jx::testsupport {

class TForkedChild {
public:
    TForkedChild() = default;
    // Kills a child that still runs and reaps it.
    ~TForkedChild();
    TForkedChild(const TForkedChild&) = delete;
    TForkedChild& operator=(const TForkedChild&) = delete;

    // Starts AProgram (a path) with AArgs and this process's environment plus AEnv; its
    // standard input and output go to /dev/null, its error output to this object.
    bool Start(const QString& AProgram, const QStringList& AArgs, const QMap<QString, QString>& AEnv = {});
    // Reads the error output until AText has appeared, the child closed it or ATimeOutMs passed.
    bool WaitForText(const char* AText, int ATimeOutMs);
    // What the child wrote on its error output so far.
    const QByteArray& ErrorOutput() const { return FErr; }
    // Sends ASignal and waits for the end; True when the child ended within ATimeOutMs.
    bool Kill(int ASignal, int ATimeOutMs);
    pid_t Pid() const { return FPid; }

private:
    // Reads what is there within ATimeOutMs; False when the output is closed.
    bool ReadSome(int ATimeOutMs);
    bool Reap(int ATimeOutMs);

    pid_t FPid = -1;
    int FErrFd = -1;
    QByteArray FErr;
};

} // namespace jx::testsupport
