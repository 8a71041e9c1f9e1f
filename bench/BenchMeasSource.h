#pragma once
// The instrument side of the views' benchmarks: a catalogue of ACount values
// ("Value i", with "U eff", "Cx" and "tan d" where the program has them), the
// one at AFormula (if any) a formula, and the texts of a reading from the
// benchmark's own AText (the serial counts the readings).
#include "views/MeasSource.h"

#include <QStringList>
#include <functional>

namespace jx::bench {

class TBenchMeasSource : public jx::views::IJXMeasSource {
public:
    using TText = std::function<QString(int AIndex, int ASerial)>;
    TBenchMeasSource(int ACount, int AFormula, TText AText) : FFormula(AFormula), FText(std::move(AText))
    {
        for (int i = 0; i < ACount; ++i)
            Captions << QStringLiteral("Value %1").arg(i);
        Captions[1] = QStringLiteral("U eff");
        Captions[11] = QStringLiteral("Cx");
        Captions[24] = QStringLiteral("tan d");
    }
    QStringList Captions;
    int CatalogCount() const override { return int(Captions.size()); }
    QString CatalogCaption(int i) const override { return Captions.value(i); }
    bool CatalogIsFormula(int i) const override { return i == FFormula; }
    int GetMeasValueIdx(const QString& C) const override
    {
        QString c = C;
        c.remove(' ');
        for (int i = 0; i < Captions.size(); ++i)
            if (QString(Captions[i]).remove(' ') == c)
                return i;
        return -1;
    }
    QString GetMeasValueText(int i) const override { return FText(i, ++Serial); }
    QString GetConnectionText() const override { return QStringLiteral("UST A"); }
    bool IsZavra() const override { return true; }
    bool IsSimulation() const override { return true; }
    bool GetMeasuringStopped() const override { return false; }
    void SetMeasuringStopped(bool) override {}
    mutable int Serial = 0;

private:
    const int FFormula;
    const TText FText;
};

} // namespace jx::bench
