#include "app/application_title.h"

namespace pelomar {

QString applicationTitleFor(const QString& productTitle) {
    QString title = productTitle;
    do {
        const qsizetype lastSpace = title.lastIndexOf(QLatin1Char(' '));
        if (lastSpace < 0) {
            // Nothing left to drop: a one-word title is the best name there is.
            break;
        }
        title.truncate(lastSpace);
    } while (title.size() > kMaxApplicationTitleLength);
    return title;
}

}  // namespace pelomar
