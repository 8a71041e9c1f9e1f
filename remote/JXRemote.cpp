#include "remote/JXRemote.h"

#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "remote/MainThreadCall.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

namespace jx::remote {

using namespace jx::signal;
using jx::platform::Cp1252ToString;
using jx::platform::StringToCp1252;

TJXRemote* JXRemote = nullptr;

namespace {

// Results lock for the duration of a measurement command.
class TResultsGuard {
public:
    explicit TResultsGuard(IJXRemoteHost* H) : FHost(H) { FHost->AcquireResults(); }
    ~TResultsGuard() { FHost->ReleaseResults(); }
    TResultsGuard(const TResultsGuard&) = delete;
    TResultsGuard& operator=(const TResultsGuard&) = delete;

private:
    IJXRemoteHost* FHost;
};

double LeadingNumber(const QString& AText)
{
    static const QRegularExpression Re(QStringLiteral("^\\s*([-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?)"));
    const auto M = Re.match(AText);
    return M.hasMatch() ? M.captured(1).toDouble() : 0.0;
}

QString FixedText(double V) { return jx::platform::FloatToStrF(V, jx::platform::ffFixed, 7, 1); }

TEnumLabel* NoYes() { return NewEnumLabel("NO", 0, NewEnumLabel("YES", 1, nullptr)); }
TEnumLabel* OffOn() { return NewEnumLabel("OFF", 0, NewEnumLabel("ON", 1, nullptr)); }
TEnumLabel* IntExt() { return NewEnumLabel("INT~ern~", 0, NewEnumLabel("EXT~ern~", 1, nullptr)); }

} // namespace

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
    Parser->SetIdentifier(StringToCp1252(QStringLiteral("Kestrow Test AG, ") + FHost->ModelName()
                                         + QStringLiteral(", 0, ") + FHost->SWVersion()));
    JXRemote = this;
    // The settings come first, so that the server opens on the configured
    // port and only when enabled.
    LoadSettings();
    Parser->SetActive(false); // enabling marks the server active
    Parser->SetActDevice(LANServer);
    Parser->SetActive(AActivate);
    FHost->SettingsChanged();
}

TJXRemote::~TJXRemote()
{
    Parser->SetActive(false);
    if (JXRemote == this)
        JXRemote = nullptr;
}

QString TJXRemote::GetRemoteSeqFile() const
{
    std::lock_guard<std::mutex> L(FLock);
    return RemoteSeqFile;
}

void TJXRemote::LoadSettings()
{
    jx::platform::TIniFile Ini(FHost->ConfigFileName());
    const QString S = QString::fromLatin1(cSection);
    const int Port = Ini.ReadInteger(S, QStringLiteral("LANPort"), LANServer->GetPort());
    if (Port < 0 || Port > 65535)
        return; // a range error ends the reading
    const bool Restart = Parser->IsRunning() && Parser->GetActDevice() == LANServer && Port != LANServer->GetPort();
    if (Restart)
        Parser->SetActive(false);
    LANServer->SetPort(uint16_t(Port));
    if (Restart)
        Parser->SetActive(true);
    Parser->SetEnabled(Ini.ReadInteger(S, QStringLiteral("Enabled"), Parser->GetEnabled() ? 1 : 0) != 0);
    const QString Stored = Ini.ReadString(S, QStringLiteral("RENPW"), QString());
    if (!Stored.isEmpty()) {
        const TRemotePassword P = TRemotePassword::FromStored(Stored);
        Parser->SetRENPasswordProtected(P);
        // A clear text of an older file does not stay in the file.
        if (P.FromClearText())
            Ini.WriteString(S, QStringLiteral("RENPW"), P.StoredText());
    }
}

void TJXRemote::StoreSettings()
{
    jx::platform::TIniFile Ini(FHost->ConfigFileName());
    const QString S = QString::fromLatin1(cSection);
    Ini.BeginUpdate();
    Ini.WriteInteger(S, QStringLiteral("LANPort"), LANServer->GetPort());
    Ini.WriteInteger(S, QStringLiteral("Enabled"), Parser->GetEnabled() ? 1 : 0);
    Ini.WriteString(S, QStringLiteral("RENPW"), Parser->GetRENPassword().StoredText());
    Ini.EndUpdate();
}

