#pragma once
// Network helpers: name resolution, ICMP echo test and the list of the
// computer's own IPv4 addresses.
#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace jx::bus {

// Resolves a host name or dotted address; Addr receives the first IPv4
// address in network order, four zero bytes when there is none.
void GetIPFromHostName(const QByteArray& HostName, uint8_t Addr[4]);

// One ICMP echo request without payload; True when a reply came back within
// TimeOutMs. Uses an ICMP datagram socket, or a raw socket where the process
// may open one; False (never a crash) when neither is permitted.
bool PingHost(const QByteArray& Address, uint32_t TimeOutMs);
// Whether a received datagram is the echo reply to the request with sequence number ASeq
// (and, where the IP header comes along on a raw socket, identifier AIdent).
bool IsEchoReplyFor(const uint8_t* ABuf, size_t ALen, bool AWithIPHeader, uint16_t ASeq, uint16_t AIdent);

// IPv4 addresses of the computer's interfaces that are up (loopback left
// out), in the order the system lists them.
QStringList GetLocalIPList();

} // namespace jx::bus
