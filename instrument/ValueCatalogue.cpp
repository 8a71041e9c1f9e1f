// The measured-value catalogue, the display query and the value formatting.
#include "instrument/ValueCatalogue.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <cmath>

#include <QHash>

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "instrument/CurrentSensor.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"

namespace jx::instrument {

using namespace jx::signal;
using jx::foundation::FloatToResStrHyst;
using jx::foundation::FloatToResStrW;
using jx::foundation::FloatToStrFmt;
using jx::foundation::FloatToUnitStrW;
using jx::platform::FloatToStrF;

namespace {

// Unit texts of the catalogue (translatable once the language manager provides them).
struct TUnitTexts {
    // One shared copy of the unit strings. The entry table stores the addresses of these members
    // instead of the texts, so the members have to stay at a fixed address for as long as the
    // table is in use.
    QString V = QStringLiteral("V"), A = QStringLiteral("A"), Hz = QStringLiteral("Hz"), VA_ = QStringLiteral("V/A"),
            AV = QStringLiteral("A/V"), F = QStringLiteral("F"), Ohm = QString(QChar(0x03A9)), H = QStringLiteral("H"),
            VA = QStringLiteral("VA"), W = QStringLiteral("W"), VAR = QStringLiteral("VAR"),
            CRad = QStringLiteral("CRad");
};
// Builds the texts on first use and returns the same object from then on. Being a function static,
// it lives until the program ends, which keeps the pointers taken from it in Init valid.
const TUnitTexts& Units()
{
    static const TUnitTexts U;
    return U;
}

// Says when a table row makes it into the list: cAll rows are taken every time, the others only if
// the matching host query (IsZavra, Is6085, ExpertView) returns true while Init runs.
enum TCond { cAll, cZavra, c6085, cExpert };

// One row of the table in Init, from which at most one list entry is made. The field order
// matters, because the rows are written as plain aggregate initialisers without field names.
struct TEntryDef {
    const char16_t* Caption; // null: separator
    TMeasValues Kind;
    // Either this pointer or PlainUnit is set in a row and the other is null. This one points into
    // the shared unit texts; PlainUnit is a literal that is converted into a string of its own.
    const QString* Unit;
    const char16_t* PlainUnit;
    int Digits;
    bool Fixed;
    int Ext;
    // UTF-8 bytes written as hex escapes. Where a degree sign is followed by the letter C the
    // literal is split in two, since C is a hex digit and would otherwise be read as part of the
    // escape.
    const char* PrintLabel;
    TCond Cond;
};

// Text for a test connection. The names have to stand in the order of the TConnection values, as
// the value is the index; a value at or above ConnectionCount falls back to the first name, "UST
// A".
QString Connections(TConnection C)
{
    static const char* const Names[ConnectionCount] = {"UST A", "UST B", "UST A&B", "GST A&B",
                                                       "GSTg A", "GSTg B", "GSTg A&B"};
    return QString::fromLatin1(Names[int(C) < ConnectionCount ? int(C) : 0]);
}

bool IsNaN(double v) { return std::isnan(v); }

// The caption in the current language: the message-catalogue entry with that English text.
QString Translated(const QString& English)
{
    // The reverse index from English text to message id is built once, on the first call, and only
    // from constants whose name starts with "Srl". If two of them share the same English text, the
    // later one replaces the earlier in the hash.
    static const QHash<QString, jx::foundation::TJXConst> Ids = [] {
        QHash<QString, jx::foundation::TJXConst> H;
        for (int i = 0; i < jx::foundation::jcCount; ++i) {
            const auto Id = jx::foundation::TJXConst(i);
            if (jx::foundation::JXConstName(Id).startsWith(QLatin1String("Srl")))
                H.insert(jx::foundation::JXConstDefault(Id), Id);
        }
        return H;
    }();
    // The id is cached but the translated text is fetched anew at each call. A caption without a
    // matching message comes back unchanged, so a new table row works before it has a translation.
    const auto It = Ids.find(English);
    return It == Ids.end() ? English : jx::foundation::JXConst(*It);
}

// Shorthand for FloatToUnitStrW with its fifth argument held at true. Note that the parameter
// order is unit, width, digits, value, and that Fixed and Strip are off unless a caller asks for
// them.
QString U(const QString& Unit, int Width, int Digits, double Value, bool Fixed = false, bool Strip = false)
{
    return FloatToUnitStrW(Unit, Width, Digits, Value, true, Fixed, Strip);
}

QString DegMinSec(double Deg, bool WithSeconds, bool SecondsStrip)
{
    // The split works on the magnitude, because floor rounds towards minus infinity: -1.5 would
    // otherwise become -2 degrees. The sign is put in front separately, and zero gets a plus.
    const double d = std::fabs(Deg);
    const double whole = std::floor(d);
    const double minutes = std::floor((d - whole) * 60);
    const double seconds = ((d - whole) * 60 - minutes) * 60;
    QString S = Deg >= 0 ? QStringLiteral("+") : QStringLiteral("-");
    S += U(QStringLiteral("°"), 2, 0, whole, true) + U(QStringLiteral("'"), 2, 0, minutes, true);
    // With seconds, they are cut to a whole number, 28 in the example of 28.125. Without, the
    // seconds part follows with two digits and no unit, and only there does SecondsStrip have an
    // effect.
    if (WithSeconds)
        S += U(QStringLiteral("''"), 2, 0, std::floor(seconds), true);
    else
        S += U(QString(), 0, 2, seconds, false, SecondsStrip);
    return S;
}

// The prefix hysteresis state of one kind for one display: read at its start, written back at
// its end (the display query runs in the main thread and in the remote server's).
class TUpperState {
public:
    // Relaxed order is enough, since the flag stands alone and publishes no other data. If two
    // threads show the same kind at once, each works on its own copy and the last one to finish
    // decides the stored state.
    explicit TUpperState(std::atomic<bool>& AState) : FState(AState), Value(AState.load(std::memory_order_relaxed)) {}
    // Runs after a return expression has been evaluated, so in FormatValue the change made by a
    // Show method inside the return statement is still stored.
    ~TUpperState() { FState.store(Value, std::memory_order_relaxed); }
    TUpperState(const TUpperState&) = delete;
    TUpperState& operator=(const TUpperState&) = delete;

private:
    // Only a reference: the atomic belongs to the FUpper array of the catalogue and has to outlive
    // this object. Copying is disabled above, as a second object would write the same flag a
    // second time.
    std::atomic<bool>& FState;

public:
    // A plain bool, because the formatting functions take the state as bool& and an atomic cannot
    // be bound to that.
    bool Value;
};

// Polar form of a complex number: the magnitude between bars in exponent notation, then the angle.
// GetAngle is multiplied by 180 / pi here, so the text is in degrees.
QString ComplexText(const TComplexData& Z)
{
    return QStringLiteral("|") + FloatToStrF(Z.GetAbs(), jx::platform::ffExponent, 4, 2) + QStringLiteral("|") +
           FloatToStrF(Z.GetAngle() * 180 / M_PIl, jx::platform::ffFixed, 5, 2) + QStringLiteral(" °");
}

} // namespace

// Empties both lists together. They are parallel, so clearing just one would let IndexOf return a
// position that FEntries does not have.
void TValueCatalogue::Free()
{
    FEntries.clear();
    FSpaceLess.clear();
}

// Rebuilds the search list with one string per entry at the same index. Call it after every change
// to FEntries. A separator contributes an empty string, which holds its place but is never matched
// by IndexOf.
void TValueCatalogue::AssignSpaceLess()
{
    FSpaceLess.clear();
    for (const TMeasListEntry& E : FEntries)
        FSpaceLess << QString(E.Caption).remove(u' ');
}

// Replaces the list by the given captions, in their order. Captions that matched an existing entry
// take over a copy of its item; the others stay without an item, and ValueText then answers with
// its default. Case is ignored in the match but spaces count, unlike in IndexOf.
void TValueCatalogue::AssignCaptions(const QStringList& ACaptions)
{
    // The old entries are moved aside first because their items are looked up while the new list
    // is being filled.
    std::vector<TMeasListEntry> Old = std::move(FEntries);
    FEntries.clear();
    for (const QString& C : ACaptions) {
        TMeasListEntry E;
        E.Caption = C;
        // Separators have no item and are skipped. With several entries of the same caption the
        // first one is used.
        for (const TMeasListEntry& O : Old)
            if (O.Item && O.Caption.compare(C, Qt::CaseInsensitive) == 0) {
                // Copied and not moved, so that a caption given twice gets a full item both times.
                E.Item = std::make_unique<TMeasItem>(*O.Item);
                break;
            }
        FEntries.push_back(std::move(E));
    }
    AssignSpaceLess();
}

// Builds the list from the table for the present device and view. The conditions and the language
// are applied now and the results stored, so a change of view or language shows up in the list
// only after another Init.
void TValueCatalogue::Init()
{
    const TUnitTexts& u = Units();
    // Built once, on the first call. Row order is list order and therefore decides the indices. A
    // kind may occur in more than one row: rlTestCapPar is listed both as "Cx" and as the parallel
    // model's "Cp".
    static const TEntryDef Defs[] = {
        {u"DF (tan δ)", rlTgDelta, nullptr, u"", 4, true, 8, "DF (tan \xCE\xB4)", cAll},
        {u"DF (tanδ) @ 20°C", rlTgD20LF, nullptr, u"", 4, true, -1, "DF (tan \xCE\xB4)@ 20\xC2\xB0" "C", cAll},
        {u"DF % (tan δ)", rlTgDeltaPC, nullptr, u"%", 2, true, -1, "DF% (tan )", cAll},
        {u"DF % (tanδ) @ 20°C", rlTgD20PCLF, nullptr, u"%", 2, true, -1, "DF% (tan \xCE\xB4) @ 20\xC2\xB0" "C", cAll},
        {u"PF (cos φ)", rlPowerFactor, nullptr, u"", 4, false, -1, "PF (cos \xCF\x86)", cAll},
        {u"PF (cosφ) @ 20°C", rlPF20LF, nullptr, u"", 2, true, -1, "PF (cos \xCF\x86)@ 20\xC2\xB0" "C", cAll},
        {u"PF % (cos φ)", rlPowerFactPC, nullptr, u"%", 2, true, -1, "PF% (cos \xCF\x86)", cAll},
        {u"PF % (cosφ) @ 20°C", rlPF20PCLF, nullptr, u"%", 2, true, -1, "PF% (cos \xCF\x86)@ 20\xC2\xB0" "C", cAll},
        {u"QF", rlQF, nullptr, u"", 2, true, -1, "QF", cAll},
        {u"QF @ 20°C", rlQFAt20, nullptr, u"", 2, true, -1, "QF @ 20\xC2\xB0" "C", cAll},
        {u"U rms", rlUEff, &u.V, nullptr, 2, false, 3, "U rms", cAll},
        {u"U rms sqrt(3)", rlURMSSqrt3, &u.V, nullptr, 2, false, -1, "U rms sqrt(3)", cAll},
        {u"U rect.mean", rlUMean, &u.V, nullptr, 2, false, -1, "U rect.mean", cAll},
        {u"In rms", rlIEffRef, &u.A, nullptr, 3, false, -1, "", cAll},
        {u"Ix rms", rlIEffTest, &u.A, nullptr, 3, false, -1, "", cAll},
        {u"Frequency", rlFrequency, &u.Hz, nullptr, 2, false, -1, "", cAll},
        {u"Interferenced Freq.", rlNoiseFreq, &u.Hz, nullptr, 2, false, -1, "", cZavra},
        {u"S / N Ratio", rlNoiseCurrTest, &u.A, nullptr, 3, false, -1, "", cZavra},
        {u"Mains Frequency", rlMainsFrequency, &u.Hz, nullptr, 2, false, -1, "", cAll},
        {u"Zx", rlZx, &u.VA_, nullptr, 1, false, -1, "", cAll},
        {u"Yx", rlYx, &u.AV, nullptr, 1, false, -1, "", cAll},
        {u"φ(Zx)", rlPhaseMinSec, nullptr, u"", 1, false, -1, "", cAll},
        {u"I mag (Lp)", rlImagn, &u.A, nullptr, 1, false, -1, "", cAll},
        {u"I fe (Rp)", rlIfe, &u.A, nullptr, 3, false, -1, "", cAll},
        {u"Cx", rlTestCapPar, &u.F, nullptr, 2, false, 3, "Cx", cAll},
        {u"Cn", rlRefCapacitor, &u.F, nullptr, 3, false, -1, "", cAll},
        {u"Cp (Zx=Cp||Rp)", rlTestCapPar, &u.F, nullptr, 2, false, 3, "Test Cx Cap(par)", cAll},
        {u"Rp (Zx=Cp||Rp)", rlTestResPar, &u.Ohm, nullptr, 1, false, -1, "", cAll},
        {u"Rs (Zx=Cs+Rs)", rlTestResSer, &u.Ohm, nullptr, 1, false, -1, "", cAll},
        {u"Cs (Zx=Cs+Rs)", rlTestCapSer, &u.F, nullptr, 3, false, -1, "", cAll},
        {u"Ls (Zx=Ls+Rs)", rlTestIndSer, &u.H, nullptr, 3, false, -1, "", cAll},
        {u"Rs (Zx=Ls+Rs)", rlTestIndResSer, &u.Ohm, nullptr, 3, false, -1, "", cAll},
        {u"Lp (Zx=Lp||Rp)", rlTestIndPar, &u.H, nullptr, 3, false, -1, "", cAll},
        {u"Rp (Zx=Lp||Rp)", rlTestIndResPar, &u.Ohm, nullptr, 1, false, -1, "", cAll},
        {u"Apparent Power S", rlApparentPower, &u.VA, nullptr, 2, false, -1, "", cAll},
        {u"Real Power P", rlActivePower, &u.W, nullptr, 3, false, -1, "", cAll},
        {u"Reactive Power Q", rlReactivePower, &u.VAR, nullptr, 3, false, -1, "", cAll},
        {u"Real Power @ 2.5kV", rlPwrAt2_5kV, &u.W, nullptr, 3, false, -1, "", cAll},
        {u"Real Power @ 10kV", rlPwrAt10kV, &u.W, nullptr, 3, false, -1, "", cAll},
        {u"Ambient Temperature", rlAmbientTemp, nullptr, u"", 1, true, -1, "", cAll},
        {u"Insulation Temperature", rlInsulTemp, nullptr, u"", 1, true, -1, "", cAll},
        {u"Relative Humidity", rlRelHumidity, nullptr, u"", 1, true, -1, "", cAll},
        {u"Temperature Correction", rlTempCorr, nullptr, u"", 3, false, -1, "", cAll},
        {u"Connection", rlConnection, nullptr, u"", 0, false, -1, "Test Mode", cZavra},
        {nullptr, rlDefault, nullptr, u"", 0, false, -1, "", cAll},
        {u"Ratio Error %", rlRatioErrorPC, nullptr, u"%", 6, false, -1, "", c6085},
        {u"Ratio Error RCF", rlRatioErrorRCF, nullptr, u"%", 6, false, -1, "", c6085},
        {u"Phase Error '", rlPhaseErrorMin, nullptr, u"'", 3, false, -1, "", c6085},
        {u"Phase Error CRad", rlPhaseErrorCRad, &u.CRad, nullptr, 3, false, -1, "", c6085},
        {u"IPX ", rlIPXabs, &u.A, nullptr, 3, false, -1, "", c6085},
        {u"IPX %", rlIPXrel, nullptr, u"%", 3, false, -1, "", c6085},
        {u"ISX ", rlISXabs, nullptr, u"A", 3, false, -1, "", c6085},
        {u"ISX %", rlISXrel, nullptr, u"%", 3, false, -1, "", c6085},
        {u"Phi Sensor", rlPhiSensor, nullptr, u"rad", 3, false, -1, "", cExpert},
        {u"PhiSensor Corr.", rlPhiSensorCorr, nullptr, u"°", 3, false, -1, "", cExpert},
        {u"PhiSensor Corr2", rlPhiSensorCorr2, nullptr, u"°", 3, false, -1, "", cExpert},
        {u"Mixed PhiSensor", rlMixedPhiSensor, nullptr, u"°", 3, false, -1, "", cExpert},
        {nullptr, rlDefault, nullptr, u"", 0, false, -1, "", cExpert},
        {u"URefSensor PP", rlURefSensorPP, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"URefSensor RMS", rlURefSensorRMS, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"URefSensor 1st", rlURefSensor1st, nullptr, u"", 0, true, -1, "", cExpert},
        {u"URefExcitation", rlURefExcitation, nullptr, u"%", 2, false, -1, "", cExpert},
        {u"UTestSensor PP", rlUTestSensorPP, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"UTestSensor RMS", rlUTestSensorRMS, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"UTestSensor 1st", rlUTestSensor1st, nullptr, u"", 0, true, -1, "", cExpert},
        {u"UTestExcitation", rlUTestExcitation, nullptr, u"%", 2, false, -1, "", cExpert},
        {u"USensorDiff 1st", rlSensDiffUEff, nullptr, u"ppm", 3, false, -1, "", cExpert},
        {u"ISensorDiff 1st", rlSensDiffIEff, nullptr, u"ppm", 3, false, -1, "", cExpert},
        {u"AmpCurrentEff", rlAmpCurrentEff, nullptr, u"A", 3, false, -1, "", cExpert},
        {u"AmpCurrentPhi", rlAmpCurrentPhi, nullptr, u"°", 3, false, -1, "", cExpert},
        {u"UDC Test", rlUDCTest, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"UDC Ref", rlUDCRef, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"Rn Ref", rlRefShunt, nullptr, u"V", 3, false, -1, "", cExpert},
        {u"Rx Test", rlTestShunt, nullptr, u"V", 3, false, -1, "", cExpert},
        {nullptr, rlDefault, nullptr, u"", 0, false, -1, "", cExpert},
        {u"Ref ADC Max", rlRefADCMax, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Ref ADC Min", rlRefADCMin, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Ref ADC 1st", rlRefADCEff, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Test ADC Max", rlTestADCMax, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Test ADC Min", rlTestADCMin, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Test ADC 1st", rlTestADCEff, nullptr, u"", 0, true, -1, "", cExpert},
        {u"NrOfValids", rlNrOfValids, nullptr, u"", 0, true, -1, "", cExpert},
        {u"Formula", rlFormula, nullptr, u"", 0, false, -1, "Formula", cAll},
        {u"Index", rlIndex, nullptr, u"", 3, false, -1, "", cAll},
    };
    (void)u;
    // Asked once before the loop, so that all rows are judged by the same answers.
    const bool Zavra = FHost.IsZavra(), Is6085 = FHost.Is6085(), Expert = FHost.ExpertView();
    // Without this a second Init would append to the entries already there.
    Free();
    for (const TEntryDef& D : Defs) {
        const bool Holds = D.Cond == cAll || (D.Cond == cZavra && Zavra) || (D.Cond == c6085 && Is6085) ||
                           (D.Cond == cExpert && Expert);
        if (!Holds)
            continue;
        // For a row without caption the entry stays as constructed, with an empty caption and no
        // item; that is how a separator is recognised later.
        TMeasListEntry E;
        if (D.Caption) {
            E.Caption = Translated(QString::fromUtf16(D.Caption));
            // The printer labels are UTF-8; the printer puts them into its code page.
            E.Item = std::make_unique<TMeasItem>(D.Kind, D.PlainUnit ? QString::fromUtf16(D.PlainUnit) : QString(),
                                                 D.Unit, D.Digits, D.Fixed ? 1 : 0, QString::fromUtf8(D.PrintLabel),
                                                 0, D.Ext);
        }
        // Appended before the index is taken, so the index is size minus one. Rows that were left
        // out do not count.
        FEntries.push_back(std::move(E));
        const int Idx = int(FEntries.size()) - 1;
        // Remembers where voltage and current ended up. The ten rows before "U rms" are
        // unconditional, so it lands at index 10, and "Ix rms" at 14. On a 6085 the rlIPXabs row
        // comes later in the table and overwrites FUEffIdx; moving it ahead of "U rms" would undo
        // that.
        if (D.Kind == rlUEff)
            FUEffIdx = Idx;
        else if (D.Kind == rlIEffTest)
            FIEffIdx = Idx;
        else if (D.Kind == rlIPXabs && Is6085)
            FUEffIdx = Idx;
    }
    AssignSpaceLess();
}

// Finds an entry by title, ignoring case and spaces: "urms" finds "U rms". The whole title has to
// agree, so it does not find "U rms sqrt(3)". The first match wins, and -1 means there is none.
int TValueCatalogue::IndexOf(const QString& MeasValTitle) const
{
    // Has to remove the same characters as AssignSpaceLess. An empty result is refused below,
    // since it would equal the empty string of the first separator.
    const QString T = QString(MeasValTitle).remove(u' ');
    for (int i = 0; i < FSpaceLess.size(); ++i)
        if (!T.isEmpty() && FSpaceLess[i].compare(T, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Formats r with the item belonging to a title. The caption as written is tried first, ignoring
// only case, and the looser search without spaces follows only if that fails, so a title with
// exact spacing takes precedence.
QString TValueCatalogue::ValueText(const QString& MeasValTitle, double r, const QString& ADefault) const
{
    int Found = -1;
    for (int i = 0; i < int(FEntries.size()) && Found < 0; ++i)
        if (FEntries[size_t(i)].Caption.compare(MeasValTitle, Qt::CaseInsensitive) == 0)
            Found = i;
    if (Found < 0)
        Found = IndexOf(MeasValTitle);
    // Covers an unknown title, a separator and a caption that AssignCaptions could not give an
    // item. An empty title may match a separator in the loop above and ends here too.
    if (Found < 0 || !FEntries[size_t(Found)].Item)
        return ADefault;
    return FEntries[size_t(Found)].Item->GetValue(r);
}

// Text shown in place of a value that is not a number: a bar that gains one block per step, goes
// up to seven blocks and then starts again at one. All callers share it, so several displays
// advance in step and do not speed it up.
QString TValueCatalogue::ExtAccuracyLabel()
{
    // The label's text and when it last grew: every display asks, from any thread.
    static std::mutex AccuracyLabelLock;
    static QString Text;
    static uint32_t Changed = 0;
    static bool Started = false;
    std::lock_guard<std::mutex> Gd(AccuracyLabelLock);
    // The difference of two unsigned 32-bit tick counts stays right when the counter wraps.
    // Example: Changed = 4294967000 and Now = 800 give 296 + 800 = 1096, which is above 1000 and
    // makes a step.
    const uint32_t Now = jx::platform::GetTickCount();
    // The first call only starts the clock and returns an empty text. Without the flag, Changed =
    // 0 would be measured against the tick count itself and the first step could come at once.
    if (!Started) {
        Started = true;
        Changed = Now;
    } else if (Now - Changed > 1000) {
        // At six blocks a seventh is still added; at seven the test holds and the bar falls back
        // to one.
        if (Text.size() > 6)
            Text = QString(QChar(0x25A0));
        else
            Text += QChar(0x25A0);
        // Set to the present time and not advanced by 1000, so after a long pause without calls
        // the bar moves by one step instead of catching up.
        Changed = Now;
    }
    // The copy is made before the lock guard is released, so the caller never reads the shared
    // string itself.
    return Text;
}

namespace {
// SI text with hysteresis; in expert mode the relative accuracy / 3 and the resolution / 10.
QString ShowHyst(bool Expert, double Value, double Rel, double Res, const QString& Unit, bool& IsUpper)
{
    // Changes only the local copies of the limits. Example for a current: 0.0003 and 1e-7 become
    // 0.0001 and 1e-8 in expert mode.
    if (Expert) {
        Rel /= 3;
        Res /= 10;
    }
    return FloatToResStrHyst(0, 3, false, Value, Rel, Res, IsUpper) + Unit;
}
} // namespace

// General value text. Despite the names, Resolution is handed on as the relative accuracy and
// MinValue as the resolution.
QString TValueCatalogue::ShowVal(double Value, double Resolution, double MinValue, const QString& SUnit, bool& IsUpper) const
{
    // Comes before the formatting, so IsUpper is left as it was and the prefix state outlasts a
    // gap in the values. The other Show methods with this flag do the same.
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    return ShowHyst(FHost.ExpertView(), Value, Resolution, MinValue, SUnit, IsUpper);
}

// Current text with limits that depend on the model, finer on a 6125. It also picks the font size,
// which stays untouched when the value is not a number, so the caller has to preset it.
QString TValueCatalogue::ShowCurr(double Value, int& FontSize, bool& IsUpper) const
{
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    const QString S = ShowHyst(FHost.ExpertView(), Value, FHost.Is6125() ? 0.0001 : 0.0003, FHost.Is6125() ? 1e-8 : 1e-7,
                               QStringLiteral("A"), IsUpper);
    // The smaller font applies only if the text is longer than nine characters and contains an m;
    // a long text without it keeps 24.
    FontSize = S.size() > 9 && S.contains(u'm') ? 22 : 24;
    return S;
}

// Voltage text. MinVal is the resolution and comes from the caller: 1 for the test voltages, 1e-6
// for the small DC and sensor voltages. The font size argument is not used.
QString TValueCatalogue::ShowVolt(double Value, int&, bool& IsUpper, double MinVal) const
{
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    double Rel = FHost.Is6125() ? 0.0002 : 0.0003, Res = MinVal;
    // Expert mode tightens voltages more than ShowHyst would, which is why that helper is bypassed
    // here: with MinVal 1 the resolution becomes 0.01 and a relative accuracy of 0.0003 becomes
    // 0.00003.
    if (FHost.ExpertView()) {
        Rel /= 10;
        Res /= 100;
    }
    return FloatToResStrHyst(0, 3, false, Value, Rel, Res, IsUpper) + QStringLiteral("V");
}

// Used for capacitances and, with the unit H, for inductances as well, so a change of these limits
// affects both. The font size is left to the caller.
QString TValueCatalogue::ShowCap(double Value, const QString& SUnit, int&, bool& IsUpper) const
{
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    return ShowHyst(FHost.ExpertView(), Value, FHost.Is6125() ? 5e-05 : 0.00025, FHost.Is6125() ? 1e-15 : 1e-14, SUnit, IsUpper);
}

// Same limits on every model, 0.001 relative and 0.1 absolute, for real, apparent and reactive
// power; the unit text alone tells them apart. The font size argument is not used.
QString TValueCatalogue::ShowPwr(double Value, const QString& SUnit, int&, bool& IsUpper) const
{
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    return ShowHyst(FHost.ExpertView(), Value, 0.001, 0.1, SUnit, IsUpper);
}

// Text for dissipation and power factors, as a ratio or in percent. It uses the formatting without
// hysteresis, so there is no prefix flag. A percent value has to be multiplied by 100 before the
// call.
QString TValueCatalogue::ShowTg(double Value, const QString& SUnit, int& FontSize) const
{
    if (IsNaN(Value))
        return ExtAccuracyLabel();
    double Rel = FHost.Is6125() ? 0.005 : 0.01;
    // An empty unit marks a ratio, any other a percent value. On models other than the 6125 the
    // two steps agree, 5e-05 as a ratio being 0.005 %; on the 6125 the percent step of 0.0001 is
    // the finer one.
    double Res = SUnit.isEmpty() ? (FHost.Is6125() ? 5e-06 : 5e-05) : (FHost.Is6125() ? 0.0001 : 0.005);
    if (FHost.ExpertView()) {
        Rel /= 3;
        Res /= 10;
    }
    FontSize = FHost.ExpertView() ? 22 : 24;
    return FloatToResStrW(0, 2, false, Value, Rel, Res) + SUnit;
}

// Answers one display query from the shown record: text, font size and InvFigure through the
// parameters, the number as return value. The kind is first checked against the measuring state,
// then formatted in the switch, and last offered to the FOnGetMeasValue handler. Kinds that have
// only a text return 0.
double TValueCatalogue::DisplayValue(QString& ACaption, TMeasValues AMeasVal, int& FontSize, int& InvFigure)
{
    TJXResultsExt& R = FHost.ShownRecord();
    // Presets that stay in force wherever a case below writes nothing, for instance when a needed
    // divisor is zero. InvFigure is not touched by the switch at all.
    ACaption = QStringLiteral(" -- ");
    FontSize = 24;
    InvFigure = 0;
    double Result = 0;
    // Working copy of the kind. Setting it to rlDefault is how a value is suppressed, as the
    // switch then leaves text and number at their presets.
    TMeasValues K = AMeasVal;
    {
        // The record itself is the lockable object. It is held from the state check to the end of
        // the switch, so that the check and the numbers belong to the same block; v is a reference
        // and not a copy.
        std::lock_guard<TJXResultsExt> Lock(R);
        const RJXgDResults& v = R.Values;
        // The settings and entered values show whatever the block is.
        static const TMeasValues Exempt[] = {rlInsulTemp,   rlTempCorr, rlRelHumidity, rlAmbientTemp, rlConnection,
                                             rlRefCapacitor, rlDate,     rlTime,        rlNrOfValids};
        // What the cycle derives from the test voltage: no value in the service and expert
        // views either when the block is no measurement (they keep the raw inputs).
        static const TMeasValues FromVoltage[] = {
            rlTgDelta,       rlTgDeltaAvg,     rlFrequency,     rlDeltaT,          rlPhi,          rlIEffTest,
            rlPhiSensor,     rlTestCapPar,     rlTestResPar,    rlPowerFactor,     rlApparentPower, rlActivePower,
            rlReactivePower, rlTgDeltaAt20,    rlPowerFactAt20, rlTestResSer,      rlTestCapSer,   rlTestIndPar,
            rlTgDeltaPC,     rlPowerFactPC,    rlTgDeltaAt20PC, rlPowerFactAt20PC, rlTgDLF,        rlPFLF,
            rlTgD20LF,       rlPF20LF,         rlTgDPCLF,       rlPFPCLF,          rlTgD20PCLF,    rlPF20PCLF,
            rlZx,            rlYx,             rlPwrAt2_5kV,    rlPwrAt10kV,       rlQF,           rlQFAt20,
            rlTestIndSer,    rlTestIndResSer,  rlTestIndResPar, rlRelPermittivity, rlElectricalStress};
        // The order of the tests matters: ranging or transition wins with " ... ", then a unit
        // without values, then the state msNoValue. Example for msNoValue in the expert view:
        // rlRefADCMax is not derived from the voltage and is shown, while rlTgDelta gives " -- ".
        if (std::find(std::begin(Exempt), std::end(Exempt), K) == std::end(Exempt)) {
            // One judgement for every reader (displays, lists, remote, report): a value is
            // shown only when the block is a measurement; in transition " ... ", else " -- ".
            const TMeasState State = FHost.ReadMeasState(R);
            const bool RawView = FHost.InService() || FHost.ExpertView();
            // A recording's values do not step with the live ranges.
            if ((!R.MeasReplay && FHost.UnitRanging()) || State == msTransition) {
                ACaption = QStringLiteral(" ... ");
                K = rlDefault;
            } else if (FHost.UnitGivesNoValue())
                K = rlDefault;
            else if (State == msNoValue &&
                     (!RawView || std::find(std::begin(FromVoltage), std::end(FromVoltage), K) != std::end(FromVoltage)))
                K = rlDefault;
        }
        // Taken after the check, so a suppressed query uses the rlDefault slot and leaves the
        // prefix state of the real kind alone. A kind outside the array goes to that slot as well.
        TUpperState UpState(FUpper[K < MeasValuesCount ? K : rlDefault]);
        bool& Up = UpState.Value;
        const double TempCorrWork = FHost.WorkingTemperatureCorrection();
        const double FC = v.FrequencyCorrection;
        const double PF = double(R.CalcPowerFact(false));
        // Common end of the ratio cases: text and font size come from ShowTg, and the number
        // returned is the one shown, including any factor 100.
        auto Tg = [&](double Val, const QString& Unit) {
            ACaption = ShowTg(Val, Unit, FontSize);
            Result = Val;
        };
        // Gives 0 for a zero divisor, so a correction or full scale that is not set leads to a
        // shown zero and not to infinity.
        auto Div = [](double a, double b) { return b == 0 ? 0.0 : a / b; };
        switch (K) {
        case rlTgDelta: Tg(v.TgDelta, {}); break;
        case rlTgDLF: Tg(v.TgDelta * FC, {}); break;
        case rlTgDeltaAvg: Tg(v.AvgTgDelta, {}); break;
        case rlPowerFactor: Tg(PF, {}); break;
        case rlPFLF: Tg(PF * FC, {}); break;
        case rlTgDeltaAt20: Tg(Div(v.TgDelta, TempCorrWork), {}); break;
        // The kinds ending in LF also multiply by the frequency correction. Example: 0.006 with a
        // temperature correction of 1.2 gives 0.005 at 20 °C, which FC then scales.
        case rlTgD20LF: Tg(Div(v.TgDelta, TempCorrWork) * FC, {}); break;
        case rlPowerFactAt20: Tg(Div(PF, TempCorrWork), {}); break;
        case rlPF20LF: Tg(Div(PF, TempCorrWork) * FC, {}); break;
        // The factor 100 and the unit go together: the non-empty unit makes ShowTg use its percent
        // resolution. A value of 0.0035 is shown and returned as 0.35.
        case rlTgDeltaPC: Tg(v.TgDelta * 100, QStringLiteral(" %")); break;
        case rlTgDPCLF: Tg(v.TgDelta * 100 * FC, QStringLiteral(" %")); break;
        case rlPowerFactPC: Tg(PF * 100, QStringLiteral(" %")); break;
        case rlPFPCLF: Tg(PF * 100 * FC, QStringLiteral(" %")); break;
        case rlTgDeltaAt20PC: Tg(Div(v.TgDelta, v.TemperatureCorrection) * 100, QStringLiteral(" %")); break;
        case rlTgD20PCLF: Tg(Div(v.TgDelta, v.TemperatureCorrection) * 100 * FC, QStringLiteral(" %")); break;
        case rlPowerFactAt20PC: Tg(Div(PF, v.TemperatureCorrection) * 100, QStringLiteral(" %")); break;
        case rlPF20PCLF: Tg(Div(PF, v.TemperatureCorrection) * 100 * FC, QStringLiteral(" %")); break;
        case rlFrequency:
        case rlMainsFrequency: {
            Result = K == rlFrequency ? v.Frequency : double(v.MainsFrequency);
            // In service mode both the relative accuracy and the resolution are finer, by 3 and by
            // 10.
            ACaption = FloatToResStrW(0, 3, false, Result, FHost.InService() ? 0.001 / 3 : 0.001, FHost.InService() ? 0.001 : 0.01) +
                       QStringLiteral("Hz");
            break;
        }
        case rlDeltaT:
            // A phase difference over the angular frequency: divided by 2 pi.
            if (v.Frequency > 0) {
                // Example: pi / 100 rad at 50 Hz is (pi / 100) / (100 * pi) = 0.0001 s. At
                // frequency zero the preset " -- " and 0 remain.
                Result = v.PhiSensor / (v.Frequency * 2 * M_PI);
                ACaption = U(QStringLiteral("s"), 5, 3, Result);
            }
            break;
        case rlPhi:
            Result = v.Phi * 180 / M_PI;
            ACaption = FloatToStrF(Result, jx::platform::ffGeneral, 6, 4) + QStringLiteral(" °");
            break;
        case rlURefSensorPP: case rlURefSensorRMS: case rlURefSensor1st:
        case rlUTestSensorPP: case rlUTestSensorRMS: case rlUTestSensor1st: {
            Result = K == rlURefSensorPP    ? v.URefSensorPP
                     : K == rlURefSensorRMS ? v.URefSensorEff
                     : K == rlURefSensor1st ? v.URefSensorEff1st
                     : K == rlUTestSensorPP ? v.UTestSensorPP
                     : K == rlUTestSensorRMS ? v.UTestSensorEff
                                             : v.UTestSensorEff1st;
            ACaption = ShowVal(Result, 0.0001, 1e-8, QStringLiteral("V"), Up);
            FontSize = 22;
            break;
        }
        case rlURefExcitation: case rlUTestExcitation:
            // Share of the ADC range in use, in percent: a maximum at half of full scale gives 50.
            Result = Div(K == rlURefExcitation ? v.RefADCMax : v.TestADCMax, FHost.ADCFullScale()) * 100;
            ACaption = ShowVal(Result, 0.01, 0.001, QStringLiteral("%"), Up);
            break;
        case rlUEff: case rlUMean: case rlURMSSqrt3:
            // The last kind is the measured voltage times the square root of 3: 100 V gives about
            // 173.2 V. It is computed here and not kept in the record.
            Result = K == rlUEff ? v.UEff : K == rlUMean ? v.UMean : std::sqrt(3.0) * v.UEff;
            ACaption = ShowVolt(Result, FontSize, Up, 1);
            break;
        case rlIEffRef: case rlIEffTest: case rlImagn: case rlIfe: case rlAmpCurrentEff:
            Result = K == rlIEffRef ? v.IRefEff : K == rlIEffTest ? v.ITestEff : K == rlImagn ? v.Imagn
                     : K == rlIfe ? v.Ife : v.AmpCurrentEff;
            ACaption = ShowCurr(Result, FontSize, Up);
            break;
        case rlPhiSensor: case rlPhiSensorLP: case rlMixedPhiSensor: case rlPhiSensorCorr: case rlPhiSensorCorr2:
            // The record holds these angles in radians; text and return value are in degrees.
            Result = (K == rlPhiSensor ? v.PhiSensor : K == rlPhiSensorLP ? v.PhiSensorLP
                      : K == rlMixedPhiSensor ? v.MixedPhiSensor : K == rlPhiSensorCorr ? v.PhiSensorCorr
                      : v.PhiSensorCorr2) * 180 / M_PI;
            ACaption = jx::platform::Format(QStringLiteral("%7.6f ° "), {Result});
            FontSize = K == rlPhiSensor || K == rlPhiSensorCorr || K == rlPhiSensorCorr2 ? 22 : 24;
            break;
        case rlTestCapPar: case rlTestCapSer:
            Result = K == rlTestCapPar ? v.TestCapPar : v.TestCapSer;
            ACaption = ShowCap(Result, QStringLiteral("F"), FontSize, Up);
            break;
        case rlTestResPar: case rlTestIndResPar: case rlTestResSer: case rlTestIndResSer:
            // The capacitive and the inductive model share their resistance: both parallel kinds
            // read TestResPar and both series kinds TestResSer.
            Result = K == rlTestResPar || K == rlTestIndResPar ? v.TestResPar : v.TestResSer;
            ACaption = ShowVal(Result, 0.0001, 0.1, QString(QChar(0x03A9)), Up);
            // Decided from the finished text, since the prefix is known only after formatting. The
            // same is done for the inductances below.
            FontSize = ACaption.contains(u'M') || ACaption.contains(u'G') ? 22 : 24;
            break;
        case rlApparentPower: case rlActivePower: case rlReactivePower:
            Result = K == rlApparentPower ? v.ApparentPower : K == rlActivePower ? v.RealPower : v.ReactivePower;
            ACaption = ShowPwr(Result, K == rlApparentPower ? QStringLiteral("VA") : K == rlActivePower ? QStringLiteral("W")
                                                                                          : QStringLiteral("VAR"),
                               FontSize, Up);
            FontSize = K == rlReactivePower ? 22 : 24;
            break;
        case rlTestIndPar: case rlTestIndSer:
            Result = K == rlTestIndPar ? v.TestIndPar : v.TestIndSer;
            ACaption = ShowCap(Result, QStringLiteral("H"), FontSize, Up);
            FontSize = ACaption.contains(u'm') ? 22 : 24;
            break;
        case rlNoiseFreq: Result = v.NoiseFreq[0]; ACaption = U(QStringLiteral("Hz"), 6, 2, Result); break;
        case rlInsulTemp: case rlAmbientTemp:
            Result = K == rlInsulTemp ? v.InsulationTemperature : v.AmbientTemperature;
            ACaption = U(R.TemperatureUnit, 6, 1, Result);
            break;
        case rlTempCorr: Result = v.TemperatureCorrection; ACaption = U(QStringLiteral(" "), 0, 4, Result, true); break;
        case rlRelHumidity: Result = v.RelativeHumidity; ACaption = U(QStringLiteral("% r.h."), 6, 1, Result); break;
        // Comes from the host and not from the record, and has no number, so the return value is
        // 0.
        case rlConnection: ACaption = Connections(FHost.ActConnection()); break;
        case rlDSensorFreq:
            Result = v.DSensorFreq;
            ACaption = FloatToStrF(Result, jx::platform::ffFixed, 5, 4) + QStringLiteral(" Hz ");
            break;
        case rlUDCRef:
            Result = v.URefSensorDC;
            ACaption = FloatToStrF(Result, jx::platform::ffFixed, 5, 6) + QStringLiteral(" V ");
            break;
        case rlUDCTest: Result = v.UTestSensorDC; ACaption = ShowVolt(Result, FontSize, Up, 1e-6); break;
        case rlXOfDeltaTCurves:
            Result = v.XOfs;
            ACaption = FloatToStrF(Result, jx::platform::ffFixed, 5, 5) + QStringLiteral(" Samples");
            FontSize = 22;
            break;
        case rlFFTWindow: {
            static const char* const W[] = {"Rectangle", "Triangle", "Hanning", "Hamming", "Sinc"};
            // The names stand in the order of the LimWin values. The clamp keeps the index within
            // the five names: -1 reads as Rectangle and 7 as Sinc.
            ACaption = QString::fromLatin1(W[std::clamp(int(FHost.CalcSettings().LimWin), 0, 4)]);
            break;
        }
        case rlRefCapacitor: {
            const TCapSwitch Cap = FHost.NominalCapSwitch();
            // A switch position outside the array gives 0 instead of reading past its end.
            Result = Cap < CapSwitchCount ? FHost.CalcSettings().RefComponent[Cap] : 0;
            ACaption = ShowCap(Result, QStringLiteral("F"), FontSize, Up);
            FontSize = FHost.ExpertView() ? 22 : 24;
            break;
        }
        case rlRefTanD:
            Result = FHost.CalcSettings().RefTgDelta[FHost.CalcSettings().CapSwitch];
            ACaption = U(QString(), 7, 7, Result, true);
            break;
        case rlRefShunt: case rlTestShunt: {
            const TCurrentSensor& S = K == rlRefShunt ? FHost.RefSensor() : FHost.TestSensor();
            // Shows the three factors of the sensor as a product text, shunt * shunt gain * gain.
            // They are not multiplied out, and the return value stays 0.
            ACaption = U(QString(QChar(0x03A9)), 0, 2, S.ActShunt(), false, true) + u'*' +
                       U(QString(), 2, 1, S.ActShuntGain(), false, true) + u'*' +
                       U(QString(), 2, 1, S.ActGain(), false, true);
            FontSize = 22;
            break;
        }
        case rlNoisePhi: case rlNoiseRatio:
            Result = K == rlNoisePhi ? v.NoisePhi[0] : v.NoiseRatio[0];
            ACaption = U(QStringLiteral(" "), 6, 3, Result);
            break;
        case rlFreqCorr: Result = FC; ACaption = U(QStringLiteral(" "), 0, 4, Result, true); break;
        case rlLamdaPF: case rlLamdaTgD: {
            const double L = K == rlLamdaPF ? v.Lamda.PowerFactor : v.Lamda.TgDelta;
            // Tested before ShowTg, which would show the growing bar for a value that is not a
            // number. The return value is 0 in that case.
            if (IsNaN(L) || (std::isinf(L) && L > 0))
                ACaption = QStringLiteral("INFINITE");
            else
                Tg(L, {});
            break;
        }
        case rlLamdaRealPwr: case rlLamdaAppPwr: case rlLamdaReactPwr:
            Result = K == rlLamdaRealPwr ? v.Lamda.RealPower : K == rlLamdaAppPwr ? v.Lamda.ApparentPower
                                                                                  : v.Lamda.ReactivePower;
            ACaption = ShowPwr(Result, K == rlLamdaRealPwr ? QStringLiteral("W") : K == rlLamdaAppPwr ? QStringLiteral("VA")
                                                                                         : QStringLiteral("VAR"),
                               FontSize, Up);
            FontSize = 22;
            break;
        case rlZx:
            // A magnitude up to 1e-12 counts as zero and gets a fixed text, as its angle would
            // mean nothing.
            ACaption = R.Zx.GetAbs() > 1e-12 ? ComplexText(R.Zx) : QStringLiteral("0 e 0");
            FontSize = 14;
            break;
        case rlYx:
            // The admittance is 1 / Zx, so a Zx of 2 at 30° shows as 0.5 at -30°. The same limit
            // as for rlZx keeps the division away from zero.
            if (R.Zx.GetAbs() > 1e-12) {
                TComplexData Y(1, 0);
                Y = Y / R.Zx;
                ACaption = ComplexText(Y);
            } else
                ACaption = QStringLiteral("INFINITE");
            FontSize = 14;
            break;
        case rlRefADCMax: case rlRefADCMin: case rlTestADCMax: case rlTestADCMin:
            Result = K == rlRefADCMax ? v.RefADCMax : K == rlRefADCMin ? v.RefADCMin : K == rlTestADCMax ? v.TestADCMax
                                                                                                       : v.TestADCMin;
            ACaption = QString::number(jx::platform::Trunc(Result));
            break;
        case rlRefADCEff: case rlTestADCEff:
            Result = K == rlRefADCEff ? v.RefADCEff : v.TestADCEff;
            ACaption = FloatToStrF(Result, jx::platform::ffFixed, 6, 6) + QStringLiteral(" V ");
            break;
        case rlRatioErrorPC: case rlRatioErrorRCF:
            Result = K == rlRatioErrorPC ? v.RatioErrorPC : v.RatioCorrectionFactor;
            ACaption = FloatToStrFmt(0, 4, 2, Result, false) + QStringLiteral(" %");
            FontSize = K == rlRatioErrorRCF ? 22 : 24;
            break;
        case rlPhaseErrorCRad:
            Result = v.PhaseErrorCRad;
            ACaption = FloatToStrFmt(0, 3, 2, Result, false) + QStringLiteral(" CRad ");
            FontSize = 22;
            break;
        case rlPhaseErrorMin:
            ACaption = DegMinSec(v.PhiSensor * 180 / M_PI, false, true);
            FontSize = 22;
            break;
        case rlIPXabs: case rlISXabs:
            Result = K == rlIPXabs ? v.IPXAbs : v.ISXAbs;
            ACaption = U(QStringLiteral("A"), 0, 2, Result);
            break;
        case rlIPXrel: case rlISXrel:
            Result = K == rlIPXrel ? v.IPXRel : v.ISXRel;
            ACaption = U(QStringLiteral("%"), 0, 3, Result);
            FontSize = 22;
            break;
        case rlPwrAt2_5kV: case rlPwrAt10kV:
            // Power grows with the square of the voltage, hence the ratio twice. Example: 2 W
            // measured at 5000 V become 2 * 2 * 2 = 8 W at 10 kV and 2 * 0.5 * 0.5 = 0.5 W at 2.5
            // kV. Without a voltage the preset text remains.
            if (v.UEff > 0) {
                const double Ur = K == rlPwrAt2_5kV ? 2500 : 10000;
                Result = v.RealPower * (Ur / v.UEff) * (Ur / v.UEff);
                ACaption = U(QStringLiteral("W"), 0, 2, Result);
            }
            break;
        case rlQF: case rlQFAt20:
            if (v.TgDelta == 0 || IsNaN(v.TgDelta))
                ACaption = QStringLiteral("INFINITE");
            else {
                // The reciprocal of the dissipation factor: 0.005 gives 200. At 20 °C the factor
                // would be divided by the correction, so here the correction moves to the
                // numerator: 1.2 / 0.005 = 240.
                Result = (K == rlQF ? 1.0 : v.TemperatureCorrection) / v.TgDelta;
                ACaption = U(QString(), 5, 2, Result);
            }
            break;
        case rlPhaseMinSec:
            ACaption = DegMinSec(v.Phi * 180 / M_PI, true, false);
            FontSize = 22;
            break;
        case rlSensDiffUEff:
            if (v.URefSensorEff1st != 0) {
                // The number returned is the plain ratio and only the text is scaled to ppm: a
                // test voltage of 0.99999 times the reference gives 0.00001 and "10.0 ppm". The
                // current difference below works the same way.
                Result = 1 - v.UTestSensorEff1st / v.URefSensorEff1st;
                ACaption = FloatToStrF(Result * 1e6, jx::platform::ffFixed, 6, 1) + QStringLiteral(" ppm");
            }
            FontSize = 22;
            break;
        case rlSensDiffIEff:
            if (v.IRefEff != 0) {
                Result = v.ISensorDiffEff;
                ACaption = FloatToStrF(Result * 1e6, jx::platform::ffFixed, 6, 1) + QStringLiteral(" ppm");
            }
            FontSize = 22;
            break;
        case rlAmpCurrentPhi:
            Result = v.AmpCurrentPhi * 180 / M_PI;
            ACaption = U(QStringLiteral("°"), 5, 3, Result);
            break;
        case rlNoiseCurrTest:
            // Without noise, or with a noise current of at most 1e-12, there is nothing to
            // compare. Otherwise the text sets the test current to 1 and gives the noise current
            // relative to it; a zero test current yields 0 through Div.
            if (!FHost.HasNoise() || std::fabs(v.NoiseCurr[0]) <= 1e-12)
                ACaption = QStringLiteral("--");
            else {
                Result = Div(v.NoiseCurr[0], v.ITestEff);
                ACaption = QStringLiteral("1 : ") + U(QString(), 6, 1, Result);
            }
            break;
        case rlNrOfValids:
            Result = FHost.NrOfValids();
            ACaption = QString::number(int(Result));
            break;
        // Reached by suppressed kinds and by those without a case, such as rlDate and rlTime. The
        // latter keep their own K, so the handler below can tell them apart from a suppressed
        // value.
        default:
            break;
        }
    }
    // Called after the record lock has been released. It gets K and not AMeasVal, so a suppressed
    // value arrives as rlDefault. The number is not passed on, and the return value is therefore
    // the one from the switch.
    if (FOnGetMeasValue)
        FOnGetMeasValue(ACaption, K, FontSize, InvFigure);
    return Result;
}

// Formats a number supplied by the caller, with no check of the measuring state. Value has to be
// in the unit shown: angles in degrees, percent kinds already times 100, sensor differences in
// ppm. Exceptions are rlQF and rlQFAt20, which take the dissipation factor. The chosen font size
// is dropped.
QString TValueCatalogue::FormatValue(double Value, TMeasValues AMeasVal)
{
    int Fs = 24;
    // The same flags as in DisplayValue, so formatting a value here and displaying the same kind
    // there continue one common prefix state.
    TUpperState UpState(FUpper[AMeasVal < MeasValuesCount ? AMeasVal : rlDefault]);
    bool& Up = UpState.Value;
    switch (AMeasVal) {
    case rlURefSensorPP: case rlURefSensorRMS: case rlURefSensor1st:
    case rlUTestSensorPP: case rlUTestSensorRMS: case rlUTestSensor1st: case rlUDCTest:
        return ShowVolt(Value, Fs, Up, 1e-6);
    case rlFrequency: case rlMainsFrequency:
        return FloatToResStrW(0, 3, false, Value, 0.001, 0.01) + QStringLiteral("Hz");
    case rlPhiSensor: case rlPhiSensorLP: case rlMixedPhiSensor: case rlPhiSensorCorr: case rlPhiSensorCorr2:
        return jx::platform::Format(QStringLiteral("%7.6f ° "), {Value});
    case rlPhi:
        return FloatToStrF(Value, jx::platform::ffGeneral, 6, 4) + QStringLiteral(" °");
    case rlXOfDeltaTCurves:
        return FloatToStrF(Value, jx::platform::ffFixed, 5, 5) + QStringLiteral(" Samples");
    case rlInsulTemp: case rlAmbientTemp:
        return U(FHost.ReaderCopy().TemperatureUnit, 6, 1, Value, true);
    case rlLamdaPF: case rlLamdaTgD:
        // Both infinities and a value that is not a number give the word; the test has to come
        // first, since ShowTg answers the latter with the growing bar.
        return std::isinf(Value) || IsNaN(Value) ? QStringLiteral("INFINITE") : ShowTg(Value, {}, Fs);
    case rlLamdaRealPwr: return ShowPwr(Value, QStringLiteral("W"), Fs, Up);
    case rlLamdaAppPwr: return ShowPwr(Value, QStringLiteral("VA"), Fs, Up);
    case rlLamdaReactPwr: return ShowPwr(Value, QStringLiteral("VAR"), Fs, Up);
    case rlTgDeltaPC: case rlPowerFactPC: case rlTgDeltaAt20PC: case rlPowerFactAt20PC:
    case rlTgDPCLF: case rlPFPCLF: case rlTgD20PCLF: case rlPF20PCLF:
        return ShowTg(Value, QStringLiteral(" %"), Fs);
    case rlTgDelta: case rlTgDeltaAvg: case rlPowerFactor: case rlTgDeltaAt20: case rlPowerFactAt20:
    case rlTgDLF: case rlPFLF: case rlTgD20LF: case rlPF20LF:
        return ShowTg(Value, {}, Fs);
    case rlRefADCMax: case rlRefADCMin: case rlTestADCMax: case rlTestADCMin:
        return QString::number(jx::platform::Trunc(Value));
    case rlNrOfValids: return QString::number(jx::platform::RoundBankers(Value));
    case rlPhaseErrorMin: return FloatToStrFmt(0, 3, 2, Value, false) + QStringLiteral(" '");
    // Value is inverted here: 0.004 gives 250. Magnitudes up to 1e-12 are taken as zero, which
    // avoids the division.
    case rlQF: return std::fabs(Value) <= 1e-12 ? QStringLiteral("INFINITE") : U(QString(), 5, 2, 1 / Value);
    case rlQFAt20:
        // The correction comes from the host's ReaderCopy, because this method does not lock the
        // shown record. With a correction of 1.2, a Value of 0.004 gives 300.
        return std::fabs(Value) <= 1e-12 ? QStringLiteral("INFINITE")
                                         : U(QString(), 5, 2, FHost.ReaderCopy().Values.TemperatureCorrection / Value);
    case rlSensDiffUEff: case rlSensDiffIEff: return U(QStringLiteral(" "), 6, 3, Value, true) + QStringLiteral("ppm");
    case rlRefCapacitor: return ShowCap(Value, QStringLiteral("F"), Fs, Up);
    case rlRefTanD: return U(QString(), 7, 7, FHost.CalcSettings().RefTgDelta[FHost.CalcSettings().CapSwitch], true);
    // Value is the power already converted to the reference voltage; the scaling by the voltage
    // ratio is done in DisplayValue only.
    case rlPwrAt2_5kV: case rlPwrAt10kV: return U(QStringLiteral("W"), 0, 2, Value);
    case rlUEff: case rlUMean: case rlURMSSqrt3: return ShowVolt(Value, Fs, Up, 1);
    case rlIEffRef: case rlIEffTest: case rlImagn: case rlIfe: case rlAmpCurrentEff: return ShowCurr(Value, Fs, Up);
    case rlTestCapPar: case rlTestCapSer: return ShowCap(Value, QStringLiteral("F"), Fs, Up);
    case rlTestIndPar: case rlTestIndSer: return ShowCap(Value, QStringLiteral("H"), Fs, Up);
    case rlTestResPar: case rlTestIndResPar: case rlTestResSer: case rlTestIndResSer:
        return ShowVal(Value, 0.0001, 0.1, QString(QChar(0x03A9)), Up);
    case rlApparentPower: return ShowPwr(Value, QStringLiteral("VA"), Fs, Up);
    case rlActivePower: return ShowPwr(Value, QStringLiteral("W"), Fs, Up);
    case rlReactivePower: return ShowPwr(Value, QStringLiteral("VAR"), Fs, Up);
    case rlNoiseFreq: return U(QStringLiteral("Hz"), 6, 2, Value);
    case rlTempCorr: case rlFreqCorr: return U(QStringLiteral(" "), 0, 4, Value, true);
    case rlRelHumidity: return U(QStringLiteral("% r.h."), 6, 1, Value);
    case rlDSensorFreq: return FloatToStrF(Value, jx::platform::ffFixed, 5, 4) + QStringLiteral(" Hz ");
    case rlUDCRef: return FloatToStrF(Value, jx::platform::ffFixed, 5, 6) + QStringLiteral(" V ");
    case rlNoisePhi: case rlNoiseRatio: return U(QStringLiteral(" "), 6, 3, Value);
    case rlRefADCEff: case rlTestADCEff: return FloatToStrF(Value, jx::platform::ffFixed, 6, 6) + QStringLiteral(" V ");
    case rlRatioErrorPC: case rlRatioErrorRCF: return FloatToStrFmt(0, 4, 2, Value, false) + QStringLiteral(" %");
    case rlPhaseErrorCRad: return FloatToStrFmt(0, 3, 2, Value, false) + QStringLiteral(" CRad ");
    case rlIPXabs: case rlISXabs: return U(QStringLiteral("A"), 0, 2, Value);
    case rlIPXrel: case rlISXrel: return U(QStringLiteral("%"), 0, 3, Value);
    // Kinds whose text is not made from a single number, such as rlConnection, rlZx or rlRefShunt,
    // end here, as does any other kind without a case. The caller gets an empty string and not "
    // -- ".
    default: return QString();
    }
}

} // namespace jx::instrument
