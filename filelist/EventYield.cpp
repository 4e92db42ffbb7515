/*
 * Processes pending Qt events and restarts the interval timer.
 */
#include "EventYield.h"

#include <QCoreApplication>

namespace qm {

void EventYield::now()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    timer_.start();
}

} // namespace qm
