// Configuration file, companions and folders, against real files in a temporary folder.
#include "tests/instrument/InstrumentFixture.h"

#include <QFileInfo>

#include <functional>
#include <sys/stat.h>

#include "foundation/SecretDigest.h"
#include "instrument/CurrentSensor.h"
#include "instrument/ProtectedStore.h"
#include "platform/IniFile.h"

namespace jx::instrument::test {

using namespace jx::signal;

class ConfigFiles : public TInstrumentFixture {
protected:
    QString Read(const QString& File, const QString& Section, const QString& Key)
    {
        jx::platform::TMemIniFile Ini(File);
        return Ini.ReadString(Section, Key, "<none>");
    }
    void WriteCfg(const QString& File, const QByteArray& Body) { WriteText(File, Body); }
    QByteArray MinimalCfg(const QByteArray& Serial = "SN4711") const
    {
        return "[Globals]\r\nQVOXPath=" + QFile::encodeName(DocsDir) + "/root/\r\nSerialNr=" + Serial + "\r\n";
    }
};

TEST_F(ConfigFiles, NoFilesAtAllFinishesWithBuiltInDefaults)
{
    TFWGlobal& G = Create({"/SIM"});
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.Questions().front().Text.contains("is missing or wrong"));
    EXPECT_TRUE(Ui.Questions().front().Text.contains("JX6105a.default"));
    EXPECT_EQ(G.Main().MinFrequency(), 5);
    EXPECT_EQ(G.Main().MaxFrequency(), 1000);
    EXPECT_EQ(G.MeasSet().AutoRangeDelay, 800u);
    EXPECT_DOUBLE_EQ(G.GetCalcSettings().RefComponent[capIntern], 1.2345e-10);
    EXPECT_EQ(G.Config().Language(), 0);
    // The language is applied and stored once, so the file exists now, with a default root.
    EXPECT_TRUE(QFileInfo::exists(CfgFile()));
    EXPECT_EQ(FWUnit().QVOXPath, DocsDir + "/QVOX/6105a/");
    EXPECT_TRUE(QFileInfo(FWUnit().DataPath).isDir());
    EXPECT_TRUE(QFileInfo(FWUnit().WorkingPath).isDir());
}

TEST_F(ConfigFiles, DefaultFileReplacesAMissingConfiguration)
{
    WriteCfg(ProgramDir + "/JX6105a.default", MinimalCfg() + "MinDeltaFreq=0.7\r\n");
    TFWGlobal& G = Create({"/SIM"});
    for (const auto& Q : Ui.Questions())
        ADD_FAILURE() << Q.Text.toStdString();
    EXPECT_DOUBLE_EQ(G.Main().MinDeltaFreq(), 0.7);
    EXPECT_EQ(G.Config().SerialNr(), "SN4711");
    // no password stored: the serial number read from the same file serves
    EXPECT_TRUE(G.Config().UserPWD().isEmpty());
    EXPECT_TRUE(G.Config().CheckUserPassword("sn4711"));
}

TEST_F(ConfigFiles, DamagedFileGivesDefaultsAndABlankRootReportsFalse)
{
    QByteArray Junk;
    for (int i = 0; i < 4096; ++i)
        Junk += char((i * 7919) & 0xFF);
    WriteCfg(ProgramDir + "/JX6105a.cfg", Junk);
    TFWGlobal& G = Create({"/SIM"});
    EXPECT_EQ(G.Main().MinFrequency(), 5);
    EXPECT_EQ(G.Config().SerialNr(), "OFFICE");
    WriteCfg(CfgFile(), "[Globals]\r\nQVOXPath=   \r\n");
    EXPECT_FALSE(G.LoadSettings());
    WriteCfg(CfgFile(), MinimalCfg());
    QDir().mkpath(DocsDir + "/root");
    EXPECT_TRUE(G.LoadSettings());
    EXPECT_EQ(FWUnit().QVOXPath, DocsDir + "/root/");
}

