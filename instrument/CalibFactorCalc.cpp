/*
 * Turns measured table rows into a new gain factor and phase for single sensor elements and
 * applies what the operator accepts. Rows that match an element pair are gathered by Select,
 * Search finds factor and phase at the zero of the summed deviations, and the operator's answer
 * decides whether the element is changed. After each step the element's present factor and phase
 * are recorded in FRefE, FTestE, FRefPhi and FTestPhi, where later steps look up their partner.
 * The order of steps therefore matters: a relative result is no better than the partner recorded
 * before it. CalcCalibration and CalcExtCalibration size these arrays anew for gains or shunts, so
 * they must come before the single-step methods.
 */
#include "instrument/CalibFactorCalc.h"

#include "foundation/StrTools.h"
#include "platform/UiServices.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::instrument {

using jx::instrument::TAmplifier;
using namespace jx::platform;

namespace {

// The factor range spans 0.1 in steps of 1e-7, about a million grid points. A result on either end
// counts as not found in Search.
constexpr double FactorLo = 0.95, FactorHi = 1.05, FactorStep = 1e-7;
// In radians, so the datron phase may be corrected by about 0.057 degrees either way.
constexpr double DatronPhiLo = -0.001, DatronPhiHi = 0.001, PhiStep = 1e-8;
constexpr double RadToDeg = 180.0 / std::numbers::pi;

// Tries the units in the order given and takes the first that yields a finite number. Value is
// meant for use only when the result is true. Infinities and NaN are refused because a single one
// would spoil the sums over all rows.
bool ReadNumber(const QStringList& Row, int Col, const QStringList& Units, double& Value)
{
    // A row shorter than the table's full width counts as unreadable instead of being indexed past
    // its end.
    if (Col >= Row.size())
        return false;
    const QString cell = Row[Col].trimmed();
    if (cell.isEmpty())
        return false;
    for (const QString& u : Units)
        if (jx::foundation::UnitStrToFloat(cell, Value, u) && std::isfinite(Value))
            return true;
    return false;
}

// Accepts a whole number written as a float, such as 3.0, and refuses 2.5. The limit of 1e6 keeps
// the conversion to int defined. Negative numbers pass, so callers that index with the result
// check the sign themselves. Index stays untouched on failure.
bool ReadIndex(const QStringList& Row, int Col, int& Index)
{
    double v = 0;
    if (!ReadNumber(Row, Col, {QString()}, v) || v != std::floor(v) || std::abs(v) > 1e6)
        return false;
    Index = int(v);
    return true;
}

// The grid point of the clamped zero and its neighbours, judged like the walk
// judges them: the smallest square sum, the earlier one on a tie.
template <class TSum>
int64_t NearestOnGrid(const TCalibGrid& G, double Zero, TSum Sum)
{
    // Fractional grid position of the zero: with Lo 0.95, Step 1e-7 and a zero at 1.0000123 this
    // is about 500123.
    double k = (Zero - G.Lo) / G.Step;
    int64_t centre = 0;
    // A zero from a division by 0 is infinite or NaN and leaves the centre at 0. Clamping comes
    // before rounding, so a zero far outside the grid cannot overflow the integer and ends at the
    // nearer edge.
    if (std::isfinite(k))
        centre = int64_t(std::llround(std::clamp(k, 0.0, double(G.Count - 1))));
    // Two neighbours on each side absorb the rounding in the division above; the real sum then
    // decides among at most five points. The bounds keep them on the grid.
    const int64_t from = std::max<int64_t>(0, centre - 2), to = std::min<int64_t>(G.Count - 1, centre + 2);
    // Close to the largest double, so an ordinary square sum beats it at the first point.
    double best = 1.7e308;
    int64_t win = from;
    for (int64_t i = from; i <= to; ++i) {
        double s = Sum(G.At(i));
        if (s * s < best) {
            best = s * s;
            win = i;
        }
    }
    return win;
}

// Every grid point in order: the smallest square sum wins, a later point
// only when strictly smaller.
template <class TSum>
int64_t WalkGrid(const TCalibGrid& G, TSum Sum)
{
    // Same start value and same strict comparison as in NearestOnGrid; both must change together
    // or the two searches may differ on ties. If no sum compares smaller, index 0 is returned.
    double best = 1.7e308;
    int64_t win = 0;
    for (int64_t k = 0; k < G.Count; ++k) {
        const double s = Sum(G.At(k));
        if (s * s < best) {
            best = s * s;
            win = k;
        }
    }
    return win;
}

QString IntList(const QList<int>& L)
{
    QStringList s;
    for (int i : L)
        s << QString::number(i);
    return s.join(QStringLiteral(", "));
}

} // namespace

