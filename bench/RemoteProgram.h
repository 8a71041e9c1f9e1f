#pragma once
// The measurement program as a host meets it: JX6105a started as "make run"
// starts it (/SIM /6145, offscreen without a display) in a program folder of
// its own with the delivered files, its remote-control port moved to a free
// one, and, as the run's demo host does, a 2 kV test switched on, so that
// the simulation, the processing cycle and the live views run while a host
// talks to it.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

namespace jx::bench {

// A port that was free a moment ago (the kernel's choice for port 0).
inline uint16_t FreeLoopbackPort()
{
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t L = sizeof A;
    uint16_t Port = 0;
    if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0
        && ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L) == 0)
        Port = ntohs(A.sin_port);
    ::close(S);
    return Port;
}

// A blocking client socket on 127.0.0.1:APort with TCP_NODELAY, or -1.
inline int ConnectLoopback(uint16_t APort, int ATries = 100)
{
    for (int i = 0; i < ATries; ++i) {
        const int S = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_port = htons(APort);
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(S, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0) {
            int One = 1;
            ::setsockopt(S, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
            return S;
        }
        ::close(S);
        ::usleep(20000);
    }
    return -1;
}

// Sends ALine and reads up to its answer's line feed; false on a failure or
// after ATimeoutMs without the answer.
inline bool AskLoopback(int ASocket, const QByteArray& ALine, QByteArray* AAnswer = nullptr, int ATimeoutMs = 5000)
{
    if (::send(ASocket, ALine.constData(), size_t(ALine.size()), MSG_NOSIGNAL) != ssize_t(ALine.size()))
        return false;
    QByteArray In;
    QElapsedTimer T;
    T.start();
    while (!In.contains('\n')) {
        pollfd P{ASocket, POLLIN, 0};
        const int Left = ATimeoutMs - int(T.elapsed());
        if (Left <= 0 || ::poll(&P, 1, Left) <= 0)
            return false;
        char Buf[512];
        const ssize_t N = ::recv(ASocket, Buf, sizeof Buf, 0);
        if (N <= 0)
            return false;
        In.append(Buf, qsizetype(N));
    }
    if (AAnswer)
        *AAnswer = In.trimmed();
    return true;
}

class TRemoteProgram {
public:
    TRemoteProgram() = default;
    TRemoteProgram(const TRemoteProgram&) = delete;
    TRemoteProgram& operator=(const TRemoteProgram&) = delete;
    ~TRemoteProgram() { Stop(); }

    // Starts the program built beside this benchmark (or AExe, another
    // build of it, with the delivered files of this one) and waits until its
    // remote port answers "*IDN?"; with ALive the 2 kV test is switched on.
    // AQuitAfterMs ends the program by itself should this process die.
    bool Start(bool ALive, int AQuitAfterMs, std::string& AError, const QString& AExe = {})
    {
        const QString Built = QCoreApplication::applicationDirPath() + "/../app";
        const QString Exe = AExe.isEmpty() ? Built + "/JX6105a" : AExe;
        if (!QFileInfo::exists(Exe)) {
            AError = "the program is not built: " + Exe.toStdString();
            return false;
        }
        if (!FTmp.isValid()) {
            AError = "no temporary folder";
            return false;
        }
        const QString Prog = FTmp.path() + "/prog";
        CopyTree(Built, Prog);
        // A hard link where the folders share a file system, else a copy.
        // (not a symbolic link: the program looks for its files beside its real path).
        if (::link(QFile::encodeName(Exe).constData(), QFile::encodeName(Prog + "/JX6105a").constData()) != 0
            && !QFile::copy(Exe, Prog + "/JX6105a")) {
            AError = "cannot place the program in " + Prog.toStdString();
            return false;
        }
        Port = FreeLoopbackPort();
        QFile::remove(Prog + "/JX6105a.cfg");
        QFile::copy(Prog + "/JX6105a.default", Prog + "/JX6105a.cfg");
        QFile Cfg(Prog + "/JX6105a.cfg");
        Cfg.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (!Cfg.open(QIODevice::Append)) {
            AError = "cannot write the configuration";
            return false;
        }
        Cfg.write(QStringLiteral("\r\n[JXRemote]\r\nLANPort=%1\r\nEnabled=1\r\n").arg(Port).toLatin1());
        Cfg.close();
        for (const char* D : {"run", "home", "home/.config"})
            QDir().mkpath(FTmp.path() + "/" + D);
        QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
        E.insert("QT_QPA_PLATFORM", Platform);
        E.insert("XDG_RUNTIME_DIR", FTmp.path() + "/run");
        E.insert("HOME", FTmp.path() + "/home");
        E.insert("XDG_CONFIG_HOME", FTmp.path() + "/home/.config");
        E.insert("JX_QUIT_AFTER_MS", QString::number(AQuitAfterMs));
        FProc = std::make_unique<QProcess>();
        FProc->setProcessEnvironment(E);
        FProc->setWorkingDirectory(Prog);
        FProc->setProcessChannelMode(QProcess::MergedChannels);
        FProc->setStandardOutputFile(FTmp.path() + "/program.out");
        FProc->start(Prog + "/JX6105a", {"/SIM", "/6145"});
        if (!FProc->waitForStarted(30000)) {
            AError = "the program did not start";
            return false;
        }
        QElapsedTimer T;
        T.start();
        int S = -1;
        while (S < 0 && T.elapsed() < 90000 && FProc->state() == QProcess::Running) {
            S = ConnectLoopback(Port, 1);
            if (S < 0)
                FProc->waitForFinished(200);
        }
        QByteArray Id;
        const bool Up = S >= 0 && AskLoopback(S, "*IDN?\r\n", &Id, 30000);
        if (Up && ALive) {
            // What the demo host of a run sends, each line on its own (the state is taken when a
            // line starts).
            for (const char* L : {"REN '5716'\r\n", "ACS:REFV 2000\r\n", "HV ON\r\n"}) {
                ::send(S, L, strlen(L), MSG_NOSIGNAL);
                ::usleep(300000);
            }
            QByteArray Hv;
            for (int i = 0; i < 100 && Hv != "ON"; ++i) {
                ::usleep(100000);
                AskLoopback(S, "HV?\r\n", &Hv);
            }
            Live = Hv == "ON";
        }
        if (S >= 0)
            ::close(S);
        if (!Up) {
            AError = "the program's remote port " + std::to_string(Port) + " did not answer";
            return false;
        }
        Identity = Id;
        return true;
    }

    void Stop()
    {
        if (FProc && FProc->state() != QProcess::NotRunning) {
            FProc->terminate();
            if (!FProc->waitForFinished(10000))
                FProc->kill();
            FProc->waitForFinished(5000);
        }
        FProc.reset();
    }

    qint64 Pid() const { return FProc ? FProc->processId() : 0; }
    // The Qt platform the program starts on ("offscreen", with its options).
    QString Platform = QStringLiteral("offscreen");
    bool Running() const { return FProc && FProc->state() == QProcess::Running; }
    // Open sockets of the program (its descriptors that are sockets).
    int OpenSockets() const
    {
        const QString Fd = QStringLiteral("/proc/%1/fd").arg(Pid());
        int N = 0;
        char Target[128];
        for (const QString& E : QDir(Fd).entryList(QDir::NoDotAndDotDot | QDir::System)) {
            const ssize_t L = ::readlink(QFile::encodeName(Fd + "/" + E).constData(), Target, sizeof Target - 1);
            N += L > 7 && std::string_view(Target, size_t(L)).starts_with("socket:") ? 1 : 0;
        }
        return N;
    }

    uint16_t Port = 0;
    QByteArray Identity;
    bool Live = false;

private:
    static void CopyTree(const QString& ASrc, const QString& ADest)
    {
        QDir().mkpath(ADest);
        for (const QFileInfo& F : QDir(ASrc).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString N = F.fileName();
            if (F.isDir()) {
                if (N == "Language" || N == "Templates")
                    CopyTree(F.filePath(), ADest + "/" + N);
                continue;
            }
            // The delivered files beside the program, not the build's own nor a run's.
            if (N == "JX6105a" || N.endsWith(".a") || N.endsWith(".cmake") || N.endsWith(".cfg")
                || N.endsWith(".log") || N.startsWith("CTest"))
                continue;
            QFile::copy(F.filePath(), ADest + "/" + N);
        }
    }

    QTemporaryDir FTmp;
    std::unique_ptr<QProcess> FProc;
};

} // namespace jx::bench
