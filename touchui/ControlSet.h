#pragma once
// Process-wide switches of the control set and the small helpers that several
// controls share (colours, ampersands, rotated text, grid rectangles).
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include "platform/InputMode.h"

class QPainter;

namespace jx::touchui {

// Touch-screen operation: editable fields open on-screen keypads and
// keyboards. Read by every control at the moment of a tap. The instrument
// data module sets it from the user-interface setting.
using jx::platform::TouchOperation;
// Input fields offer their stored entry lists.
using jx::platform::UseInputLists;
// INI file that holds the entry lists (the program's configuration file).
extern QString ListFileName;

// Names under which other modules know the same switches.
inline std::atomic<bool>& TouchScreenMode = TouchOperation;
inline QString& InputListFileName = ListFileName;

// Popup selection mode of buttons and grid column filters.
enum TSGSelection { fsNone, fsMulti, fsSingle };

struct TGridRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TGridRect MakeGridRect(int Left, int Top, int Right, int Bottom);

// The text with its first "&" doubled, so that it is shown as an ampersand.
QString DoubleAmpersand(const QString& S);
// The first character of a date or time format that is not a letter
// ("A".."z" in code order), a blank when there is none.
QChar FormatSeparator(const QString& Format);
// Each channel plus Amount, at most 200.
QColor LightenColor(const QColor& C, int Amount);
// Each channel times Factor, rounded, at most 255 (a negative result gives 255).
QColor ScaleColor(const QColor& C, double Factor);

// A copy of the font for text drawn at Angle degrees (counter-clockwise);
// Qt rotates through the painter, see DrawRotatedText.
QFont CreateRotatedFont(const QFont& Font, int Angle);
// Draws Text with its top-left corner at P, rotated by Angle degrees
// counter-clockwise about that corner.
void DrawRotatedText(QPainter& P, QPoint At, const QString& Text, int Angle);

// Yes/No question through the UI services; true on Yes.
bool AskYes(const QString& Text);

// Caption with image index: the mnemonic "&" becomes nothing, "&&" one "&".
QString StripMnemonic(const QString& S);

} // namespace jx::touchui