// Estimates the number of steps by division, then corrects it with the same expression that At
// uses, so that the last point does not exceed Hi in floating point either. With Lo 0, Hi 1 and
// Step 0.35 the estimate is 3, 1.05 is too high, n drops to 2 and Count becomes 3: 0, 0.35 and
// 0.7.
TCalibGrid MakeGrid(double Lo, double Hi, double Step)
{
    TCalibGrid g{Lo, Step, 1};
    // Written as negated comparisons so that NaN also ends here, with a grid of the single point
    // Lo.
    if (!(Hi >= Lo) || !(Step > 0))
        return g;
    int64_t n = int64_t(std::floor((Hi - Lo) / Step + 0.5));
    while (n > 0 && Lo + double(n) * Step > Hi)
        --n;
    while (Lo + double(n + 1) * Step <= Hi)
        ++n;
    g.Count = n + 1;
    return g;
}

TCalibGrid FactorGrid() { return MakeGrid(FactorLo, FactorHi, FactorStep); }

TCalibGrid PhaseGrid(double Lo, double Hi) { return MakeGrid(Lo, Hi, PhiStep); }

double CalibDeviation(const TCalibPoint& Row, double E, bool Relative, TCalibSide Side, double Fr, double Ft)
{
    if (!Relative)
        return Side == csReference ? E * Row.R / Row.V - 1.0 : E * Row.T / Row.V - 1.0;
    return Side == csReference ? E * Row.R / (Row.T * Ft) - 1.0 : E * Row.T / (Row.R * Fr) - 1.0;
}

// Each deviation is e times a ratio minus 1, so the sum over n rows is a straight line with its
// zero at n / A. Two rows with ratios 0.998 and 1.000 give A = 1.998 and a zero near 1.001001,
// which is index 510010 on the factor grid. Without rows the result is index 0.
int64_t FindFactorIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G, bool Relative, TCalibSide Side,
                        double Fr, double Ft)
{
    auto sum = [&](double e) {
        double s = 0;
        for (const TCalibPoint& r : Rows)
            s += CalibDeviation(r, e, Relative, Side, Fr, Ft);
        return s;
    };
    // S(e) = e * A - n.
    double a = 0;
    // The deviation at e = 1 plus 1 is the row's bare ratio, so the slope comes from the same
    // formula as the sum and cannot drift apart from it.
    for (const TCalibPoint& r : Rows)
        a += CalibDeviation(r, 1.0, Relative, Side, Fr, Ft) + 1.0;
    return NearestOnGrid(G, double(Rows.size()) / a, sum);
}

// The zero lies at minus the mean phase: rows with 0.0004 and 0.0006 rad give -0.0005, index 50000
// on the datron grid. Without rows the result is index 0.
int64_t FindPhaseIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G)
{
    auto sum = [&](double phi) {
        double s = 0;
        for (const TCalibPoint& r : Rows)
            s += r.P + phi;
        return s;
    };
    // S(phi) = sum P + n * phi.
    double p = 0;
    for (const TCalibPoint& r : Rows)
        p += r.P;
    return NearestOnGrid(G, -p / double(Rows.size()), sum);
}

