/*
 * Runs a program through fork and execve and collects its error output over a pipe. Start leaves
 * the child's pid and the pipe's read end in the object; WaitForText polls that end and gathers
 * the bytes, while Kill signals the child and reaps it. A pid above 0 marks a child not yet
 * reaped, which blocks another Start and makes the destructor kill it.
 */
#include "tests/support/ForkedChild.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace jx::testsupport {

namespace {
using TClock = std::chrono::steady_clock;

// Never negative, since poll would take a negative timeout as waiting without limit.
int MsLeft(TClock::time_point ADeadline)
{
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
    return Left > 0 ? int(Left) : 0;
}
} // namespace

TForkedChild::~TForkedChild()
{
    if (FPid > 0)
        Kill(SIGKILL, 10000);
    if (FErrFd >= 0)
        ::close(FErrFd);
}

// True tells only that the fork worked: a program that cannot be executed shows as a child ending
// with exit code 127.
bool TForkedChild::Start(const QString& AProgram, const QStringList& AArgs, const QMap<QString, QString>& AEnv)
{
    if (FPid > 0)
        return false;
    // Everything the child needs is built before the fork: after it only async-signal-safe calls.
    std::vector<std::string> Args{AProgram.toStdString()};
    for (const QString& A : AArgs)
        Args.push_back(A.toStdString());
    std::vector<std::string> Env;
    // Inherited entries that AEnv also names are left out, so that the child does not see two
    // values for one name.
    for (char** E = environ; E && *E; ++E) {
        const std::string Entry(*E);
        const QString Name = QString::fromLocal8Bit(Entry.substr(0, Entry.find('=')));
        if (!AEnv.contains(Name))
            Env.push_back(Entry);
    }
    for (auto It = AEnv.begin(); It != AEnv.end(); ++It)
        Env.push_back((It.key() + u'=' + It.value()).toStdString());
    // These arrays point into the strings of Args and Env, which must stay unchanged from here on.
    std::vector<char*> Argv, Envp;
    for (std::string& A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    for (std::string& E : Env)
        Envp.push_back(E.data());
    Envp.push_back(nullptr);

    int Err[2];
    // Close-on-exec drops both pipe ends at execve; the copy that dup2 puts on descriptor 2 does
    // not inherit the flag and stays open.
    if (::pipe2(Err, O_CLOEXEC) != 0)
        return false;
    const pid_t Pid = ::fork();
    if (Pid < 0) {
        ::close(Err[0]);
        ::close(Err[1]);
        return false;
    }
    if (Pid == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        if (Null >= 0) {
            ::dup2(Null, 0);
            ::dup2(Null, 1);
        }
        ::dup2(Err[1], 2);
        ::execve(Argv[0], Argv.data(), Envp.data());
        ::_exit(127);
    }
    ::close(Err[1]);
    FPid = Pid;
    FErrFd = Err[0];
    return true;
}

bool TForkedChild::ReadSome(int ATimeOutMs)
{
    if (FErrFd < 0)
        return false;
    pollfd P{FErrFd, POLLIN, 0};
    const int R = ::poll(&P, 1, ATimeOutMs);
    if (R < 0)
        return errno == EINTR;
    // A timeout is no end of the output, so it counts as still open.
    if (R == 0)
        return true;
    char Buf[4096];
    const ssize_t N = ::read(FErrFd, Buf, sizeof Buf);
    if (N < 0)
        return errno == EINTR || errno == EAGAIN;
    if (N == 0) {
        ::close(FErrFd); // the child closed its error output: it has ended or is ending
        FErrFd = -1;
        return false;
    }
    FErr.append(Buf, qsizetype(N));
    return true;
}

bool TForkedChild::WaitForText(const char* AText, int ATimeOutMs)
{
    const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeOutMs);
    // Text collected earlier is found without reading, even with a timeout of 0.
    while (!FErr.contains(AText)) {
        const int Left = MsLeft(Deadline);
        if (Left == 0 || !ReadSome(Left))
            break;
    }
    return FErr.contains(AText);
}

bool TForkedChild::Reap(int ATimeOutMs)
{
    const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeOutMs);
    for (;;) {
        int Status = 0;
        const pid_t R = ::waitpid(FPid, &Status, WNOHANG);
        // An error other than an interruption, such as no such child, also counts as ended, as
        // there is nothing left to wait for.
        if (R == FPid || (R < 0 && errno != EINTR)) {
            FPid = -1;
            return true;
        }
        if (MsLeft(Deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// False also when the SIGKILL sent after the timeout ended the child: the result tells whether
// ASignal was enough.
bool TForkedChild::Kill(int ASignal, int ATimeOutMs)
{
    if (FPid <= 0)
        return true;
    ::kill(FPid, ASignal);
    if (Reap(ATimeOutMs))
        return true;
    ::kill(FPid, SIGKILL);
    Reap(10000);
    return false;
}

} // namespace jx::testsupport
