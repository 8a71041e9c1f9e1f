#include "document/XMLSequenceType.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

#include <cmath>

namespace jx::document {

using namespace jx::foundation;

namespace {

QString LimitAttr(pugi::xml_node ANode, const char* AName)
{
    QString v;
    GetAttrStr(ANode, AName, v);
    return v;
}

QString NoBlanks(const QString& AText)
{
    QString s = AText;
    s.remove(' ');
    return s.trimmed();
}

bool SameAscii(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (int i = 0; i < A.size(); ++i) {
        ushort a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'a' && a <= 'z') a -= 32;
        if (b >= 'a' && b <= 'z') b -= 32;
        if (a != b)
            return false;
    }
    return true;
}

double ParseSI(const QString& AText)
{
    double v = 0;
    UnitStrToFloat(AText, v, QString());
    return v;
}

void Band(double ANominal, bool AIsRel, double AMinTol, double AMaxTol, double& ALow, double& AHigh)
{
    if (AIsRel) {
        ALow = ANominal + std::fabs(ANominal) * AMinTol * 0.01;
        AHigh = ANominal + std::fabs(ANominal) * AMaxTol * 0.01;
    } else {
        ALow = ANominal + AMinTol;
        AHigh = ANominal + AMaxTol;
    }
}

} // namespace

std::vector<pugi::xml_node> TXMLSequenceType::FindLimits(pugi::xml_node ARow, const QString& AConnection) const
{
    std::vector<pugi::xml_node> result;
    if (!ARow)
        return result;
    auto list = FindChildrenByAttr(ARow, "Limit", "Connection", AConnection);
    if (!list) {
        int idx = int(jx::foundation::JXConsts::SConnectionStrings().indexOf(AConnection.trimmed()));
        list = FindChildrenByAttr(ARow, "Limit", "ConnectionIdx", QString::number(idx));
    }
    if (!list)
        return result;
    for (int pos : *list) {
        pugi::xml_node n = ElementChildAt(ARow, pos);
        if (n && std::string_view(n.name()) == "Limit")
            result.push_back(n);
    }
    return result;
}

pugi::xml_node TXMLSequenceType::MatchLimit(pugi::xml_node ARow, const QString& AConnection,
                                            const QString& AMeasItem) const
{
    const QString want = NoBlanks(AMeasItem);
    for (pugi::xml_node l : FindLimits(ARow, AConnection))
        if (NoBlanks(LimitAttr(l, "MeasItem")).compare(want, Qt::CaseInsensitive) == 0)
            return l;
    return {};
}

void TXMLSequenceType::AddLimit(int ARow, const QString& AConnection, const QString& AMeasItem, const QString& AValue,
                                bool AIsRel, int AConnectionIdx, int AMeasItemIdx, double ASIValue) const
{
    pugi::xml_node row = Grid().GetRowNode(ARow);
    if (!row)
        return;
    pugi::xml_node l = row.append_child("Limit");
    auto set = [&](const char* n, const QString& v) { l.append_attribute(n).set_value(ToDom(v).c_str()); };
    set("Connection", AConnection);
    set("MeasItem", AMeasItem);
    set("Value", AValue);
    set("IsRel", AIsRel ? QStringLiteral("1") : QStringLiteral("0"));
    for (const char* n : {"Att_MinTol", "Att_MaxTol", "Att_Action", "Fail_MinTol", "Fail_MaxTol", "Fail_Action"})
        set(n, QString());
    set("ConnectionIdx", QString::number(AConnectionIdx));
    set("MeasItemIdx", QString::number(AMeasItemIdx));
    set("SIValue", jx::platform::FloatToStr(ASIValue));
}

void TXMLSequenceType::SetLimit(int ARow, const QString& AConnection, const QString& AMeasItem, const QString& AValue,
                                bool AIsRel, int AConnectionIdx, int AMeasItemIdx, double ASIValue) const
{
    pugi::xml_node row = Grid().GetRowNode(ARow);
    if (!row)
        return;
    std::vector<pugi::xml_node> list = FindLimits(row, AConnection);
    if (list.empty()) {
        AddLimit(ARow, AConnection, AMeasItem, AValue, AIsRel, AConnectionIdx, AMeasItemIdx, ASIValue);
        return;
    }
    const QString want = AMeasItem.trimmed();
    for (pugi::xml_node l : list) {
        if (!SameAscii(LimitAttr(l, "MeasItem").trimmed(), want))
            continue;
        SetAttrStr(l, "Connection", AConnection);
        SetAttrStr(l, "MeasItem", AMeasItem);
        SetAttrStr(l, "Value", AValue);
        SetAttrStr(l, "ConnectionIdx", QString::number(AConnectionIdx));
        SetAttrStr(l, "MeasItemIdx", QString::number(AMeasItemIdx));
        SetAttrStr(l, "SIValue", jx::platform::FloatToStr(UnitStrToFloatVal(AValue, QString())));
        return;
    }
    AddLimit(ARow, AConnection, AMeasItem, AValue, AIsRel, -1, -1, 0);
}

