#pragma once
// libpcap, loaded by soname when the first capture or adapter listing needs
// it: a program that never captures never maps it. Every function the
// monitor calls is resolved once into one table; the declarations still
// come from the library's header, so every entry keeps its exact type.
#include <pcap/pcap.h>

#include <QString>

namespace jx::bus {

// The functions taken from libpcap.
#define JX_PCAP_FUNCTIONS(X)                                                                              \
    X(pcap_findalldevs) X(pcap_freealldevs) X(pcap_create) X(pcap_close) X(pcap_set_snaplen)               \
    X(pcap_set_promisc) X(pcap_set_immediate_mode) X(pcap_set_timeout) X(pcap_set_buffer_size)             \
    X(pcap_activate) X(pcap_geterr) X(pcap_setnonblock) X(pcap_open_offline) X(pcap_compile)               \
    X(pcap_setfilter) X(pcap_freecode) X(pcap_datalink) X(pcap_dispatch) X(pcap_get_selectable_fd)         \
    X(pcap_stats)

// One entry per function, named and typed as the library declares it.
struct TPcapApi {
#define JX_PCAP_ENTRY(Name) decltype(&::Name) Name = nullptr;
    JX_PCAP_FUNCTIONS(JX_PCAP_ENTRY)
#undef JX_PCAP_ENTRY
};

class TPcapLibrary {
public:
    // Soname the library is loaded by. Read at each load attempt until one
    // succeeds; tests point it at a missing library.
    static QString Soname; // "libpcap.so.0.8"

    // Loads the library and resolves every entry of the table, once per
    // process; thread-safe. False with Error ("Unable to load the capture
    // library: ...") when the library or one of its functions is missing;
    // nothing stays loaded then and the next call tries again.
    static bool Load(QString* Error = nullptr);
    // True once Load succeeded in this process.
    static bool Loaded();
    // The table; only valid after Load returned true.
    static const TPcapApi& Api();
};

// Short form for the callers of the table: PcapApi().pcap_create(...).
inline const TPcapApi& PcapApi() { return TPcapLibrary::Api(); }

} // namespace jx::bus
