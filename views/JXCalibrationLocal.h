/*
 * Gives the calibration page its grid titles, builds its edits and buttons, and turns stored
 * numbers into text and back. ShowValue ties a field's text to the exact double through two
 * dynamic properties, which EditValue reads again, so ShowRounded and ShowSI may cut digits
 * without changing a field nobody edited. KillZeros and ChartNumber shorten numbers for the
 * charts. The helpers stand in an unnamed namespace, so each source file that includes them gets
 * its own copy.
 */
#pragma once
// What the calibration page's files share (private to views/JXCalibration*.cpp).
#include "views/JXCalibration.h"
#include "instrument/CalibrationCells.h"

#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/GpibBoard.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "touchui/NumInputForm.h"
#include "platform/MessageIds.h"

#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <mutex>
#include <numbers>


namespace jx::views {


using jx::instrument::TCurrentSensor;
using jx::platform::Format;
using jx::platform::FloatToStr;
using jx::touchui::TFStringGrid;
using jx::touchui::TPanelButton;

namespace {


using jx::instrument::calcells::cDeg;
using jx::instrument::calcells::cSep;
using jx::instrument::calcells::Num;
using jx::instrument::calcells::ReadIndex;
using jx::instrument::calcells::ReadNum;
const char* const cSection = "JXCalibration";

inline const QStringList& CalHeader()
{
    static const QStringList H = {"Sensor", "Shunt[Ohm]", "Ls[H]", "Rs[Ohm]", "Gain", "Factor", "PhaseShift[°]",
                                  "PhaseExt[°]"};
    return H;
}

inline QStringList SeqHeader(bool AExt)
{
    // The order is the one StepInitRow reads: test value in column 0, frequency in 1, the
    // reference's indices in 2 to 4, the test sensor's in 5 to 7. AddMeasurements copies column 8
    // unchanged.
    return {AExt ? "TestCurr" : "TestVolt", "Frequency", "Ref Shunt", "RefShunt Gain", "RefGain", "TestShunt",
            "TestShunt Gain", "TestGain", "Adj"};
}

inline QStringList MeasHeader(bool AExt)
{
    // Both lists follow the cells 0 to 21 that AddMeasurements fills. A title moved here without
    // its cell there would stand over the wrong number.
    if (AExt)
        return {"Date", "TestCurr[A]", "Frequency[Hz]", "Ref Shunt", "Ref Shunt Gain", "Gain", "Factor",
                "Test Shunt", "Test Shunt Gain", "Gain", "Factor", "IEffRefSensor[A]", "IEffTestSensor[A]",
                "PhiSensor[°]", "PhiCorr[°]", "SensorDiff[ppm]", "IRefError[ppm]", "ITestError[ppm]",
                "Excitation Ref[%]", "Excitation Test[%]", "Frequency", "Adj"};
    return {"Date", "TestVolt[V]", "Frequency[Hz]", "RefShunt", "RefShunt Gain", "Gain", "Factor", "TestShunt",
            "TestShunt Gain", "Gain", "Factor", "URefSensor 1st[V]", "UTestSensor 1st[V]", "PhiSensor[°]",
            "PhiCorr[°]", "SensorDiff[ppm]", "URefError[ppm]", "UTestError[ppm]", "Excitation Ref[%]",
            "Excitation Test[%]", "Frequency", "Adj"};
}

constexpr int MeasCols = CalibResultCols;
constexpr int SeqCols = 9;

inline QLineEdit* Edit(QWidget* P, const char* Name)
{
    auto* E = new QLineEdit(P);
    E->setObjectName(QString::fromLatin1(Name));
    return E;
}

inline TPanelButton* Button(QWidget* P, const char* Name, const QString& Caption)
{
    auto* B = new TPanelButton(P);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetCaption(Caption);
    B->setMinimumSize(120, 36);
    return B;
}

// A field shows a value rounded to what can be read; the value itself is
// kept with the text, so that storing an untouched field keeps it exactly.
inline void ShowValue(QLineEdit* E, double V, const QString& AText)
{
    E->setText(AText);
    E->setProperty("jxShownText", AText);
    E->setProperty("jxShownValue", V);
}

// Degrees (converted from radians) and other derived values: six significant digits.
inline void ShowRounded(QLineEdit* E, double V)
{
    ShowValue(E, V, QString::number(V, 'g', 6));
}

// A value in its SI unit with prefix ("123.45 pF"), up to six decimals.
inline void ShowSI(QLineEdit* E, double V, const QString& AUnit)
{
    ShowValue(E, V, jx::foundation::FloatToUnitStr(AUnit, 0, 6, V, true, false, 1, true).trimmed());
}

inline double EditValue(QLineEdit* E, double Default, const QString& AUnit = QString())
{
    const QVariant Shown = E->property("jxShownText");
    // An unchanged text gives the exact value: 0.123456789 shown as 0.123457 comes back as
    // 0.123456789. An edited text is parsed, and Default stands in when that fails.
    if (Shown.isValid() && Shown.toString() == E->text())
        return E->property("jxShownValue").toDouble();
    double V = 0;
    return ReadNum(E->text(), V, AUnit) ? V : Default;
}

// Number text of the chart statistics: SI prefixed, width 5, 2 decimals, no trailing zeros.
inline QString KillZeros(QString S)
{
    // Zeros go only when there is a decimal point: "2.00" becomes "2", while "100" stays whole.
    if (S.contains('.')) {
        while (S.endsWith('0'))
            S.chop(1);
        if (S.endsWith('.'))
            S.chop(1);
    }
    return S;
}

inline QString ChartNumber(double V, const QString& AUnit)
{
    if (AUnit == "%")
        return KillZeros(QString::asprintf("%.3f", V)) + AUnit;
    static const char* const Prefixes[] = {"f", "p", "n", "µ", "m", "", "k", "M", "G", "T"};
    int Exp = 0;
    double M = V;
    // Zero has no logarithm, and infinity or NaN no usable exponent; they are printed without a
    // prefix.
    if (V != 0 && std::isfinite(V)) {
        Exp = int(std::floor(std::log10(std::fabs(V)) / 3));
        // The bounds are those of the prefix table, whose entry 5 is the empty one. 0.0123 gives
        // Exp -1 and M 12.3, so with the unit A the text is "12.3mA".
        Exp = std::clamp(Exp, -5, 4);
        M = V / std::pow(1000.0, Exp);
    }
    return KillZeros(QString::asprintf("%5.2f", M).trimmed()) + QString::fromUtf8(Prefixes[Exp + 5]) + AUnit;
}


} // namespace
} // namespace jx::views