bool TXMLSequenceType::GetLimit(int ARow, const QString& AConnection, const QString& AMeasItem, double& AttMin,
                                double& AttMax, QString& AttAction, double& FailMin, double& FailMax,
                                QString& FailAction) const
{
    pugi::xml_node l = MatchLimit(Grid().GetRowNode(ARow), AConnection, AMeasItem);
    if (!l)
        return false;
    double nominal = ParseSI(LimitAttr(l, "Value"));
    bool rel = LimitAttr(l, "IsRel") == QLatin1String("1");
    Band(nominal, rel, ParseSI(LimitAttr(l, "Att_MinTol")), ParseSI(LimitAttr(l, "Att_MaxTol")), AttMin, AttMax);
    Band(nominal, rel, ParseSI(LimitAttr(l, "Fail_MinTol")), ParseSI(LimitAttr(l, "Fail_MaxTol")), FailMin, FailMax);
    AttAction = LimitAttr(l, "Att_Action");
    FailAction = LimitAttr(l, "Fail_Action");
    return true;
}

int TXMLSequenceType::GetLimitCount(const QString& AConnection, int ARow, const QString& AMeasItem) const
{
    if (InRoutine)
        return 0;
    InRoutine = true;
    int count = 0;
    for (pugi::xml_node l : FindLimits(Grid().GetRowNode(ARow), AConnection))
        if (AMeasItem.trimmed().isEmpty() || LimitAttr(l, "MeasItem").compare(AMeasItem, Qt::CaseInsensitive) == 0)
            ++count;
    InRoutine = false;
    return count;
}

void TXMLSequenceType::SetLimitTolerances(bool AIsFail, const QString& AMeasItem, bool AIsRel, const QString& AMinTol,
                                          const QString& AMaxTol, const QString& AAction, const QString& AValue) const
{
    TXMLGridType grid = Grid();
    const QString want = AMeasItem.trimmed();
    for (pugi::xml_node row = grid.Node().child("R"); row; row = row.next_sibling("R")) {
        for (pugi::xml_node l = row.first_child(); l; l = l.next_sibling()) {
            if (l.type() != pugi::node_element || !l.attribute("MeasItem"))
                continue;
            if (LimitAttr(l, "MeasItem").trimmed().compare(want, Qt::CaseInsensitive) != 0)
                continue;
            SetAttrStr(l, "IsRel", AIsRel ? QStringLiteral("1") : QStringLiteral("0"));
            if (!AValue.trimmed().isEmpty())
                SetAttrStr(l, "Value", AValue);
            const char* p = AIsFail ? "Fail_" : "Att_";
            SetAttrStr(l, (std::string(p) + "MinTol").c_str(), AMinTol);
            SetAttrStr(l, (std::string(p) + "MaxTol").c_str(), AMaxTol);
            SetAttrStr(l, (std::string(p) + "Action").c_str(), AAction);
        }
    }
}

int TXMLSequenceType::CheckLimit(int ARow, const QString& AConnection, const QString& AMeasItem,
                                 const QString& AValue) const
{
    TXMLGridType grid = Grid();
    if (!grid.Node().first_child())
        return lcPass;
    pugi::xml_node l = MatchLimit(grid.GetRowNode(ARow), AConnection, AMeasItem);
    if (!l)
        return lcPass;
    const QString value = LimitAttr(l, "Value");
    if (AValue.trimmed().isEmpty() || value.trimmed().isEmpty())
        return lcPass;
    const double nominal = ParseSI(value);
    const double measured = ParseSI(AValue);
    const bool rel = LimitAttr(l, "IsRel") == QLatin1String("1");
    int result = lcPass;
    auto outside = [&](const char* AMin, const char* AMax) {
        QString mn = LimitAttr(l, AMin), mx = LimitAttr(l, AMax);
        if (mn.trimmed().isEmpty() || mx.trimmed().isEmpty())
            return false;
        double lo = 0, hi = 0;
        Band(nominal, rel, ParseSI(mn), ParseSI(mx), lo, hi);
        return measured < lo || measured > hi;
    };
    if (outside("Att_MinTol", "Att_MaxTol"))
        result = lcAttention;
    if (outside("Fail_MinTol", "Fail_MaxTol"))
        result = lcFail;
    return result;
}

void TXMLSequenceType::DeleteLimits(const TGridRect& ARect, bool AFromGrid) const
{
    TXMLGridType grid = Grid();
    if (!grid.Node().first_child())
        return;
    for (int r = ARect.Top; r <= ARect.Bottom; ++r) {
        pugi::xml_node row = grid.GetRowNode(r);
        if (!row)
            continue;
        for (int c = std::max(ARect.Left, 4); c <= std::min(ARect.Right, 10); ++c) {
            // Columns 4 .. 10 are the seven connection columns.
            QString name = AFromGrid ? grid.GetCell(c, 0) : jx::foundation::JXConsts::SConnectionStrings().value(c - 4);
            for (pugi::xml_node l : FindLimits(row, name))
                row.remove_child(l);
        }
    }
}

} // namespace jx::document
