#include "app/app_icon.h"

#include <QImageReader>
#include <QString>

// The icons live in a static library; naming the resource's initialiser here keeps the
// linker from dropping it.
static void initIconResource() {
    Q_INIT_RESOURCE(pelomar_icons);
}

QIcon pelomarApplicationIcon() {
    initIconResource();
    // Without the SVG image plugin the icon engine would hand out empty pictures.
    if (QImageReader::supportedImageFormats().contains("svg")) {
        QIcon icon(QStringLiteral(":/icons/pelomar.svg"));
        if (!icon.pixmap(QSize(32, 32)).isNull()) return icon;
    }
    return pelomarBitmapIcon();
}

QIcon pelomarBitmapIcon() {
    initIconResource();
    QIcon icon;
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pelomar-%1.png").arg(size), QSize(size, size));
    return icon;
}
