#include "touchui/QVConsts.h"

namespace jx::touchui {

namespace {
struct TDefault { const char* Key; QString* Text; const char* Default; };
}

QString SSorryNoHlpAvail = QStringLiteral(u"Sorry no Help available");
QString SAddToList = QStringLiteral(u"Do you want to add \"%s\" to the list?");
QString SDeleteElement = QStringLiteral(u"Do you want to delete \"%s\"?");
QString SDeleteListAll = QStringLiteral(u"Do you want to delete the whole list");
QString SErrOnlyListValues = QStringLiteral(u"Sorry only Entries from List are valid.\r\nPlease DoubleClick to get the entries");
QString SNumValBetween = QStringLiteral(u"Please enter value between %s and %s");
QString SNumValLblBtw = QStringLiteral(u"%s:\r\nPlease enter value between %s and %s");
QString SNumValErr = QStringLiteral(u"Value has to be between %s and %s");
QString SNumInvalid = QStringLiteral(u"'%s' is not a valid number");
QString SNumHint = QStringLiteral(u"'%s' between %s and %s");
QString SErrWritingFile = QStringLiteral(u"Error writing file :\r\n\t%s");
QString SLoadStringGrid = QStringLiteral(u"Load String Grid");
QString SSaveStringGrid = QStringLiteral(u"Save String Grid");
QString SAddInfo = QStringLiteral(u"\r\n\r\nPlease use right button\r\nto set the behaviour of this field");
QString SFileName = QStringLiteral(u"File Name");
QString SDeleteRecordQuestion = QStringLiteral(u"Delete Row?");
QString SDeleteMultipleRecordsQuestion = QStringLiteral(u"Delete all selected records?");
QString SDataSourceFixed = QStringLiteral(u"Operation not allowed in a DBCtrlGrid");
QString SNotReplicatable = QStringLiteral(u"Control cannot be used in a DBCtrlGrid");
QString SPropDefByLookup = QStringLiteral(u"Property already defined by lookup field");
QString STooManyColumns = QStringLiteral(u"Grid requested to display more than 256 columns");
QString SDeleteColumnQuestion = QStringLiteral(u"Delete last Column?");
QString SColumnName = QStringLiteral(u"Please Enter Column Name");
QString SColumn = QStringLiteral(u"Column");
QString SAdjustWidth = QStringLiteral(u"Adjust Width");
QString SDefineColumns = QStringLiteral(u"Define Columns");
QString SFirstRecord = QStringLiteral(u"First Row");
QString SPriorRecord = QStringLiteral(u"Prior Row");
QString SNextRecord = QStringLiteral(u"Next Row");
QString SLastRecord = QStringLiteral(u"Last Row");
QString SInsertRecord = QStringLiteral(u"Insert Row");
QString SDeleteRecord = QStringLiteral(u"Delete Row");
QString SLoadCSV = QStringLiteral(u"Load CSV");
QString SSaveCSV = QStringLiteral(u"Save CSV");
QString SCopyRow = QStringLiteral(u"Copy Row");
QString SPasteRow = QStringLiteral(u"Paste Row");
QString SAddCol = QStringLiteral(u"Add Column");
QString SDelCol = QStringLiteral(u"Delete Column");
QString SIncFixedCol = QStringLiteral(u"Inc Fixed Column");
QString SDecFixedCol = QStringLiteral(u"Dec Fixed Column");
QString SIncFixedRow = QStringLiteral(u"Inc Fixed Row");
QString SDecFixedRow = QStringLiteral(u"Dec Fixed Row");
QString SRefreshRecord = QStringLiteral(u"Refresh data");
QString SSIUnitFemto = QStringLiteral(u"f");
QString SSIUnitPico = QStringLiteral(u"p");
QString SSIUnitNano = QStringLiteral(u"n");
QString SSIUnitMikro = QStringLiteral(u"µ");
QString SSIUnitMilli = QStringLiteral(u"m");
QString SSIUnitSI = QStringLiteral(u" ");
QString SSIUnitKilo = QStringLiteral(u"k");
QString SSIUnitMega = QStringLiteral(u"M");
QString SSIUnitGiga = QStringLiteral(u"G");
QString SSIUnitTera = QStringLiteral(u"T");
QString SSIUnitPeta = QStringLiteral(u"P");
QString SSIVolt = QStringLiteral(u"V");
QString SSIAmpere = QStringLiteral(u"A");
QString SSIVA = QStringLiteral(u"VA");
QString SSIVAR = QStringLiteral(u"VAR");
QString SSIWatt = QStringLiteral(u"W");
QString SSIHz = QStringLiteral(u"Hz");
QString SSISeconds = QStringLiteral(u"s");
QString SSIFarad = QStringLiteral(u"F");
QString SSIHenry = QStringLiteral(u"H");
QString SSIRelHumidity = QStringLiteral(u"% r.h.");
QString SSICRad = QStringLiteral(u"CRad");
QString SSICelsius = QStringLiteral(u"°C");
QString SSIFarenheit = QStringLiteral(u"°F");
QString SSIKelvin = QStringLiteral(u"K");
QString SSIImpedance = QStringLiteral(u"V/A");
QString SSIAdmittance = QStringLiteral(u"A/V");
QString SSIOhm = QStringLiteral(u"Ω");
QString SSIMeter = QStringLiteral(u"m");
QString SSIFeet = QStringLiteral(u"ft");
QString SSITesla = QStringLiteral(u"T");
QString SSIKiloGramm = QStringLiteral(u"kg");
QString SSITons = QStringLiteral(u"t");
QString SSIMinutes = QStringLiteral(u"min");
QString SSIPCPerSeconds = QStringLiteral(u"%/s");
QString SSIVoltPerSeconds = QStringLiteral(u"V/s");
QString SSIPressure = QStringLiteral(u"hPa");

static const std::vector<TDefault>& Defaults()
{
    static const std::vector<TDefault> D = {
        {"SSorryNoHlpAvail", &SSorryNoHlpAvail, "Sorry no Help available"},
        {"SAddToList", &SAddToList, "Do you want to add \"%s\" to the list?"},
        {"SDeleteElement", &SDeleteElement, "Do you want to delete \"%s\"?"},
        {"SDeleteListAll", &SDeleteListAll, "Do you want to delete the whole list"},
        {"SErrOnlyListValues", &SErrOnlyListValues, "Sorry only Entries from List are valid.\r\nPlease DoubleClick to get the entries"},
        {"SNumValBetween", &SNumValBetween, "Please enter value between %s and %s"},
        {"SNumValLblBtw", &SNumValLblBtw, "%s:\r\nPlease enter value between %s and %s"},
        {"SNumValErr", &SNumValErr, "Value has to be between %s and %s"},
        {"SNumInvalid", &SNumInvalid, "'%s' is not a valid number"},
        {"SNumHint", &SNumHint, "'%s' between %s and %s"},
        {"SErrWritingFile", &SErrWritingFile, "Error writing file :\r\n\t%s"},
        {"SLoadStringGrid", &SLoadStringGrid, "Load String Grid"},
        {"SSaveStringGrid", &SSaveStringGrid, "Save String Grid"},
        {"SAddInfo", &SAddInfo, "\r\n\r\nPlease use right button\r\nto set the behaviour of this field"},
        {"SFileName", &SFileName, "File Name"},
        {"SDeleteRecordQuestion", &SDeleteRecordQuestion, "Delete Row?"},
        {"SDeleteMultipleRecordsQuestion", &SDeleteMultipleRecordsQuestion, "Delete all selected records?"},
        {"SDataSourceFixed", &SDataSourceFixed, "Operation not allowed in a DBCtrlGrid"},
        {"SNotReplicatable", &SNotReplicatable, "Control cannot be used in a DBCtrlGrid"},
        {"SPropDefByLookup", &SPropDefByLookup, "Property already defined by lookup field"},
        {"STooManyColumns", &STooManyColumns, "Grid requested to display more than 256 columns"},
        {"SDeleteColumnQuestion", &SDeleteColumnQuestion, "Delete last Column?"},
        {"SColumnName", &SColumnName, "Please Enter Column Name"},
        {"SColumn", &SColumn, "Column"},
        {"SAdjustWidth", &SAdjustWidth, "Adjust Width"},
        {"SDefineColumns", &SDefineColumns, "Define Columns"},
        {"SFirstRecord", &SFirstRecord, "First Row"},
        {"SPriorRecord", &SPriorRecord, "Prior Row"},
        {"SNextRecord", &SNextRecord, "Next Row"},
        {"SLastRecord", &SLastRecord, "Last Row"},
        {"SInsertRecord", &SInsertRecord, "Insert Row"},
        {"SDeleteRecord", &SDeleteRecord, "Delete Row"},
        {"SLoadCSV", &SLoadCSV, "Load CSV"},
        {"SSaveCSV", &SSaveCSV, "Save CSV"},
        {"SCopyRow", &SCopyRow, "Copy Row"},
        {"SPasteRow", &SPasteRow, "Paste Row"},
        {"SAddCol", &SAddCol, "Add Column"},
        {"SDelCol", &SDelCol, "Delete Column"},
        {"SIncFixedCol", &SIncFixedCol, "Inc Fixed Column"},
        {"SDecFixedCol", &SDecFixedCol, "Dec Fixed Column"},
        {"SIncFixedRow", &SIncFixedRow, "Inc Fixed Row"},
        {"SDecFixedRow", &SDecFixedRow, "Dec Fixed Row"},
        {"SRefreshRecord", &SRefreshRecord, "Refresh data"},
        {"SSIUnitFemto", &SSIUnitFemto, "f"},
        {"SSIUnitPico", &SSIUnitPico, "p"},
        {"SSIUnitNano", &SSIUnitNano, "n"},
        {"SSIUnitMikro", &SSIUnitMikro, "µ"},
        {"SSIUnitMilli", &SSIUnitMilli, "m"},
        {"SSIUnitSI", &SSIUnitSI, " "},
        {"SSIUnitKilo", &SSIUnitKilo, "k"},
        {"SSIUnitMega", &SSIUnitMega, "M"},
        {"SSIUnitGiga", &SSIUnitGiga, "G"},
        {"SSIUnitTera", &SSIUnitTera, "T"},
        {"SSIUnitPeta", &SSIUnitPeta, "P"},
        {"SSIVolt", &SSIVolt, "V"},
        {"SSIAmpere", &SSIAmpere, "A"},
        {"SSIVA", &SSIVA, "VA"},
        {"SSIVAR", &SSIVAR, "VAR"},
        {"SSIWatt", &SSIWatt, "W"},
        {"SSIHz", &SSIHz, "Hz"},
        {"SSISeconds", &SSISeconds, "s"},
        {"SSIFarad", &SSIFarad, "F"},
        {"SSIHenry", &SSIHenry, "H"},
        {"SSIRelHumidity", &SSIRelHumidity, "% r.h."},
        {"SSICRad", &SSICRad, "CRad"},
        {"SSICelsius", &SSICelsius, "°C"},
        {"SSIFarenheit", &SSIFarenheit, "°F"},
        {"SSIKelvin", &SSIKelvin, "K"},
        {"SSIImpedance", &SSIImpedance, "V/A"},
        {"SSIAdmittance", &SSIAdmittance, "A/V"},
        {"SSIOhm", &SSIOhm, "Ω"},
        {"SSIMeter", &SSIMeter, "m"},
        {"SSIFeet", &SSIFeet, "ft"},
        {"SSITesla", &SSITesla, "T"},
        {"SSIKiloGramm", &SSIKiloGramm, "kg"},
        {"SSITons", &SSITons, "t"},
        {"SSIMinutes", &SSIMinutes, "min"},
        {"SSIPCPerSeconds", &SSIPCPerSeconds, "%/s"},
        {"SSIVoltPerSeconds", &SSIVoltPerSeconds, "V/s"},
        {"SSIPressure", &SSIPressure, "hPa"},
    };
    return D;
}

const std::vector<TConstEntry>& QVConstTable()
{
    static const std::vector<TConstEntry> T = [] {
        std::vector<TConstEntry> R;
        for (const TDefault& D : Defaults())
            R.push_back({D.Key, D.Text});
        return R;
    }();
    return T;
}

std::vector<QString*> SIPrefixConsts()
{
    return {&SSIUnitFemto, &SSIUnitPico, &SSIUnitNano, &SSIUnitMikro, &SSIUnitMilli, &SSIUnitSI,
            &SSIUnitKilo, &SSIUnitMega, &SSIUnitGiga, &SSIUnitTera, &SSIUnitPeta};
}

void ResetQVConsts()
{
    for (const TDefault& D : Defaults())
        *D.Text = QString::fromUtf8(D.Default);
}

} // namespace jx::touchui

namespace jx::touchui {

QString FillS(const QString& Fmt, const QStringList& Args)
{
    QString R;
    int A = 0;
    for (int i = 0; i < Fmt.size(); ++i) {
        if (Fmt[i] == '%' && i + 1 < Fmt.size()) {
            if (Fmt[i + 1] == 's') {
                R += A < Args.size() ? Args[A] : QString();
                ++A;
                ++i;
                continue;
            }
            if (Fmt[i + 1] == '%') {
                R += '%';
                ++i;
                continue;
            }
        }
        R += Fmt[i];
    }
    return R;
}

} // namespace jx::touchui