// Goes through all rows again at each grid point, about a million times on the factor grid. Its
// sum must stay identical to the one in FindFactorIndex for the two to be comparable.
int64_t ExhaustiveFactorIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G, bool Relative,
                              TCalibSide Side, double Fr, double Ft)
{
    return WalkGrid(G, [&](double e) {
        double s = 0;
        for (const TCalibPoint& r : Rows)
            s += CalibDeviation(r, e, Relative, Side, Fr, Ft);
        return s;
    });
}

int64_t ExhaustivePhaseIndex(const std::vector<TCalibPoint>& Rows, const TCalibGrid& G)
{
    return WalkGrid(G, [&](double phi) {
        double s = 0;
        for (const TCalibPoint& r : Rows)
            s += r.P + phi;
        return s;
    });
}

// ---- the calculation ---------------------------------------------------------

TCalibFactorCalc::TCalibFactorCalc(jx::instrument::TCurrentSensor& ARef, jx::instrument::TCurrentSensor& ATest)
    : FRef(ARef), FTest(ATest)
{
}

// Averages over the whole table, whichever elements the rows belong to. Unreadable and zero
// frequencies do not count: 50, 0 and 52 give 51. An empty result tells the receiver that there is
// nothing to set.
std::optional<double> TCalibFactorCalc::MeanFrequency(const TTable& Table)
{
    double sum = 0;
    int n = 0;
    for (qsizetype r = 1; r < Table.size(); ++r) {
        double f = 0;
        if (ReadNumber(Table[r], calcol::Frequency, {QStringLiteral("Hz"), QString()}, f) && f != 0) {
            sum += f;
            ++n;
        }
    }
    if (n == 0)
        return std::nullopt;
    return sum / n;
}

// Sorts the rows in three ways: rows of other elements are passed over silently, matching rows
// with bad values go into LeftOut by their table row number, and the rest become points.
TCalibFactorCalc::TSelection TCalibFactorCalc::Select(const TTable& Table, int RefCol, int RefIdx, int TestCol,
                                                      int TestIdx) const
{
    TSelection s;
    const QStringList va = {QStringLiteral("A"), QStringLiteral("V"), QString()};
    const QStringList plain = {QString()};
    const QStringList deg = {QStringLiteral("°"), QString()};
    for (qsizetype r = 1; r < Table.size(); ++r) {
        const QStringList& row = Table[r];
        int ri = -1, ti = -1;
        if (!ReadIndex(row, RefCol, ri) || !ReadIndex(row, TestCol, ti) || ri != RefIdx || ti != TestIdx)
            continue;
        double v = 0, rr = 0, rf = 0, tr = 0, tf = 0, p1 = 0, p2 = 0;
        bool ok = ReadNumber(row, calcol::TestValue, va, v) && ReadNumber(row, calcol::RefReading, va, rr) &&
                  ReadNumber(row, calcol::RefFactor, plain, rf) && ReadNumber(row, calcol::TestReading, va, tr) &&
                  ReadNumber(row, calcol::TestFactor, plain, tf) && ReadNumber(row, calcol::Phase, deg, p1) &&
                  ReadNumber(row, calcol::PhaseCorr, deg, p2);
        // The test value and the readings serve as divisors in CalibDeviation, and a zero factor
        // would make a corrected reading zero as well. Phase values may be 0, so they only have to
        // be readable.
        if (!ok || v == 0 || rr == 0 || rf == 0 || tr == 0 || tf == 0) {
            s.LeftOut.append(int(r));
            continue;
        }
        // The readings are taken with the factor that the table lists beside them. Measured phase
        // and phase correction are added in degrees and stored in radians.
        s.Rows.push_back({v, rr * rf, tr * tf, (p1 + p2) / RadToDeg});
    }
    return s;
}

