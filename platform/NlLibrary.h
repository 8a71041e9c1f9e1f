#pragma once
// libnl-3 and libnl-route-3, the kernel's routing netlink as a library,
// loaded by soname when the first caller needs them: a program that never
// lists or changes network adapters never maps them (their load-time
// constructors alone leave about half a megabyte resident). The functions
// the program calls are resolved once into one table; the declarations still
// come from the libraries' headers, so every entry keeps its exact type.
#include <netlink/addr.h>
#include <netlink/cache.h>
#include <netlink/errno.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>
#include <netlink/socket.h>

#include <QString>

namespace jx::platform {

// The functions taken from libnl-3.
#define JX_NL_CORE_FUNCTIONS(X)                                                                        \
    X(nl_socket_alloc) X(nl_socket_free) X(nl_connect) X(nl_geterror) X(nl_cache_free)                  \
    X(nl_cache_get_first) X(nl_cache_get_next) X(nl_addr_build) X(nl_addr_put) X(nl_addr_get_family)    \
    X(nl_addr_get_len) X(nl_addr_get_binary_addr) X(nl_addr_get_prefixlen) X(nl_addr_set_prefixlen)

// The functions taken from libnl-route-3.
#define JX_NL_ROUTE_FUNCTIONS(X)                                                                       \
    X(rtnl_link_alloc_cache) X(rtnl_link_get_kernel) X(rtnl_link_put) X(rtnl_link_get_flags)            \
    X(rtnl_link_get_ifindex) X(rtnl_link_get_name) X(rtnl_link_get_addr) X(rtnl_addr_alloc_cache)       \
    X(rtnl_addr_alloc) X(rtnl_addr_put) X(rtnl_addr_add) X(rtnl_addr_delete) X(rtnl_addr_get_ifindex)   \
    X(rtnl_addr_get_family) X(rtnl_addr_get_local) X(rtnl_addr_get_prefixlen) X(rtnl_addr_get_flags)    \
    X(rtnl_addr_set_ifindex) X(rtnl_addr_set_family) X(rtnl_addr_set_local) X(rtnl_addr_set_prefixlen)  \
    X(rtnl_route_alloc_cache) X(rtnl_route_alloc) X(rtnl_route_put) X(rtnl_route_add)                   \
    X(rtnl_route_delete) X(rtnl_route_get_table) X(rtnl_route_get_type) X(rtnl_route_get_dst)           \
    X(rtnl_route_get_family) X(rtnl_route_get_nnexthops) X(rtnl_route_get_priority)                     \
    X(rtnl_route_get_pref_src) X(rtnl_route_get_scope) X(rtnl_route_get_protocol)                       \
    X(rtnl_route_nexthop_n) X(rtnl_route_set_family) X(rtnl_route_set_table) X(rtnl_route_set_type)     \
    X(rtnl_route_set_scope) X(rtnl_route_set_protocol) X(rtnl_route_set_priority) X(rtnl_route_set_dst) \
    X(rtnl_route_set_pref_src) X(rtnl_route_add_nexthop) X(rtnl_route_nh_alloc) X(rtnl_route_nh_free)   \
    X(rtnl_route_nh_get_ifindex) X(rtnl_route_nh_get_gateway) X(rtnl_route_nh_set_ifindex)              \
    X(rtnl_route_nh_set_gateway)

// One entry per function, named and typed as the library declares it.
struct TNlApi {
#define JX_NL_ENTRY(Name) decltype(&::Name) Name = nullptr;
    JX_NL_CORE_FUNCTIONS(JX_NL_ENTRY)
    JX_NL_ROUTE_FUNCTIONS(JX_NL_ENTRY)
#undef JX_NL_ENTRY
};

class TNlLibrary {
public:
    // Sonames the libraries are loaded by. Read at each load attempt until
    // one succeeds; tests point one at a missing library.
    static QString CoreSoname;  // "libnl-3.so.200"
    static QString RouteSoname; // "libnl-route-3.so.200"

    // Loads both libraries and resolves every entry of the table, once per
    // process; thread-safe. False with Error ("Unable to load the netlink
    // library: ...") when a library or one of its functions is missing;
    // nothing stays loaded then and the next call tries again.
    static bool Load(QString* Error = nullptr);
    // True once Load succeeded in this process.
    static bool Loaded();
    // The table; only valid after Load returned true.
    static const TNlApi& Api();
};

// Short form for the callers of the table: NlApi().nl_socket_alloc().
inline const TNlApi& NlApi() { return TNlLibrary::Api(); }

} // namespace jx::platform
