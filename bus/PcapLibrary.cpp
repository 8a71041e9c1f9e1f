#include "bus/PcapLibrary.h"

#include "platform/LazyLibrary.h"

namespace jx::bus {

QString TPcapLibrary::Soname = QStringLiteral("libpcap.so.0.8");

namespace {

// Written once by the loader, before it reports the library loaded; read-only after.
TPcapApi GApi;

jx::platform::TLazyLibrary& Library()
{
    static jx::platform::TLazyLibrary L(QStringLiteral("Unable to load the capture library: "), {&TPcapLibrary::Soname});
    return L;
}

} // namespace

bool TPcapLibrary::Load(QString* Error)
{
    return Library().Load(GApi, Error, [](jx::platform::TSymbolResolver& R, TPcapApi& Api) {
#define JX_PCAP_FUNCTION(Name) R.Function(0, #Name, Api.Name);
        JX_PCAP_FUNCTIONS(JX_PCAP_FUNCTION)
#undef JX_PCAP_FUNCTION
    });
}

bool TPcapLibrary::Loaded() { return Library().Loaded(); }

const TPcapApi& TPcapLibrary::Api() { return GApi; }

} // namespace jx::bus
