/*
 * Carries out the text commands a remote host sends to a measuring instrument and fills in the
 * answers. Tables of rows tie each command header to an id, an argument kind and one handler,
 * which serves both the setting (IsAnswer false) and the query (IsAnswer true). Handlers hand slow
 * unit work to the FUnit queue and document work to the main thread, and wait at most until the
 * line's deadline. A query that meets late work answers from the queued setting or from the
 * document shadow FDoc. Measurement queries share one view, read once under the results lock and
 * dropped after a setting.
 */
#include "remote/JXRemote.h"

#include "foundation/FloatText.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "remote/MainThreadCall.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace jx::remote {

using namespace jx::signal;
using jx::platform::Cp1252ToString;
using jx::platform::StringToCp1252;

// Set at the end of the constructor's wiring and cleared by the destructor, so it is null while no
// instance exists.
TJXRemote* JXRemote = nullptr;

namespace {

// Results lock while the line's view of the measurement is read (and the selection set).
class TResultsGuard {
public:
    // Taking the lock here and releasing it in the destructor means that an early return in the
    // guarded block, as in MeasSetCmd, releases it too.
    explicit TResultsGuard(IJXRemoteHost* H) : FHost(H) { FHost->AcquireResults(); }
    ~TResultsGuard() { FHost->ReleaseResults(); }
    // A copy would release the same lock a second time, so copying is ruled out.
    TResultsGuard(const TResultsGuard&) = delete;
    TResultsGuard& operator=(const TResultsGuard&) = delete;

private:
    // Not owned; the host has to outlive the guard.
    IJXRemoteHost* FHost;
};

// Turns a document text that ends in its unit into a number for the answer: "  23.5 °C" skips two
// blanks and gives 23.5. A text in which no number is found gives 0, so a query cannot tell it
// from a real zero.
double LeadingNumber(const QString& AText)
{
    // Blanks, then a decimal number; anything after it is ignored.
    int I = 0;
    // The range from tab to carriage return also covers line feed, vertical tab and form feed. The
    // length is tested first, so an empty text is not indexed.
    while (I < AText.size() && (AText[I] == u' ' || (AText[I] >= u'\t' && AText[I] <= u'\r')))
        ++I;
    double V = 0;
    bool Ok = false;
    jx::foundation::ScanNumber(AText, I, QLatin1Char('.'), V, Ok);
    return Ok ? V : 0.0;
}

// Display text as a host reads it: the micro sign as the code-page byte
// 0xB5 and the ohm sign spelt "Ohm" (neither Greek letter has a byte in the
// code page; they would arrive as "?").
QByteArray RemoteText(QString AText)
{
    AText.replace(QChar(0x03BC), QChar(0x00B5));
    // Two code points look like an ohm sign, the Greek capital omega U+03A9 and the ohm sign
    // U+2126, so both are replaced: "5 kΩ" leaves as "5 kOhm". This has to happen before the
    // conversion to the code page.
    AText.replace(QChar(0x03A9), QStringLiteral("Ohm"));
    AText.replace(QChar(0x2126), QStringLiteral("Ohm"));
    return StringToCp1252(AText);
}

// One decimal with rounding: 23.456 gives "23.5" and 45 gives "45.0".
QString FixedText(double V) { return jx::platform::FloatToStrF(V, jx::platform::ffFixed, 7, 1); }

// The number beside a label is what a handler reads with GetValue and gives back with SetValue.
// The handlers compare it with 0 or 1, so changing a number here changes what they do.
constexpr TLabelSpec cNoYes[] = {{"NO", 0}, {"YES", 1}};
constexpr TLabelSpec cOffOn[] = {{"OFF", 0}, {"ON", 1}};
constexpr TLabelSpec cIntExt[] = {{"INT~ern~", 0}, {"EXT~ern~", 1}};
constexpr TLabelSpec cTempUnits[] = {{"FAHR~enheit~", 0}, {"CELS~ius~", 1}};
// These numbers go unchanged to the host's SetConnection and come back from its Connection, so
// they have to agree with the host's own numbering.
constexpr TLabelSpec cConnections[] = {{"USTA", 0},  {"USTB", 1},  {"USTAB", 2}, {"GSTAB", 3},
                                       {"GSTgA", 4}, {"GSTgB", 5}, {"GSTgAB", 6}};

// What a measured-value query answers: the value, and whether it is the
// display text even with SI values on.
struct TMeasQuery {
    TCmdId Id;
    TMeasValues Kind;
    bool AlwaysDisplay;
};
// Used twice: MeasValueCmd finds the kind by command id, and the constructor collects the kinds
// into FViewKinds so that MeasView reads them. A query added here is therefore also part of the
// line's view. Two ids may share a kind, as Resistance and InductanceResistance do with
// rlTestResPar.
constexpr TMeasQuery cMeasQueries[] = {
    {TCmdId::Voltage, rlUEff, false},
    {TCmdId::DissipationFactor, rlTgDelta, true},
    {TCmdId::DissipationFactor20, rlTgDeltaAt20, false},
    {TCmdId::PowerFactor, rlPowerFactor, false},
    {TCmdId::PowerFactor20, rlPowerFactAt20, false},
    {TCmdId::Capacitance, rlTestCapPar, false},
    {TCmdId::MeasFrequency, rlFrequency, false},
    {TCmdId::ReferenceCurrent, rlIEffRef, false},
    {TCmdId::TestCurrent, rlIEffTest, false},
    {TCmdId::Resistance, rlTestResPar, false},
    {TCmdId::ApparentPower, rlApparentPower, false},
    {TCmdId::ActivePower, rlActivePower, false},
    {TCmdId::ReactivePower, rlReactivePower, false},
    {TCmdId::PowerAt2_5kV, rlPwrAt2_5kV, false},
    {TCmdId::PowerAt10kV, rlPwrAt10kV, false},
    {TCmdId::Inductance, rlTestIndPar, false},
    {TCmdId::InductanceResistance, rlTestResPar, false},
    {TCmdId::Impedance, rlZx, true},
    {TCmdId::Admittance, rlYx, true},
};

} // namespace

