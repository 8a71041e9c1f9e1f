#pragma once
// Child processes of a test, on the offscreen platform: started with extra
// environment entries, read line by line, ended with the test.
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace jx::apptest {

class TChildProcesses {
public:
    TChildProcesses() = default;
    TChildProcesses(const TChildProcesses&) = delete;
    TChildProcesses& operator=(const TChildProcesses&) = delete;
    ~TChildProcesses()
    {
        for (auto& P : FProcs) {
            if (P->state() != QProcess::NotRunning) {
                P->terminate();
                if (!P->waitForFinished(10000))
                    P->kill();
                P->waitForFinished(5000);
            }
        }
    }

    // AInChild runs in the child before the program (for example to change its user).
    QProcess& Launch(const QString& Program, const QStringList& Args, const QMap<QString, QString>& Env,
                     const QString& WorkDir = {}, const std::function<void()>& AInChild = {})
    {
        auto P = std::make_unique<QProcess>();
        if (AInChild)
            P->setChildProcessModifier(AInChild);
        QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
        E.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto It = Env.begin(); It != Env.end(); ++It)
            E.insert(It.key(), It.value());
        P->setProcessEnvironment(E);
        if (!WorkDir.isEmpty())
            P->setWorkingDirectory(WorkDir);
        P->setProcessChannelMode(QProcess::SeparateChannels);
        P->start(Program, Args);
        EXPECT_TRUE(P->waitForStarted(30000)) << Program.toStdString();
        FProcs.push_back(std::move(P));
        return *FProcs.back();
    }

    // Reads the channel into Seen until Text appears, the process ends or the time is up.
    static bool WaitForText(QProcess& P, QByteArray& Seen, const char* Text, int TimeoutMs,
                            QProcess::ProcessChannel Channel = QProcess::StandardError)
    {
        P.setReadChannel(Channel);
        QElapsedTimer T;
        T.start();
        while (!Seen.contains(Text) && T.elapsed() < TimeoutMs && P.state() != QProcess::NotRunning) {
            P.waitForReadyRead(200);
            Seen += P.readAll();
        }
        Seen += P.readAll();
        return Seen.contains(Text);
    }

private:
    std::vector<std::unique_ptr<QProcess>> FProcs;
};

} // namespace jx::apptest