struct TKeyCase {
    const char* Name;
    std::function<void(TFWGlobal&)> Set;
    const char* Section;
    const char* Key;
    const char* Stored;
    std::function<bool(TFWGlobal&)> Check;
};

TEST_F(ConfigFiles, StoredKeysReloadThroughAFreshModule)
{
    const std::vector<TKeyCase> Cases = {
        {"Cn", [](TFWGlobal& G) { G.MeasSettings().SetRefComponent(capExtern, 1e-10); }, "Globals", "Cn_Ext", "1E-10",
         [](TFWGlobal& G) { return G.GetCalcSettings().RefComponent[capExtern] == 1e-10; }},
        {"Serial", [](TFWGlobal& G) { G.Config().SetSerialNr("J-123"); }, "Globals", "SerialNr", "J-123",
         [](TFWGlobal& G) { return G.Config().SerialNr() == "J-123"; }},
        {"Source", [](TFWGlobal& G) { G.Source().SetACSourceFrequencyValue(60); }, "Globals", "ACSourceFrequency", "60",
         [](TFWGlobal& G) { return G.Source().ACSourceFrequency() == 60; }},
        {"Connection", [](TFWGlobal& G) { G.SetActConnection(cnGSTgA); }, "Globals", "actConnection", "4",
         [](TFWGlobal& G) { return G.ActConnection() == cnGSTgA; }},
        {"Stray", [](TFWGlobal& G) { G.MeasSettings().SetStrayY(TComplexData(1e-9, -2e-9)); }, "Calculation", "StrayY_Im", "-2E-9",
         [](TFWGlobal& G) { return double(G.MeasSet().StrayY.Real()) == 1e-9 && double(G.MeasSet().StrayY.Imaginary()) == -2e-9; }},
        {"Comparator", [](TFWGlobal& G) { G.MeasSettings().SetCT_XEnable(true); G.MeasSettings().SetCT_XRatioHgh(100); }, "Globals", "CT_XRatioHgh",
         "100", [](TFWGlobal& G) { return G.MeasSet().CT_XEnable && G.MeasSet().CT_XRatioHgh == 100; }},
        {"Printer", [](TFWGlobal& G) { G.Config().SetPrnComPort(2); }, "Printer", "ComPort", "2",
         [](TFWGlobal& G) { return G.Config().PrnComPort() == 2; }},
        {"Calibration", [](TFWGlobal& G) { G.MeasSettings().SetCalFrequency(55); }, "Calibration", "Frequency", "55",
         [](TFWGlobal& G) { return G.MeasSet().CalFrequency == 55; }},
        {"MaxFreq", [](TFWGlobal& G) { G.MeasSettings().SetMaxFreq(1200); }, "CalcOptions", "MaxFreq", "1200",
         [](TFWGlobal& G) { return G.GetCalcOptions().cMaxFreq == 1200; }},
        {"PwrAmp", [](TFWGlobal& G) { G.Cycle().SetPwrAmpLastOnTime(45000.5); }, "PowerAmplifier", "LastOnTime", "45000.5",
         [](TFWGlobal& G) { return G.Cycle().PwrAmpLastOnTime() == 45000.5; }},
        {"Delay", [](TFWGlobal& G) { G.MeasSettings().SetAutoRangeDelay(1200); }, "Globals", "AutoRangeDelay", "1200",
         [](TFWGlobal& G) { return G.MeasSet().AutoRangeDelay == 1200; }},
        {"Shunt", [](TFWGlobal& G) { G.Ref()->Shunts[2]->GainFact = 1.0125; }, "RefSensor", "Shunt[2].GainFact",
         "1.0125", [](TFWGlobal& G) { return G.Ref()->Shunts[2]->GainFact == 1.0125; }},
        {"Levels", [](TFWGlobal& G) { G.Test()->AutoRangeLevelLow = 0.2; }, "TestSensor", "AutoRangeLevelLow", "0.2",
         [](TFWGlobal& G) { return G.Test()->AutoRangeLevelLow == 0.2; }},
        {"Resonating", [](TFWGlobal& G) { G.Source().SetResonatingInductanceEnabled(true); }, "Globals",
         "ResonatingInductanceEnabled", "1", [](TFWGlobal& G) { return G.Source().ResonatingInductanceEnabled(); }},
        {"Inductance180", [](TFWGlobal& G) { G.MeasSettings().SetInductancePhaseShift180(true); }, "Globals", "InductancePhaseShift180",
         "1", [](TFWGlobal& G) { return G.MeasSet().InductancePhaseShift180; }},
    };
    for (const TKeyCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFWGlobal& G = Create({"/SIM"});
        C.Set(G);
        ASSERT_TRUE(G.StoreSettings());
        EXPECT_EQ(Read(CfgFile(), C.Section, C.Key), C.Stored);
        TFWGlobal& H = Create({"/SIM"});
        EXPECT_TRUE(C.Check(H));
    }
}

