/*
 * Builds a dialog with a picture, a text and three buttons, of which SetPicture leaves visible
 * those that fit the mode. It should be called before the dialog is shown, since the constructor
 * leaves all three buttons visible and the text editable. The buttons end the dialog through
 * done(): 2 for Break, 1 for Continue and OK.
 */
#include "sequence/ui/JXCmdInfo.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

namespace jx::sequence::ui {

TJXCmdInfo::TJXCmdInfo(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("JXCmdInfo"));
    setWindowTitle(QStringLiteral("Instructions"));
    auto* L = new QVBoxLayout(this);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* PL = new QVBoxLayout(Panel1);
    Image1 = new QLabel(QStringLiteral("Picture not found"), Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    stText = new QPlainTextEdit(Panel1);
    stText->setObjectName(QStringLiteral("stText"));
    PL->addWidget(Image1);
    PL->addWidget(stText, 1);
    L->addWidget(Panel1, 1);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* BL = new QHBoxLayout(Panel2);
    BL->addStretch(1);
    // Adds each button to the row in the order of the calls and binds its own result by value, as
    // AResult is gone when the click comes.
    auto Button = [&](const char* AName, const QString& ACaption, int AResult) {
        auto* B = new jx::touchui::TPanelButton(Panel2);
        B->setObjectName(QString::fromLatin1(AName));
        B->SetCaption(ACaption);
        B->setMinimumSize(90, 36);
        B->OnClick = [this, AResult](jx::touchui::TPanelButton*) { done(AResult); };
        BL->addWidget(B);
        return B;
    };
    bnBreak = Button("bnBreak", QStringLiteral("Break"), 2);
    bnContinue = Button("bnContinue", QStringLiteral("Continue"), 1);
    bnOk = Button("bnOk", QStringLiteral("OK"), 1);
    L->addWidget(Panel2);
}

void TJXCmdInfo::SetPicture(const QString& APicture, const QString& AText, bool AIsInfo)
{
    stText->setPlainText(AText);
    stText->setReadOnly(!AIsInfo);
    QImage Img;
    if (!APicture.isEmpty())
        Img.load(APicture);
    // An empty path and a file that cannot be loaded both leave Img null, and the picture area is
    // then hidden.
    Image1->setVisible(!Img.isNull());
    if (!Img.isNull())
        Image1->setPixmap(QPixmap::fromImage(Img));
    bnOk->setVisible(AIsInfo);
    bnBreak->setVisible(!AIsInfo);
    bnContinue->setVisible(!AIsInfo);
}

} // namespace jx::sequence::ui
