// The identity and the operator's settings on their own: a fake host, a real configuration
// file in a temporary folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "foundation/SecretDigest.h"
#include "instrument/InstrumentConfig.h"
#include "instrument/ProtectedStore.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace jx::instrument::test {

namespace {

// Stands for the program around the configuration. The user mode is kept and can be read back,
// while the other requests are only counted, so a test can tell whether and how often the
// configuration made them.
class TFakeConfigHost : public IConfigHost {
public:
    QString ConfigFileName() const override { return CFG; }
    QStringList Arguments() const override { return Args; }
    QString FileVersion() const override { return QStringLiteral("2.3.4.5"); }
    QString ProductVersion() const override { return Product; }
    TJXUserMode UserMode() const override { return Mode; }
    void SetExpertUserMode() override { Mode = usrExpert; }
    void SetBuildLanguage() override { ++BuildLanguage; }
    void SetSimulation() override { ++Simulation; }
    void ResetUserMode() override { Mode = usrNormal; }
    void ModelDetected() override { ++Detected; }

    QString CFG;
    QStringList Args;
    QString Product = QStringLiteral("1.0.0.0");
    TJXUserMode Mode = usrNormal;
    int BuildLanguage = 0, Simulation = 0, Detected = 0;
};

// Each test gets its own folder and host. The configuration objects are built on a reference to
// Host, so several of them in one test share its file name, arguments and user mode.
class InstrumentConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        // Only the name is set; the file does not exist until Store() or WriteCfg() makes it.
        Host.CFG = Tmp.File("JX6105a.cfg");
    }
    // Writes the object's keys in the order the data module does, as one file.
    bool Store(const TInstrumentConfig& C)
    {
        // The ini object starts from what the file already holds, so a key disappears only if one
        // of the writers removes it. Nothing reaches the disk before UpdateFile().
        jx::platform::TMemIniFile Ini(Host.CFG);
        C.WriteIdentity(Ini);
        C.WritePassword(Ini);
        C.WriteOperator(Ini);
        return Ini.UpdateFile();
    }
    // There is no UpdateFile() here, yet the file may change: when ReadIdentity or ReadOperator
    // meets a password in an older form, the converted one is written during the reading.
    void Load(TInstrumentConfig& C)
    {
        jx::platform::TMemIniFile Ini(Host.CFG);
        C.ReadIdentity(Ini);
        C.ReadOperator(Ini);
    }
    bool WriteCfg(const QByteArray& Body) { return jx::testsupport::WriteFileBytes(Host.CFG, Body); }
    QByteArray FileBytes() const { return jx::testsupport::ReadFileBytes(Host.CFG); }

    jx::testsupport::TTempDir Tmp;
    TFakeConfigHost Host;
};

} // namespace

TEST_F(InstrumentConfig, StoredSettingsReloadIntoAFreshObject)
{
    // The values chosen differ from those of a missing file, such as startup mode 2 and language
    // 1, so a key that is not stored or not read back cannot pass unnoticed.
    TInstrumentConfig C(Host);
    C.SetSerialNr("SN-0815");
    C.SetSWVersion("3.1.0.7");
    C.SetLastCalibrationDate("2026-11-30");
    C.SetStartupMode(TJXStartupMode(2));
    C.SetLinePrinterMode(TJXLinePrinterMode(1));
    C.SetLoadSettingsFromXML(true);
    C.SetUserInterface(uiTouchScreen);
    C.SetUserInputList(uiInputLists);
    C.SetPrnComPort(7);
    C.SetLanguage(1);
    C.SetUserPassword("Geheim-42");
    ASSERT_TRUE(Store(C));

    TInstrumentConfig D(Host);
    Load(D);
    EXPECT_EQ(D.SerialNr(), "SN-0815");
    EXPECT_EQ(D.CFGSWVersion(), "3.1.0.7"); // the program's version is the file's version then
    EXPECT_EQ(D.LastCalibrationDate(), "2026-11-30");
    EXPECT_EQ(D.StartupMode(), TJXStartupMode(2));
    EXPECT_EQ(D.LinePrinterMode(), TJXLinePrinterMode(1));
    EXPECT_TRUE(D.LoadSettingsFromXML());
    EXPECT_EQ(D.UserInterface(), uiTouchScreen);
    EXPECT_EQ(D.UserInputList(), uiInputLists);
    EXPECT_EQ(D.PrnComPort(), 7);
    EXPECT_EQ(D.Language(), 1);
    // Digests are salted, so equal texts mean that the stored digest was taken over as it is and
    // not made anew.
    EXPECT_EQ(D.UserPWD(), C.UserPWD());
    // The case of the letters does not count: the password was set as "Geheim-42".
    EXPECT_TRUE(D.CheckUserPassword("geheim-42"));
    // Stored once more by the same program version, the file stays as it was.
    const QByteArray First = FileBytes();
    // Loading fills only CFGSWVersion, while WriteIdentity stores SWVersion. Without this line the
    // SWVersion key would differ and the comparison of the bytes would fail.
    D.SetSWVersion(C.SWVersion());
    ASSERT_TRUE(Store(D));
    EXPECT_EQ(FileBytes(), First);
}

