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
    // The same with a given style sheet text (the program passes only its own).
    static bool Render(const QByteArray& AXml, const QByteArray& AXsl, QString& AHtml, QString* AError = nullptr);
};

} // namespace jx::document
