#include "sequence/JXCmdParser.h"

#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"

#include <cmath>

namespace jx::sequence {

using namespace jx::foundation;

namespace {

const char* const CmdEntries[] = {
    "RangeSn=I", "RangeSx=I", "Calibration=I", "AutoRange=I", "MeasDisp1=I", "MeasDisp2=I",
    "MeasDisp3=I", "MeasDisp4=I", "CapsParamsClear=", "CapsParamsRecord=I", "CapsParamsCalc=", "JumpTo=I",
    "NewMeasSerie=", "GainSn=I", "GainSx=I", "MaxSignalRatio=I", "SaveStrayCap="};

bool IsBlockMarker(const QString& ALine)
{
    const QString U = ALine.toUpper();
    return U == QLatin1String("#BEFORE") || U == QLatin1String("#AFTER") || U == QLatin1String("#GLOBAL");
}

// Cuts Text up to the first of the delimiters (the delimiter is dropped).
QString CutLine(QString& Text, const QString& Delims)
{
    QChar D;
    return ExtractTokenFirstOf(Text, Delims, D);
}

} // namespace

TJXCmdParser::TJXCmdParser(ICmdTarget& ATarget) : FTarget(ATarget)
{
    for (const char* E : CmdEntries)
        CmdList << QString::fromLatin1(E).toUpper();
}

bool TJXCmdParser::ParseCmdLine(const QString& ALine)
{
    QString S = ALine.trimmed();
    if (!S.startsWith(u'#'))
        return true;
    S.remove(0, 1);
    QChar Delim;
    const QString Name = ExtractTokenFirstOf(S, QStringLiteral(" ="), Delim).trimmed().toUpper();
    if (!Delim.isNull())
        S.prepend(Delim);
    int Cmd = -1;
    QChar Type;
    for (int i = 0; i < CmdList.size(); ++i) {
        const int Eq = CmdList[i].indexOf(u'=');
        if (CmdList[i].left(Eq) == Name) {
            Cmd = i;
            Type = Eq + 1 < CmdList[i].size() ? CmdList[i][Eq + 1] : QChar();
            break;
        }
    }
    if (Cmd < 0)
        return false;
    int32_t IntArg = 0;
    if (Type == u'I' || Type == u'R') {
        QChar Ch;
        if (!ExtractChar(S, Ch) || Ch != u'=')
            return false;
        if (Type == u'I') {
            DelLeadingBlanks(S);
            if (!ExtractLeadingInt(S, IntArg))
                return false;
        } else {
            DelLeadingBlanks(S);
            bool Ok = false;
            const QString Tok = S.section(u' ', 0, 0);
            Tok.toDouble(&Ok);
            if (!Ok)
                return false;
        }
    }
    return Execute(Cmd, IntArg);
}

bool TJXCmdParser::Execute(int ACmd, int AInt)
{
    auto NoEffect = [this](const QString& AName) {
        FTarget.Trace(QStringLiteral("Sequence command %1 has no effect on this instrument").arg(AName));
        return false;
    };
    switch (ACmd) {
    case cmRangeSn:
    case cmRangeSx:
        FTarget.SetEnableAutoRange(false);
        if (AInt < 1 || AInt > 7)
            return false;
        return NoEffect(ACmd == cmRangeSn ? QStringLiteral("RangeSn") : QStringLiteral("RangeSx"));
    case cmCalibration:
        FTarget.SetEnableAutoRange(false);
        if (AInt < 0 || AInt > 2)
            return false;
        FTarget.Pause(500);
        return NoEffect(QStringLiteral("Calibration"));
    case cmAutoRange:
        if (AInt < 0 || AInt > 1)
            return false;
        FTarget.SetEnableAutoRange(AInt == 1);
        return true;
    case cmMeasDisp1:
    case cmMeasDisp2:
    case cmMeasDisp3:
    case cmMeasDisp4: {
        const int Idx = ACmd - cmMeasDisp1 + 1;
        if (FTarget.GetMeasDisplay(Idx) != AInt) {
            FTarget.SetMeasDisplay(Idx, AInt);
            FTarget.NotifyDocChanged();
        }
        return true;
    }
    case cmCapsParamsClear:
    case cmCapsParamsRecord:
    case cmCapsParamsCalc:
        return NoEffect(QStringLiteral("CapsParams"));
    case cmMaxSignalRatio:
        return NoEffect(QStringLiteral("MaxSignalRatio"));
    case cmGainSn:
    case cmGainSx:
        if (AInt < 0 || AInt > 2)
            return false;
        return NoEffect(ACmd == cmGainSn ? QStringLiteral("GainSn") : QStringLiteral("GainSx"));
    case cmJumpTo:
        if (AInt < 1 || AInt > FTarget.SeqRowCount() - 1)
            return false;
        FTarget.SetActRow(AInt);
        return true;
    case cmNewMeasSerie:
        FTarget.NewMeasSerie();
        return true;
    case cmSaveStrayCap:
        return SaveStrayCap();
    default:
        return false;
    }
}

bool TJXCmdParser::SaveStrayCap()
{
    const std::complex<double> Zx = FTarget.GetZx();
    if (std::abs(Zx) == 0) {
        FTarget.ShowMessage(JXConsts::SErrStrayParams());
        return true;
    }
    const std::complex<double> Y = 1.0 / Zx;
    const double Cap = Y.imag() / 314.15926535897932384;
    const double Tan = Y.imag() != 0 ? Y.real() / Y.imag() : 0.0;
    FTarget.ShowMessage(jx::platform::Format(JXConsts::SMsgStrayParamsSet(),
                                             {FloatToStrFmt(0, 2, fkEngineering, Cap, true) + QStringLiteral("F"),
                                              FloatToStrFmt(0, 2, fkFixed, 100 * Tan, true) + QStringLiteral("%")}));
    FTarget.ApplyStray(Y);
    return true;
}

bool TJXCmdParser::ParseAll(const QString& AText)
{
    QString T = UnescapeStr(AText);
    while (!IsBlank(T))
        ParseCmdLine(CutLine(T, QStringLiteral("\n")));
    return true;
}

QString TJXCmdParser::GetTextOnly(const QString& AText)
{
    QString T = UnescapeStr(AText);
    QStringList Out;
    const QString Eol = QStringLiteral("\r\n");
    while (!IsBlank(T)) {
        QString Line = CutLine(T, Eol);
        if (IsBlockMarker(Line)) {
            // Skip up to and including "#END"; without one the last line stays.
            while (!IsBlank(T)) {
                QString Rest = T;
                const QString L = CutLine(Rest, Eol);
                if (IsBlank(Rest) && L.toUpper() != QLatin1String("#END"))
                    break;
                T = Rest;
                if (L.toUpper() == QLatin1String("#END"))
                    break;
            }
            Line.clear();
        }
        if (!Line.trimmed().startsWith(u'#'))
            Out << Line;
    }
    return Out.join(Eol);
}

} // namespace jx::sequence