// Finds factor and phase for one element and asks the operator, but changes no sensor; the caller
// applies the result. E is the multiplier for the corrected reading, while the element's GainFact
// is its reciprocal.
TCalibStep TCalibFactorCalc::Search(const TTable& Table, bool Datron, int RefIdx, int TestIdx, bool Relative,
                                    TCalibSide Side, TAmplifier& Element, double Fr, double Ft,
                                    const QString& Header, const QString& Line)
{
    TCalibStep st;
    // Each early return below leaves this answer, so the caller keeps the element as it is and
    // goes on with the next step.
    st.Answer = mrNo;
    const TSelection sel = Datron ? Select(Table, calcol::RefShunt, RefIdx, calcol::TestShunt, TestIdx)
                                  : Select(Table, calcol::RefGain, RefIdx, calcol::TestGain, TestIdx);
    st.LeftOut = sel.LeftOut;
    const QString leftOut = sel.LeftOut.isEmpty()
                                ? QString()
                                : QStringLiteral("\r\nLeft out (zero or unreadable values): rows %1")
                                      .arg(IntList(sel.LeftOut));
    auto tell = [&](const QString& Text) {
        UiServices().MessageBox(Text + leftOut, QString(), {mbOK}, mtError, mbOK);
    };
    // A datron step without rows is always reported. An intern step is reported only when rows
    // were left out; a pair that was never measured is passed over without a message.
    if (sel.Rows.empty()) {
        if (Datron)
            tell(Side == csReference
                     ? QString::asprintf("No Measurements for Ref Shunt %d to Test Shunt %d\r\nCalculation aborted!",
                                         RefIdx, TestIdx)
                     : QString::asprintf("No Measurements for Test Shunt %d to Ref Shunt %d\r\nCalculation aborted!",
                                         TestIdx, RefIdx));
        else if (!sel.LeftOut.isEmpty())
            tell(QString::asprintf("No Measurements for Ref Gain %d to Test Gain %d", RefIdx, TestIdx));
        return st;
    }
    const TCalibGrid fg = FactorGrid();
    const int64_t k = FindFactorIndex(sel.Rows, fg, Relative, Side, Fr, Ft);
    st.E = fg.At(k);
    // The search clamps to the grid, so an end point means that the zero lies at or beyond the
    // limit. E is already set by then, but the answer stays No.
    if (k == 0 || k == fg.Count - 1) {
        tell(QString::asprintf("No Factor found in range[%g,%g], Step %g\r\nCalculation aborted!", FactorLo, FactorHi,
                               FactorStep));
        return st;
    }
    // The datron range is fixed, while the intern one follows the data: twice the magnitude of the
    // smallest signed phase. Phases of 0.0002 and 0.0003 rad give a range of ±0.0004, which holds
    // the wanted -0.00025.
    double lo = DatronPhiLo, hi = DatronPhiHi;
    if (!Datron) {
        double m = sel.Rows.front().P;
        for (const TCalibPoint& r : sel.Rows)
            m = std::min(m, r.P);
        lo = -2 * std::abs(m);
        hi = 2 * std::abs(m);
    }
    const TCalibGrid pg = PhaseGrid(lo, hi);
    const int64_t j = FindPhaseIndex(sel.Rows, pg);
    st.Phi = pg.At(j);
    // An end point of the phase grid stops only a relative search; an absolute one carries on with
    // that phase.
    if (Relative && (j == 0 || j == pg.Count - 1)) {
        tell(QString::asprintf("No phi found in range[%g,%g], Step %g\r\nCalculation aborted!", lo, hi, PhiStep));
        return st;
    }
    QString text = Header +
                   QString::asprintf("\r\nOld Factor: %.7f\r\nNew Factor: %.7f PhCorr : %.5g°", Element.GainFact,
                                     1.0 / st.E, st.Phi * RadToDeg) +
                   Line;
    // Lists for each row the target, the corrected reading, the remaining deviation in ppm and the
    // remaining phase, all with the new values applied.
    for (const TCalibPoint& r : sel.Rows) {
        const double corrected = st.E * (Side == csReference ? r.R : r.T);
        const double d = CalibDeviation(r, st.E, Relative, Side, Fr, Ft);
        text += QString::asprintf("%.7f %.7f -> %5f ppm %.5g°\r\n", r.V, corrected, d * 1e6,
                                  (r.P + st.Phi) * RadToDeg);
    }
    text += leftOut;
    text += QStringLiteral("\r\nDo you want to accept this value?");
    st.Report = text;
    st.Answer = UiServices().MessageBox(text, QString(), {mbYes, mbNo, mbCancel}, mtConfirmation, mbYes);
    return st;
}

