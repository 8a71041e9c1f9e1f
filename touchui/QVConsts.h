#pragma once
// Translatable texts of the control set, with their English defaults.
// TQVOXBase::MakeConsts reads them from the common language file, section
// "QVConsts", under the names below.
#include <QString>
#include <QStringList>
#include <vector>

namespace jx::touchui {

extern QString SSorryNoHlpAvail, SAddToList, SDeleteElement, SDeleteListAll, SErrOnlyListValues;
extern QString SNumValBetween, SNumValLblBtw, SNumValErr, SNumHint, SNumInvalid;
extern QString SErrWritingFile, SLoadStringGrid, SSaveStringGrid, SAddInfo, SFileName;
extern QString SDeleteRecordQuestion, SDeleteMultipleRecordsQuestion;
extern QString SDataSourceFixed, SNotReplicatable, SPropDefByLookup, STooManyColumns;
extern QString SDeleteColumnQuestion, SColumnName, SColumn, SAdjustWidth, SDefineColumns;
extern QString SFirstRecord, SPriorRecord, SNextRecord, SLastRecord, SInsertRecord, SDeleteRecord;
extern QString SLoadCSV, SSaveCSV, SCopyRow, SPasteRow, SAddCol, SDelCol, SIncFixedCol, SDecFixedCol;
extern QString SIncFixedRow, SDecFixedRow, SRefreshRecord;
// SI prefix letters, femto .. peta.
extern QString SSIUnitFemto, SSIUnitPico, SSIUnitNano, SSIUnitMikro, SSIUnitMilli, SSIUnitSI,
    SSIUnitKilo, SSIUnitMega, SSIUnitGiga, SSIUnitTera, SSIUnitPeta;
// Unit texts.
extern QString SSIVolt, SSIAmpere, SSIVA, SSIVAR, SSIWatt, SSIHz, SSISeconds, SSIFarad, SSIHenry,
    SSIRelHumidity, SSICRad, SSICelsius, SSIFarenheit, SSIKelvin, SSIImpedance, SSIAdmittance,
    SSIOhm, SSIMeter, SSIFeet, SSITesla, SSIKiloGramm, SSITons, SSIMinutes, SSIPCPerSeconds,
    SSIVoltPerSeconds, SSIPressure;

struct TConstEntry {
    const char* Key;
    QString* Text;
};
// Every text with its key, in table order.
const std::vector<TConstEntry>& QVConstTable();
// The eleven prefix texts, femto first.
std::vector<QString*> SIPrefixConsts();
// Puts every text back to its English default.
void ResetQVConsts();

} // namespace jx::touchui

namespace jx::touchui {
// Fills the "%s" placeholders of Fmt in order ("%%" gives "%").
QString FillS(const QString& Fmt, const QStringList& Args);
} // namespace jx::touchui
