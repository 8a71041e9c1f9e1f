#pragma once
// "Formula Definition": title, formula and unit of the formula column of the
// test document's measurement list.
#include "document/QVXML.h"
#include "touchui/AscEdit.h"
#include "touchui/PanelButton.h"

#include <QDialog>

namespace jx::views {

class TJXFormula : public QDialog {
    Q_OBJECT
public:
    explicit TJXFormula(QWidget* AOwner = nullptr);

    // The one dialog of the program, created on first use.
    static TJXFormula& Instance();

    // Shows the formula of ADoc modally; OK writes the three texts back.
    int Execute(jx::document::TQVXML* ADoc);
    void FormShow();
    void bnOkClick();

    jx::touchui::TAscEdit* edTitle = nullptr;
    jx::touchui::TAscEdit* edFormula = nullptr;
    jx::touchui::TAscEdit* edUnit = nullptr;
    jx::touchui::TPanelButton* bnOk = nullptr;
    jx::touchui::TPanelButton* bnCancel = nullptr;

private:
    jx::document::TQVXML* FDoc = nullptr;
};

} // namespace jx::views