// Sets up the devices and the parser, loads the stored settings and lets the parser run last, and
// then only with AActivate. The callbacks, the kinds of the view and the late refusal are in place
// by then, because a line may arrive as soon as the parser is active. AHost is used here already,
// so it must not be null, and it has to outlive this object.
TJXRemote::TJXRemote(IJXRemoteHost* AHost, QObject* AOwner, bool AActivate) : QObject(AOwner), FHost(AHost)
{
    Parser = new TParser488(this);
    RS232Device = new jx::bus::TRS232Device(this);
    LANServer = new jx::bus::TLANServer(this);
    RS232Device->SetTimeOut(10);
    RS232Device->SetEOS(jx::bus::eosCRLF);
    LANServer->SetTimeOut(1000);
    LANServer->MaxWaitTime = 2000;
    LANServer->SetEOS(jx::bus::eosCRLF);
    LANServer->SetPort(cDefaultLANPort);

    Parser->SetActive(false);
    Parser->SetEnabled(true);
    // Enabling marks the parser active, so it is switched off again while the rest is still being
    // set.
    Parser->SetActive(false);
    Parser->SetRENPasswordEnable(true);
    Parser->SetRENPassword(cDefaultRENPassword);
    Parser->SetReplyError(false);
    Parser->DisconnectTimeout = 4;
    Parser->ThreadPriority = jx::foundation::tpNormal;
    Parser->OnBuildCommandTree = [this](TParser488* S, TCommandBase*& T) { ParserBuildCommandTree(S, T); };
    Parser->OnREN = [this](TParser488* S) { ParserREN(S); };
    Parser->OnGTL = [this](TParser488* S) { ParserGTL(S); };
    Parser->OnExecProc = [this](TCommandBase* C, int32_t& Id, bool A) { ParserExecProc(C, Id, A); };
    // Collects each kind once, first those of the single queries and then those of the selectable
    // list, so that MeasView reads no value twice. rlTestResPar, for one, stands twice in the
    // table but enters the list once.
    for (const TMeasQuery& Q : cMeasQueries)
        if (std::find(FViewKinds.begin(), FViewKinds.end(), Q.Kind) == FViewKinds.end())
            FViewKinds.push_back(Q.Kind);
    for (TMeasValues K : MeasValList.Kinds())
        if (std::find(FViewKinds.begin(), FViewKinds.end(), K) == FViewKinds.end())
            FViewKinds.push_back(K);
    // Four fields divided by commas: maker, model, a fixed 0 and the software version, the form
    // IEEE 488.2 gives an identification answer.
    Parser->SetIdentifier(StringToCp1252(QStringLiteral("Kestrow Test AG, ") + FHost->ModelName()
                                         + QStringLiteral(", 0, ") + FHost->SWVersion()));
    JXRemote = this;
    // Document work may finish after its line has been answered; a refusal found then can only be
    // shown in the DDR register. The callback holds the address of the parser's registers, which
    // is why the destructor takes it away again.
    FDoc->SetLateRefusal([R = &Parser->Registers()](uint16_t ABits) { R->SetDDRBits(ABits); });
    // The settings come first, so that the server opens on the configured
    // port and only when enabled.
    LoadSettings();
    Parser->SetActive(false); // enabling marks the server active
    // Both devices are configured above, but the LAN server is the one the parser listens on. It
    // is chosen before the parser is activated.
    Parser->SetActDevice(LANServer);
    Parser->SetActive(AActivate);
    FHost->SettingsChanged();
}

TJXRemote::~TJXRemote()
{
    // Stopped first, so that no line starts new work on the members that are taken down next.
    Parser->SetActive(false);
    FDoc->SetLateRefusal(nullptr); // document work still queued reports to nobody
    FUnit.reset(); // what the last lines asked of the unit is carried out first
    // A later instance may have put itself into the global pointer; in that case it stays.
    if (JXRemote == this)
        JXRemote = nullptr;
}

// Returns a copy made under the lock that LoadSaveCmd holds while it writes the name, so a caller
// on another thread does not read a half-changed string.
QString TJXRemote::GetRemoteSeqFile() const
{
    std::lock_guard<std::mutex> L(FQueuedLock);
    return RemoteSeqFile;
}

// Reads port, enable flag and password. The current port and enable flag serve as defaults, so a
// missing key leaves them as they are. A port out of range ends the reading before the other two
// keys, which then keep their present state.
void TJXRemote::LoadSettings()
{
    jx::platform::TIniFile Ini(FHost->ConfigFileName());
    const QString S = QString::fromLatin1(cSection);
    const int Port = Ini.ReadInteger(S, QStringLiteral("LANPort"), LANServer->GetPort());
    // Without this test the narrowing to uint16_t below would wrap: 70000 would become port 4464.
    // A port of 0 passes.
    if (Port < 0 || Port > 65535)
        return; // a range error ends the reading
    // A running server is stopped for the change of port and started again after it. With the same
    // port, or with another device in use, connections are not disturbed.
    const bool Restart = Parser->IsRunning() && Parser->GetActDevice() == LANServer && Port != LANServer->GetPort();
    if (Restart)
        Parser->SetActive(false);
    LANServer->SetPort(uint16_t(Port));
    if (Restart)
        Parser->SetActive(true);
    Parser->SetEnabled(Ini.ReadInteger(S, QStringLiteral("Enabled"), Parser->GetEnabled() ? 1 : 0) != 0);
    const QString Stored = Ini.ReadString(S, QStringLiteral("RENPW"), QString());
    // An empty or missing entry keeps the password that is already set.
    if (!Stored.isEmpty()) {
        // FromStored takes the stored form as well as the clear text of an older file, and
        // FromClearText tells which of the two it was. Only clear text causes the entry to be
        // rewritten.
        const TRemotePassword P = TRemotePassword::FromStored(Stored);
        Parser->SetRENPasswordProtected(P);
        // A clear text of an older file does not stay in the file.
        if (P.FromClearText())
            Ini.WriteString(S, QStringLiteral("RENPW"), P.StoredText());
    }
}

// Writes the three keys that LoadSettings reads, under the same names and in the same section; the
// two methods have to be changed together.
void TJXRemote::StoreSettings()
{
    jx::platform::TIniFile Ini(FHost->ConfigFileName());
    const QString S = QString::fromLatin1(cSection);
    // The writes are bracketed as one update. A return added between here and EndUpdate would
    // leave the update open.
    Ini.BeginUpdate();
    Ini.WriteInteger(S, QStringLiteral("LANPort"), LANServer->GetPort());
    Ini.WriteInteger(S, QStringLiteral("Enabled"), Parser->GetEnabled() ? 1 : 0);
    // Written in the form that FromStored reads back, not as clear text.
    Ini.WriteString(S, QStringLiteral("RENPW"), Parser->GetRENPassword().StoredText());
    Ini.EndUpdate();
}

// ---------------------------------------------------------------- command tables

namespace {
using TRow = TCmdRow<TJXRemote>;
using K = TArgKind;
} // namespace

// A row holds the header, the id, the header options, the argument kind, the options of the query,
// those of the setting, the handler and, for an enum, its labels. soNone in one of the two places
// marks the form a command lacks: the internal capacitance can be queried but not set. The rows
// are static because the returned span only points at them.
std::span<const TCmdRow<TJXRemote>> TJXRemote::RefCapRows()
{
    using R = TJXRemote;
    static const TRow Rows[] = {
        {"R~ef~CAP~:EXT~ern~", TCmdId::ExternalRefCap, soAlways, K::Real, soQuery, soSetRemote, &R::ExternalRefCapCmd},
        {"R~ef~CAP~:INT~ern~", TCmdId::InternalRefCap, soAlways, K::Real, soQuery, soNone, &R::InternalRefCapCmd},
        {"R~ef~CAP~:SW~it~CH", TCmdId::RefCapSwitch, soAlways, K::Enum, soQuery, soSetRemote, &R::RefCapSwitchCmd,
            cIntExt},
    };
    return Rows;
}

