// Trace, boxes, control groups and key strokes with real Qt widgets
// (offscreen platform).
#include "foundation/WinTools.h"
#include "foundation/ui/WinToolsUi.h"

#include "platform/DebugOutput.h"
#include "platform/ui/QtUiServices.h"
#include "tests/support/ScriptedUiServices.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace jx::foundation;
using namespace jx::platform;

namespace {

// Collects trace output; restores DbgLevel.
class TraceTest : public ::testing::Test {
protected:
    std::mutex M;
    QStringList Lines;
    TDebugSinkGuard Sink{[this](const QString& T) {
        std::lock_guard<std::mutex> L(M);
        Lines << T;
    }};
    int OldLevel = DbgLevel;
    ~TraceTest() override { DbgLevel = OldLevel; }
};

TEST_F(TraceTest, LevelFiltersAndStampLeads)
{
    DbgLevel = 5;
    DbgLog(4, nullptr, "hidden %d", {1});
    EXPECT_TRUE(Lines.isEmpty());
    DbgLog(5, nullptr, "shown %d", {2});
    ASSERT_EQ(Lines.size(), 1);
    EXPECT_TRUE(QRegularExpression("^[ \\d]\\d:[ \\d]\\d:[ \\d]\\d:[ \\d]{3}\\d \\tshown 2$").match(Lines[0]).hasMatch())
        << Lines[0].toStdString();
    DbgLevel = 0;
    DbgLog(0, nullptr, "level zero");
    DbgLogPlain(0, nullptr, "plain %s", {"text"});
    ASSERT_EQ(Lines.size(), 3);
    EXPECT_EQ(Lines[2], "plain text");
    // a format that does not fit its arguments does not throw
    DbgLog(9, nullptr, "%d %d", {1});
    DebugFmt("%s=%d", {"x", 3});
    EXPECT_EQ(Lines.last(), "x=3");
}

TEST_F(TraceTest, TraceAppendsToEditInItsThread)
{
    QPlainTextEdit Edit;
    DbgLevel = 0;
    DbgLogPlain(1, &Edit, "one ");
    EXPECT_EQ(Edit.toPlainText(), "one ");
    std::thread W([&] { DbgLogPlain(1, &Edit, "two"); });
    W.join();
    QElapsedTimer T;
    T.start();
    while (Edit.toPlainText() != "one two" && T.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(Edit.toPlainText(), "one two");
    QTextEdit Rich;
    Rich.setPlainText("start\n");
    Rich.moveCursor(QTextCursor::Start);  // the user's cursor is elsewhere
    AppendToEdit(&Rich, "end");
    EXPECT_EQ(Rich.toPlainText(), "start\nend");
    QLineEdit Line;
    AppendToEdit(&Line, "abc");
    AppendToEdit(&Line, "d");
    EXPECT_EQ(Line.text(), "abcd");
}

TEST_F(TraceTest, PasswordIsReturnedButNeverTraced)
{
    TScriptedUiServices Ui;
    TUiServicesOverride G(Ui);
    DbgLevel = 0;
    Ui.QueueText("s3cret-pw");
    QString V = "old";
    EXPECT_TRUE(PasswordQuery("Service", "Password:", V));
    EXPECT_EQ(V, "s3cret-pw");
    Ui.QueueCancel();
    EXPECT_FALSE(PasswordQuery("Service", "Password:", V));
    EXPECT_EQ(V, "s3cret-pw");
    for (const QString& L : Lines)
        EXPECT_FALSE(L.contains("s3cret")) << L.toStdString();
    EXPECT_EQ(Ui.LastQuestion().Kind, uqPasswordQuery);
}

TEST(Boxes, ButtonsDefaultsAndResults)
{
    TScriptedUiServices Ui;
    TUiServicesOverride G(Ui);
    Ui.QueueResult(mrNo);
    EXPECT_EQ(AskYesNo("Delete?"), mrNo);
    TUiQuestion Q = Ui.LastQuestion();
    EXPECT_TRUE(Q.Buttons == (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_EQ(Q.DefaultButton, mbYes);
    EXPECT_EQ(Q.Type, mtConfirmation);
    EXPECT_EQ(AskYesNoCancel("Save?"), mrYes);  // no answer queued: the default
    EXPECT_TRUE(Ui.LastQuestion().Buttons == (TMsgDlgButtons{mbYes, mbNo, mbCancel}));
    EXPECT_EQ(AskOkCancel("Go?"), mrOk);
    EXPECT_EQ(Ui.LastQuestion().DefaultButton, mbOK);
}

TEST(Boxes, AskOkCancelTakesEnterAsOk)
{
    TQtUiServices Qt;
    TUiServicesOverride G(Qt);
    bool Pressed = false;
    std::function<void()> Press = [&] {
        QWidget* W = QApplication::activeModalWidget();
        if (!W) {
            QTimer::singleShot(50, Press);
            return;
        }
        Pressed = true;
        QTest::keyClick(W, Qt::Key_Return);
    };
    QTimer::singleShot(50, Press);
    EXPECT_EQ(AskOkCancel("Continue?"), mrOk);
    EXPECT_TRUE(Pressed);
}

TEST(Controls, EnableComponentsOfClassRecursesThroughChildren)
{
    QWidget Form;
    auto* Panel = new QWidget(&Form);
    auto* B1 = new QPushButton(&Form);
    auto* B2 = new QPushButton(Panel);
    auto* C1 = new QCheckBox(Panel);
    auto* Inner = new QWidget(Panel);
    auto* B3 = new QPushButton(Inner);
    auto* Act = new QAction(&Form);
    EnableComponentsOfClass(&Form, false, {&QPushButton::staticMetaObject, &QAction::staticMetaObject});
    EXPECT_FALSE(B1->isEnabled());
    EXPECT_FALSE(B2->isEnabled());
    EXPECT_FALSE(B3->isEnabled());
    EXPECT_FALSE(Act->isEnabled());
    EXPECT_TRUE(C1->isEnabled());
    EXPECT_TRUE(Panel->isEnabled());
    EnableComponentsOfClass(&Form, true, {&QAbstractButton::staticMetaObject});
    EXPECT_TRUE(B3->isEnabled());
    EXPECT_FALSE(Act->isEnabled());
}

TEST(Controls, ComponentPathFromNames)
{
    QWidget Form;
    Form.setObjectName("SetupForm");
    auto* Panel = new QWidget(&Form);
    Panel->setObjectName("Panel1");
    auto* B = new QPushButton(Panel);
    B->setObjectName("OkButton");
    EXPECT_EQ(GetComponentPath(B), "SetupForm.Panel1.OkButton");
    QWidget Top;  // an owner without a name at the top
    auto* Named = new QWidget(&Top);
    Named->setObjectName("Grid");
    EXPECT_EQ(GetComponentPath(Named), "Grid");
    EXPECT_EQ(GetComponentPath(nullptr), "");
}

TEST(Controls, AverageCharSizeAndCapture)
{
    const QSize S = GetAveCharSize(QApplication::font());
    EXPECT_GT(S.width(), 0);
    EXPECT_GT(S.height(), S.width() / 2);
    QImage Img(3, 3, QImage::Format_RGB32);
    CaptureScreen(0, 0, 0, 10, Img);
    EXPECT_EQ(Img.size(), QSize(3, 3));  // empty size: untouched
    CaptureScreen(0, 0, 16, 8, Img);
    EXPECT_EQ(Img.size(), QSize(16, 8));
}

TEST(Keys, SimulateKeyStrokePostsModifiersAroundKey)
{
    class TKeyLog : public QWidget {
    public:
        QStringList Log;

    protected:
        bool event(QEvent* E) override
        {
            if (E->type() == QEvent::KeyPress || E->type() == QEvent::KeyRelease) {
                auto* K = static_cast<QKeyEvent*>(E);
                Log << QStringLiteral("%1%2").arg(E->type() == QEvent::KeyPress ? '+' : '-').arg(K->key(), 0, 16);
                return true;
            }
            return QWidget::event(E);
        }
    } W;
    W.setFocusPolicy(Qt::StrongFocus);
    W.show();
    W.activateWindow();
    W.setFocus();
    QElapsedTimer T;
    T.start();
    while (QGuiApplication::focusObject() != &W && T.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_EQ(QGuiApplication::focusObject(), &W);
    SimulateKeyStroke('A', ssShift | ssCtrl, false);
    QCoreApplication::processEvents();
    const QString Ctrl = QString::number(Qt::Key_Control, 16), Shift = QString::number(Qt::Key_Shift, 16);
    EXPECT_EQ(W.Log, (QStringList{"+" + Ctrl, "+" + Shift, "+41", "-41", "-" + Shift, "-" + Ctrl}));
    EXPECT_EQ(VirtualKeyToQtKey(0x0D), Qt::Key_Return);
    EXPECT_EQ(VirtualKeyToQtKey(0x71), Qt::Key_F2);
    EXPECT_EQ(VirtualKeyToQtKey(0xFF), 0);
}

TEST(Delay, ProcessDelayRunsEvents)
{
    bool Fired = false;
    QTimer::singleShot(10, [&] { Fired = true; });
    QElapsedTimer T;
    T.start();
    ProcessDelay(60);
    EXPECT_TRUE(Fired);
    EXPECT_GE(T.elapsed(), 55);
}

} // namespace
