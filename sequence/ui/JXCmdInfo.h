#pragma once
// TJXCmdInfo: the instructions dialog "Instructions". It shows a sequence
// row's picture and instruction text before the row runs (Break or
// Continue), or lets the operator read and edit them (OK).
#include "touchui/PanelButton.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

namespace jx::sequence::ui {

class TJXCmdInfo : public QDialog {
public:
    explicit TJXCmdInfo(QWidget* AOwner = nullptr);

    // Picture file (empty: none), text, edit mode (OK instead of Break and Continue).
    void SetPicture(const QString& APicture, const QString& AText, bool AIsInfo);
    QString Text() const { return stText->toPlainText(); }

    QWidget* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QPlainTextEdit* stText = nullptr;
    QWidget* Panel2 = nullptr;
    jx::touchui::TPanelButton* bnBreak = nullptr;
    jx::touchui::TPanelButton* bnContinue = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
};

} // namespace jx::sequence::ui
