#include "document/XMLDUTType.h"

namespace jx::document {

QString TXMLAuxListType::GetS(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count)
        return {};
    return AttrText(("S" + std::to_string(AIndex)).c_str());
}

void TXMLAuxListType::SetS(int AIndex, const QString& AValue) const
{
    if (AIndex < 0 || AIndex >= Count)
        return;
    SetAttrText(("S" + std::to_string(AIndex)).c_str(), AValue);
}

QString WindingConfigurationCode(int AValue)
{
    static const char* const codes[] = {"D", "Y", "YN", "Z", "ZN", "1P", "CT", "?"};
    if (AValue < 0 || AValue > 7)
        return QStringLiteral("??");
    return QString::fromLatin1(codes[AValue]);
}

void TXMLConfigurationType::SetValue(int AValue) const
{
    SetAttrInt("Value", AValue);
    SetAttrText("ValueStr", WindingConfigurationCode(AValue));
}

void TXMLTapChangerDataType::InitValues() const
{
    NrOfTaps().SetValue(1);
    NominalTap().SetValue(1);
    FirstTap().SetValue(1);
}

void TXMLWindingType::InitValues() const
{
    SetAvail(0);
    NominalPower().SetValue(QStringLiteral("0 VA"));
    NominalCurrent().SetValue(QStringLiteral(" 0 A"));
    NominalVoltage().SetValue(QStringLiteral(" 0 V"));
    Configuration().SetValue(0);
    Configuration().SetValueStr(QString());
    VectorGroup().SetValue(0);
    TapChangerAvailable().SetValue(0);
    TapChangerData().InitValues();
}

TXMLWindingType TXMLDUTTrafoDataType::Add() const
{
    TXMLWindingType w = TXMLNodeCollection::Add();
    w.InitValues();
    return w;
}

TXMLWindingType TXMLDUTTrafoDataType::Insert(int AIndex) const
{
    TXMLWindingType w = TXMLNodeCollection::Insert(AIndex);
    w.InitValues();
    return w;
}

} // namespace jx::document
