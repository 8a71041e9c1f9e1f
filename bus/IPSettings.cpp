#include "bus/IPSettings.h"

#include <sys/socket.h>

namespace jx::bus {

TAdapterConfig AdapterConfigOf(const jx::platform::TNetAdapter& A)
{
    TAdapterConfig C;
    C.InterfaceIndex = A.Index;
    C.InterfaceName = A.Name;
    C.MACAddress = A.MACAddress;
    const jx::platform::TNetAddress* First = A.FirstAddress(AF_INET);
    if (!First)
        First = A.FirstAddress(AF_INET6);
    if (First) {
        C.IPAddress = First->Address;
        C.DHCP = First->Dynamic;
        C.IPSubNetMask = First->Family == AF_INET ? First->Mask() : QString::number(First->PrefixLen);
        const jx::platform::TNetRoute* R = A.DefaultRoute(First->Family);
        if (R)
            C.DefaultGateWay = R->Gateway;
    }
    for (const jx::platform::TNetAddress& N : A.Addresses)
        if (&N != First)
            C.Addresses << N.Address + QLatin1Char('/') + QString::number(N.PrefixLen);
    return C;
}

QString AdapterText(const TAdapterConfig& C)
{
    const QString Eol = QStringLiteral("\r\n");
    QString T;
    if (!C.InterfaceName.isEmpty())
        T += C.InterfaceName + QLatin1Char(':') + Eol;
    T += QStringLiteral("IP Address:") + C.IPAddress + Eol;
    if (!C.MACAddress.isEmpty())
        T += QStringLiteral("MAC Address:") + C.MACAddress + Eol;
    for (const QString& A : C.Addresses)
        T += QStringLiteral("IP Address:") + A + Eol;
    return T;
}

void GetAdapterList(const QList<jx::platform::TNetAdapter>& Net, QStringList& List, TAdapterConfigAr& Adapters,
                    QString& Text)
{
    List.clear();
    Adapters.clear();
    Text.clear();
    for (const jx::platform::TNetAdapter& A : Net) {
        if (A.Addresses.isEmpty())
            continue;
        const TAdapterConfig C = AdapterConfigOf(A);
        const QString Block = AdapterText(C);
        Adapters.append(C);
        List.append(Block);
        Text += Block;
    }
}

bool GetAdapterList(QStringList& List, TAdapterConfigAr& Adapters, QString& Text, QString* Error)
{
    QList<jx::platform::TNetAdapter> Net;
    const bool Ok = jx::platform::ListNetAdapters(Net, Error);
    GetAdapterList(Net, List, Adapters, Text);
    return Ok;
}

int FindAdapterByIP(const QString& IP, const TAdapterConfigAr& Adapters)
{
    for (int i = 0; i < Adapters.size(); ++i)
        if (Adapters[i].IPAddress.compare(IP, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace jx::bus
