#pragma once
// Where the program puts a window of its own: centred on the window it
// belongs to (or on the screen) and always whole on the screen, shrunk to
// the screen where it would be larger.
class QWidget;

namespace jx::platform {

// Centres W (a top-level window) on Anchor's window, or on W's screen when
// Anchor is null, and moves it into the screen's available area; a window
// larger than that area is made as large as the area. Call it once W has its
// final size, for example from its showEvent.
void CenterOn(QWidget* W, const QWidget* Anchor);
// Only the second half: moves (and, when needed, shrinks) W into the screen.
void KeepOnScreen(QWidget* W);

} // namespace jx::platform