void TJXRemote::ParserBuildCommandTree(TParser488* Sender, TCommandBase*& ATree)
{
    ATree = Sender->NewCommonCommands(
        Sender->NewDebugCommands(nullptr, BuildSystemCommands(BuildMeasCommands(BuildAlarmCommands(nullptr)))));
}

TCommandBase* TJXRemote::BuildSystemCommands(TCommandBase* ANext)
{
    auto H = [this](TCommandBase* C, int32_t& Id, bool A) {
        ParserExecProc(C, Id, A);
        Parser->ReplySuccess(C, A);
    };
    TCommandBase* N = ANext;
    N = NewCommand(0xFFFF, "SIVAL~ues~", 0, N, NewEnumArg(5, 2, 121, nullptr, NoYes(), H), nullptr);
    N = NewCommand(0xFFFF, "SAVE", 0, N, NewStringArg(0, 2, 118, nullptr, H), nullptr);
    N = NewCommand(0xFFFF, "REC~ord~", 120, N, nullptr, H);
    N = NewCommand(0xFFFF, "LOAD", 0, N, NewStringArg(0, 2, 117, nullptr, H), nullptr);
    N = NewCommand(0xFFFF, "FILE", 0, N, NewStringArg(5, 2, 119, nullptr, H), nullptr);
    {
        TCommandBase* A = NewCommand(0xFFFF, "HUM~idity~", 0, nullptr, NewRealArg(5, 2, 115, nullptr, H), nullptr);
        A = NewCommand(0xFFFF, "TEMP~erature~", 0, A, NewRealArg(5, 2, 114, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "AMB~ient~", 0, N, A, nullptr);
    }
    {
        TCommandBase* I = NewCommand(0xFFFF, "CORR~factor~", 0, nullptr, NewRealArg(5, 0, 113, nullptr, H), nullptr);
        I = NewCommand(0xFFFF, "TYPE", 0, I, NewStringArg(5, 2, 112, nullptr, H), nullptr);
        I = NewCommand(0xFFFF, "TEMP~erature~", 0, I, NewRealArg(5, 2, 111, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "INSUL~ation~", 0, N, I, nullptr);
    }
    N = NewCommand(0xFFFF, "TEMP~erature~", 0, N,
                   NewCommand(0xFFFF, "UNIT", 0, nullptr,
                              NewEnumArg(5, 2, 116, nullptr,
                                         NewEnumLabel("FAHR~enheit~", 0, NewEnumLabel("CELS~ius~", 1, nullptr)), H),
                              nullptr),
                   nullptr);
    if (FHost->IsZavra()) {
        TEnumLabel* L = NewEnumLabel("GSTgAB", 6, nullptr);
        L = NewEnumLabel("GSTgB", 5, L);
        L = NewEnumLabel("GSTgA", 4, L);
        L = NewEnumLabel("GSTAB", 3, L);
        L = NewEnumLabel("USTAB", 2, L);
        L = NewEnumLabel("USTB", 1, L);
        L = NewEnumLabel("USTA", 0, L);
        N = NewCommand(0xFFFF, "CONN~ection~", 0, N, NewEnumArg(5, 2, 107, nullptr, L, H), nullptr);
        TCommandBase* A = NewCommand(0xFFFF, "MODE", 0, nullptr, NewEnumArg(5, 2, 102, nullptr, IntExt(), H), nullptr);
        A = NewCommand(0xFFFF, "STAB~ilized~", 0, A, NewEnumArg(5, 0, 106, nullptr, NoYes(), H), nullptr);
        A = NewCommand(0xFFFF, "FR~e~Q~uency~", 0, A, NewRealArg(5, 2, 104, nullptr, H), nullptr);
        A = NewCommand(0xFFFF, "MAXV~oltage~", 0, A, NewRealArg(5, 2, 105, nullptr, H), nullptr);
        A = NewCommand(0xFFFF, "REFV~oltage~", 0, A, NewRealArg(5, 2, 103, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "ACS~ource~", 0, N, A, nullptr);
        N = NewCommand(0xFFFF, "HV", 0, N, NewEnumArg(5, 2, 101, nullptr, OffOn(), H), nullptr);
    }
    {
        TCommandBase* R = NewCommand(0xFFFF, "SW~it~CH", 0, nullptr, NewEnumArg(5, 2, 110, nullptr, IntExt(), H), nullptr);
        R = NewCommand(0xFFFF, "INT~ern~", 0, R, NewRealArg(5, 0, 109, nullptr, H), nullptr);
        R = NewCommand(0xFFFF, "EXT~ern~", 0, R, NewRealArg(5, 2, 108, nullptr, H), nullptr);
        N = NewCommand(0xFFFF, "R~ef~CAP~", 0, N, R, nullptr);
    }
    return N;
}

TCommandBase* TJXRemote::BuildMeasCommands(TCommandBase* ANext)
{
    auto H = [this](TCommandBase* C, int32_t& Id, bool A) {
        ParserExecProc(C, Id, A);
        Parser->ReplySuccess(C, A);
    };
    const std::pair<const char*, int32_t> Values[] = {
        {"URMS", 142}, {"DF", 143},    {"DF20", 144}, {"PF", 145},    {"PF20", 146},  {"CAPX", 147},
        {"FREQ", 148}, {"IREF", 149},  {"ITEST", 150}, {"RESX", 151}, {"PWRA", 152},  {"PWRP", 153},
        {"PWRQ", 154}, {"PWR25", 155}, {"PWR10", 156}, {"INDX", 157}, {"RINDX", 158}, {"ZX", 159},
        {"YX", 160}};
    TCommandBase* N = ANext;
    for (auto It = std::rbegin(Values); It != std::rend(Values); ++It)
        N = NewCommand(0xFFFF, It->first, 0, N, NewStringArg(5, 0, It->second, nullptr, H), nullptr);
    N = NewCommand(0xFFFF, "M~eas~DAT~a~", 0, N, NewStringArg(5, 0, 163, nullptr, H), nullptr);
    N = NewCommand(0xFFFF, "M~eas~SET", 0, N, NewStringArg(5, 2, 162, nullptr, H), nullptr);
    N = NewCommand(0xFFFF, "OVER~flow~", 0, N, NewEnumArg(5, 0, 161, nullptr, NoYes(), H), nullptr);
    N = NewCommand(0xFFFF, "ACCU~racy~", 0, N, NewEnumArg(5, 0, 141, nullptr, NoYes(), H), nullptr);
    return N;
}

TCommandBase* TJXRemote::BuildAlarmCommands(TCommandBase* ANext)
{
    if (!FHost->IsZavra())
        return ANext;
    auto H = [this](TCommandBase* C, int32_t& Id, bool A) {
        ParserExecProc(C, Id, A);
        Parser->ReplySuccess(C, A);
    };
    TCommandBase* A = NewCommand(0xFFFF, "ANY", 0, nullptr, NewEnumArg(5, 2, 170, nullptr, OffOn(), H), nullptr);
    A = NewCommand(0xFFFF, "HVG~nd~", 0, A, NewEnumArg(5, 2, 174, nullptr, OffOn(), H), nullptr);
    A = NewCommand(0xFFFF, "P~wr~A~mp~F~ail~", 0, A, NewEnumArg(5, 2, 173, nullptr, OffOn(), H), nullptr);
    A = NewCommand(0xFFFF, "HA~nd~HE~ld~", 0, A, NewEnumArg(5, 2, 172, nullptr, OffOn(), H), nullptr);
    A = NewCommand(0xFFFF, "EM~er~G~enc~Y", 0, A, NewEnumArg(5, 2, 171, nullptr, OffOn(), H), nullptr);
    return NewCommand(0xFFFF, "ALARM~s~", 0, ANext, A, nullptr);
}

void TJXRemote::ParserExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer)
{
    SystemExecProc(pCmd, ACmdId, IsAnswer);
    MeasExecProc(pCmd, ACmdId, IsAnswer);
    AlarmExecProc(pCmd, ACmdId, IsAnswer);
}

void TJXRemote::ParserREN(TParser488*)
{
    IJXRemoteHost* H = FHost;
    InMain([H] { H->SendStatusChanged(); });
}

void TJXRemote::ParserGTL(TParser488*)
{
    IJXRemoteHost* H = FHost;
    InMain([H] { H->SendStatusChanged(); });
}

bool TJXRemote::InMain(const std::function<void()>& AWork)
{
    return RunInMainThread(AWork, MainThreadTimeoutMs, [this] { return Parser->ExitRequested(); });
}

void TJXRemote::RefuseNotNow(TCommandBase* pCmd, uint16_t ADDRBit)
{
    if (ADDRBit)
        Parser->Registers().SetDDRBits(ADDRBit);
    // The info names the remote setting, so the refusal adds no state bits.
    pCmd->Error(cmeInvalidExec, smSetRemote);
}

void TJXRemote::RefuseRange(TCommandBase* pCmd) { pCmd->Error(cmeInvalidRange, 0); }

QByteArray TJXRemote::ValueText(const QString& ADisplay, double AValue) const
{
    if (SIValues)
        return StringToCp1252(jx::platform::FloatToStr(AValue));
    return StringToCp1252(ADisplay);
}

QByteArray TJXRemote::MeasText(TMeasValues AKind, bool AlwaysDisplay, bool OhmUnit)
{
    QString Text;
    double Value = 0;
    FHost->GetMeasValue(AKind, Text, Value);
    if (AlwaysDisplay || !SIValues) {
        if (OhmUnit && !Text.isEmpty()) {
            Text.chop(1);
            Text += QStringLiteral("Ohm");
        }
        return StringToCp1252(Text);
    }
    return ValueText(Text, Value);
}

void TJXRemote::SetDocNumber(TCommandBase* pCmd, const QString& AElement, const QString& AText)
{
    IJXRemoteHost* H = FHost;
    auto Had = std::make_shared<bool>(false);
    const bool Ran = InMain([H, AElement, AText, Had] {
        *Had = H->HasDocument();
        if (*Had) {
            H->SetDocSetupText(AElement, AText);
            H->SendDocRead(2, 10);
        }
    });
    if (!Ran || !*Had)
        RefuseNotNow(pCmd, ddrNotNow);
}

void TJXRemote::QueryDocNumber(TCommandBase* pCmd, const QString& AElement)
{
    IJXRemoteHost* H = FHost;
    auto Text = std::make_shared<QString>();
    InMain([H, AElement, Text] { *Text = H->DocSetupText(AElement); });
    if (auto* A = dynamic_cast<TDoubleArg*>(pCmd))
        A->SetValue(LeadingNumber(*Text));
}

void TJXRemote::SystemExecProc(TCommandBase* pCmd, int32_t ACmdId, bool IsAnswer)
{
    auto* Real = dynamic_cast<TDoubleArg*>(pCmd);
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    IJXRemoteHost* H = FHost;
    switch (ACmdId) {
    case 18:
    case 19: H->SettingsChangedRemote(); break;
    case 108:
        if (!Real)
            break;
        if (IsAnswer) {
            Real->SetValue(H->ExternalRefCap());
        } else if (Real->GetValue() > 0) {
            H->SetExternalRefCap(Real->GetValue());
            H->SettingsChangedRemote();
        } else {
            RefuseRange(pCmd);
        }
        break;
    case 109:
        if (Real && IsAnswer)
            Real->SetValue(H->InternalRefCap());
        break;
    case 110:
        if (!Enum)
            break;
        if (IsAnswer) {
            Enum->SetValue(H->NominalCapSwitch() != 0 ? 1 : 0);
        } else if (H->IsHVOn()) {
            RefuseNotNow(pCmd, ddrNotNow);
        } else {
            H->SetNominalCapSwitch(Enum->GetValue() == 1 ? 1 : 0);
            H->SettingsChangedRemote();
        }
        break;
    case 116:
        if (!Enum)
            break;
        if (IsAnswer) {
            Enum->SetValue(H->TemperatureUnit().contains(QLatin1Char('C')) ? 1 : 0);
        } else {
            H->SetTemperatureUnit(Enum->GetValue() == 1 ? QStringLiteral("\u00B0C") : QStringLiteral("\u00B0F"));
            H->SettingsChangedRemote();
        }
        break;
    case 111:
    case 114:
    case 115: {
        if (!Real)
            break;
        const QString Element = ACmdId == 111   ? QStringLiteral("InsulationTemp")
                                : ACmdId == 114 ? QStringLiteral("AmbientTemp")
                                                : QStringLiteral("RelHumidity");
        if (IsAnswer) {
            QueryDocNumber(pCmd, Element);
        } else {
            const QString Unit = ACmdId == 115 ? QStringLiteral("% r.h.") : H->TemperatureUnit();
            SetDocNumber(pCmd, Element, FixedText(Real->GetValue()) + QLatin1Char(' ') + Unit);
        }
        break;
    }
    case 112: {
        if (!Str)
            break;
        if (IsAnswer) {
            auto Text = std::make_shared<QString>();
            InMain([H, Text] { *Text = H->DocSetupText(QStringLiteral("InsulationDefinition")); });
            Str->SetString(StringToCp1252(*Text));
            break;
        }
        const QString Name = Cp1252ToString(Str->GetString());
        auto Had = std::make_shared<bool>(false);
        auto Known = std::make_shared<bool>(false);
        const bool Ran = InMain([H, Name, Had, Known] {
            *Had = H->HasDocument();
            if (!*Had)
                return;
            *Known = H->IsInTempCorrList(Name);
            if (*Known)
                H->SetDocSetupText(QStringLiteral("InsulationDefinition"), Name);
            H->SendDocRead(2, 10);
        });
        if (!Ran || !*Had)
            RefuseNotNow(pCmd, ddrNotNow);
        else if (!*Known)
            RefuseNotNow(pCmd, ddrInsulationUnknown);
        break;
    }
    case 113:
        if (Real && IsAnswer) {
            auto Valid = std::make_shared<bool>(false);
            InMain([H, Valid] { *Valid = H->TempCorrValid(); });
            Real->SetValue(*Valid ? H->TempCorrFactor() : -1.0);
        }
        break;
    case 119:
        if (Str && IsAnswer) {
            auto Name = std::make_shared<QString>();
            InMain([H, Name] { *Name = H->HasDocument() ? H->DocFileName() : QString(); });
            Str->SetString(StringToCp1252(*Name));
        }
        break;
    case 117:
    case 118: {
        if (!Str || IsAnswer)
            break;
        QString Name = Cp1252ToString(Str->GetString());
        Name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (ACmdId == 117 && !QFileInfo(Name).isFile()) {
            RefuseNotNow(pCmd, ddrDocumentFailed);
            break;
        }
        {
            std::lock_guard<std::mutex> L(FLock);
            RemoteSeqFile = Name;
        }
        if (ACmdId == 117)
            H->PostRemoteLoad(Name);
        else
            H->PostRemoteSave(Name);
        break;
    }
    case 120:
        if (IsAnswer)
            break;
        // Recording is a remote action: in the local state it is refused
        // (and the settings query passes it by).
        if (!Parser->LineRemote()) {
            if (!Parser->InSettingsWalk())
                pCmd->Error(cmeInvalidExec, smSetRemote);
            else
                pCmd->ErrorCode = cmeInvalidExec;
            break;
        }
        H->PostRemoteRecord();
        break;
    case 121:
        if (!Enum)
            break;
        if (IsAnswer)
            Enum->SetValue(SIValues ? 1 : 0);
        else
            SIValues = Enum->GetValue() == 1;
        break;
    case 101:
        if (!Enum)
            break;
        if (IsAnswer) {
            Enum->SetValue(H->IsHVOn() ? 1 : 0);
        } else if (Enum->GetValue() == 0) {
            H->SetHVOff();
        } else if (H->IsAlarm() || H->ExternalACSource()) {
            RefuseNotNow(pCmd, ddrNotNow);
        } else {
            H->SetHVOn();
        }
        break;
    case 103:
        if (!Real)
            break;
        if (IsAnswer)
            Real->SetValue(H->RefACVoltage());
        else if (Real->GetValue() >= 0 && Real->GetValue() <= H->MaxACVoltage())
            H->SetACVoltage(Real->GetValue(), true);
        else
            RefuseRange(pCmd);
        break;
    case 105:
        if (!Real)
            break;
        if (IsAnswer) {
            Real->SetValue(H->MaxACVoltage());
        } else if (Real->GetValue() >= 0 && Real->GetValue() <= H->GetMaxSystemACVoltage()) {
            H->SetMaxACVoltage(Real->GetValue());
            H->SettingsChangedRemote();
        } else {
            RefuseRange(pCmd);
        }
        break;
    case 104:
        if (!Real)
            break;
        if (IsAnswer)
            Real->SetValue(H->DACFrequency());
        else if (Real->GetValue() >= H->MinFrequency() && Real->GetValue() <= H->MaxFrequency())
            H->SetDACFrequency(Real->GetValue());
        else
            RefuseRange(pCmd);
        break;
    case 106:
        if (Enum && IsAnswer)
            Enum->SetValue(H->ACVoltageStabilized() ? 1 : 0);
        break;
    case 102:
        if (!Enum)
            break;
        if (IsAnswer) {
            Enum->SetValue(H->ExternalACSource() ? 1 : 0);
        } else if (H->IsHVOn()) {
            RefuseNotNow(pCmd, ddrNotNow);
        } else {
            H->SetExternalACSource(Enum->GetValue() == 1);
            H->SettingsChangedRemote();
        }
        break;
    case 107:
        if (!Enum)
            break;
        if (IsAnswer)
            Enum->SetValue(uint16_t(H->Connection()));
        else
            H->SetConnection(Enum->GetValue());
        break;
    default: break;
    }
}

void TJXRemote::MeasExecProc(TCommandBase* pCmd, int32_t ACmdId, bool IsAnswer)
{
    if (ACmdId < 141 || ACmdId > 163)
        return;
    TResultsGuard Lock(FHost);
    auto* Enum = dynamic_cast<TEnumWArg*>(pCmd);
    auto* Str = dynamic_cast<TStringArg*>(pCmd);
    switch (ACmdId) {
    case 141:
        if (Enum && IsAnswer)
            Enum->SetValue(FHost->IsMeasuringAccurate() ? 1 : 0);
        return;
    case 161:
        if (Enum && IsAnswer)
            Enum->SetValue(FHost->IsOverflow() ? 1 : 0);
        return;
    case 162:
        if (!Str)
            return;
        if (IsAnswer) {
            Str->SetString(MeasValList.MeasValues);
        } else if (!MeasValList.SetMeasValues(Str->GetString())) {
            Parser->Registers().SetEXRBits(exrTooManyArguments);
            RefuseNotNow(pCmd, 0);
        }
        return;
    case 163:
        if (Str && IsAnswer)
            Str->SetString(MeasValList.GetMeasResults([this](TMeasValues K) { return MeasText(K, false, false); }));
        return;
    default: break;
    }
    static const TMeasValues Kinds[] = {rlUEff,          rlTgDelta,       rlTgDeltaAt20,   rlPowerFactor,
                                        rlPowerFactAt20, rlTestCapPar,    rlFrequency,     rlIEffRef,
                                        rlIEffTest,      rlTestResPar,    rlApparentPower, rlActivePower,
                                        rlReactivePower, rlPwrAt2_5kV,    rlPwrAt10kV,     rlTestIndPar,
                                        rlTestResPar,    rlZx,            rlYx};
    if (ACmdId >= 142 && ACmdId <= 160 && Str && IsAnswer) {
        const bool Always = ACmdId == 143 || ACmdId == 159 || ACmdId == 160;
        const bool Ohm = ACmdId == 151 || ACmdId == 158;
        Str->SetString(MeasText(Kinds[ACmdId - 142], Always, Ohm));
    }
}

void TJXRemote::AlarmExecProc(TCommandBase* pCmd, int32_t ACmdId, bool IsAnswer)
{
    // The single alarms only keep the value last set; ANY tells the whole.
    if (ACmdId == 170 && IsAnswer)
        if (auto* Enum = dynamic_cast<TEnumWArg*>(pCmd))
            Enum->SetValue(FHost->IsAlarm() ? 1 : 0);
}

} // namespace jx::remote