// Both indices must exist in the sensors and in the recorded factors, even though only one side is
// calibrated. Header and line vary only the report text.
TCalibStep TCalibFactorCalc::FindGainFactor(int RefGain, int TestGain, bool Relative, TCalibSide Side)
{
    TAmplifier& el = Side == csReference ? *FRef.Gains[size_t(RefGain)] : *FTest.Gains[size_t(TestGain)];
    QString header, line;
    if (!Relative) {
        header = QString::asprintf("Ref Gain %d", RefGain);
        line = QStringLiteral("\r\nNach Korrektur\r\n\r\n");
    } else if (Side == csReference) {
        header = QString::asprintf("Ref Gain %d", RefGain);
        line = QStringLiteral("\r\nAfter Correction\r\n\r\n");
    } else {
        header = QString::asprintf("DUT Gain %d", TestGain);
        line = QStringLiteral("\r\nAfter correction\r\n\r\n");
    }
    // Both recorded factors are handed on; CalibDeviation uses the one of the partner, and neither
    // in an absolute step.
    return Search(InternTable, false, RefGain, TestGain, Relative, Side, el, FRefE[size_t(RefGain)],
                  FTestE[size_t(TestGain)], header, line);
}

TCalibStep TCalibFactorCalc::FindShuntFactor(int RefShunt, int TestShunt, bool Relative, TCalibSide Side)
{
    TAmplifier& el = Side == csReference ? *FRef.Shunts[size_t(RefShunt)] : *FTest.Shunts[size_t(TestShunt)];
    // Both names are read in every case, so both shunts must exist for an absolute step too.
    const QString rn = FRef.Shunts[size_t(RefShunt)]->Name, tn = FTest.Shunts[size_t(TestShunt)]->Name;
    QString header, line;
    if (!Relative && Side == csReference) {
        header = QString::asprintf("Ref Shunt %d abs to TestCurrent", RefShunt);
        line = QStringLiteral("\r\nAfter Correction\r\n\r\n");
    } else if (!Relative) {
        header = QString::asprintf("Test Shunt %d abs to TestCurrent", TestShunt);
        line = QStringLiteral("\r\nNach Korrektur\r\n\r\n");
    } else if (Side == csReference) {
        // The two-argument form of arg replaces both places at once, so a percent sign in a shunt
        // name is not taken for a place marker.
        header = QStringLiteral("Ref \"%1\" rel to DUT \"%2\"").arg(rn, tn);
        line = QStringLiteral("\r\nAfter Correction\r\n\r\n");
    } else {
        header = QStringLiteral("Dut  \"%1\" rel to Ref \"%2\"").arg(tn, rn);
        line = QStringLiteral("\r\nAfter correction\r\n\r\n");
    }
    return Search(DatronTable, true, RefShunt, TestShunt, Relative, Side, el, FRefE[size_t(RefShunt)],
                  FTestE[size_t(TestShunt)], header, line);
}

