#include "platform/NlLibrary.h"

#include "platform/LazyLibrary.h"

namespace jx::platform {

QString TNlLibrary::CoreSoname = QStringLiteral("libnl-3.so.200");
QString TNlLibrary::RouteSoname = QStringLiteral("libnl-route-3.so.200");

namespace {

// Written once by the loader, before it reports the libraries loaded; read-only after.
TNlApi GApi;

// The route library needs the core one: the core first, so that a missing
// core library is named as such.
TLazyLibrary& Libraries()
{
    static TLazyLibrary L(QStringLiteral("Unable to load the netlink library: "),
                          {&TNlLibrary::CoreSoname, &TNlLibrary::RouteSoname});
    return L;
}

} // namespace

bool TNlLibrary::Load(QString* Error)
{
    return Libraries().Load(GApi, Error, [](TSymbolResolver& R, TNlApi& Api) {
#define JX_NL_CORE(Name) R.Function(0, #Name, Api.Name);
#define JX_NL_ROUTE(Name) R.Function(1, #Name, Api.Name);
        JX_NL_CORE_FUNCTIONS(JX_NL_CORE)
        JX_NL_ROUTE_FUNCTIONS(JX_NL_ROUTE)
#undef JX_NL_CORE
#undef JX_NL_ROUTE
    });
}

bool TNlLibrary::Loaded() { return Libraries().Loaded(); }

const TNlApi& TNlLibrary::Api() { return GApi; }

} // namespace jx::platform
