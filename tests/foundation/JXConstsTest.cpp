// The message catalogue: English defaults, own storage per entry,
// registration from real language files.
#include "foundation/JXConsts.h"

#include "foundation/FormatCheck.h"
#include "foundation/FoundationTexts.h"
#include "foundation/LangManager.h"
#include "platform/DelphiFormat.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace jx::foundation;
using namespace jx::platform;

namespace {

class JXConstsTest : public ::testing::Test {
protected:
    jx::testsupport::TTempDir Dir;
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
    TLangManager LM;

    void SetUp() override { JXConstsReset(); }
    void TearDown() override { JXConstsReset(); }

    // A language "<Name>" whose common file holds the given JXConsts lines.
    void AddLanguage(const QString& Name, const QString& Lines)
    {
        Write(Name + ".lan", "[6105a]\r\nLanguage=\"" + Name + "\"\r\nCommonLanguageFile=\"" + Name + ".ori\"\r\n");
        Write(Name + ".ori", "[Common]\r\nLanguage=\"" + Name + "\"\r\n[JXConsts]\r\n" + Lines);
    }
    void Write(const QString& File, const QString& Text)
    {
        QFile F(Dir.File(File));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(EncodeText(Text, teUtf8Bom));
    }
    void Select(const QString& Name)
    {
        LM.SetLanguageFolder(Dir.Path());
        LM.SetOnBeforeLanguageChanged([this](QObject*) { JXConstsRegister(LM, true); });
        LM.SetLanguage(Name);
    }
};

TEST_F(JXConstsTest, EnglishDefaultsAsTheProgramQuotesThem)
{
    EXPECT_EQ(int(jcCount), 268);
    struct TCase {
        TJXConst Id;
        const char* Name;
        QString Text;
    };
    const TCase Cases[] = {
        {jcSErrCopyFile, "SErrCopyFile",
         "It is not possible to copy file :\r\n\r\n\"%s\"\r\n\r\nDo you want to continue?"},
        {jcSErrWritingFile, "SErrWritingFile", "Error writing file :\r\n\t%s"},
        {jcSErrMsgFreqDifference, "SErrMsgFreqDifference",
         "To use this filter test frequency and line frequency should be different.\r\nPlease change test "
         "frequency +/- 5 %% of line frequency\r\n\r\nIf you want to measure with extended noise reduction at "
         "%.1f Hz press OK"},
        {jcSErrMsgCFG_ORIMissing, "SErrMsgCFG_ORIMissing",
         "The file '%s'\r\nis missing or wrong.\r\nPlease copy it from your USB Stick into directory.\r\n\t'%s'"
         "\r\nIf this is not possible,\r\nplease contact our customer service.\r\nE-Mail: " +
             ServiceEMail()},
        {jcSSErrNoTestSignal, "SSErrNoTestSignal",
         "Error: \r\n\r\nNo measuring signal on test channel.\r\nPlease check configuration\r\n\r\nDo you want to "
         "continue anyway?\r\n\r\nMeasurements results could not be reliable anymore."},
        {jcSXMLFilter, "SXMLFilter", "Test Files(*.xml)|*.xml"},
        {jcSrlTgD20LF, "SrlTgD20LF", QString::fromUtf8("DF (tan\xCE\xB4) @ 20\xC2\xB0" "C")},
        {jcSrlPhaseMinSec, "SrlPhaseMinSec", QString::fromUtf8("\xCF\x86(Zx)")},
        {jcSrlTestCapPar, "SrlTestCapPar", "Cp (Zx=Cp||Rp)"},
        {jcSrlIPXabs, "SrlIPXabs", "IPX "},
        {jcSNoTestCurrentSupervision, "SNoTestCurrentSupervision",
         "\r\n\r\n A T T E N T I O N \r\n Using Resonating Inductance\r\n No Test Current Supervision\r\n\r\n"},
        {jcSCCRatio, "SCCRatio", ", CC= %g:%g"},
        {jclbNo, "lbNo", "N"},
        {jcS6115NotConnected, "S6115NotConnected", "6115 not connected."},
        {jcS6116CurrentTrip, "S6116CurrentTrip", "6115 not connected."},
        {jcS6115ErrMsgNoSignalAtCn, "S6115ErrMsgNoSignalAtCn",
         "System switched off!\r\n\r\nThere is no signal at Cn.\r\nPlease check following items:\r\n\r\n\tTest "
         "object might be short circuited.\r\n\tPossible flashover at test object.\r\n\r\n\r\n"},
    };
    for (const TCase& C : Cases) {
        EXPECT_EQ(JXConst(C.Id), C.Text) << C.Name;
        EXPECT_EQ(JXConstName(C.Id), C.Name);
        EXPECT_EQ(JXConstByName(QString(C.Name).toLower()), C.Id);
    }
    EXPECT_EQ(JXConsts::SErrOpenFile(), "It is not possible to open file :\r\n\r\n%s");
    EXPECT_EQ(JXConnectionStrings(),
              QStringList({"UST A", "UST B", "UST A&B", "GST A&B", "GSTg A", "GSTg B", "GSTg A&B"}));
    EXPECT_EQ(JXCCConfigList().size(), 4);
    EXPECT_EQ(JXCCConfigList()[3], "Ungrounded DUT, Grounded HV Source,  CC on HV Potential");
    EXPECT_EQ(JXConstByName("NoSuchText"), jcCount);

    QSet<QString> Names;
    for (int I = 0; I < jcCount; ++I) {
        Names.insert(JXConstName(TJXConst(I)).toUpper());
        EXPECT_FALSE(JXConst(TJXConst(I)).isEmpty()) << I;
    }
    EXPECT_EQ(Names.size(), int(jcCount)); // every key once
}

TEST_F(JXConstsTest, EveryEntryHasItsOwnStorage)
{
    AddLanguage("German", "S6115NotConnected=\"6115 nicht verbunden.\"\r\nS6116CurrentTrip=\"Stromabschaltung\"\r\n");
    Select("German");
    EXPECT_EQ(JXConsts::S6115NotConnected(), "6115 nicht verbunden.");
    EXPECT_EQ(JXConsts::S6116CurrentTrip(), "Stromabschaltung");
    SetJXConst(jcSIdle, "changed");
    EXPECT_EQ(JXConsts::SIdle(), "changed");
    EXPECT_EQ(JXConsts::SDone(), "Done");
}

TEST_F(JXConstsTest, RegistrationFromLanguageFile)
{
    AddLanguage("German",
                "SIdle=\"Ruhe\"\r\n"
                "SErrOpenFile=\"Datei kann nicht ge\xC3\xB6" "ffnet werden :/r/n/r/n%s\"\r\n"
                "SErrChannelStarted=\"Kanal %s schon gestartet (%d)\"\r\n"     // kinds swapped
                "SCCRatio=\", CC= %g\"\r\n"                                    // one dropped
                "SRefCalibrated=\"Ref kalibriert : %s %s\"\r\n"                // one added
                "SWarmupMsg=\"Aufw\xC3\xA4rmen %d Minuten, noch %s\"\r\n"
                "SErrNotPossibleToStart=\"Datei %1:s fehlt, %0:s startet nicht\"\r\n"
                "SErrMsgFreqDifference=\"Frequenz +/- 5 % bei %.1f Hz\"\r\n"   // broken "%"
                "SSetVoltagePC=\"Spannung [%]\"\r\n"
                "SConnectionStrings.List[0]=\"a\"\r\nSConnectionStrings.List[1]=\"b\"\r\n"
                "SConnectionStrings.List[2]=\"c\"\r\nSConnectionStrings.List[3]=\"d\"\r\n"
                "SConnectionStrings.List[4]=\"e\"\r\nSConnectionStrings.List[5]=\"f\"\r\n"
                "SCCConfigList.List[0]=\"k1\"\r\nSCCConfigList.List[1]=\"k2\"\r\n"
                "SCCConfigList.List[2]=\"k3\"\r\nSCCConfigList.List[3]=\"k4\"\r\n");
    Select("German");
    struct TCase {
        TJXConst Id;
        QString Expected;
    };
    const TCase Cases[] = {
        {jcSIdle, "Ruhe"},
        {jcSDone, "Done"}, // missing key
        {jcSErrOpenFile, QString::fromUtf8("Datei kann nicht ge\xC3\xB6" "ffnet werden :\r\n\r\n%s")},
        {jcSErrChannelStarted, JXConstDefault(jcSErrChannelStarted)},
        {jcSCCRatio, ", CC= %g:%g"},
        {jcSRefCalibrated, "Ref Sensor calibrated : %s"},
        {jcSWarmupMsg, QString::fromUtf8("Aufw\xC3\xA4rmen %d Minuten, noch %s")},
        {jcSErrNotPossibleToStart, "Datei %1:s fehlt, %0:s startet nicht"},
        {jcSErrMsgFreqDifference, JXConstDefault(jcSErrMsgFreqDifference)},
        {jcSSetVoltagePC, "Spannung [%]"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(JXConst(C.Id), C.Expected) << JXConstName(C.Id).toStdString();
    // Six connection names are not enough: the seven English names stay.
    EXPECT_EQ(JXConnectionStrings().size(), 7);
    EXPECT_EQ(JXConnectionStrings()[0], "UST A");
    EXPECT_EQ(JXCCConfigList(), QStringList({"k1", "k2", "k3", "k4"}));
}

// Whatever a language file holds, every text formats with the arguments its
// English original takes.
TEST_F(JXConstsTest, HostileTranslationsNeverBreakFormatting)
{
    const QString Hostile[] = {"%s%s%s%s%s%s", "%d", "%", "%9999999999d", "%*s", "%1:f %0:p", "100 % sicher %s"};
    for (const QString& H : Hostile) {
        jx::testsupport::TTempDir D;
        QString Lines;
        for (int I = 0; I < jcCount; ++I)
            Lines += JXConstName(TJXConst(I)) + "=\"" + H + "\"\r\n";
        QFile F(D.File("H.lan"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[6105a]\r\nLanguage=\"H\"\r\nCommonLanguageFile=\"H.ori\"\r\n");
        F.close();
        QFile C(D.File("H.ori"));
        ASSERT_TRUE(C.open(QIODevice::WriteOnly));
        C.write(("[Common]\r\n[JXConsts]\r\n" + Lines).toUtf8());
        C.close();
        TLangManager L;
        L.SetLanguageFolder(D.Path());
        L.SetOnBeforeLanguageChanged([&](QObject*) { JXConstsRegister(L, true); });
        L.SetLanguage("H");
        for (int I = 0; I < jcCount; ++I) {
            const auto Id = TJXConst(I);
            const auto Classes = FormatArgumentClasses(JXConstDefault(Id));
            TFormatArgs Args;
            for (int K = 0; K < (Classes.isEmpty() ? 0 : Classes.lastKey() + 1); ++K) {
                const TFormatArgClass Kind = Classes.value(K, fcString);
                if (Kind == fcInteger)
                    Args.emplace_back(3);
                else if (Kind == fcFloat)
                    Args.emplace_back(2.5);
                else
                    Args.emplace_back(QStringLiteral("x"));
            }
            QString Out;
            if (TryFormat(JXConstDefault(Id), Args, Out) && !Classes.isEmpty())
                EXPECT_TRUE(TryFormat(JXConst(Id), Args, Out))
                    << JXConstName(Id).toStdString() << " <- " << H.toStdString();
        }
    }
}

TEST_F(JXConstsTest, ListsOfTheRightLengthAreTranslated)
{
    QString Lines;
    for (int I = 0; I < 7; ++I)
        Lines += QStringLiteral("SConnectionStrings.List[%1]=\"C%1\"\r\n").arg(I);
    Lines += "SCCConfigList.List[0]=\"only one\"\r\n";
    AddLanguage("German", Lines);
    Select("German");
    EXPECT_EQ(JXConnectionStrings(), QStringList({"C0", "C1", "C2", "C3", "C4", "C5", "C6"}));
    EXPECT_EQ(JXCCConfigList().size(), 4); // callers index it by configuration
    EXPECT_EQ(JXCCConfigList()[0], "Grounded DUT, Ungrounded HV Source");
}

TEST_F(JXConstsTest, SwitchingLanguageStartsFromEnglish)
{
    AddLanguage("German", "SIdle=\"Ruhe\"\r\nSDone=\"Fertig\"\r\n");
    AddLanguage("French", "SDone=\"Fait\"\r\n");
    Select("German");
    EXPECT_EQ(JXConsts::SIdle(), "Ruhe");
    LM.SetLanguage("French");
    EXPECT_EQ(JXConsts::SDone(), "Fait");
    EXPECT_EQ(JXConsts::SIdle(), "Idle");
}

TEST_F(JXConstsTest, FoundationTextsFollowTheLanguage)
{
    AddLanguage("German",
                "SErrOpenLogFile=\"Protokoll %s nicht offen.\"\r\n"
                "SMsgOtherProcessRunning=\"Anderer Prozess %d\"\r\n"); // wrong kind: refused
    Select("German");
    EXPECT_EQ(FoundationText(ftCannotOpenLogFile), "Protokoll %s nicht offen.");
    EXPECT_EQ(FoundationText(ftAnotherProcessRunning),
              "There is another process \"%s\" running\r\nDo you want to kill it?");
    EXPECT_EQ(FoundationText(ftCannotTerminateProcess), "Cannot terminate process \"%s\".");
}

TEST_F(JXConstsTest, ServiceAddressIsASetting)
{
    const QString Old = ServiceEMail();
    SetServiceEMail("help@lab.test");
    EXPECT_TRUE(JXConsts::SErrMsgCFG_ORIMissing().endsWith("E-Mail: help@lab.test"));
    EXPECT_TRUE(JXConstDefault(jcSErrMsgCFG_ORIMissing).endsWith("help@lab.test"));
    SetServiceEMail(Old);
    EXPECT_TRUE(JXConsts::SErrMsgCFG_ORIMissing().endsWith("E-Mail: " + Old));
}

} // namespace