TEST_F(InstrumentConfig, KeysKeepTheirNamesAndOrderInANewFile)
{
    TInstrumentConfig C(Host);
    C.SetSerialNr("A1");
    C.SetSWVersion("1.2");
    C.SetLastCalibrationDate("d");
    ASSERT_TRUE(Store(C));
    const QString Text = QString::fromLatin1(FileBytes());
    QStringList Keys;
    // The part before the first '=' is the key, so "SerialNr=A1" gives "SerialNr". A section line
    // has no '=' and comes back whole, which puts the sections into the compared order too.
    for (const QString& Line : Text.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts))
        Keys << Line.section(u'=', 0, 0);
    // UserPWD is absent because no password was set; an empty one gets no key.
    EXPECT_EQ(Keys, QStringList({"[Globals]", "LoadSettingsFromXML", "IsDefaultSettings", "SerialNr", "SWVersion",
                                 "LastCalDate", "StartupMode", "LinePrintMode", "UserInterface", "UserInputList",
                                 "[Printer]", "ComPort", "[Options]", "Language"}))
        << Text.toStdString();
}

TEST_F(InstrumentConfig, AMissingFileKeepsThePresetIdentity)
{
    TInstrumentConfig C(Host);
    C.SetSerialNr("OFFICE");
    C.SetCFGSWVersion("1.0.0.0");
    C.SetPrnComPort(3);
    // Reading must fall back on the values already in the object, not on empty ones, and must not
    // create the file.
    Load(C); // no file at all
    EXPECT_FALSE(QFile::exists(Host.CFG));
    EXPECT_EQ(C.SerialNr(), "OFFICE");
    EXPECT_EQ(C.CFGSWVersion(), "1.0.0.0");
    EXPECT_EQ(C.PrnComPort(), 3);
    EXPECT_EQ(C.StartupMode(), smSelect);
    EXPECT_EQ(C.LinePrinterMode(), lpNoPrint);
    EXPECT_EQ(C.UserInterface(), uiStandard);
    EXPECT_EQ(C.Language(), 0); // none stored: the first language
    EXPECT_TRUE(C.UserPWD().isEmpty());
    EXPECT_FALSE(C.IsDefaultConfigFile());
    // With no password the serial number serves, in either case; nothing without one.
    EXPECT_TRUE(C.CheckUserPassword("office"));
    EXPECT_FALSE(C.CheckUserPassword(""));
    C.SetSerialNr("");
    // An empty entry would equal the empty serial number, so a plain comparison would let it in;
    // the check has to refuse it.
    EXPECT_FALSE(C.CheckUserPassword(""));
}

// Line is raw file text and may hold several lines; the numbers are the values expected after
// loading, with 0 for whatever the text does not set.
struct TConfigDefectCase {
    const char* Line;
    int StartupMode, LinePrintMode, UserInterface, UserInputList, Language;
};

class InstrumentConfigDefects : public InstrumentConfig, public ::testing::WithParamInterface<TConfigDefectCase> {};

