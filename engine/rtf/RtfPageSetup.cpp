/*
 * Chooses the paper for written documents and converts its size to twips. A process-wide choice
 * selects A4, Letter or the locale's paper. The locale rule gives Letter for the US measurement
 * system and for a list of territories, and A4 for everything else. Margins keep the struct's
 * defaults.
 */
#include "RtfPageSetup.h"

#include <QSizeF>

#include <atomic>

namespace qm::engine {

namespace {

// Atomic so that the choice can be set and read from different threads without a lock. It starts
// as FromLocale.
std::atomic<PaperChoice> paperChoice{PaperChoice::FromLocale};

} // namespace

void SetPaperChoice(PaperChoice choice) { paperChoice = choice; }

PaperChoice CurrentPaperChoice() { return paperChoice; }

QPageSize::PageSizeId PaperForLocale(const QLocale& locale)
{
    // The imperial US measurement system alone is enough for Letter; otherwise the territory list
    // decides.
    if (locale.measurementSystem() == QLocale::ImperialUSSystem)
        return QPageSize::Letter;
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::CostaRica:
    case QLocale::DominicanRepublic:
    case QLocale::ElSalvador:
    case QLocale::Guatemala:
    case QLocale::Panama:
    case QLocale::Philippines:
    case QLocale::PuertoRico:
    case QLocale::Venezuela:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

RtfPageSetup PageSetupForPaper(QPageSize::PageSizeId paper)
{
    const QSizeF millimetres = QPageSize(paper).size(QPageSize::Millimeter);
    // There are 1440 twips per inch and 25.4 mm per inch. For example, A4's 210 mm width gives 210
    // × 1440 / 25.4 = 11905.5, which rounds to 11906.
    constexpr double TwipsPerMillimetre = 1440.0 / 25.4;
    RtfPageSetup setup;
    setup.paperWidth = qRound(millimetres.width() * TwipsPerMillimetre);
    setup.paperHeight = qRound(millimetres.height() * TwipsPerMillimetre);
    return setup;
}

RtfPageSetup PageSetupForLocale(const QLocale& locale) { return PageSetupForPaper(PaperForLocale(locale)); }

RtfPageSetup CurrentPageSetup()
{
    switch (CurrentPaperChoice()) {
    case PaperChoice::A4:
        return PageSetupForPaper(QPageSize::A4);
    case PaperChoice::Letter:
        return PageSetupForPaper(QPageSize::Letter);
    case PaperChoice::FromLocale:
        break;
    }
    // FromLocale reads the default QLocale on each call, so a later change of the default locale
    // is picked up.
    return PageSetupForLocale(QLocale());
}

} // namespace qm::engine
