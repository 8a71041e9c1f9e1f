// The test template delivered with the program: a blank test document in the
// program's file layout, put into an empty template folder on the first start.
// With JX_UPDATE_TEMPLATES set the test writes the delivered template anew.
#include "AppFixture.h"

#include "document/QVXML.h"
#include "instrument/FWUnitGlobals.h"

using namespace jx::apptest;

namespace {

const QString Delivered() { return QString::fromUtf8(JX_SOURCE_DIR) + "/data/Templates/Standard.xml"; }

TEST(DeliveredTemplate, IsABlankTestDocument)
{
    if (qEnvironmentVariableIsSet("JX_UPDATE_TEMPLATES")) {
        QDir().mkpath(QFileInfo(Delivered()).path());
        jx::document::TQVXML Doc;
        Doc.New();
        // Saved by its bare name, so that no folder of this machine is in the file.
        const QString Cwd = QDir::currentPath();
        QDir::setCurrent(QFileInfo(Delivered()).path());
        const bool Saved = Doc.Save(QStringLiteral("Standard.xml"), true, false);
        QDir::setCurrent(Cwd);
        ASSERT_TRUE(Saved);
    }
    jx::document::TQVXML Doc;
    ASSERT_TRUE(Doc.Load(Delivered()));
    const QByteArray Bytes = jx::testsupport::ReadFileBytes(Delivered());
    EXPECT_TRUE(Bytes.startsWith("\xFF\xFE")) << "UTF-16LE with its byte-order mark";
    EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + 2), (Bytes.size() - 2) / 2)
                     .contains(QStringLiteral("FileName=\"Standard.xml\"")))
        << "no folder of the machine that made it";
}

TEST_F(TAppFixture, FirstStartFillsAnEmptyTemplateFolderOnly)
{
    Start({"/SIM", "/6145"});
    const QString Folder = jx::instrument::FWUnit().TemplatesPath;
    ASSERT_FALSE(Folder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Folder + "Standard.xml"));
    Program.reset();

    // The folder now belongs to the user: a removed template stays removed.
    ASSERT_TRUE(QFile::remove(Folder + "Standard.xml"));
    QFile Own(Folder + "Own.xml");
    ASSERT_TRUE(Own.open(QIODevice::WriteOnly));
    Own.close();
    Start({"/SIM", "/6145"});
    EXPECT_FALSE(QFileInfo::exists(Folder + "Standard.xml"));
    EXPECT_TRUE(QFileInfo::exists(Folder + "Own.xml"));
}

} // namespace