// Commands of the built-in source, given only to the Zavra family by FamilyTable and
// BuildSystemCommands. Stabilized is a state of the source and has no setting form.
std::span<const TCmdRow<TJXRemote>> TJXRemote::SourceRows()
{
    using R = TJXRemote;
    static const TRow Rows[] = {
        {"HV", TCmdId::HighVoltage, soAlways, K::Enum, soQuery, soSetRemote, &R::HighVoltageCmd, cOffOn},
        {"ACS~ource~:REFV~oltage~", TCmdId::ReferenceVoltage, soAlways, K::Real, soQuery, soSetRemote,
            &R::ReferenceVoltageCmd},
        {"ACS~ource~:MAXV~oltage~", TCmdId::MaximumVoltage, soAlways, K::Real, soQuery, soSetRemote,
            &R::MaximumVoltageCmd},
        {"ACS~ource~:FR~e~Q~uency~", TCmdId::Frequency, soAlways, K::Real, soQuery, soSetRemote, &R::FrequencyCmd},
        {"ACS~ource~:STAB~ilized~", TCmdId::Stabilized, soAlways, K::Enum, soQuery, soNone, &R::StabilizedCmd, cNoYes},
        {"ACS~ource~:MODE", TCmdId::SourceMode, soAlways, K::Enum, soQuery, soSetRemote, &R::SourceModeCmd, cIntExt},
        {"CONN~ection~", TCmdId::Connection, soAlways, K::Enum, soQuery, soSetRemote, &R::ConnectionCmd, cConnections},
    };
    return Rows;
}

// Some handlers serve several rows: DocNumberCmd takes the two temperatures and the humidity,
// LoadSaveCmd takes LOAD and SAVE. They tell the rows apart by command id, so the id in the row
// decides what happens. REC takes no argument and leaves the fields it does not name at their
// defaults.
std::span<const TCmdRow<TJXRemote>> TJXRemote::SystemRows()
{
    using R = TJXRemote;
    static const TRow Rows[] = {
        {"TEMP~erature~:UNIT", TCmdId::TemperatureUnit, soAlways, K::Enum, soQuery, soSetRemote, &R::TemperatureUnitCmd,
            cTempUnits},
        {"INSUL~ation~:TEMP~erature~", TCmdId::InsulationTemperature, soAlways, K::Real, soQuery, soSetRemote,
            &R::DocNumberCmd},
        {"INSUL~ation~:TYPE", TCmdId::InsulationType, soAlways, K::String, soQuery, soSetRemote, &R::InsulationTypeCmd},
        {"INSUL~ation~:CORR~factor~", TCmdId::CorrectionFactor, soAlways, K::Real, soQuery, soNone,
            &R::CorrectionFactorCmd},
        {"AMB~ient~:TEMP~erature~", TCmdId::AmbientTemperature, soAlways, K::Real, soQuery, soSetRemote,
            &R::DocNumberCmd},
        {"AMB~ient~:HUM~idity~", TCmdId::Humidity, soAlways, K::Real, soQuery, soSetRemote, &R::DocNumberCmd},
        {"FILE", TCmdId::File, soAlways, K::String, soQuery, soSetRemote, &R::FileCmd},
        {"LOAD", TCmdId::Load, soAlways, K::String, soNone, soSetRemote, &R::LoadSaveCmd},
        {.Header = "REC~ord~",
            .Id = TCmdId::Record,
            .HeaderOptions = soAlways,
            .Kind = K::None,
            .Handler = &R::RecordCmd},
        {"SAVE", TCmdId::Save, soAlways, K::String, soNone, soSetRemote, &R::LoadSaveCmd},
        {"SIVAL~ues~", TCmdId::SIValues, soAlways, K::Enum, soQuery, soSetRemote, &R::SIValuesCmd, cNoYes},
    };
    return Rows;
}

