#include "sequence/ui/JXSequencerWindow.h"

#include <QVBoxLayout>

namespace jx::sequence::ui {

TJXSequencerWindow::TJXSequencerWindow(QWidget* AOwner, jx::sequence::TJXSequencer& AHost)
    : QWidget(AOwner, Qt::Tool), FHost(AHost)
{
    setObjectName(QStringLiteral("JXSequencer"));
    setWindowTitle(QStringLiteral("JXSequencer"));
    resize(643, 349);
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(11);
    setFont(F);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    pcSequence = new QTabWidget(this);
    pcSequence->setObjectName(QStringLiteral("pcSequence"));
    auto Memo = [&](const char* AName, const QString& APage) {
        auto* M = new QPlainTextEdit(pcSequence);
        M->setObjectName(QString::fromLatin1(AName));
        M->setReadOnly(true);
        M->setLineWrapMode(QPlainTextEdit::NoWrap);
        pcSequence->addTab(M, APage);
        return M;
    };
    mmSource = Memo("mmSource", QStringLiteral("Scanner"));
    mmParser = Memo("mmParser", QStringLiteral("Parser"));
    mmCode = Memo("mmCode", QStringLiteral("Code"));
    L->addWidget(pcSequence);
}

void TJXSequencerWindow::Refresh()
{
    mmSource->setPlainText(FHost.mmSource.Text());
    mmParser->setPlainText(FHost.mmParser.Text());
    mmCode->setPlainText(FHost.mmCode.Text());
}

} // namespace jx::sequence::ui
