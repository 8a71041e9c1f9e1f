#pragma once
// Turns a test document into HTML with the program's own style sheet, for the
// preview and the report. A style sheet found beside a document is never
// used. Parsing loads no DTD, no external entity and nothing from the
// network; the transformation may not read or write files, create folders
// or use the network.
#include <QByteArray>
#include <QString>

namespace jx::document {

class TDocRenderer {
public:
    // The program's style sheet "QVOXDoc.xsl" and logo "company.jpg".
    static QByteArray ProgramStyleSheet();
    static QByteArray ProgramLogo();
    // Document text (as read from a file, any encoding the parser detects) to
    // HTML. False with AError on a document or transformation failure.
    static bool RenderDocument(const QByteArray& AXml, QString& AHtml, QString* AError = nullptr);
    // The report of a document file: rendered with the program's style sheet
    // into an HTML file of the same name beside it (".html"), which any
    // browser shows, with the logo and pictures copied beside the document.
    // AHtmlFile gets that name. False with AError when the document cannot be
    // read or rendered or the report cannot be written.
    static bool RenderReportFile(const QString& ADocFile, QString& AHtmlFile, QString* AError = nullptr);
    static QString ReportFileName(const QString& ADocFile);
    // The same with a given style sheet text (the program passes only its own).
    static bool Render(const QByteArray& AXml, const QByteArray& AXsl, QString& AHtml, QString* AError = nullptr);
};

} // namespace jx::document
