#pragma once
// The widget style of the program and its tools: the desktop's own (Fusion on
// the instrument and without a desktop), with one change of how it works,
// not of how it looks. Fusion draws every group box frame from a picture in
// Qt's resources, loaded by file name; Qt's image reader then asks every
// image-format plugin on the machine whether it reads PNG before it takes
// its built-in reader, and so loads all of them with their libraries (about
// 1 MB: JPEG, TIFF, WebP, MNG, colour management ...) for one small picture.
// Here the frame picture is read by the built-in reader alone and drawn as
// Fusion draws it.
#include <QPixmap>
#include <QProxyStyle>

namespace jx::platform {

class TProgramStyle : public QProxyStyle {
public:
    TProgramStyle();
    void drawPrimitive(PrimitiveElement AElement, const QStyleOption* AOption, QPainter* APainter,
                       const QWidget* AWidget = nullptr) const override;

private:
    bool FFusion = false;
    mutable QPixmap FGroupBoxFrame;
    mutable bool FFrameRead = false;
};

// Makes TProgramStyle the application's style. Call once, right after the
// QApplication exists (before any palette is set).
void InstallProgramStyle();

} // namespace jx::platform