TEST_F(ConfigFiles, ANewFileHoldsTheKeysInTheirFixedOrder)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Config().SetUserPassword("pw");
    ASSERT_TRUE(QFile::remove(CfgFile()));
    ASSERT_TRUE(G.StoreSettings());
    // Section and key of every line, in the file's order.
    QStringList Keys;
    QString Section;
    for (const QByteArray& Raw : jx::testsupport::ReadFileBytes(CfgFile()).split('\n')) {
        const QString Line = QString::fromLatin1(Raw).trimmed();
        if (Line.startsWith(u'['))
            Section = Line.mid(1, Line.size() - 2);
        else if (Line.contains(u'='))
            Keys << Section + u'/' + Line.section(u'=', 0, 0);
    }
    const QStringList Expected = {
        "Globals/Cn_Int", "Globals/Cn_Ext", "Globals/Cn_ExtCB", "Globals/CapSwitch", "Calculation/LimWindow",
        "Globals/LoadSettingsFromXML", "Globals/IsDefaultSettings", "Globals/SerialNr", "Globals/SWVersion",
        "Globals/LastCalDate", "Globals/StartupMode", "Globals/LinePrintMode", "Globals/ResetACRefVoltage",
        "Globals/Cn_IntTgD", "Globals/Cn_ExtTgD", "Globals/Cn_ExtCBTgD", "Globals/AutoRanging", "Globals/ExtACSource",
        "Globals/QVOXPath", "Globals/DataPath", "Globals/TemplatesPath", "Globals/BitmapPath",
        "Calculation/StrayCalcWithParams", "Calculation/StrayY_Re", "Calculation/StrayY_Im",
        "Calculation/StrayTestVoltage", "Globals/MinFrequency", "Globals/MaxFrequency", "Globals/ACSourceFrequency",
        "Globals/ACVoltRiseSpeed", "Globals/SimPhi", "Globals/SimCapacitance", "Globals/SimInductance",
        "Globals/SimIsInductance", "Globals/SimFreqVariation", "Globals/DoubleIntegrator", "Globals/actConnection",
        "Globals/MaxACVoltage", "Globals/UserMaxACVoltage", "Globals/UserPWD", "Globals/AutoVoltageEnabled",
        "Globals/VoltStabRange", "Globals/AutoRangeDelay", "Globals/Cnx", "Globals/CalcSettings.ADCOfsCompensation",
        "Globals/RegCurrIPart", "Globals/RegCurrPPart", "Globals/RegVoltIPart", "Globals/RegVoltPPart",
        "Globals/RegVoltIndPPart", "Globals/MaxCBVoltage", "Globals/MaxCBCurrent", "Globals/CT_XEnable",
        "Globals/CT_XPhaseShift180", "Globals/CT_XRatioHgh", "Globals/CT_XRatioLow", "Globals/CT_NEnable",
        "Globals/CT_NPhaseShift180", "Globals/CT_NRatioHgh", "Globals/CT_NRatioLow", "Globals/CCMeasuringMode",
        "Globals/HVCableResistor", "Globals/TestCableResistor", "Globals/TemperatureUnit", "Globals/IRefHVOnLevel",
        "Globals/NoSignalCxLevel", "Globals/NoSignalCnLevel", "Globals/UserInterface", "Globals/UserInputList",
        "Printer/ComPort", "Options/Language", "Calibration/Frequency", "CalcOptions/MainFreq", "CalcOptions/MaxFreq",
        "PowerAmplifier/EnablePwrAmpSuperVision", "PowerAmplifier/LastOnTime", "PowerAmplifier/Error",
        "Globals/MinDeltaFreq"};
    // The keys the list names, in the order they first came (a section gathers its keys where it first stands).
    QStringList Order;
    for (const QString& E : Expected)
        ASSERT_TRUE(Keys.contains(E)) << E.toStdString();
    QStringList Sections;
    for (const QString& E : Expected)
        if (!Sections.contains(E.section(u'/', 0, 0)))
            Sections << E.section(u'/', 0, 0);
    QStringList Grouped;
    for (const QString& S : Sections)
        for (const QString& E : Expected)
            if (E.startsWith(S + u'/'))
                Grouped << E;
    for (const QString& K : Keys)
        if (Expected.contains(K))
            Order << K;
    EXPECT_EQ(Order, Grouped);
}

