#include "app/HeadlessMonitor.h"

#include "app/JXInstrument.h"
#include "foundation/JXConsts.h"

namespace jx::app {

THeadlessMonitor::THeadlessMonitor(IJXInstrument& AFW, std::FILE* AOut, int AIntervalMs) : FW(AFW), FOut(AOut)
{
    FTimer.setInterval(AIntervalMs);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { PrintIfChanged(); });
    FTimer.start();
}

QString THeadlessMonitor::Line() const
{
    using namespace jx::foundation;
    QString L = FW.IsHVOn() ? QStringLiteral("HV on ") : QStringLiteral("HV off");
    for (const QString& C : {JXConsts::SrlUEff(), JXConsts::SrlIEffTest(), JXConsts::SrlFrequency(),
                             JXConsts::SrlTestCapPar(), JXConsts::SrlTgDelta()}) {
        const int Idx = FW.GetMeasValueIdx(C);
        if (Idx >= 0)
            L += QStringLiteral(" | %1 %2").arg(C, FW.GetMeasValueText(Idx).trimmed());
    }
    return L;
}

bool THeadlessMonitor::PrintIfChanged()
{
    const QString L = Line();
    if (L == FLast && ++FSame < 5)
        return false;
    FLast = L;
    FSame = 0;
    std::fprintf(FOut, "JX6105a: %s\n", L.toUtf8().constData());
    std::fflush(FOut);
    return true;
}

} // namespace jx::app
