#pragma once
// Fuzz body for loading a test document: parse, bind, convert, read every
// section and table, serialise. Must never crash or hang.
#include "document/DocRenderer.h"
#include "document/QVXML.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

inline int FuzzDocumentLoad(const uint8_t* AData, size_t ASize)
{
    using namespace jx::document;
    const QByteArray data(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    TXMLQVOXDocType doc = LoadQVOXDocFromBuffer(data);
    if (doc.IsNull())
        return 0;
    doc = ConvertOldLayout(doc);
    try {
        if (pugi::xml_node seq = TQVXML::GetXMLNode(doc.Node(), "JX/Sequence", false))
            if (pugi::xml_node g = seq.child("Grid"))
                TXMLGridType(doc.Doc(), g).NormalizeRowLayout();
        TXMLJXType jx = doc.JX();
        TStringTable t;
        jx.MeasData().Grid().GetGrid(t);
        jx.MeasData().Grid().GetGridSI(t);
        jx.Setup().Grid().GetGrid(t);
        TXMLSequenceType seq = jx.Sequence();
        seq.Grid().GetGrid(t);
        for (int r = 0; r < 4; ++r) {
            seq.CheckLimit(r, "UST A", "Cx", "1 nF");
            seq.GetLimitCount("UST A", r, "");
        }
        seq.Grid().SetGrid(t);
        doc.TTR().Measurement().Grid().GetGrid(t);
        doc.DUTGeneral().Notes().GetValue();
        for (int i = 0; i < doc.DUTTrafoData().Count() && i < 8; ++i)
            doc.DUTTrafoData().Winding(i).GetName();
        (void)doc.JX().Setup().MaxACVoltage().GetValue();
    } catch (const EConvertError&) {
    } catch (const std::out_of_range&) {
    }
    std::ostringstream out;
    doc.Node().print(out, "  ", pugi::format_raw);
    if (ASize < 4096) {
        QString html;
        TDocRenderer::RenderDocument(data, html);
    }
    return 0;
}