TEST_F(ConfigFiles, ReadValuesAreLimitedAsDocumented)
{
    struct TCase {
        const char* Line;
        std::function<bool(TFWGlobal&)> Check;
    };
    const std::vector<TCase> Cases = {
        {"MinFrequency=45", [](TFWGlobal& G) { return G.Main().MinFrequency() == 30; }},
        {"MinFrequency=10", [](TFWGlobal& G) { return G.Main().MinFrequency() == 10; }},
        {"MaxFrequency=500", [](TFWGlobal& G) { return G.Main().MaxFrequency() == 1000; }},
        {"MaxFrequency=2000", [](TFWGlobal& G) { return G.Main().MaxFrequency() == 2000; }},
        {"CapSwitch=9", [](TFWGlobal& G) { return G.GetCalcSettings().CapSwitch == capIntern; }},
        {"actConnection=77", [](TFWGlobal& G) { return G.ActConnection() == cnUSTA; }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Line);
        WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + C.Line + "\r\n");
        EXPECT_TRUE(C.Check(Create({"/SIM"})));
    }
    // Two languages are installed: an index beyond them is not applied.
    for (auto [Stored, Expected] : {std::pair{255, 0}, std::pair{1, 1}, std::pair{3, 255}}) {
        WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "[Options]\r\nLanguage=" + QByteArray::number(Stored));
        EXPECT_EQ(Create({"/SIM"}).Config().Language(), Expected);
    }
}

TEST_F(ConfigFiles, StoringAlwaysWritesFixedKeysAndKeepsForeignSections)
{
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "DefaultConfigFile=1\r\n[Calculation]\r\nLimWindow=4\r\n"
                                                         "[Sequence]\r\nLastRow=17\r\n");
    TFWGlobal& G = Create({"/SIM"});
    ASSERT_TRUE(G.StoreSettings());
    EXPECT_EQ(Read(CfgFile(), "Calculation", "LimWindow"), "2");
    EXPECT_EQ(Read(CfgFile(), "Globals", "AutoRanging"), "1");
    EXPECT_EQ(Read(CfgFile(), "Globals", "DefaultConfigFile"), "1");
    EXPECT_EQ(Read(CfgFile(), "Globals", "IsDefaultSettings"), "1");
    EXPECT_EQ(Read(CfgFile(), "Sequence", "LastRow"), "17");
    // Each store keeps the previous file as the backup.
    EXPECT_TRUE(QFileInfo::exists(FWUnit().BackupCFGFileName));
}

