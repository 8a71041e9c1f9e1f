// The two tools take their texts from language files of their own: the
// command tester's are wide INI files, the network tool's the program's kind.
#include "foundation/LangManager.h"
#include "platform/TextCodec.h"
#include "platform/TntIniFiles.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tools/cmdtester/ChatForm.h"
#include "tools/ipsettings/IPSettingsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace jx::platform;
using jx::foundation::TLangManager;
using jx::testsupport::TTempDir;
using jx::testsupport::WriteFileBytes;

namespace {

// Writes small language files into a temporary folder, has TLangManager load them and checks that
// their texts arrive in the two tools' forms. Captions are read from the widgets, message texts
// from the question that the scripted UI services record when a button method is called. The
// manager must have its file kind, extension, title and folder before a language is chosen, and
// events are pumped before captions are compared.
void PumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST(ToolLanguage, QuerexReadsItsWideLanguageFile)
{
    TTempDir Tmp;
    TScriptedUiServices Ui;
    TUiServicesOverride UiOn(Ui);
    // Keys in another letter case than the program's names: they compare by folding.
    const QString Text = QString::fromUtf8("[Querex]\r\nLanguage=\"Русский\"\r\n"
                                           "[ChatForm]\r\nBNSENDLINE.Caption=\"&Отправить строку\"\r\n"
                                           "cbContinous.Caption=\"Непрерывно\"\r\n"
                                           "ssendall=\"Отправить все команды?\"\r\n"
                                           "Straße=\"Gasse\"\r\n"
                                           "ChatForm.Caption=\"Тестер\"\r\n"
                                           "[I3ESetupFrm]\r\nI3ESetupFrm.Caption=\"Интерфейс\"\r\n");
    // The file is called Russian.lan, yet the list below shows "Русский": the name comes from the
    // Language entry in the section that bears the application title.
    ASSERT_TRUE(WriteFileBytes(Tmp.File("Language/Russian.lan"), StringToUtf16LE(Text, true)));
    TLangManager LM;
    LM.SetWideFiles(true);
    LM.SetLangExtension(".lan");
    LM.SetApplicationTitle("Querex");
    LM.SetLanguageFolder(Tmp.File("Language"));
    ASSERT_EQ(LM.LanguageList(), QStringList({QString::fromUtf8("Русский")}));
    // The lower-case name still selects the language, as names are matched without regard to case.
    LM.SetLanguage(QString::fromUtf8("русский"));
    ASSERT_TRUE(LM.AppFileLoaded());

    {
        // The block ends the writer before the form opens the same file. Changes stay in memory
        // until UpdateFile, so without it the form would find no Server entry.
        TTntMemIniFile Ini(Tmp.File("Querex.INI"));
        Ini.WriteString("Global", "Server", ""); // no connection
        ASSERT_TRUE(Ini.UpdateFile());
    }
    // Unicode case folding, not upper-casing: the capital sharp s finds the small one.
    QString V = "none";
    // V starts with a text the file does not hold, so a lookup that leaves it untouched cannot
    // pass.
    LM.MakeText("chatform", QString::fromUtf8("STRAẞE"), V, false);
    EXPECT_EQ(V, "Gasse");
    jx::cmdtester::TChatForm Form(Tmp.File("Querex.INI"), &LM);
    PumpEvents();
    EXPECT_EQ(Form.bnSendLine->text(), QString::fromUtf8("&Отправить строку"));
    EXPECT_EQ(Form.cbContinous->text(), QString::fromUtf8("Непрерывно"));
    EXPECT_EQ(Form.SetupFrm->windowTitle(), QString::fromUtf8("Интерфейс"));
    EXPECT_EQ(Form.windowTitle(), "IEEE Command Tester -..\\") << "the composed caption follows the translation";
    // Queued first, because the question is asked inside the click.
    Ui.QueueResult(mrCancel);
    Form.bnSendAllClick();
    EXPECT_EQ(Ui.LastQuestion().Text, QString::fromUtf8("Отправить все команды?"));
}

// List succeeds with an empty list, so the form has no adapter to choose and the test click ends
// in the SNoAdapter message.
class TNoAdapters : public jx::ipsettings::IAdapterSource {
public:
    bool List(QList<TNetAdapter>& Adapters, QString*) override
    {
        Adapters.clear();
        return true;
    }
    bool Snapshot(int, const QString&, TNetSnapshot&, QString*) override { return false; }
    bool ApplyStatic(int, const QString&, const TStaticIp4&, QString*) override { return false; }
    bool ApplyDhcp(int, const QString&, QString*, const std::atomic<bool>*) override { return false; }
    bool ApplySnapshot(const TNetSnapshot&, QString*) override { return false; }
    bool CanChange() override { return true; }
};

TEST(ToolLanguage, IpSettingsReadsItsLanguageFile)
{
    TTempDir Tmp;
    TScriptedUiServices Ui;
    TUiServicesOverride UiOn(Ui);
    // No SetWideFiles here: the manager reads single-byte text by default. The "ä" in "gewählt" is
    // one byte outside ASCII, so the last check covers the decoding too.
    ASSERT_TRUE(WriteFileBytes(Tmp.File("Language/Deutsch.lan"),
                               StringToCp1252(QString::fromUtf8("[ZavraIPSettings]\r\nLanguage=\"Deutsch\"\r\n"
                                                                "[IPSettingsForm]\r\nbnDHCP.Caption=\"DHCP ein\"\r\n"
                                                                "SNoAdapter=\"Kein Netzwerkadapter gewählt.\"\r\n"))));
    TLangManager LM;
    LM.SetLangExtension(".lan");
    LM.SetApplicationTitle("ZavraIPSettings");
    LM.SetLanguageFolder(Tmp.File("Language"));
    // The system's language has no file here: the fallback is taken.
    ASSERT_TRUE(LM.SetSystemLanguage("deutsch"));
    EXPECT_EQ(LM.Language(), "Deutsch");
    TNoAdapters Source;
    jx::ipsettings::TIpSettingsForm Form(&Source);
    // This form gets its manager after construction, so controls that already exist must be
    // translated again.
    Form.SetLanManager(&LM);
    PumpEvents();
    EXPECT_EQ(Form.bnDHCP->text(), "DHCP ein");
    Form.bnTestItClick();
    EXPECT_EQ(Ui.LastQuestion().Text, QString::fromUtf8("Kein Netzwerkadapter gewählt."));
}

} // namespace
