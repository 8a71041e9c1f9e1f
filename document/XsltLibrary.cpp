#include "document/XsltLibrary.h"

#include "platform/LazyLibrary.h"

namespace jx::document {

QString TXsltLibrary::XmlSoname = QStringLiteral("libxml2.so.2");
QString TXsltLibrary::XsltSoname = QStringLiteral("libxslt.so.1");

namespace {

// Written once by the loader, before it reports the libraries loaded; read-only after.
TXsltApi GApi;

// libxslt needs libxml2: libxml2 first, so that a missing libxml2 is named as such.
jx::platform::TLazyLibrary& Libraries()
{
    static jx::platform::TLazyLibrary L(QStringLiteral("cannot load the XSLT library: "),
                                        {&TXsltLibrary::XmlSoname, &TXsltLibrary::XsltSoname});
    return L;
}

} // namespace

bool TXsltLibrary::Load(QString* Error)
{
    return Libraries().Load(GApi, Error, [](jx::platform::TSymbolResolver& R, TXsltApi& Api) {
#define JX_XML_FUNCTION(Name) R.Function(0, #Name, Api.Name);
#define JX_XML_VARIABLE(Name) R.Data(0, #Name, Api.Name);
#define JX_XSLT_FUNCTION(Name) R.Function(1, #Name, Api.Name);
        JX_XML_FUNCTIONS(JX_XML_FUNCTION)
        JX_XML_VARIABLES(JX_XML_VARIABLE)
        JX_XSLT_FUNCTIONS(JX_XSLT_FUNCTION)
#undef JX_XML_FUNCTION
#undef JX_XML_VARIABLE
#undef JX_XSLT_FUNCTION
    });
}

bool TXsltLibrary::Loaded() { return Libraries().Loaded(); }

const TXsltApi& TXsltLibrary::Api() { return GApi; }

} // namespace jx::document