TEST_F(ConfigFiles, BackslashPathsOfOlderFilesAreConverted)
{
    const QString Root = DocsDir + "/old root";
    QDir().mkpath(Root);
    QString Stored = Root;
    Stored.replace('/', '\\');
    WriteCfg(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nQVOXPath=" + Stored.toUtf8() + "\\\r\n");
    Create({"/SIM"});
    EXPECT_EQ(FWUnit().QVOXPath, Root + "/");
    EXPECT_EQ(FWUnit().DataPath, Root + "/Data/");
}

TEST_F(ConfigFiles, UnwritableProgramFolderMovesWritableFilesToThePerUserFolder)
{
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "MinDeltaFreq=0.9\r\n");
    WriteCfg(ProgramDir + "/JX6105a.ori", MinimalCfg());
    const QByteArray ProgramCfg = ReadText(ProgramDir + "/JX6105a.cfg");
    TFWGlobal& G = Create({"/SIM"}, 0);
    const QString App = AppDataRoot + "/Kestrow Test AG/JX6105a.LAN/";
    EXPECT_TRUE(FWUnit().UseAppDataFolder);
    EXPECT_EQ(FWUnit().AppDataFolder, App);
    EXPECT_EQ(CfgFile(), App + "JX6105a.cfg");
    EXPECT_EQ(FWUnit().ORIFileName, ProgramDir + "/JX6105a.ori");
    EXPECT_EQ(FWUnit().DefaultCFGFileName, ProgramDir + "/JX6105a.default");
    EXPECT_EQ(FWUnit().BackupCFGFileName, App + "JX6105a.~cfg");
    EXPECT_EQ(FWUnit().ToolsPath, App + "Tools/");
    EXPECT_EQ(FWUnit().StartupLog->FileName(), App + "Startup.log");
    EXPECT_TRUE(QFileInfo::exists(App + "JX6105a.log"));
    EXPECT_DOUBLE_EQ(G.Main().MinDeltaFreq(), 0.9); // migrated copy read
    G.Main().SetMinDeltaFreq(0.4);
    ASSERT_TRUE(G.StoreSettings());
    EXPECT_EQ(Read(CfgFile(), "Globals", "MinDeltaFreq"), "0.4");
    EXPECT_EQ(ReadText(ProgramDir + "/JX6105a.cfg"), ProgramCfg);
}

TEST_F(ConfigFiles, WritableProgramFolderKeepsEverythingBesideTheProgram)
{
    Create({"/SIM"}, 1);
    EXPECT_FALSE(FWUnit().UseAppDataFolder);
    EXPECT_EQ(FWUnit().AppDataFolder, ProgramDir + "/");
    EXPECT_FALSE(QFileInfo::exists(AppDataRoot + "/Kestrow Test AG"));
}

TEST_F(ConfigFiles, PasswordIsStoredOnlyAsASaltedDigest)
{
    TFWGlobal& G = Create({"/SIM"});
    G.Config().SetUserPassword("s3cret-Pwd");
    ASSERT_TRUE(G.StoreSettings());
    const QString Stored = Read(CfgFile(), "Globals", "UserPWD");
    EXPECT_TRUE(jx::foundation::TSecretDigest::IsProtectedText(Stored)) << Stored.toStdString();
    EXPECT_FALSE(ReadText(CfgFile()).contains("s3cret"));
    EXPECT_FALSE(ReadText(CfgFile()).contains(QByteArray("s3cret-Pwd").toBase64()));
    EXPECT_FALSE(QFileInfo::exists(ProtectedFileName(CfgFile()))); // no key file at all
    TFWGlobal& Again = Create({"/SIM"});
    EXPECT_TRUE(Again.Config().CheckUserPassword("s3cret-Pwd"));
    EXPECT_TRUE(Again.Config().CheckUserPassword("S3CRET-pwd")); // typed in either case, as before
    EXPECT_FALSE(Again.Config().CheckUserPassword("s3cret"));
    EXPECT_FALSE(Again.Config().CheckUserPassword(""));
    EXPECT_FALSE(Again.Config().CheckUserPassword(Again.Config().SerialNr())); // a set password replaces the serial number
    // Two digests of one password differ (salted). (The second Create ended
    // the first data module: only Again is alive here.)
    Again.Config().SetUserPassword("s3cret-Pwd");
    EXPECT_NE(Again.Config().UserPWD(), Stored);
}