// Measured values are strings because an answer may be display text with a unit or a placeholder
// instead of a number. A row that uses MeasValueCmd also needs an entry with the same id in
// cMeasQueries, or its query sets no text.
std::span<const TCmdRow<TJXRemote>> TJXRemote::MeasRows()
{
    using R = TJXRemote;
    static const TRow Rows[] = {
        {"ACCU~racy~", TCmdId::Accuracy, soAlways, K::Enum, soQuery, soNone, &R::AccuracyCmd, cNoYes},
        {"OVER~flow~", TCmdId::Overflow, soAlways, K::Enum, soQuery, soNone, &R::OverflowCmd, cNoYes},
        {"M~eas~SET", TCmdId::MeasSet, soAlways, K::String, soQuery, soSetRemote, &R::MeasSetCmd},
        {"M~eas~DAT~a~", TCmdId::MeasData, soAlways, K::String, soQuery, soNone, &R::MeasDataCmd},
        {"URMS", TCmdId::Voltage, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"DF", TCmdId::DissipationFactor, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"DF20", TCmdId::DissipationFactor20, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PF", TCmdId::PowerFactor, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PF20", TCmdId::PowerFactor20, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"CAPX", TCmdId::Capacitance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"FREQ", TCmdId::MeasFrequency, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"IREF", TCmdId::ReferenceCurrent, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"ITEST", TCmdId::TestCurrent, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"RESX", TCmdId::Resistance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PWRA", TCmdId::ApparentPower, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PWRP", TCmdId::ActivePower, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PWRQ", TCmdId::ReactivePower, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PWR25", TCmdId::PowerAt2_5kV, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"PWR10", TCmdId::PowerAt10kV, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"INDX", TCmdId::Inductance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"RINDX", TCmdId::InductanceResistance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"ZX", TCmdId::Impedance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
        {"YX", TCmdId::Admittance, soAlways, K::String, soQuery, soNone, &R::MeasValueCmd},
    };
    return Rows;
}

std::span<const TCmdRow<TJXRemote>> TJXRemote::AlarmRows()
{
    using R = TJXRemote;
    // The single alarms only keep the value last set; ANY tells the whole.
    static const TRow Rows[] = {
        {"ALARM~s~:EM~er~G~enc~Y", TCmdId::EmergencyAlarm, soAlways, K::Enum, soQuery, soSetRemote, &R::AlarmFlagCmd,
            cOffOn},
        {"ALARM~s~:HA~nd~HE~ld~", TCmdId::HandHeldAlarm, soAlways, K::Enum, soQuery, soSetRemote, &R::AlarmFlagCmd,
            cOffOn},
        {"ALARM~s~:P~wr~A~mp~F~ail~", TCmdId::PowerAmpFailAlarm, soAlways, K::Enum, soQuery, soSetRemote,
            &R::AlarmFlagCmd, cOffOn},
        {"ALARM~s~:HVG~nd~", TCmdId::HVGroundAlarm, soAlways, K::Enum, soQuery, soSetRemote, &R::AlarmFlagCmd, cOffOn},
        {"ALARM~s~:ANY", TCmdId::AnyAlarm, soAlways, K::Enum, soQuery, soSetRemote, &R::AnyAlarmCmd, cOffOn},
    };
    return Rows;
}

// The one place that decides which groups a family has. ParserBuildCommandTree builds the tree
// from it and ParserExecProc looks ids up in it, so both know the same commands.
TCmdGroups<TJXRemote> TJXRemote::FamilyTable() const
{
    // The family of the Zavra sources has the source and alarm commands.
    if (FHost->IsZavra())
        return {RefCapRows(), SourceRows(), SystemRows(), MeasRows(), AlarmRows()};
    return {RefCapRows(), SystemRows(), MeasRows()};
}

// Wraps a handler into the function a command runs. The order matters: the handler acts first,
// then SettingDone drops the measurement view if this was a setting, and then success is reported.
TCmd488ExecProc TJXRemote::MakeExec(TCmdRow<TJXRemote>::THandler AHandler)
{
    return [this, AHandler](TCommandBase* pCmd, int32_t&, bool IsAnswer) {
        (this->*AHandler)(pCmd, IsAnswer);
        SettingDone(pCmd->CommandId, IsAnswer);
        Parser->ReplySuccess(pCmd, IsAnswer);
    };
}

// Turns rows into commands and links them in front of ANext, so that calls can be chained; each
// handler is wrapped by MakeExec on the way.
TCommandBase* TJXRemote::BuildGroups(const TCmdGroups<TJXRemote>& AGroups, TCommandBase* ANext)
{
    return BuildCommandTree<TJXRemote>(AGroups, ANext, [this](auto H) { return MakeExec(H); });
}

// Built from the inside out: the family's commands end the chain, and the debug and the common
// commands are added around them.
void TJXRemote::ParserBuildCommandTree(TParser488* Sender, TCommandBase*& ATree)
{
    ATree = Sender->NewCommonCommands(Sender->NewDebugCommands(nullptr, BuildGroups(FamilyTable(), nullptr)));
}

// The groups of FamilyTable without measurement and alarm rows, which have builders of their own.
// Rows added to the family have to be added here too if this chain is to have them.
TCommandBase* TJXRemote::BuildSystemCommands(TCommandBase* ANext)
{
    if (FHost->IsZavra())
        return BuildGroups({RefCapRows(), SourceRows(), SystemRows()}, ANext);
    return BuildGroups({RefCapRows(), SystemRows()}, ANext);
}

TCommandBase* TJXRemote::BuildMeasCommands(TCommandBase* ANext) { return BuildGroups({MeasRows()}, ANext); }

// Other families have no alarm commands; handing ANext back unchanged keeps the chain whole.
TCommandBase* TJXRemote::BuildAlarmCommands(TCommandBase* ANext)
{
    if (!FHost->IsZavra())
        return ANext;
    return BuildGroups({AlarmRows()}, ANext);
}

// Carries out commands that the parser passes on by number. Reset and the change between remote
// and local are handled here; any other id is looked up in the family's rows and its handler
// called directly, without the wrapper of MakeExec. An id found nowhere does nothing.
void TJXRemote::ParserExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer)
{
    // Comes before the switch because its cases return early; a reset has to drop the measurement
    // view as well.
    SettingDone(ACmdId, IsAnswer);
    switch (TCmdId(ACmdId)) {
    // With a Zavra source the switch-off is queued without asking. Otherwise HVOnOrComing first
    // waits for earlier unit work, so a switch-on still in the queue also leads to a switch-off.
    case TCmdId::Reset:
        // A reset never leaves a high voltage on: the source goes off first.
        if (FHost->IsZavra() || HVOnOrComing()) {
            IJXRemoteHost* H = FHost;
            ForUnit([H] { H->SetHVOff(); });
        }
        return;
    case TCmdId::RemoteEnable:
    case TCmdId::GoToLocal: FHost->SettingsChangedRemote(); return;
    default: break;
    }
    for (const auto& Rows : FamilyTable())
        for (const TRow& R : Rows)
            if (int32_t(R.Id) == ACmdId) {
                (this->*R.Handler)(pCmd, IsAnswer);
                return;
            }
}

namespace {
// Milliseconds left until the deadline, never negative: once it has passed the result is 0.
int MsLeft(TUnitActions::TClock::time_point ADeadline)
{
    // Rounds up, so that 0.4 ms left becomes a wait of 1 ms and not of 0.
    const auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(ADeadline - TUnitActions::TClock::now()).count();
    return Left > 0 ? int(Left) : 0;
}
} // namespace

// The pages lock or unlock their controls. A main thread that is busy (waiting
// for the unit, say) does so a little later: the line does not wait for it.
void TJXRemote::ParserREN(TParser488*)
{
    // The work captures the host pointer alone, since it may run after this call has stopped
    // waiting. The exit check ends the wait when the parser is told to stop.
    IJXRemoteHost* H = FHost;
    RunInMainThread([H] { H->SendStatusChanged(); }, MsLeft(LineDeadline()), [this] { return Parser->ExitRequested(); },
                    false);
}

// The same call as for remote enable. SendStatusChanged has no argument, so the receiver has to
// look up which state now holds.
void TJXRemote::ParserGTL(TParser488*)
{
    IJXRemoteHost* H = FHost;
    RunInMainThread([H] { H->SendStatusChanged(); }, MsLeft(LineDeadline()), [this] { return Parser->ExitRequested(); },
                    false);
}

// Counted from the start of the line, not from the call, so all waits within one line share a
// single allowance: if 300 ms have gone, UnitWaitMs less 300 ms is left.
TUnitActions::TClock::time_point TJXRemote::LineDeadline() const
{
    return Parser->LineStart() + std::chrono::milliseconds(UnitWaitMs);
}

// Queues work for the unit and waits for it until the line's deadline. On return the work may
// still be pending, so what it captures must stay valid beyond the line.
void TJXRemote::ForUnit(std::function<void()> AWork) { FUnit->Run(std::move(AWork), LineDeadline()); }

// Lets earlier unit work finish, so that a query after a setting reads the new state. At the
// deadline it returns even if work is left, which is why callers go on to ask QueuedSetting.
void TJXRemote::UnitSettled() { FUnit->WaitIdle(LineDeadline()); }

