#pragma once
// The helpers of foundation/WinTools that need the widgets side: font
// metrics, the screen, synthetic key strokes.
#include "foundation/WinTools.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <cstdint>

namespace jx::foundation {

// Average character width ("A".."Z", "a".."z") and height of a font.
QSize GetAveCharSize(const QFont& Font);
// Copies the screen rectangle into Bitmap; nothing when Width or Height is 0.
void CaptureScreen(int X, int Y, int Width, int Height, QImage& Bitmap);
// Posts a key press and release of a Windows virtual key (with the modifiers
// of Shift, ssShift/ssAlt/ssCtrl, pressed around it) to the object that has
// the keyboard focus.
void SimulateKeyStroke(uint16_t VirtualKey, int Shift, bool Extended);

} // namespace jx::foundation