// Older files: the password in the clear, or a tag with the value in a companion key file.
TEST_F(ConfigFiles, ReversiblePasswordsOfOlderFilesAreConvertedOnFirstRead)
{
    struct TCase {
        const char* Name;
        bool KeyFile;
    };
    for (const TCase& C : {TCase{"plain", false}, TCase{"key file", true}}) {
        SCOPED_TRACE(C.Name);
        if (C.KeyFile) {
            WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "UserPWD=" + ProtectedTag().toLatin1() + "\r\n");
            ASSERT_TRUE(StoreProtectedValue(ProgramDir + "/JX6105a.cfg", "UserPWD", "oldplain"));
        } else
            WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "UserPWD=oldplain\r\n");
        TFWGlobal& G = Create({"/SIM"});
        EXPECT_TRUE(G.Config().CheckUserPassword("oldplain"));
        EXPECT_FALSE(G.Config().CheckUserPassword("wrong"));
        // Converted at once, before any store: neither file lets it be read back.
        EXPECT_TRUE(jx::foundation::TSecretDigest::IsProtectedText(Read(CfgFile(), "Globals", "UserPWD")));
        EXPECT_FALSE(ReadText(CfgFile()).contains("oldplain"));
        EXPECT_FALSE(QFileInfo::exists(ProtectedFileName(CfgFile())));
        EXPECT_TRUE(Create({"/SIM"}).Config().CheckUserPassword("oldplain"));
    }
}

TEST_F(ConfigFiles, SavingFactorySettingsLeavesTheUsersBackupAlone)
{
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg());
    WriteCfg(ProgramDir + "/JX6105a.ori", MinimalCfg() + "MinDeltaFreq=0.2\r\n");
    TFWGlobal& G = Create({"/SIM"});
    ASSERT_TRUE(G.StoreSettings());
    const QByteArray Backup = ReadText(FWUnit().BackupCFGFileName);
    ASSERT_FALSE(Backup.isEmpty());
    G.Main().SetMinDeltaFreq(0.55);
    EXPECT_TRUE(G.ConfigFiles().SaveToFactorySettings());
    EXPECT_EQ(ReadText(FWUnit().BackupCFGFileName), Backup);
    EXPECT_EQ(Read(FWUnit().ORIFileName, "Globals", "MinDeltaFreq"), "0.55");
    EXPECT_EQ(CfgFile(), ProgramDir + "/JX6105a.cfg");
    // The previous factory file is kept beside itself.
    EXPECT_EQ(Read(ProgramDir + "/JX6105a.~ori", "Globals", "MinDeltaFreq"), "0.2");
}

TEST_F(ConfigFiles, DefaultAndFactoryLoadingAnnounceTheSettings)
{
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg());
    WriteCfg(ProgramDir + "/JX6105a.default", MinimalCfg("DEF") + "MinDeltaFreq=0.8\r\n");
    WriteCfg(ProgramDir + "/JX6105a.ori", MinimalCfg("ORI") + "MinDeltaFreq=0.6\r\n");
    TFWGlobal& G = Create({"/SIM"});
    Recorder.Messages.clear();
    G.ConfigFiles().LoadDefaultSettings(true);
    EXPECT_EQ(G.Config().SerialNr(), "SN4711");
    EXPECT_DOUBLE_EQ(G.Main().MinDeltaFreq(), 0.8);
    EXPECT_EQ(CfgFile(), ProgramDir + "/JX6105a.cfg");
    G.ConfigFiles().LoadFactorySettings();
    EXPECT_EQ(G.Config().SerialNr(), "ORI");
    EXPECT_DOUBLE_EQ(G.Main().MinDeltaFreq(), 0.6);
    ProcessPosted();
    EXPECT_EQ(Recorder.Count(WM_LOAD_SETTINGS), 2);
    int Reason1 = 0;
    for (const auto& M : Recorder.Messages)
        Reason1 += M.Msg == WM_SETTINGS_CHANGED && M.WParam == 1;
    EXPECT_EQ(Reason1, 2);
}