// Queues a setting and remembers its value with the ticket of the work. One entry is kept per
// command: with 500 and then 800 sent to a busy unit, the entry holds 800 and the later ticket.
void TJXRemote::ForUnitSetting(TCmdId AId, double AValue, std::function<void()> AWork)
{
    uint64_t Ticket = 0;
    FUnit->Run(std::move(AWork), LineDeadline(), &Ticket);
    // Taken after Run has returned, because Run may wait until the deadline and would otherwise
    // hold up other users of this lock.
    std::lock_guard<std::mutex> L(FQueuedLock);
    FQueuedSettings[AId] = {AValue, Ticket};
}

// True, with the value, while the last setting of this command has not been carried out. If 800
// was queued and its ticket has not run, the query answers 800; once it has run, the result is
// false and the caller asks the host. AValue is left alone on false.
bool TJXRemote::QueuedSetting(TCmdId AId, double& AValue) const
{
    std::lock_guard<std::mutex> L(FQueuedLock);
    const auto It = FQueuedSettings.find(AId);
    if (It == FQueuedSettings.end() || It->second.second == 0 || FUnit->HasRun(It->second.second))
        return false;
    AValue = It->second.first;
    return true;
}

// Used where a change is not allowed under high voltage. It counts a switch-on that is still
// queued as if the voltage were on already.
bool TJXRemote::HVOnOrComing()
{
    UnitSettled();
    // The count is read before the state. The queued work switches on first and counts down
    // afterwards, so a count of 0 means the state already shows the result. Read the other way
    // round, a switch-on finishing in between would be missed.
    return FHVOnComing.load() > 0 || FHost->IsHVOn();
}


// Refuses a command that cannot be carried out in the present state. A bit of 0 leaves the DDR
// register alone, as MeasSetCmd needs, which reports through EXR.
void TJXRemote::RefuseNotNow(TCommandBase* pCmd, uint16_t ADDRBit)
{
    if (ADDRBit)
        Parser->Registers().SetDDRBits(ADDRBit);
    // The info names the remote setting, so the refusal adds no state bits.
    pCmd->Error(cmeInvalidExec, smSetRemote);
}

// Refuses a value outside its limits; unlike RefuseNotNow it sets no DDR bit itself.
void TJXRemote::RefuseRange(TCommandBase* pCmd) { pCmd->Error(cmeInvalidRange, 0); }

// With SI values on the answer is the bare number, so a display of "100.0 pF" with the value 1E-10
// is sent as 1E-10; otherwise the display text is sent with its unit.
QByteArray TJXRemote::ValueText(const QString& ADisplay, double AValue) const
{
    if (SIValues)
        return StringToCp1252(jx::platform::FloatToStr(AValue));
    return RemoteText(ADisplay);
}

// The first measurement query of a line reads flags and values together, and later ones on that
// line get the same reading, so their answers belong to one measurement. The reference points at a
// member that the next reading overwrites, so it should not be kept beyond the command.
const TJXRemote::TMeasView& TJXRemote::MeasView()
{
    const uint64_t Line = Parser->LineNumber();
    if (FView.Line != 0 && FView.Line == Line)
        return FView;
    {
        // Held across the flags and all kinds, so that no new result comes in between; the block
        // ends before the bookkeeping below.
        TResultsGuard Lock(FHost);
        FView.Accurate = FHost->IsMeasuringAccurate();
        FView.Overflow = FHost->IsOverflow();
        for (TMeasValues K : FViewKinds) {
            TMeasView::TValue& V = FView.Values[K];
            FHost->GetMeasValue(K, V.Text, V.Value);
        }
    }
    // Set after the reading, so the view counts as valid only when it is complete.
    FView.Line = Line;
    return FView;
}

// Drops the view after a setting, since that may change what is measured, and the next query on
// the line reads again. SI values and the selection change only the form of the answer: in
// "URMS?;SIVAL YES;URMS?" both answers come from one reading.
void TJXRemote::SettingDone(int32_t ACmdId, bool IsAnswer)
{
    if (IsAnswer || ACmdId == int32_t(TCmdId::SIValues) || ACmdId == int32_t(TCmdId::MeasSet))
        return;
    FView.Line = 0;
}

// Chooses between display text and number for one measured value, taken from the line's view.
QByteArray TJXRemote::MeasText(TMeasValues AKind, bool AlwaysDisplay)
{
    // A kind beyond the range is answered with rlDefault, which keeps the index within the values.
    const TMeasView::TValue& V = MeasView().Values[AKind < MeasValuesCount ? AKind : rlDefault];
    const QString& Text = V.Text;
    const double Value = V.Value;
    // A value that is none (" -- ", " ... ", "INFINITE") answers its text with SIVAL YES too:
    // as a plain number it would read as a measured 0.
    const QString T = Text.trimmed();
    // Looks for a digit after an optional sign and an optional point. "-.5 kV" gives Lead 1 and
    // Digit 2, finds the 5 and counts as a number. " -- " is trimmed to "--", takes the first dash
    // as a sign, finds the second in place of a digit and stays text. An empty text fails the
    // length tests and stays text too.
    const int Lead = !T.isEmpty() && (T[0] == u'-' || T[0] == u'+') ? 1 : 0;
    const int Digit = Lead < T.size() && T[Lead] == u'.' ? Lead + 1 : Lead;
    const bool IsNumber = Digit < T.size() && T[Digit].isDigit();
    if (AlwaysDisplay || !SIValues || !IsNumber)
        return RemoteText(Text);
    return ValueText(Text, Value);
}

// Runs document work in the main thread and waits until the line's deadline. True means that the
// work is done and the results it left may be read. On false the line has to go by the shadow.
bool TJXRemote::DocWork(const std::shared_ptr<TDocCall>& ACall, const std::function<void()>& AWork,
                        const std::function<bool()>& ARefuse)
{
    if (RunInMainThread(AWork, MsLeft(LineDeadline()), [this] { return Parser->ExitRequested(); }, false))
        return true;
    // The wait is over, but the work may have finished just now; then it still counts as done.
    // Otherwise the call is told whether the line is refusing, so that work reached later can see
    // at Begin that it must not act. A missing ARefuse counts as no refusal.
    return ACall->Leave(ARefuse && ARefuse()) == TDocCall::lvDone;
}

// Reads a document text in the main thread and notes it in the shadow, from which a later query is
// answered if the main thread is busy.
QString TJXRemote::DocText(const QString& AKey, std::function<QString(IJXRemoteHost*)> ARead)
{
    IJXRemoteHost* H = FHost;
    auto D = FDoc;
    // Drawn before the work is queued, so the note carries the place of this line in the order and
    // not the moment at which the main thread got to it.
    const uint64_t T = D->Next();
    auto C = std::make_shared<TDocCall>();
    // Shared with the work, which may run after this method has returned.
    auto Text = std::make_shared<QString>();
    if (DocWork(C, [H, D, C, T, AKey, ARead, Text] {
            if (!C->Begin())
                return;
            *Text = ARead(H);
            D->Note(AKey, *Text, T);
            C->Finish();
        }))
        return *Text;
    // The main thread is busy: what it last said, with the settings queued to it since.
    QString Shadow;
    // Reached only if the work was not done in time, so *Text must not be read here: the main
    // thread may be writing it.
    D->Get(AKey, Shadow);
    return Shadow;
}

