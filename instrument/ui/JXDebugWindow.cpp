#include "instrument/ui/JXDebugWindow.h"

#include "foundation/WinTools.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace jx::instrument::ui {

TJXDebugWindow::TJXDebugWindow(QWidget* AParent) : QWidget(AParent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DbgWin"));
    setWindowTitle(QStringLiteral("Debug Window"));
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("DbgMemo"));
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap); // both scroll bars
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setPlainText(QStringLiteral("Debug Window"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->addWidget(FMemo);

    // One and a half times the initial width, 150 pixels high, bottom on the screen's bottom.
    const int W = width() * 3 / 2;
    resize(W, 150);
    if (const QScreen* S = QGuiApplication::primaryScreen()) {
        const QRect A = S->availableGeometry();
        move(A.left(), A.bottom() + 1 - 150);
    }
    jx::foundation::SetTraceWindow(FMemo, 3);
}

TJXDebugWindow::~TJXDebugWindow() { jx::foundation::SetTraceWindow(nullptr, 0); }

TJXDebugWindow* CreateDebugWindow(IDebugWindowHost& AHost)
{
    if (!AHost.DebugWindowWanted())
        return nullptr;
    jx::foundation::DbgLevel = 0;
    auto* W = new TJXDebugWindow();
    W->setAttribute(Qt::WA_DeleteOnClose);
    W->show();
    AHost.SetDebugMemo(W->Memo());
    QObject::connect(W, &QObject::destroyed, [&AHost] { AHost.SetDebugMemo(nullptr); });
    return W;
}

} // namespace jx::instrument::ui
