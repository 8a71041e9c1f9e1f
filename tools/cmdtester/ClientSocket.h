#pragma once
// Non-blocking TCP client of the command tester, on the main thread's event
// loop: connects to Host:Port, sends text, and hands the received text over
// line by line (split at LF, trailing CR and LF removed); a partial line
// waits for its end. A line that grows beyond cMaxLine bytes without an end
// is handed over as it is.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace jx::cmdtester {

class TClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int cMaxLine = 65536;

    explicit TClientSocket(QObject* AOwner = nullptr);
    ~TClientSocket() override;

    QString Host;
    uint16_t Port = 23451;

    bool Active() const { return FFd >= 0; }
    bool IsConnected() const { return FConnected; }
    // true starts connecting (nothing when already active); false closes
    // without a Disconnected signal.
    void SetActive(bool Value);
    // Queues the bytes for sending; false when not connected.
    bool SendText(const QByteArray& AText);
    // The peer's numeric address, once connected.
    QString PeerAddress() const { return FPeerAddress; }

signals:
    void Connected();
    void Disconnected();
    void Error(const QString& AText);
    void LineReceived(const QByteArray& ALine);

private:
    void Close();
    void Fail(const QString& AText);
    void OnWritable();
    void OnReadable();
    void Flush();

    int FFd = -1;
    bool FConnected = false;
    QString FPeerAddress;
    QByteArray FIn;
    QByteArray FOut;
    std::unique_ptr<QSocketNotifier> FRead;
    std::unique_ptr<QSocketNotifier> FWrite;
};

} // namespace jx::cmdtester
