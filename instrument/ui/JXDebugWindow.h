#pragma once
// The debug window of the "/DBG" switch: a stay-on-top strip along the bottom
// of the screen whose edit receives every trace line of level 3 and above
// (automatic range, voltage regulation, device traces).
#include <QWidget>

class QPlainTextEdit;

namespace jx::instrument::ui {

// What the debug window needs of the data module: whether the program was
// started with the debug switch, and where the module keeps the window's edit
// (null once the window is gone). The host outlives the window.
class IDebugWindowHost {
public:
    virtual ~IDebugWindowHost() = default;
    virtual bool DebugWindowWanted() const = 0;
    virtual void SetDebugMemo(QObject* AMemo) = 0;
};

class TJXDebugWindow : public QWidget {
    Q_OBJECT
public:
    explicit TJXDebugWindow(QWidget* AParent = nullptr);
    ~TJXDebugWindow() override;
    QPlainTextEdit* Memo() const { return FMemo; }

private:
    QPlainTextEdit* FMemo = nullptr;
};

// Opens the debug window when the program was started with the debug switch
// (trace level 0, edit registered as the trace window with level 3) and hands
// its edit to the host until the window goes; nullptr otherwise.
TJXDebugWindow* CreateDebugWindow(IDebugWindowHost& AHost);

} // namespace jx::instrument::ui