TEST_P(InstrumentConfigDefects, ValuesOutOfRangeAreLimited)
{
    const TConfigDefectCase& P = GetParam();
    // The text lands in [Globals] unless it opens a section of its own, as the language cases do.
    // The serial number ahead of it shows that a damaged line does not spoil the keys before it.
    ASSERT_TRUE(WriteCfg(QByteArray("[Globals]\r\nSerialNr=SN1\r\n") + P.Line));
    TInstrumentConfig C(Host);
    Load(C);
    EXPECT_EQ(C.SerialNr(), "SN1");
    EXPECT_EQ(int(C.StartupMode()), P.StartupMode);
    EXPECT_EQ(int(C.LinePrinterMode()), P.LinePrintMode);
    EXPECT_EQ(int(C.UserInterface()), P.UserInterface);
    EXPECT_EQ(int(C.UserInputList()), P.UserInputList);
    EXPECT_EQ(C.Language(), P.Language);
}

// Numbers beyond the range go to the nearest limit: startup mode 9 becomes 3 and -1 becomes 0,
// user interface 4 becomes 1. Text that is no number gives 0. The language differs: 255 falls back
// to 0, the first language, not to the highest one.
INSTANTIATE_TEST_SUITE_P(
    Lines, InstrumentConfigDefects,
    ::testing::Values(TConfigDefectCase{"StartupMode=9\r\nLinePrintMode=-2\r\n", 3, 0, 0, 0, 0},
                      TConfigDefectCase{"StartupMode=-1\r\nLinePrintMode=17\r\n", 0, 3, 0, 0, 0},
                      TConfigDefectCase{"UserInterface=4\r\nUserInputList=-3\r\n", 0, 0, 1, 0, 0},
                      TConfigDefectCase{"StartupMode=two\r\nUserInterface=x\r\n", 0, 0, 0, 0, 0},
                      TConfigDefectCase{"[Options]\r\nLanguage=255\r\n", 0, 0, 0, 0, 0},
                      TConfigDefectCase{"[Options]\r\nLanguage=1\r\n", 0, 0, 0, 0, 1},
                      TConfigDefectCase{"\x01\xff garbage without key\r\n[[Globals\r\n", 0, 0, 0, 0, 0}));

TEST_F(InstrumentConfig, ThePasswordIsNeverInTheClear)
{
    TInstrumentConfig C(Host);
    C.SetSerialNr("SN1");
    C.SetUserPassword("Plain-Secret");
    // Compared without regard to case, since a password stored in lower or upper case would be
    // just as readable.
    EXPECT_FALSE(C.UserPWD().contains("Plain-Secret", Qt::CaseInsensitive));
    EXPECT_TRUE(jx::foundation::TSecretDigest::IsProtectedText(C.UserPWD()));
    ASSERT_TRUE(Store(C));
    EXPECT_FALSE(FileBytes().toLower().contains("plain-secret"));
    EXPECT_FALSE(C.CheckUserPassword("SN1")); // a set password replaces the serial number
    EXPECT_FALSE(C.CheckUserPassword("Plain"));
    // A new digest every time (salted), and the empty password removes the key.
    const QString First = C.UserPWD();
    C.SetUserPassword("Plain-Secret");
    EXPECT_NE(C.UserPWD(), First);
    C.SetUserPassword("");
    // The file still holds the digest from the first Store(), so this checks that WritePassword
    // deletes the key and does not merely skip it.
    ASSERT_TRUE(Store(C));
    EXPECT_FALSE(FileBytes().contains("UserPWD"));
    EXPECT_TRUE(C.CheckUserPassword("sn1"));
}

