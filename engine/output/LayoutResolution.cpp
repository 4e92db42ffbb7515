/*
 * 96 when the application forces it, else the primary screen's rounded vertical logical DPI (at
 * least 1), else 100.
 */
#include "LayoutResolution.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace qm::engine {

int LayoutDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return qMax(1, qRound(screen->logicalDotsPerInchY()));
    return 100;
}

} // namespace qm::engine