// Sets a document field, with three outcomes. If the work ran, it reports whether there was a
// document. If it did not run and the shadow knows of no document, the line is refused at once.
// Otherwise the setting counts as taken and stays queued for the main thread.
void TJXRemote::SetDocNumber(TCommandBase* pCmd, const QString& AElement, const QString& AText)
{
    IJXRemoteHost* H = FHost;
    auto D = FDoc;
    const uint64_t T = D->Next();
    auto C = std::make_shared<TDocCall>();
    auto Had = std::make_shared<bool>(false);
    // True only if the shadow knows that there is no document. If nothing has been noted yet the
    // line is not refused, and the main thread decides later.
    auto NoDocument = [D] {
        QString Has;
        return D->Get(TDocShadow::cDocument, Has) && Has != QLatin1String("1");
    };
    const bool Ran = DocWork(
        C,
        [H, D, C, T, AElement, AText, Had] {
            // False when the line has already given up this call; the document must then stay as
            // it is.
            if (!C->Begin())
                return;
            const bool Has = H->HasDocument();
            D->Note(TDocShadow::cDocument, Has ? QStringLiteral("1") : QStringLiteral("0"), T);
            if (Has) {
                H->SetDocSetupText(AElement, AText);
                D->Note(AElement, AText, T);
                H->SendDocRead(2, 10);
            }
            *Had = Has;
            // Finish tells whether the line has gone on without waiting. Only then is the refusal
            // reported late; otherwise the line reads *Had and refuses by itself, and doing both
            // would report it twice.
            if (C->Finish() && !Has)
                D->RefuseLate(ddrNotNow);
        },
        NoDocument);
    if (Ran) {
        if (!*Had)
            RefuseNotNow(pCmd, ddrNotNow);
    } else if (NoDocument()) {
        RefuseNotNow(pCmd, ddrNotNow);
    } else {
        // Lets a query answer with the new text while the main thread is still busy.
        D->Note(AElement, AText, T); // what the queued setting will give
    }
}

// The document keeps numbers as text with a unit, so "23.5 °C" is answered as 23.5 and an empty
// field as 0.
void TJXRemote::QueryDocNumber(TCommandBase* pCmd, const QString& AElement)
{
    const QString Text = DocText(AElement, [AElement](IJXRemoteHost* H) { return H->DocSetupText(AElement); });
    if (auto* A = dynamic_cast<TDoubleArg*>(pCmd))
        A->SetValue(LeadingNumber(Text));
}

// ---------------------------------------------------------------- handlers

void TJXRemote::ExternalRefCapCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    // A command object without the expected kind of argument is passed over without an error; the
    // other handlers with an argument do the same.
    if (!Real)
        return;
    if (IsAnswer) {
        Real->SetValue(FHost->ExternalRefCap());
    } else if (Real->GetValue() > 0) {
        // Set directly and not through the unit queue, so a query later on the same line reads it
        // back. Zero and negative values go to RefuseRange.
        FHost->SetExternalRefCap(Real->GetValue());
        FHost->SettingsChangedRemote();
    } else {
        RefuseRange(pCmd);
    }
}

// Query only, as its row says; a setting would pass without effect.
void TJXRemote::InternalRefCapCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Real = dynamic_cast<TDoubleArg*>(pCmd); Real && IsAnswer)
        Real->SetValue(FHost->InternalRefCap());
}

// The switch may not change while high voltage is on or about to come on. It goes through the unit
// queue, so the query looks at the queue before it asks the host.
void TJXRemote::RefCapSwitchCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    if (IsAnswer) {
        UnitSettled();
        double Queued = 0;
        // Any position of the host other than 0 is answered as 1, EXT.
        Enum->SetValue(QueuedSetting(TCmdId::RefCapSwitch, Queued) ? int(Queued) : FHost->NominalCapSwitch() != 0 ? 1 : 0);
    } else if (HVOnOrComing()) {
        RefuseNotNow(pCmd, ddrNotNow);
    } else {
        IJXRemoteHost* H = FHost;
        const int V = Enum->GetValue() == 1 ? 1 : 0;
        ForUnitSetting(TCmdId::RefCapSwitch, V, [H, V] {
            H->SetNominalCapSwitch(V);
            H->SettingsChangedRemote();
        });
    }
}

// The unit is kept as text. The query looks for the letter C, so "°C" answers 1 (CELS) and "°F"
// answers 0 (FAHR).
void TJXRemote::TemperatureUnitCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    if (IsAnswer) {
        Enum->SetValue(FHost->TemperatureUnit().contains(QLatin1Char('C')) ? 1 : 0);
    } else {
        FHost->SetTemperatureUnit(Enum->GetValue() == 1 ? QStringLiteral("\u00B0C") : QStringLiteral("\u00B0F"));
        FHost->SettingsChangedRemote();
    }
}

// Picks the document field by command id; whatever is not one of the two temperatures is taken as
// the humidity, so a new row with this handler needs a case of its own.
void TJXRemote::DocNumberCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    if (!Real)
        return;
    const TCmdId Id = TCmdId(pCmd->CommandId);
    const QString Element = Id == TCmdId::InsulationTemperature ? QStringLiteral("InsulationTemp")
                            : Id == TCmdId::AmbientTemperature  ? QStringLiteral("AmbientTemp")
                                                                : QStringLiteral("RelHumidity");
    if (IsAnswer) {
        QueryDocNumber(pCmd, Element);
    } else {
        const QString Unit = Id == TCmdId::Humidity ? QStringLiteral("% r.h.") : FHost->TemperatureUnit();
        // A temperature of 23.456 is stored as "23.5 °C" and a humidity of 45 as "45.0 % r.h.".
        // The number is taken to be in the unit now set and is not converted.
        SetDocNumber(pCmd, Element, FixedText(Real->GetValue()) + QLatin1Char(' ') + Unit);
    }
}

