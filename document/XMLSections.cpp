// Out-of-line parts of the liquid-cell and turns-ratio sections.
#include "document/XML6116.h"
#include "document/XMLTTR.h"

namespace jx::document {

TXMLGridType TXML6116Type::CellParams() const
{
    throw EIntfCastError("Interface not supported: CellParams");
}

void ttr::TXMLStandardType::SetValue(int AValue) const
{
    static const char* const names[] = {"IEC / VDE", "ANSI / IEEE", "AUSTRALIAN"};
    SetAttrInt("Value", AValue);
    SetAttrText("ValueStr", AValue >= 0 && AValue <= 2 ? QString::fromLatin1(names[AValue]) : QStringLiteral("--"));
}

} // namespace jx::document