// Returns false only on Cancel. After No, or when the search found nothing, the run goes on and
// the element's present values are recorded.
bool TCalibFactorCalc::CalibrateShunt(int RefShunt, int TestShunt, bool Relative, TCalibSide Side)
{
    Status(QStringLiteral("Calibrating %1 shunt %2 (%3)")
               .arg(Side == csReference ? QStringLiteral("Ref") : QStringLiteral("Test"))
               .arg(Side == csReference ? RefShunt : TestShunt)
               .arg(Relative ? QStringLiteral("relative") : QStringLiteral("absolute")));
    const TCalibStep st = FindShuntFactor(RefShunt, TestShunt, Relative, Side);
    if (st.Answer == mrCancel)
        return false;
    jx::instrument::TCurrentSensor& Sensor = Side == csReference ? FRef : FTest;
    const int Idx = Side == csReference ? RefShunt : TestShunt;
    const TAmplifier& el = *Sensor.Shunts[size_t(Idx)];
    // In a relative step both forms leave the test phase minus the reference phase at -Phi. With a
    // reference phase of 0.0002 and Phi -0.0005 the test shunt gets 0.0007. An absolute reference
    // step sets phase 0, the point from which the other phases count.
    if (st.Answer == mrYes)
        Sensor.SetShuntFactors(Idx, 1.0 / st.E,
                               Side == csReference ? (Relative ? st.Phi + FTestPhi[size_t(TestShunt)] : 0.0)
                                                   : FRefPhi[size_t(RefShunt)] - st.Phi);
    // A declined step hands on the factor the element keeps.
    const size_t i = size_t(Side == csReference ? RefShunt : TestShunt);
    (Side == csReference ? FRefE : FTestE)[i] = 1.0 / el.GainFact;
    (Side == csReference ? FRefPhi : FTestPhi)[i] = el.Phase;
    return true;
}

// SettingsFirst decides whether a settings change is reported before the first question or only
// after it is accepted. The second question follows only an accepted first one; declining it
// leaves the values in use without storing them permanently, and OnDiscard is not called.
void TCalibFactorCalc::FinalQuestions(const TTable& Table, bool SettingsFirst)
{
    if (SettingsFirst && OnSettingsChanged)
        OnSettingsChanged();
    if (UiServices().MessageBox(QStringLiteral("\r\nDo you want to use the calibration values?"), QString(),
                                {mbOK, mbCancel}, mtConfirmation, mbOK) == mrOk) {
        if (OnUseValues)
            OnUseValues(MeanFrequency(Table));
        if (!SettingsFirst && OnSettingsChanged)
            OnSettingsChanged();
        if (UiServices().MessageBox(QStringLiteral("\r\nDo you want to store the calibration values permanently?"),
                                    QString(), {mbOK, mbCancel}, mtConfirmation, mbOK) == mrOk &&
            OnStorePermanently)
            OnStorePermanently();
    } else if (OnDiscard) {
        OnDiscard();
    }
}