TEST_F(ConfigFiles, OutsideSimulationAMissingRootRestoresTheBackup)
{
    QDir().mkpath(DocsDir + "/root");
    WriteCfg(ProgramDir + "/JX6105a.cfg", "[Globals]\r\nSerialNr=BROKEN\r\n");
    WriteCfg(ProgramDir + "/JX6105a.~cfg", MinimalCfg());
    WriteCfg(ProgramDir + "/JX6105a.ori", MinimalCfg());
    TFWGlobal& G = Create({"/6105"});
    EXPECT_FALSE(G.Sim().Simulation());
    EXPECT_EQ(G.Config().SerialNr(), "SN4711");
    EXPECT_EQ(FWUnit().QVOXPath, DocsDir + "/root/");
}

TEST_F(ConfigFiles, CalibrationCheckOfTheConfigurationPerModel)
{
    QDir().mkpath(DocsDir + "/root");
    WriteCfg(ProgramDir + "/JX6105a.ori", MinimalCfg("FACTORY"));
    // An uncalibrated 6125 configuration is replaced by the factory file ...
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg());
    TFWGlobal& G = Create({"/6125"});
    EXPECT_EQ(G.Config().SerialNr(), "FACTORY");
    bool Asked = false;
    for (const auto& Q : Ui.Questions())
        Asked |= Q.Text.contains("The factory settings will be used instead.");
    EXPECT_TRUE(Asked);
    // ... unless it says it is a default configuration.
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg() + "DefaultConfigFile=1\r\n");
    EXPECT_EQ(Create({"/6125"}).Config().SerialNr(), "SN4711");
    // In simulation every configuration passes.
    WriteCfg(ProgramDir + "/JX6105a.cfg", MinimalCfg());
    EXPECT_EQ(Create({"/SIM", "/6125"}).Config().SerialNr(), "SN4711");
}

TEST_F(ConfigFiles, CopyNeverOverwritesAnExistingDestination)
{
    TFWGlobal& G = Create({"/SIM"});
    WriteText(Tmp.File("a.txt"), "new");
    WriteText(Tmp.File("b.txt"), "old");
    EXPECT_FALSE(G.ConfigFiles().DoCopyFile(Tmp.File("a.txt"), Tmp.File("b.txt")));
    EXPECT_EQ(ReadText(Tmp.File("b.txt")), "old");
    EXPECT_FALSE(G.ConfigFiles().DoCopyFile(Tmp.File("a.txt"), Tmp.File("c.txt")));
    EXPECT_EQ(ReadText(Tmp.File("c.txt")), "new");
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

TEST_F(ConfigFiles, ShippedDefaultFileStartsAnUncalibratedInstrument)
{
    QFile::copy(QString::fromUtf8(JX_SOURCE_DIR) + "/data/config/JX6105a.default", ProgramDir + "/JX6105a.default");
    TFWGlobal& G = Create({"/6125"});
    EXPECT_FALSE(G.Sim().Simulation());
    EXPECT_TRUE(QFileInfo::exists(CfgFile()));
    EXPECT_EQ(G.Config().SerialNr(), "OFFICE");
    EXPECT_TRUE(G.Config().CheckUserPassword("OFFICE"));
    EXPECT_DOUBLE_EQ(G.GetCalcSettings().RefComponent[capCurrentBooster], 1e-7);
    EXPECT_EQ(G.Main().MaxFrequency(), 1000);
    EXPECT_FALSE(G.ConfigFiles().CheckCalibrated());
    // Marked as default settings: accepted although uncalibrated, no factory file asked for.
    for (const auto& Q : Ui.Questions())
        EXPECT_FALSE(Q.Text.contains("factory settings")) << Q.Text.toStdString();
    EXPECT_EQ(FWUnit().QVOXPath, DocsDir + "/QVOX/6105a/");
}

} // namespace jx::instrument::test