TEST_F(InstrumentConfig, OlderFilesPasswordsBecomeTheDigestInTheFile)
{
    // Older files keep the password in one of two ways: as plain text under UserPWD, or as a tag
    // there with the value itself in a companion file. Both must end as a digest in the
    // configuration file.
    for (bool Companion : {false, true}) {
        SCOPED_TRACE(Companion ? "companion file" : "in the clear");
        if (Companion) {
            ASSERT_TRUE(WriteCfg("[Globals]\r\nSerialNr=SN1\r\nUserPWD=" + ProtectedTag().toLatin1() + "\r\n"));
            ASSERT_TRUE(StoreProtectedValue(Host.CFG, "UserPWD", "OldPlain"));
        } else {
            ASSERT_TRUE(WriteCfg("[Globals]\r\nSerialNr=SN1\r\nUserPWD=OldPlain\r\n"));
        }
        TInstrumentConfig C(Host);
        Load(C);
        EXPECT_TRUE(C.CheckUserPassword("oldplain"));
        EXPECT_FALSE(C.CheckUserPassword("SN1"));
        const QByteArray Bytes = FileBytes();
        EXPECT_FALSE(Bytes.toLower().contains("oldplain")) << Bytes.toStdString();
        jx::platform::TMemIniFile Ini(Host.CFG);
        // Read from the disk again: a conversion made only in memory would leave the older form in
        // the file.
        EXPECT_EQ(Ini.ReadString("Globals", "UserPWD", ""), C.UserPWD());
        QString Left;
        // The companion's value may be gone or empty; either way the old password can no longer be
        // read from it.
        EXPECT_FALSE(ReadProtectedValue(Host.CFG, "UserPWD", Left) && !Left.isEmpty());
        // Read again, the digest is taken as it is and the file stays.
        TInstrumentConfig D(Host);
        Load(D);
        EXPECT_EQ(D.UserPWD(), C.UserPWD());
        // A second conversion would bring a new salt and so other bytes; equal bytes show that the
        // digest was recognized.
        EXPECT_EQ(FileBytes(), Bytes);
    }
}

// Expected outcome of one command line. Simulation is the number of requests the host gets, not a
// switch.
struct TConfigArgCase {
    QStringList Args;
    uint16_t Model;
    bool Expert, Debug, BuildLanguage, NoCal;
    int Simulation;
};

class InstrumentConfigArgs : public InstrumentConfig, public ::testing::WithParamInterface<TConfigArgCase> {};

TEST_P(InstrumentConfigArgs, SwitchesOfTheCommandLine)
{
    const TConfigArgCase& P = GetParam();
    Host.Args = P.Args;
    TInstrumentConfig C(Host);
    // Set before the arguments are read, so the cases without a known model switch show that it
    // survives.
    C.SetJXModelValue(6107); // the unit's default until a switch names another
    C.ReadArguments();
    EXPECT_EQ(C.JXModel(), P.Model);
    EXPECT_EQ(C.ExpertMode(), P.Expert);
    EXPECT_EQ(Host.Mode == usrExpert, P.Expert);
    EXPECT_EQ(C.DebugWindow(), P.Debug);
    EXPECT_EQ(C.LanguageBuildMode(), P.BuildLanguage);
    EXPECT_EQ(Host.BuildLanguage > 0, P.BuildLanguage);
    EXPECT_EQ(C.NoCalibration(), P.NoCal);
    EXPECT_EQ(Host.Simulation, P.Simulation);
}

// Switches are taken in any case and with blanks around them. "/office" asks for the simulation as
// "/SIM" does, and "/6105a" stands for code 6106. Of two models the later one counts here, and an
// unknown model or a '-' in place of the slash changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Args, InstrumentConfigArgs,
    ::testing::Values(TConfigArgCase{{}, 6107, false, false, false, false, 0},
                      TConfigArgCase{{" /expert "}, 6107, true, false, false, false, 0},
                      TConfigArgCase{{"/SIM", "/6145"}, 6145, false, false, false, false, 1},
                      TConfigArgCase{{"/office", "/6105a"}, 6106, false, false, false, false, 1},
                      TConfigArgCase{{"/NOCAL", "/LNG", "/DBG", "/6115"}, 6115, false, true, true, true, 0},
                      TConfigArgCase{{"/6125", "/6085"}, 6085, false, false, false, false, 0},
                      TConfigArgCase{{"/6999", "-SIM"}, 6107, false, false, false, false, 0}));

