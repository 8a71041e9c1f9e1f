#include "document/XMLJXType.h"

#include <string>

namespace jx::document {

TXMLMeasDisplayType TXMLSetupType::MeasDisplay(int AIndex) const
{
    if (AIndex < 1 || AIndex > 8)
        throw EConvertError("measured-value display index out of range");
    return Child<TXMLMeasDisplayType>(("MeasDisplay" + std::to_string(AIndex)).c_str());
}

const char* TXMLJXType::OlderName(const char* AName)
{
    std::string_view n(AName);
    if (n == "Setup") return "JXSetup";
    if (n == "Sequence") return "TJXSequence";
    if (n == "MeasData") return "TJXMeasData";
    return nullptr;
}

} // namespace jx::document
