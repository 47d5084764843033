/*
 * Drains queued events through QCoreApplication::processEvents once an application instance
 * exists.
 */
#include "support/path_routines.h"

#include <QCoreApplication>

namespace pelomar {

void letPendingEventsRun() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace pelomar
