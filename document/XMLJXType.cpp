#include "document/XMLJXType.h"

#include <string>

namespace jx::document {

TXMLMeasDisplayType TXMLSetupType::MeasDisplay(int AIndex) const
{
    if (AIndex < 1 || AIndex > 8)
        throw EConvertError("measured-value display index out of range");
    return Child<TXMLMeasDisplayType>(("MeasDisplay" + std::to_string(AIndex)).c_str());
}

} // namespace jx::document