bool TCalibFactorCalc::CalcCalibration()
{
    // The chain below indexes gains 0 to 3 of both sensors. Nothing has been changed yet, so this
    // exit does not call OnDiscard.
    if (FRef.Gains.size() < 4 || FTest.Gains.size() < 4) {
        UiServices().MessageBox(QStringLiteral("The gain calibration needs four gain stages in both sensors."),
                                QString(), {mbOK}, mtError, mbOK);
        return false;
    }
    // Factor 1 and phase 0 are neutral partners until a step records real ones.
    FRefE.assign(FRef.Gains.size(), 1.0);
    FTestE.assign(FTest.Gains.size(), 1.0);
    FRefPhi.assign(FRef.Gains.size(), 0.0);
    FTestPhi.assign(FTest.Gains.size(), 0.0);
    struct TChainStep {
        int R, T;
        bool Relative;
        TCalibSide Side;
    };
    // Only the first step is tied to the test value. Each later one leans on a partner already
    // recorded: Test 0 on Ref 0, Ref 1 on Test 0, Test 1 on Ref 0, Ref 2 on Test 1, and so on.
    // Reordering would make a step use the neutral start values.
    static const TChainStep chain[] = {
        {0, 0, false, csReference}, {0, 0, true, csTest}, {1, 0, true, csReference}, {0, 1, true, csTest},
        {2, 1, true, csReference},  {1, 2, true, csTest}, {3, 2, true, csReference}, {2, 3, true, csTest},
    };
    int n = 0;
    for (const TChainStep& c : chain) {
        ++n;
        Status(QStringLiteral("Calibration step %1 of 8: %2 gain %3")
                   .arg(n)
                   .arg(c.Side == csReference ? QStringLiteral("Ref") : QStringLiteral("Test"))
                   .arg(c.Side == csReference ? c.R : c.T));
        const TCalibStep st = FindGainFactor(c.R, c.T, c.Relative, c.Side);
        // Steps accepted before the cancel stay in the sensors; OnDiscard lets the owner take note
        // of them.
        if (st.Answer == mrCancel) {
            if (OnDiscard)
                OnDiscard();
            return false;
        }
        jx::instrument::TCurrentSensor& Sensor = c.Side == csReference ? FRef : FTest;
        const int Idx = c.Side == csReference ? c.R : c.T;
        const TAmplifier& el = *Sensor.Gains[size_t(Idx)];
        // Steps 1 and 2 count the phase of reference gain 0 as 0. From step 3 on the partner's
        // recorded phase is used, with the same signs as in CalibrateShunt.
        if (st.Answer == mrYes)
            Sensor.SetGainFactors(Idx, 1.0 / st.E,
                                  n == 1                ? 0.0
                                  : c.Side == csTest    ? (n == 2 ? 0.0 : FRefPhi[size_t(c.R)]) - st.Phi
                                                        : st.Phi + FTestPhi[size_t(c.T)]);
        // Read back from the element, not from the search, so a declined step also records a
        // usable partner: a kept GainFact of 0.998 gives e = 1.002004.
        const size_t i = size_t(c.Side == csReference ? c.R : c.T);
        (c.Side == csReference ? FRefE : FTestE)[i] = 1.0 / el.GainFact;
        (c.Side == csReference ? FRefPhi : FTestPhi)[i] = el.Phase;
    }
    Status(QString());
    FinalQuestions(InternTable, true);
    return true;
}

// The table itself sets the steps and their order here, so a shunt used as partner should have its
// row before the rows that lean on it. A pair listed in several rows is calculated once per row,
// each time from all rows of that pair.
bool TCalibFactorCalc::CalcExtCalibration()
{
    FRefE.assign(FRef.Shunts.size(), 1.0);
    FTestE.assign(FTest.Shunts.size(), 1.0);
    FRefPhi.assign(FRef.Shunts.size(), 0.0);
    FTestPhi.assign(FTest.Shunts.size(), 0.0);
    bool go = true;
    for (qsizetype r = 1; go && r < DatronTable.size(); ++r) {
        const QStringList& row = DatronTable[r];
        int rs = -1, ts = -1;
        if (!ReadIndex(row, calcol::RefShunt, rs) || !ReadIndex(row, calcol::TestShunt, ts) || rs < 0 || ts < 0)
            continue;
        // A shunt the sensors do not have cannot be calibrated.
        if (size_t(rs) >= FRef.Shunts.size() || size_t(ts) >= FTest.Shunts.size())
            continue;
        // A missing cell gives an empty text and so falls into the relative calibration of the
        // test shunt below.
        const QString adj = calcol::Adj < row.size() ? row[calcol::Adj].trimmed() : QString();
        if (adj.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
            // Cancelling the reference step skips the test step and also ends the loop.
            go = CalibrateShunt(rs, ts, false, csReference) && CalibrateShunt(rs, ts, false, csTest);
        } else {
            // R adjusts the reference to the test shunt; other texts adjust the test shunt to the
            // reference.
            const bool ref = adj.compare(QLatin1String("R"), Qt::CaseInsensitive) == 0;
            go = CalibrateShunt(rs, ts, true, ref ? csReference : csTest);
        }
    }
    Status(QString());
    if (!go) {
        if (OnDiscard)
            OnDiscard();
        return false;
    }
    FinalQuestions(DatronTable, false);
    return true;
}

} // namespace jx::instrument
