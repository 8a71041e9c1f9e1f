#include "document/XMLTTR.h"

namespace jx::document {

void ttr::TXMLStandardType::SetValue(int AValue) const
{
    static const char* const names[] = {"IEC / VDE", "ANSI / IEEE", "AUSTRALIAN"};
    SetAttrInt("Value", AValue);
    SetAttrText("ValueStr", AValue >= 0 && AValue <= 2 ? QString::fromLatin1(names[AValue]) : QStringLiteral("--"));
}

} // namespace jx::document