// Works like SetDocNumber with a second ground for refusal: the name has to be in the list of
// temperature corrections. Both grounds are judged in the main thread or, if that is busy, from
// the shadow.
void TJXRemote::InsulationTypeCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    if (!Str)
        return;
    // Static, so the lambdas can use it without capturing it, and it is still there when queued
    // work runs after this call.
    static const QString cElement = QStringLiteral("InsulationDefinition");
    if (IsAnswer) {
        Str->SetString(StringToCp1252(DocText(cElement, [](IJXRemoteHost* H) { return H->DocSetupText(cElement); })));
        return;
    }
    IJXRemoteHost* H = FHost;
    auto D = FDoc;
    const uint64_t T = D->Next();
    auto C = std::make_shared<TDocCall>();
    const QString Name = Cp1252ToString(Str->GetString());
    auto Had = std::make_shared<bool>(false);
    auto Known = std::make_shared<bool>(false);
    // What the shadow says of the line: 0 take it, else the refusal's register bit.
    auto ShadowRefusal = [D, Name]() -> uint16_t {
        QString S;
        // The document is tested first, as in the main thread, so both ways give the same register
        // bit when there is none.
        if (D->Get(TDocShadow::cDocument, S) && S != QLatin1String("1"))
            return ddrNotNow;
        // The shadow keeps one verdict per name. A name not judged before has no entry and is let
        // through.
        if (D->Get(TDocShadow::InsulationKey(Name), S) && S != QLatin1String("1"))
            return ddrInsulationUnknown;
        return 0;
    };
    const bool Ran = DocWork(
        C,
        [H, D, C, T, Name, Had, Known] {
            if (!C->Begin())
                return;
            const bool Has = H->HasDocument();
            D->Note(TDocShadow::cDocument, Has ? QStringLiteral("1") : QStringLiteral("0"), T);
            bool K = false;
            if (Has) {
                K = H->IsInTempCorrList(Name);
                D->Note(TDocShadow::InsulationKey(Name), K ? QStringLiteral("1") : QStringLiteral("0"), T);
                if (K) {
                    H->SetDocSetupText(cElement, Name);
                    D->Note(cElement, Name, T);
                }
                H->SendDocRead(2, 10);
            }
            *Had = Has;
            *Known = K;
            // Reported late only if the line has gone on; a line that still waits refuses through
            // *Had and *Known below.
            if (C->Finish() && (!Has || !K))
                D->RefuseLate(!Has ? ddrNotNow : ddrInsulationUnknown);
        },
        [ShadowRefusal] { return ShadowRefusal() != 0; });
    if (Ran) {
        if (!*Had)
            RefuseNotNow(pCmd, ddrNotNow);
        else if (!*Known)
            RefuseNotNow(pCmd, ddrInsulationUnknown);
        return;
    }
    if (const uint16_t Bit = ShadowRefusal()) {
        RefuseNotNow(pCmd, Bit);
        return;
    }
    // Taken: the main thread carries it out when it can (a name it has not judged yet and
    // then finds unknown sets DDR 4 then).
    QString S;
    // Noted only for a name already known as valid. Otherwise a query could answer with a name
    // that the main thread then turns down.
    if (D->Get(TDocShadow::InsulationKey(Name), S) && S == QLatin1String("1"))
        D->Note(cElement, Name, T);
}

// Answers -1 while there is no valid correction. Any text but "1" counts as not valid, including
// the empty one before anything has been noted.
void TJXRemote::CorrectionFactorCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    if (!Real || !IsAnswer)
        return;
    IJXRemoteHost* H = FHost;
    const bool Valid = DocText(TDocShadow::cCorrValid, [](IJXRemoteHost* AH) {
                           return AH->TempCorrValid() ? QStringLiteral("1") : QStringLiteral("0");
                       }) == QLatin1String("1");
    Real->SetValue(Valid ? H->TempCorrFactor() : -1.0);
}

// Without a document the answer is an empty string.
void TJXRemote::FileCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    if (!Str || !IsAnswer)
        return;
    Str->SetString(StringToCp1252(DocText(TDocShadow::cFile, [](IJXRemoteHost* H) {
        return H->HasDocument() ? H->DocFileName() : QString();
    })));
}

void TJXRemote::LoadSaveCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    if (!Str || IsAnswer)
        return;
    const bool Load = TCmdId(pCmd->CommandId) == TCmdId::Load;
    QString Name = Cp1252ToString(Str->GetString());
    // Qt works with forward slashes, so "C:\Data\A" becomes "C:/Data/A" before the name is tested,
    // kept and posted.
    Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only loading needs an existing file; a directory or a missing file is refused here, before
    // anything is posted. Saving may create the file.
    if (Load && !QFileInfo(Name).isFile()) {
        RefuseNotNow(pCmd, ddrDocumentFailed);
        return;
    }
    {
        // The name is stored before the request is posted, so whoever handles it already finds it
        // through GetRemoteSeqFile. The lock ends with this block and is not held during the post.
        std::lock_guard<std::mutex> L(FQueuedLock);
        RemoteSeqFile = Name;
    }
    if (Load)
        FHost->PostRemoteLoad(Name);
    else
        FHost->PostRemoteSave(Name);
}

void TJXRemote::RecordCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (IsAnswer)
        return;
    // Recording is a remote action: in the local state it is refused (and
    // the settings query passes it by).
    if (!Parser->LineRemote()) {
        // On a line of its own the refusal is reported through Error. During the settings query
        // only the error code is set, which leaves out REC without reporting an error.
        if (!Parser->InSettingsWalk())
            pCmd->Error(cmeInvalidExec, smSetRemote);
        else
            pCmd->ErrorCode = cmeInvalidExec;
        return;
    }
    FHost->PostRemoteRecord();
}

// Changes how later answers are written, not what is measured; the measurement view of the line
// therefore stays valid.
void TJXRemote::SIValuesCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    if (IsAnswer)
        Enum->SetValue(SIValues ? 1 : 0);
    else
        SIValues = Enum->GetValue() == 1;
}

// Off is accepted in any state, even during an alarm. On is refused during an alarm or with an
// external source, and is otherwise only a request.
void TJXRemote::HighVoltageCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    IJXRemoteHost* H = FHost;
    if (IsAnswer) {
        UnitSettled();
        // A switch-off still queued is the state the high voltage goes to.
        double Queued = 1;
        // Only a queued switch-off is answered ahead of time. With a switch-on still queued the
        // host is asked and the answer stays 0 until the voltage is really on.
        Enum->SetValue(QueuedSetting(TCmdId::HighVoltage, Queued) && Queued == 0 ? 0 : FHost->IsHVOn() ? 1 : 0);
    } else if (Enum->GetValue() == 0) {
        ForUnitSetting(TCmdId::HighVoltage, 0, [H] { H->SetHVOff(); });
    } else if (FHost->IsAlarm() || FHost->ExternalACSource()) {
        RefuseNotNow(pCmd, ddrNotNow);
    } else {
        // The data module checks the alarms again when it switches.
        ++FHVOnComing;
        // Whether it goes on is the data module's decision: the query reads the state then.
        ForUnitSetting(TCmdId::HighVoltage, 1, [this, H] {
            // The count was raised before queueing, as the work may run at once. It goes down only
            // after the switch, so HVOnOrComing finds no moment at which neither the count nor the
            // state shows the voltage.
            H->SetHVOn();
            --FHVOnComing;
        });
    }
}

