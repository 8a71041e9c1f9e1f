#pragma once
// Calibration factor calculation: from the results tables of the calibration
// page, a new factor (GainFact) and phase for the gain stages of both current
// sensors (intern table) and for their shunts (datron table). Each element's
// factor e and phase correction phi make the sum of the rows' relative
// deviations vanish; the sums are linear in e and phi, so the winner on the
// search grid is found in closed form (the grid point nearest the zero, as
// the exhaustive walk over the grid would pick it). The operator accepts each
// result through the installed user services.
#include "instrument/CurrentSensor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace jx::instrument {

// Columns of a results table (row 0 holds the titles).
namespace calcol {
constexpr int TestValue = 1, RefShunt = 3, RefGain = 5, RefFactor = 6, TestShunt = 7, TestGain = 9,
              TestFactor = 10, RefReading = 11, TestReading = 12, Phase = 13, PhaseCorr = 14, Frequency = 20,
              Adj = 21;
}

enum TCalibSide { csReference, csTest };

// One usable row: test value, corrected readings, phase in radians.
struct TCalibPoint {
    double V = 0, R = 0, T = 0, P = 0;
};

// A search grid: Lo + k * Step for k = 0 .. Count-1 (the last one <= Hi).
struct TCalibGrid {
    double Lo = 0, Step = 1;
    int64_t Count = 1;
    double At(int64_t K) const { return Lo + double(K) * Step; }
};
TCalibGrid MakeGrid(double Lo, double Hi, double Step);

TCalibGrid FactorGrid();                     // 0.95 .. 1.05, 1e-7
TCalibGrid PhaseGrid(double Lo, double Hi);  // 1e-8 rad

// Relative deviation of one row for factor E (Fr, Ft: partner factors).
double CalibDeviation(const TCalibPoint& Row, double E, bool Relative, TCalibSide Side, double Fr, double Ft);

// Index of the winning factor and phase on their grids, closed form.
int64_t FindFactorIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G, bool Relative, TCalibSide Side,
                        double Fr, double Ft);
int64_t FindPhaseIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G);

// The walk over every grid point (the reference the closed forms answer to;
// tests and the benchmark use it).
int64_t ExhaustiveFactorIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G, bool Relative,
                              TCalibSide Side, double Fr, double Ft);
int64_t ExhaustivePhaseIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G);

// Outcome of one search.
struct TCalibStep {
    int Answer = 0;  // mrYes, mrNo, mrCancel
    double E = 1.0;
    double Phi = 0.0;
    QString Report;
    QList<int> LeftOut;  // table rows left out (zero or unreadable values)
};

class TCalibFactorCalc {
public:
    using TTable = QList<QStringList>;

    TCalibFactorCalc(jx::instrument::TCurrentSensor& ARef, jx::instrument::TCurrentSensor& ATest);

    TTable InternTable;
    TTable DatronTable;

    // The status line: the step that runs.
    std::function<void(const QString&)> OnStatus;
    // "SettingsChanged": the settings are stored.
    std::function<void()> OnSettingsChanged;
    // The operator uses the values: the calibration frequency (none when no
    // row had one: it stays), store, reload the calibration grid.
    std::function<void(std::optional<double>)> OnUseValues;
    // The operator stores them permanently.
    std::function<void()> OnStorePermanently;
    // The operator declined or cancelled: the page's factor copies take the present values.
    std::function<void()> OnDiscard;

    // The gain-stage chain from the intern table; false when cancelled or impossible.
    bool CalcCalibration();
    // The shunt calculation from the datron table; false when cancelled.
    bool CalcExtCalibration();

    TCalibStep FindGainFactor(int RefGain, int TestGain, bool Relative, TCalibSide Side);
    TCalibStep FindShuntFactor(int RefShunt, int TestShunt, bool Relative, TCalibSide Side);
    // One datron step, applied on Yes; false when the operator cancelled.
    bool CalibrateShunt(int RefShunt, int TestShunt, bool Relative, TCalibSide Side);

    // Mean frequency of the rows whose frequency is not 0.
    static std::optional<double> MeanFrequency(const TTable& Table);

private:
    struct TSelection {
        std::vector<TCalibPoint> Rows;
        QList<int> LeftOut;
    };
    TSelection Select(const TTable& Table, int RefCol, int RefIdx, int TestCol, int TestIdx) const;
    TCalibStep Search(const TTable& Table, bool Datron, int RefIdx, int TestIdx, bool Relative, TCalibSide Side,
                      jx::instrument::TAmplifier& Element, double Fr, double Ft, const QString& Header,
                      const QString& Line);
    void Status(const QString& S) const
    {
        if (OnStatus)
            OnStatus(S);
    }
    void FinalQuestions(const TTable& Table, bool SettingsFirst);

    jx::instrument::TCurrentSensor& FRef;
    jx::instrument::TCurrentSensor& FTest;
    // Recorded factors e and phases per element (partners of later steps).
    std::vector<double> FRefE, FTestE, FRefPhi, FTestPhi;
};

} // namespace jx::instrument
