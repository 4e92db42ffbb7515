#include "RtfPageSetup.h"

#include <QPageSize>
#include <QSizeF>

namespace qm::engine {

RtfPageSetup PageSetupForLocale(const QLocale& locale)
{
    const QPageSize page(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                 : QPageSize::A4);
    const QSizeF millimetres = page.size(QPageSize::Millimeter);
    constexpr double TwipsPerMillimetre = 1440.0 / 25.4;
    RtfPageSetup setup;
    setup.paperWidth = qRound(millimetres.width() * TwipsPerMillimetre);
    setup.paperHeight = qRound(millimetres.height() * TwipsPerMillimetre);
    return setup;
}

} // namespace qm::engine
