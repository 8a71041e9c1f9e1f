// The delivered English language files hold every text the program's build
// mode writes, with the same values, so that a change back to English from
// another language restores every text. With JX_UPDATE_LANGUAGE_FILES set the
// test writes the delivered files anew from the build output.
#include "AppFixture.h"

#include "platform/IniFile.h"
#include "views/DualListDlg.h"
#include "views/JXAnalysis.h"
#include "views/JXFileLists.h"
#include "views/JXFormula.h"

using namespace jx::apptest;
using namespace jx::app;

namespace {

const char* const HeaderSections[] = {"6105a", "Common"};

// Section -> key -> raw value, without the header sections.
QMap<QString, QMap<QString, QString>> Texts(const QString& AFile)
{
    QMap<QString, QMap<QString, QString>> R;
    jx::platform::TMemIniFile Ini(AFile);
    for (const QString& S : Ini.ReadSections()) {
        if (std::any_of(std::begin(HeaderSections), std::end(HeaderSections),
                        [&](const char* H) { return S.compare(QLatin1String(H), Qt::CaseInsensitive) == 0; }))
            continue;
        for (const QString& K : Ini.ReadSection(S))
            R[S][K] = Ini.ReadString(S, K, QString());
    }
    return R;
}

void Update(const QString& ABuilt, const QString& ADelivered, bool AEnglish)
{
    QFile In(ABuilt);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    QByteArray Text = In.readAll();
    if (AEnglish) // the original becomes the English language file
        Text.replace("Language=\"ORIGINAL\"", "Language=\"English\"");
    QFile Out(ADelivered);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Out.write(Text);
}

TEST_F(TAppFixture, DeliveredEnglishFilesHoldEveryText)
{
    const QString Out = Tmp.Path() + "/built/";
    QDir().mkpath(Out);
    Ui.QueueText(Out + "JX6105a.ori");    // the build dialog
    Ui.QueueResult(jx::platform::mrYes);  // a fresh common file
    Start({"/SIM", "/6145", "/LNG"});
    for (int P : {pgSetup, pgManual, pgSequence, pgAnalysis})
        ShowOn(P);
    // The dialogs made on demand write their texts when they are made.
    jx::views::TDualListDlg::Instance();
    jx::views::TJXFormula::Instance();
    jx::views::TJXFileList FileList(&Main(), *Program->Adapter(), Program->Adapter()->CFGFileName());
    jx::views::TAnalysis Analysis(&Main(), *Program->Adapter(), Program->Adapter()->CFGFileName());
    Pump();
    const QString Delivered = QString::fromUtf8(JX_SOURCE_DIR) + "/data/Language/";
    if (qEnvironmentVariableIsSet("JX_UPDATE_LANGUAGE_FILES")) {
        QDir().mkpath(Delivered);
        Update(Out + "JX6105a.ori", Delivered + "English.lan", true);
        Update(Out + "Common.ori", Delivered + "Common.ori", false);
    }
    for (const auto& [Built, Shipped] : {std::pair{QStringLiteral("JX6105a.ori"), QStringLiteral("English.lan")},
                                         std::pair{QStringLiteral("Common.ori"), QStringLiteral("Common.ori")}}) {
        SCOPED_TRACE(Shipped.toStdString());
        const auto B = Texts(Out + Built);
        const auto S = Texts(Delivered + Shipped);
        ASSERT_FALSE(B.isEmpty()) << "build mode wrote nothing";
        for (auto Sec = B.cbegin(); Sec != B.cend(); ++Sec)
            for (auto K = Sec.value().cbegin(); K != Sec.value().cend(); ++K)
                EXPECT_EQ(S.value(Sec.key()).value(K.key(), QStringLiteral("<missing>")), K.value())
                    << "[" << Sec.key().toStdString() << "] " << K.key().toStdString()
                    << " (run the test with JX_UPDATE_LANGUAGE_FILES=1 to renew the delivered files)";
    }
    jx::platform::TMemIniFile English(Delivered + "English.lan");
    EXPECT_EQ(English.ReadString("6105a", "Language", QString()).remove('"'), QStringLiteral("English"));
    EXPECT_EQ(English.ReadString("6105a", "CommonLanguageFile", QString()).remove('"'), QStringLiteral("Common.ori"));
    // The lists' shared section is the manual page's list: its Record Timer is
    // offered (the analysis lists, which hide it, leave the section alone).
    const QString RecordTimer = English.ReadString("TJXMeasList", "bnTools.List[9]", QString());
    EXPECT_TRUE(RecordTimer.contains(QStringLiteral("Record Timer")));
    EXPECT_FALSE(RecordTimer.contains(QStringLiteral(",N"))) << RecordTimer.toStdString();
}

} // namespace
