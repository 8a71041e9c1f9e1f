#include "document/DocRenderer.h"

#include "document/XsltLibrary.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <mutex>

static void InitDocumentResources() { Q_INIT_RESOURCE(document); }

namespace jx::document {

namespace {

// Neither the document nor the style sheet may pull anything in.
xmlParserInputPtr DenyEntityLoader(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

void InitResources()
{
    static std::once_flag once;
    std::call_once(once, InitDocumentResources);
}

// Loads libxslt and libxml2 on the first rendering and sets libxml2 up
// before it parses anything; False with AError when they cannot be loaded.
bool InitLibrary(QString* AError)
{
    if (!TXsltLibrary::Load(AError))
        return false;
    static std::once_flag once;
    std::call_once(once, [] {
        XsltApi().xmlInitParser();
        XsltApi().xmlSetExternalEntityLoader(DenyEntityLoader);
    });
    return true;
}

constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct TErrors {
    QString Text;
};

void CollectXsltError(void* ACtx, const char* AMsg, ...)
{
    auto* e = static_cast<TErrors*>(ACtx);
    char buf[512];
    va_list ap;
    va_start(ap, AMsg);
    vsnprintf(buf, sizeof buf, AMsg, ap);
    va_end(ap);
    if (e && e->Text.size() < 4000)
        e->Text += QString::fromUtf8(buf);
}

QByteArray ReadResource(const char* AName)
{
    InitResources();
    QFile f(QString::fromLatin1(AName));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QByteArray TDocRenderer::ProgramStyleSheet() { return ReadResource(":/document/QVOXDoc.xsl"); }

QByteArray TDocRenderer::ProgramLogo() { return ReadResource(":/document/company.jpg"); }

bool TDocRenderer::RenderDocument(const QByteArray& AXml, QString& AHtml, QString* AError)
{
    return Render(AXml, ProgramStyleSheet(), AHtml, AError);
}

QString TDocRenderer::ReportFileName(const QString& ADocFile)
{
    const QFileInfo F(ADocFile);
    return F.path() + QLatin1Char('/') + F.completeBaseName() + QStringLiteral(".html");
}

bool TDocRenderer::RenderReportFile(const QString& ADocFile, QString& AHtmlFile, QString* AError)
{
    QFile F(ADocFile);
    if (ADocFile.isEmpty() || !F.open(QIODevice::ReadOnly)) {
        if (AError)
            *AError = QStringLiteral("cannot read %1").arg(ADocFile);
        return false;
    }
    QString Html;
    if (!RenderDocument(F.readAll(), Html, AError))
        return false;
    const QString Out = ReportFileName(ADocFile);
    if (!jx::platform::WriteFileAtomic(Out, Html.toUtf8(), AError))
        return false;
    AHtmlFile = Out;
    return true;
}

bool TDocRenderer::Render(const QByteArray& AXml, const QByteArray& AXsl, QString& AHtml, QString* AError)
{
    InitResources();
    auto fail = [&](const QString& AWhy) {
        if (AError)
            *AError = AWhy;
        return false;
    };
    if (!InitLibrary(AError))
        return false;
    const TXsltApi& x = XsltApi();
    if (AXsl.isEmpty())
        return fail(QStringLiteral("style sheet missing"));
    TErrors errors;
    x.xsltSetGenericErrorFunc(&errors, CollectXsltError);

    xmlDocPtr styleDoc = x.xmlReadMemory(AXsl.constData(), int(AXsl.size()), "QVOXDoc.xsl", nullptr, ParseOptions);
    if (!styleDoc)
        return fail(QStringLiteral("style sheet does not parse"));
    xsltStylesheetPtr style = x.xsltParseStylesheetDoc(styleDoc); // owns styleDoc
    if (!style) {
        x.xmlFreeDoc(styleDoc);
        return fail(QStringLiteral("style sheet does not compile: %1").arg(errors.Text));
    }
    xmlDocPtr doc = x.xmlReadMemory(AXml.constData(), int(AXml.size()), "document.xml", nullptr, ParseOptions);
    if (!doc) {
        x.xsltFreeStylesheet(style);
        const xmlError* e = x.xmlGetLastError();
        return fail(QStringLiteral("document does not parse: %1").arg(e && e->message ? QString::fromUtf8(e->message).trimmed() : QString()));
    }
    xsltSecurityPrefsPtr sec = x.xsltNewSecurityPrefs();
    for (xsltSecurityOption opt : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                   XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        x.xsltSetSecurityPrefs(sec, opt, x.xsltSecurityForbid);
    xsltTransformContextPtr ctxt = x.xsltNewTransformContext(style, doc);
    bool ok = false;
    QString html;
    if (ctxt && x.xsltSetCtxtSecurityPrefs(sec, ctxt) == 0) {
        x.xsltSetTransformErrorFunc(ctxt, &errors, CollectXsltError);
        xmlDocPtr res = x.xsltApplyStylesheetUser(style, doc, nullptr, nullptr, nullptr, ctxt);
        if (res && ctxt->state == XSLT_STATE_OK) {
            xmlChar* out = nullptr;
            int len = 0;
            if (x.xsltSaveResultToString(&out, &len, res, style) == 0) {
                html = QString::fromUtf8(reinterpret_cast<const char*>(out), len);
                ok = true;
            }
            (*x.xmlFree)(out);
        }
        if (res)
            x.xmlFreeDoc(res);
    }
    if (ctxt)
        x.xsltFreeTransformContext(ctxt);
    x.xsltFreeSecurityPrefs(sec);
    x.xmlFreeDoc(doc);
    x.xsltFreeStylesheet(style);
    x.xsltSetGenericErrorFunc(nullptr, nullptr);
    if (!ok)
        return fail(QStringLiteral("transformation failed: %1").arg(errors.Text));
    AHtml = html;
    return true;
}

} // namespace jx::document
