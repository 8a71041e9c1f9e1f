#include "remote/MeasValList.h"

#include "remote/Cmd488Interpreter.h"

namespace jx::remote {

using namespace jx::signal;

TMeasValList::TMeasValList()
{
    const std::pair<const char*, TMeasValues> Items[] = {
        {"URMS", rlUEff},          {"DF", rlTgDelta},         {"DF20", rlTgDeltaAt20},   {"PF", rlPowerFactor},
        {"PF20", rlPowerFactAt20}, {"CAPX", rlTestCapPar},    {"FREQ", rlFrequency},     {"IREF", rlIEffRef},
        {"ITEST", rlIEffTest},     {"RESX", rlTestResPar},    {"PWRA", rlApparentPower}, {"PWRP", rlActivePower},
        {"PWRQ", rlReactivePower}, {"PWR25", rlPwrAt2_5kV},   {"PWR10", rlPwrAt10kV},    {"INDX", rlTestIndPar},
        {"RINDX", rlTestResPar},   {"CONN", rlConnection},    {"LNFRQ", rlNoiseFreq},    {"ZX", rlZx},
        {"YX", rlYx}};
    for (const auto& [K, V] : Items)
        AddVal(K, V);
}

void TMeasValList::AddVal(const QByteArray& ACmd, TMeasValues AnId)
{
    FItems.append({ACmd, AnId});
    const QByteArray Short = StripOptionalIdent(ACmd, false);
    if (Short != ACmd)
        FItems.append({Short, AnId});
}

bool TMeasValList::GetVal(const QByteArray& ACmd, TMeasValues& AnId) const
{
    const QByteArray Up = UpCase488(ACmd);
    for (const auto& [K, V] : FItems)
        if (UpCase488(K) == Up) {
            AnId = V;
            return true;
        }
    return false;
}

bool TMeasValList::SetMeasValues(const QByteArray& AString)
{
    SelList.clear();
    const QList<QByteArray> Parts = UpCase488(AString).split(',');
    for (const QByteArray& P : Parts) {
        TMeasValues Kind;
        if (!GetVal(P.trimmed(), Kind))
            return false;
        SelList.append(Kind);
    }
    MeasValues = AString;
    return true;
}

QByteArray TMeasValList::GetMeasResults(const std::function<QByteArray(TMeasValues)>& AValueText) const
{
    QByteArray R;
    for (int i = 0; i < SelList.size(); ++i) {
        if (i > 0)
            R += ", ";
        R += AValueText(SelList[i]);
    }
    return R;
}

QList<TMeasValues> TMeasValList::Kinds() const
{
    QList<TMeasValues> R;
    for (const auto& [K, V] : FItems)
        if (!R.contains(V))
            R.append(V);
    return R;
}

} // namespace jx::remote
