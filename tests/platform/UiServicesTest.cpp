#include "platform/ui/QtUiServices.h"
#include "tests/support/ScriptedUiServices.h"

#include "platform/DebugOutput.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

using namespace jx::platform;

TEST(ScriptedUiServices, RecordsQuestionsAndGivesQueuedAnswers)
{
    TScriptedUiServices ui;
    TUiServicesOverride use(ui);
    ui.QueueResult(mrNo);
    ui.QueueText("secret");
    ui.QueueCancel();
    EXPECT_EQ(UiServices().MessageBox("Delete?", "Files", {mbYes, mbNo}, mtConfirmation, mbYes), mrNo);
    QString pw;
    EXPECT_TRUE(UiServices().PasswordQuery("Service", "Password:", pw));
    EXPECT_EQ(pw, "secret");
    QString name = "keep";
    EXPECT_FALSE(UiServices().InputQuery("Name", "New name:", name));
    EXPECT_EQ(name, "keep") << "a cancelled query leaves the value";
    const auto q = ui.Questions();
    ASSERT_EQ(q.size(), 3);
    EXPECT_EQ(q[0].Kind, uqMessageBox);
    EXPECT_EQ(q[0].Text, "Delete?");
    EXPECT_EQ(q[0].Caption, "Files");
    EXPECT_TRUE(q[0].Buttons.Contains(mbNo));
    EXPECT_EQ(q[1].Kind, uqPasswordQuery);
    EXPECT_EQ(q[2].Kind, uqInputQuery);
    EXPECT_EQ(q[2].Value, "keep");
}

TEST(ScriptedUiServices, EmptyQueueAnswersWithDefaults)
{
    TScriptedUiServices ui;
    EXPECT_EQ(ui.MessageBox("t", "", {mbYes, mbNo}, mtConfirmation, mbYes), mrYes);
    EXPECT_EQ(ui.MessageBox("t", "", {mbRetry, mbCancel}, mtError, mbOK), mrCancel);
    QString f;
    EXPECT_FALSE(ui.OpenFileName("Open", "*.xml", "/tmp", f));
    EXPECT_EQ(ui.LastQuestion().Kind, uqOpenFile);
    EXPECT_EQ(ui.LastQuestion().InitialDir, "/tmp");
}

TEST(UiServices, HeadlessDefaultAndCautiousResults)
{
    struct {
        TMsgDlgButtons buttons;
        int want;
    } cases[] = {{{mbYes, mbNo}, mrNo},
                 {{mbOK, mbCancel}, mrCancel},
                 {{mbRetry, mbCancel}, mrCancel},
                 {{mbAbort, mbRetry, mbIgnore}, mrAbort},
                 {{mbOK}, mrOk},
                 {{}, mrOk}};
    for (auto& c : cases)
        EXPECT_EQ(CautiousResult(c.buttons), c.want);
    // Without installed services nothing is shown.
    EXPECT_EQ(UiServices().MessageBox("x", "", {mbYes, mbNo}, mtConfirmation, mbYes), mrNo);
}

TEST(UiServices, DelphiFilterConversion)
{
    EXPECT_EQ(DelphiFilterToQt("XML files (*.xml)|*.xml|All files|*.*"), "XML files (*.xml);;All files (*)");
    EXPECT_EQ(DelphiFilterToQt("Data|*.csv;*.txt"), "Data (*.csv *.txt)");
    EXPECT_EQ(DelphiFilterToQt("Text (*.txt)"), "Text (*.txt)");
}

TEST(QtUiServices, OffMainThreadShowsNothingAndTraces)
{
    TQtUiServices ui;
    QStringList trace;
    TDebugSinkGuard sink([&](const QString& t) { trace << t; });
    int r = -1;
    bool q = true;
    std::thread([&] {
        r = ui.MessageBox("Cannot open Log file", "", {mbRetry, mbCancel}, mtError, mbRetry);
        QString v;
        q = ui.PasswordQuery("c", "p", v);
    }).join();
    EXPECT_EQ(r, mrCancel);
    EXPECT_FALSE(q);
    EXPECT_EQ(trace.size(), 2);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
}

TEST(QtUiServices, MessageBoxReturnsModalResultOfPressedButton)
{
    TQtUiServices ui;
    QString seenTitle;
    // Press "No" in the box once it is shown.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ui.MessageBox("Delete?", "Confirm", {mbYes, mbNo}, mtConfirmation, mbYes), mrNo);
    EXPECT_EQ(seenTitle, "Confirm");
    // Enter accepts the default button.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->defaultButton()->click();
    });
    EXPECT_EQ(ui.MessageBox("Go?", "", {mbOK, mbCancel}, mtConfirmation, mbOK), mrOk);
}

TEST(QtUiServices, PasswordQueryIsMaskedAndReturnsText)
{
    TQtUiServices ui;
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        mode = dlg->textEchoMode();
        dlg->setTextValue("pw123");
        dlg->accept();
    });
    QString v;
    EXPECT_TRUE(ui.PasswordQuery("Service", "Password:", v));
    EXPECT_EQ(v, "pw123");
    EXPECT_EQ(mode, QLineEdit::Password);
    QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
    QString keep = "old";
    EXPECT_FALSE(ui.InputQuery("c", "p", keep));
    EXPECT_EQ(keep, "old");
}

// Every input dialog shows its prompt in the dialog, also where the caller
// gave only a caption.
TEST(QtUiServices, InputQueryAlwaysShowsAPrompt)
{
    TQtUiServices ui;
    const struct {
        const char* Caption;
        const char* Prompt;
        const char* Shown;
    } Cases[] = {{"Description", "", "Description:"}, {"Name", "New name:", "New name:"}, {"Note", "  ", "Note:"}};
    for (const auto& C : Cases) {
        QString Label;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            Label = dlg->labelText();
            dlg->accept();
        });
        QString v;
        EXPECT_TRUE(ui.InputQuery(C.Caption, C.Prompt, v));
        EXPECT_EQ(Label, QString::fromLatin1(C.Shown)) << C.Caption;
    }
}

// Label and value lines separated by tabs are shown as a table of two
// columns; other texts stay as they are.
TEST(QtUiServices, TabbedLinesBecomeATable)
{
    const QString Info = QStringLiteral("Operator        \t\tJ. Smith\r\nInsulation      \t\tnot defined\r\n"
                                        "Insulation Temp.\t20 \u00b0C\r\n");
    const QString T = jx::platform::TabbedTextAsTable(Info);
    EXPECT_TRUE(T.startsWith(QStringLiteral("<table")));
    EXPECT_EQ(T.count(QStringLiteral("<tr>")), 3);
    EXPECT_TRUE(T.contains(QStringLiteral(">Insulation&nbsp;&nbsp;</td><td style=\"white-space:pre\">not defined</td>")));
    EXPECT_FALSE(T.contains(QLatin1Char('\t')));
    EXPECT_TRUE(jx::platform::TabbedTextAsTable(QStringLiteral("One line\twith a tab")).isEmpty());
    EXPECT_TRUE(jx::platform::TabbedTextAsTable(QStringLiteral("a <b>\r\nplain")).isEmpty());
    EXPECT_TRUE(jx::platform::TabbedTextAsTable(QStringLiteral("a\t<b>\r\nc\t&d")).contains(QStringLiteral("&lt;b&gt;")));

    TQtUiServices ui;
    Qt::TextFormat Format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        Format = box->textFormat();
        box->accept();
    });
    ui.MessageBox(Info, "Test Conditions", {jx::platform::mbOK}, jx::platform::mtInformation, jx::platform::mbOK);
    EXPECT_EQ(Format, Qt::RichText);
}
