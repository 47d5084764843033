#include "app/app_icon.h"

#include <QString>

// The icons live in a static library; naming the resource's initialiser here keeps the
// linker from dropping it.
static void initIconResource() {
    Q_INIT_RESOURCE(pelomar_icons);
}

QIcon pelomarApplicationIcon() {
    initIconResource();
    QIcon icon;
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pelomar-%1.png").arg(size), QSize(size, size));
    return icon;
}
