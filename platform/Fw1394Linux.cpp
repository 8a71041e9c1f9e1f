/*
 * Reads the firewire nodes that sysfs describes and rewrites received isochronous packets into the
 * receive layout. ListFwSysfsNodes picks the node folders and has ReadFwSysfsNode fill a record
 * for each, where a missing GUID drops the node and other missing attributes leave defaults.
 * RewriteFwRxPacket stands apart from this, keeps no state and works wholly on the caller's
 * buffers.
 */
#include "platform/Fw1394Linux.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace jx::platform {

namespace {
QString ReadAttr(const QString& Dir, const char* Name)
{
    QFile F(Dir + QLatin1Char('/') + QLatin1String(Name));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(F.read(4096)).trimmed();
}

// Accepts the text with or without "0x". An empty text, as ReadAttr returns for a missing file, is
// refused, so the caller's default stays in place.
bool ParseHex(const QString& Text, uint64_t& V)
{
    QString T = Text;
    if (T.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        T = T.mid(2);
    bool Ok = false;
    V = T.toULongLong(&Ok, 16);
    return Ok && !T.isEmpty();
}
} // namespace

bool ReadFwSysfsNode(const QString& NodeDir, TFwSysfsNode& Node)
{
    uint64_t Guid = 0;
    if (!ParseHex(ReadAttr(NodeDir, "guid"), Guid))
        return false;
    // Reset after the GUID check: a refused folder leaves the caller's record as it was.
    Node = TFwSysfsNode();
    Node.Name = QDir(NodeDir).dirName();
    Node.DevicePath = QStringLiteral("/dev/") + Node.Name;
    Node.Guid = Guid;
    uint64_t V = 0;
    if (ParseHex(ReadAttr(NodeDir, "vendor"), V))
        Node.Vendor = uint32_t(V);
    if (ParseHex(ReadAttr(NodeDir, "model"), V))
        Node.Model = uint32_t(V);
    Node.VendorName = ReadAttr(NodeDir, "vendor_name");
    Node.ModelName = ReadAttr(NodeDir, "model_name");
    Node.IsLocal = ReadAttr(NodeDir, "is_local") == QLatin1String("1");
    return true;
}

std::vector<TFwSysfsNode> ListFwSysfsNodes(const QString& SysRoot)
{
    std::vector<TFwSysfsNode> R;
    const QStringList Names = EntryList(QDir(SysRoot), {QStringLiteral("fw*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& N : Names) {
        if (N.contains(QLatin1Char('.')))
            continue;   // a unit of a node
        TFwSysfsNode Node;
        if (ReadFwSysfsNode(SysRoot + QLatin1Char('/') + N, Node))
            R.push_back(Node);
    }
    // Sorted by the number after "fw", so that fw10 comes after fw2; as text it would come before.
    std::sort(R.begin(), R.end(), [](const TFwSysfsNode& A, const TFwSysfsNode& B) {
        return A.Name.mid(2).toInt() < B.Name.mid(2).toInt();
    });
    return R;
}

size_t RewriteFwRxPacket(const uint8_t IsoHeader[4], const uint8_t* Payload, size_t PayloadLen, uint16_t Timestamp,
                         uint8_t* Out, size_t OutLen)
{
    const uint32_t Header = (uint32_t(IsoHeader[0]) << 24) | (uint32_t(IsoHeader[1]) << 16) | (uint32_t(IsoHeader[2]) << 8)
        | uint32_t(IsoHeader[3]);
    const size_t DataLen = Header >> 16;
    // Data is padded to whole quadlets: a length of 10 gives 12 padded bytes and, with header and
    // trailer, 20 in total.
    const size_t Padded = (DataLen + 3) & ~size_t(3);
    if (PayloadLen < DataLen || (DataLen > 0 && !Payload))
        return 0;
    const size_t Total = 4 + Padded + 4;
    if (!Out || OutLen < Total)
        return 0;
    // The host controller stores the header quadlet least significant byte first.
    Out[0] = uint8_t(Header);
    Out[1] = uint8_t(Header >> 8);
    Out[2] = uint8_t(Header >> 16);
    Out[3] = uint8_t(Header >> 24);
    if (DataLen)
        std::memcpy(Out + 4, Payload, DataLen);
    // Clears the padding so that no old buffer content passes for packet data.
    std::memset(Out + 4 + DataLen, 0, Padded - DataLen);
    // Unlike the header, the trailer goes out most significant byte first, with the time stamp in
    // its first two bytes.
    const uint32_t Trailer = (uint32_t(Timestamp) << 16) | cFwRxTrailerStatus;
    uint8_t* T = Out + 4 + Padded;
    T[0] = uint8_t(Trailer >> 24);
    T[1] = uint8_t(Trailer >> 16);
    T[2] = uint8_t(Trailer >> 8);
    T[3] = uint8_t(Trailer);
    return Total;
}

} // namespace jx::platform
