#pragma once
// The debug window of the "/DBG" switch: a stay-on-top strip along the bottom
// of the screen whose edit receives every trace line of level 3 and above
// (automatic range, voltage regulation, device traces).
#include <QWidget>

class QPlainTextEdit;

namespace jx::instrument {
class TFWGlobal;
}

namespace jx::instrument::ui {

class TJXDebugWindow : public QWidget {
    Q_OBJECT
public:
    explicit TJXDebugWindow(QWidget* AParent = nullptr);
    ~TJXDebugWindow() override;
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QPlainTextEdit* FMemo = nullptr;
};

// Opens the debug window when the data module was started with the debug
// switch (trace level 0, edit registered as the trace window with level 3)
// and keeps its edit in DbgMemo; nullptr otherwise.
TJXDebugWindow* CreateDebugWindow(TFWGlobal& AGlobal);

} // namespace jx::instrument::ui
