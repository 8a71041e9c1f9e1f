#pragma once
// The script host's window "JXSequencer": the source as read with the error
// line ("Scanner"), the parser's trace ("Parser") and the code listing
// ("Code") of the last compilation.
#include "sequence/JXSequencer.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

namespace jx::sequence::ui {

class TJXSequencerWindow : public QWidget {
public:
    TJXSequencerWindow(QWidget* AOwner, jx::sequence::TJXSequencer& AHost);
    // Shows the host's views as they are now.
    void Refresh();

    QTabWidget* pcSequence = nullptr;
    QPlainTextEdit* mmSource = nullptr;
    QPlainTextEdit* mmParser = nullptr;
    QPlainTextEdit* mmCode = nullptr;

private:
    jx::sequence::TJXSequencer& FHost;
};

} // namespace jx::sequence::ui
