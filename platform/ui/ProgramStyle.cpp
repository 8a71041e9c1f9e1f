#include "platform/ui/ProgramStyle.h"

#include <QApplication>
#include <QGroupBox>
#include <QImageReader>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace jx::platform {

namespace {
// Fusion's picture and the gap it leaves above the frame for the title.
const char* const cGroupBoxPicture = ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";
constexpr int cGroupBoxTopMargin = 3;
} // namespace

TProgramStyle::TProgramStyle() : QProxyStyle()
{
    FFusion = baseStyle() && baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void TProgramStyle::drawPrimitive(PrimitiveElement AElement, const QStyleOption* AOption, QPainter* APainter,
                                  const QWidget* AWidget) const
{
    if (AElement == PE_FrameGroupBox && FFusion && AOption) {
        if (!FFrameRead) {
            FFrameRead = true;
            // The PNG reader by name, without asking the plugins.
            QImageReader Reader(QString::fromLatin1(cGroupBoxPicture), "png");
            Reader.setAutoDetectImageFormat(false);
            FGroupBoxFrame = QPixmap::fromImage(Reader.read());
        }
        if (!FGroupBoxFrame.isNull()) {
            // Fusion's own frame: a box without title or check box leaves only the gap.
            int Top = cGroupBoxTopMargin;
            const auto* Box = qobject_cast<const QGroupBox*>(AWidget);
            if (!Box || Box->isCheckable() || !Box->title().isEmpty())
                Top += qMax(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight), AOption->fontMetrics.height());
            qDrawBorderPixmap(APainter, AOption->rect.adjusted(0, Top, 0, 0), QMargins(6, 6, 6, 6), FGroupBoxFrame);
            return;
        }
    }
    QProxyStyle::drawPrimitive(AElement, AOption, APainter, AWidget);
}

void InstallProgramStyle() { QApplication::setStyle(new TProgramStyle); }

} // namespace jx::platform
