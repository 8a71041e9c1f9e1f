/*
 * Measures fonts, copies screen areas and imitates key strokes through Qt. The functions are
 * independent of each other. Key events are queued, not delivered directly, so the target handles
 * them when its event loop next runs.
 */
#include "foundation/ui/WinToolsUi.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>

namespace jx::foundation {

QSize GetAveCharSize(const QFont& Font)
{
    static const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QFontMetrics M(Font);
    // 52 is the number of letters in Letters. The division truncates: a total advance of 400 gives
    // a width of 7.
    return QSize(M.horizontalAdvance(Letters) / 52, M.height());
}

void CaptureScreen(int X, int Y, int Width, int Height, QImage& Bitmap)
{
    if (Width == 0 || Height == 0)
        return;
    QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) {
        // Without a screen the caller still gets an image of the requested size.
        Bitmap = QImage(Width, Height, QImage::Format_RGB32);
        Bitmap.fill(Qt::black);
        return;
    }
    Bitmap = Screen->grabWindow(0, X, Y, Width, Height).toImage();
}

void SimulateKeyStroke(uint16_t VirtualKey, int Shift, bool Extended)
{
    QObject* Target = QGuiApplication::focusObject();
    const int Key = VirtualKeyToQtKey(VirtualKey);
    if (!Target || Key == 0)
        return;
    // Modifiers pressed in the order Ctrl, Shift, Alt and released in reverse.
    static const struct {
        int Bit;
        int Key;
        Qt::KeyboardModifier Mod;
    } Mods[] = {{ssCtrl, Qt::Key_Control, Qt::ControlModifier},
                {ssShift, Qt::Key_Shift, Qt::ShiftModifier},
                {ssAlt, Qt::Key_Alt, Qt::AltModifier}};
    Qt::KeyboardModifiers Held;
    for (const auto& M : Mods)
        if (Shift & M.Bit) {
            // Held changes only after the press is posted, so a modifier's own press does not list
            // itself. Ctrl with Shift gives Ctrl down, Shift down, key, Shift up, Ctrl up.
            QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyPress, M.Key, Held));
            Held |= M.Mod;
        }
    Qt::KeyboardModifiers KeyMods = Held;
    if (Extended)
        KeyMods |= Qt::KeypadModifier;
    QString Text;
    // Qt's letter keys have the codes of the capitals, so 0x41 gives "a", or "A" with Shift.
    if (Key >= 0x20 && Key < 0x7F && !(Held & (Qt::ControlModifier | Qt::AltModifier)))
        Text = (Held & Qt::ShiftModifier) ? QString(QChar(Key)) : QString(QChar(Key)).toLower();
    QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyPress, Key, KeyMods, Text));
    QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyRelease, Key, KeyMods, Text));
    for (int I = 2; I >= 0; --I)
        if (Shift & Mods[I].Bit) {
            Held &= ~Mods[I].Mod;
            QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyRelease, Mods[I].Key, Held));
        }
}

} // namespace jx::foundation