// Accepts 0 up to the maximum voltage, both included. A value that is not a number fails both
// comparisons and is refused as well.
void TJXRemote::ReferenceVoltageCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    if (!Real)
        return;
    UnitSettled();
    double Queued = 0;
    if (IsAnswer) {
        // A set-point still queued for a unit that is late is what the voltage will be set to.
        Real->SetValue(QueuedSetting(TCmdId::ReferenceVoltage, Queued) ? Queued : FHost->RefACVoltage());
    } else if (Real->GetValue() >= 0 &&
               Real->GetValue() <= (QueuedSetting(TCmdId::MaximumVoltage, Queued) ? Queued : FHost->MaxACVoltage())) {
        IJXRemoteHost* H = FHost;
        const double V = Real->GetValue();
        ForUnitSetting(TCmdId::ReferenceVoltage, V, [H, V] { H->SetACVoltage(V, true); });
    } else {
        RefuseRange(pCmd);
    }
}

// The upper limit is that of the system, not the maximum set before, so the maximum can be raised
// again after it was lowered.
void TJXRemote::MaximumVoltageCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    if (!Real)
        return;
    UnitSettled();
    double Queued = 0;
    if (IsAnswer) {
        Real->SetValue(QueuedSetting(TCmdId::MaximumVoltage, Queued) ? Queued : FHost->MaxACVoltage());
    } else if (Real->GetValue() >= 0 && Real->GetValue() <= FHost->GetMaxSystemACVoltage()) {
        IJXRemoteHost* H = FHost;
        const double V = Real->GetValue();
        ForUnitSetting(TCmdId::MaximumVoltage, V, [H, V] {
            // The new maximum is applied before the change is announced, so whoever reacts to it
            // reads the new value.
            H->SetMaxACVoltage(V);
            H->SettingsChangedRemote();
        });
    } else {
        RefuseRange(pCmd);
    }
}

// Both limits come from the host and are themselves allowed.
void TJXRemote::FrequencyCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    if (!Real)
        return;
    UnitSettled();
    double Queued = 0;
    if (IsAnswer) {
        Real->SetValue(QueuedSetting(TCmdId::Frequency, Queued) ? Queued : FHost->DACFrequency());
    } else if (Real->GetValue() >= FHost->MinFrequency() && Real->GetValue() <= FHost->MaxFrequency()) {
        IJXRemoteHost* H = FHost;
        const double V = Real->GetValue();
        ForUnitSetting(TCmdId::Frequency, V, [H, V] { H->SetDACFrequency(V); });
    } else {
        RefuseRange(pCmd);
    }
}

// Waits for queued unit work first, so that a voltage just set on the same line is taken into
// account.
void TJXRemote::StabilizedCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Enum = dynamic_cast<TEnumWArg*>(pCmd); Enum && IsAnswer) {
        UnitSettled();
        Enum->SetValue(FHost->ACVoltageStabilized() ? 1 : 0);
    }
}

// The source may not be changed under high voltage. Once it is external, HighVoltageCmd refuses to
// switch on.
void TJXRemote::SourceModeCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    if (IsAnswer) {
        Enum->SetValue(FHost->ExternalACSource() ? 1 : 0);
    } else if (HVOnOrComing()) {
        RefuseNotNow(pCmd, ddrNotNow);
    } else {
        FHost->SetExternalACSource(Enum->GetValue() == 1);
        FHost->SettingsChangedRemote();
    }
}

void TJXRemote::ConnectionCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    if (!Enum)
        return;
    UnitSettled();
    double Queued = 0;
    if (IsAnswer) {
        // The queue keeps its values as double, which holds the small connection numbers exactly,
        // so the conversion back loses nothing.
        Enum->SetValue(uint16_t(QueuedSetting(TCmdId::Connection, Queued) ? int(Queued) : FHost->Connection()));
    } else {
        IJXRemoteHost* H = FHost;
        const int V = Enum->GetValue();
        ForUnitSetting(TCmdId::Connection, V, [H, V] { H->SetConnection(V); });
    }
}

// The measurement queries answer from the line's view of the measurement (MeasView).
void TJXRemote::AccuracyCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Enum = dynamic_cast<TEnumWArg*>(pCmd); Enum && IsAnswer)
        Enum->SetValue(MeasView().Accurate ? 1 : 0);
}

void TJXRemote::OverflowCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Enum = dynamic_cast<TEnumWArg*>(pCmd); Enum && IsAnswer)
        Enum->SetValue(MeasView().Overflow ? 1 : 0);
}

void TJXRemote::MeasSetCmd(TCommandBase* pCmd, bool IsAnswer)
{
    // Held for the whole handler, because the selection is both read and replaced here.
    TResultsGuard Lock(FHost);
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    if (!Str)
        return;
    if (IsAnswer) {
        Str->SetString(MeasValList.MeasValues);
    } else if (!MeasValList.SetMeasValues(Str->GetString())) {
        // A selection that is not accepted is shown in the EXR register; the 0 in the refusal
        // keeps the DDR register out of it.
        Parser->Registers().SetEXRBits(exrTooManyArguments);
        RefuseNotNow(pCmd, 0);
    }
}

// The list asks MeasText for each value it needs, so its parts come from the same view as the
// single queries. With false as second argument they follow the SI setting.
void TJXRemote::MeasDataCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Str = dynamic_cast<TStringArg*>(pCmd); Str && IsAnswer)
        Str->SetString(MeasValList.GetMeasResults([this](TMeasValues K) { return MeasText(K, false); }));
}

// Serves all single measured values: the command id picks the table entry, which gives the kind
// and whether the display text is kept with SI values on.
void TJXRemote::MeasValueCmd(TCommandBase* pCmd, bool IsAnswer)
{
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    if (!Str || !IsAnswer)
        return;
    for (const TMeasQuery& Q : cMeasQueries)
        if (int32_t(Q.Id) == pCmd->CommandId) {
            Str->SetString(MeasText(Q.Kind, Q.AlwaysDisplay));
            return;
        }
}

// Neither a query nor a setting reaches the host here, and the argument of the command is left
// untouched.
void TJXRemote::AlarmFlagCmd(TCommandBase*, bool) {}

// Answers from the host's alarm state after queued unit work has settled; a setting changes
// nothing in the host.
void TJXRemote::AnyAlarmCmd(TCommandBase* pCmd, bool IsAnswer)
{
    if (auto* Enum = dynamic_cast<TEnumWArg*>(pCmd); Enum && IsAnswer) {
        UnitSettled();
        Enum->SetValue(FHost->IsAlarm() ? 1 : 0);
    }
}

} // namespace jx::remote