TEST_F(InstrumentConfig, ModelOfAListEntryAndItsNames)
{
    TInstrumentConfig C(Host);
    QStringList List;
    C.SetJXModelValue(6146);
    // Fills the list with the model names and also sets the versions and the names checked below;
    // the later lookups by text are given this same list.
    C.DetectModel(List);
    ASSERT_EQ(List.size(), 13);
    EXPECT_EQ(C.JXModelRegStr(), "Zavra 6146 G(15 kV)");
    EXPECT_EQ(C.JXModelStr(), "6146G");
    // A variant has a code of its own but shares the type of its base model: 6146 counts as
    // it6145.
    EXPECT_EQ(C.InstrumentTypeOfModel(), it6145);
    EXPECT_EQ(C.SWVersion(), "2.3.4.5"); // no product version of its own: the file version
    EXPECT_EQ(C.CFGSWVersion(), C.SWVersion());
    EXPECT_TRUE(C.IsZavraModel());

    // The text is matched without regard to case and gives the variant's code, 6126; a text that
    // is not in the list gives 0, so the former model does not stay.
    C.SetJXModel("6125 lan", List);
    EXPECT_EQ(C.JXModel(), 6126);
    EXPECT_EQ(C.JXModelStr(), "6125 Lan");
    // Is6125Model() follows the current model code without a new detection, unlike the flags in
    // Model(), which stay as detected.
    EXPECT_TRUE(C.Is6125Model());
    C.SetJXModel("unknown", List);
    EXPECT_EQ(C.JXModel(), 0);
    EXPECT_EQ(C.InstrumentTypeOfModel(), itNone);
    EXPECT_EQ(TInstrumentConfig::GetModelStr(6115), "6115");
    EXPECT_EQ(TInstrumentConfig::GetModelStr(1), "");

    Host.Product = QStringLiteral("7.0.1");
    // The host now has a product version of its own, which takes precedence over the file version.
    C.DetectSWVersion(false);
    EXPECT_EQ(C.SWVersion(), "7.0.1");
}

// The model's flags: the command line sets all but the oil tester's, the model detection the
// Zavra and the oil tester's again; a later change of the model code leaves them as they were.
TEST_F(InstrumentConfig, ModelFlagsAreFixedByTheDetections)
{
    const struct {
        QStringList Args;
        bool Zavra, M6125, M6105, M6085, OilTester;
    } Cases[] = {{{"/6145"}, true, false, false, false, false}, {{"/6125"}, false, true, false, false, false},
                 {{"/6105a"}, false, false, true, false, false}, {{"/6085"}, false, false, false, true, false},
                 {{"/6115"}, false, false, false, false, true}};
    for (const auto& P : Cases) {
        Host.Args = P.Args;
        // None of the command lines asks for expert mode, so usrNormal afterwards proves that
        // DetectCmdLineParams resets the mode through the host.
        Host.Mode = usrExpert;
        // The host is shared by all cases, so the count starts again for each.
        Host.Detected = 0;
        TInstrumentConfig C(Host);
        C.DetectCmdLineParams();
        EXPECT_EQ(Host.Mode, usrNormal) << P.Args.join(' ').toStdString();
        // This holds for "/6115" too: its oil tester flag appears only after DetectModel, so code
        // that runs between the two detections cannot rely on it.
        EXPECT_FALSE(C.IsOilTester()) << P.Args.join(' ').toStdString();
        QStringList List;
        C.DetectModel(List);
        EXPECT_EQ(Host.Detected, 1);
        const TInstrumentConfig::TModelFlags F = C.Model();
        EXPECT_EQ(F.Zavra, P.Zavra) << P.Args.join(' ').toStdString();
        EXPECT_EQ(F.M6125, P.M6125) << P.Args.join(' ').toStdString();
        EXPECT_EQ(F.M6105, P.M6105) << P.Args.join(' ').toStdString();
        EXPECT_EQ(F.M6085, P.M6085) << P.Args.join(' ').toStdString();
        EXPECT_EQ(F.OilTester, P.OilTester) << P.Args.join(' ').toStdString();
        // The code now says 6085, but the flags must not follow: after "/6145" IsZavra() stays
        // true and Is6085() stays false.
        C.SetJXModel(QStringLiteral("6085"), List);
        EXPECT_EQ(C.IsZavra(), P.Zavra) << P.Args.join(' ').toStdString();
        EXPECT_EQ(C.Is6085(), P.M6085) << P.Args.join(' ').toStdString();
    }
}

} // namespace jx::instrument::test
