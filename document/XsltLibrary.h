#pragma once
// libxslt and libxml2, loaded by soname when the first report is rendered:
// a program that never renders one never maps them. Every function the
// renderer calls is resolved once into one table; the declarations still
// come from the libraries' headers, so every entry keeps its exact type.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QString>

namespace jx::document {

// The functions taken from libxml2.
#define JX_XML_FUNCTIONS(X) \
    X(xmlInitParser) X(xmlSetExternalEntityLoader) X(xmlReadMemory) X(xmlFreeDoc) X(xmlGetLastError)

// The variables taken from libxml2: xmlFree is the library's deallocator
// hook, a function pointer the library exports as data.
#define JX_XML_VARIABLES(X) X(xmlFree)

// The functions taken from libxslt (xsltSecurityForbid is handed to the
// security preferences as the check that forbids).
#define JX_XSLT_FUNCTIONS(X)                                                                              \
    X(xsltSetGenericErrorFunc) X(xsltParseStylesheetDoc) X(xsltFreeStylesheet) X(xsltNewSecurityPrefs)     \
    X(xsltSetSecurityPrefs) X(xsltSecurityForbid) X(xsltFreeSecurityPrefs) X(xsltNewTransformContext)      \
    X(xsltSetCtxtSecurityPrefs) X(xsltSetTransformErrorFunc) X(xsltApplyStylesheetUser)                    \
    X(xsltFreeTransformContext) X(xsltSaveResultToString)

// One entry per function or variable, named and typed as the library
// declares it; a variable's entry is its address (call (*Api.xmlFree)(p)).
struct TXsltApi {
#define JX_XSLT_ENTRY(Name) decltype(&::Name) Name = nullptr;
    JX_XML_FUNCTIONS(JX_XSLT_ENTRY)
    JX_XML_VARIABLES(JX_XSLT_ENTRY)
    JX_XSLT_FUNCTIONS(JX_XSLT_ENTRY)
#undef JX_XSLT_ENTRY
};

class TXsltLibrary {
public:
    // Sonames the libraries are loaded by. Read at each load attempt until
    // one succeeds; tests point one at a missing library.
    static QString XmlSoname;  // "libxml2.so.2"
    static QString XsltSoname; // "libxslt.so.1"

    // Loads both libraries and resolves every entry of the table, once per
    // process; thread-safe. False with Error ("cannot load the XSLT
    // library: ...") when a library or one of its entries is missing;
    // nothing stays loaded then and the next call tries again.
    static bool Load(QString* Error = nullptr);
    // True once Load succeeded in this process.
    static bool Loaded();
    // The table; only valid after Load returned true.
    static const TXsltApi& Api();
};

// Short form for the callers of the table: XsltApi().xmlReadMemory(...).
inline const TXsltApi& XsltApi() { return TXsltLibrary::Api(); }

} // namespace jx::document
