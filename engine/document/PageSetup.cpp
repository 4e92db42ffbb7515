/*
 * Turns a locale or a paper name into a PageSetup by picking a paper, reading its size in
 * millimetres from QPageSize and converting that to twips; the margins keep the struct's defaults.
 * Every path ends in PageSetupForPaper, so a given paper always gets the same sizes.
 */
#include "PageSetup.h"

#include <QSizeF>

namespace qm::engine {

QPageSize::PageSizeId PaperForLocale(const QLocale& locale)
{
    // A locale that measures in US units gets Letter before its territory is looked at.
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

PageSetup PageSetupForPaper(QPageSize::PageSizeId paper)
{
    const QSizeF millimetres = QPageSize(paper).size(QPageSize::Millimeter);
    // There are 1440 twips to the inch and 25.4 mm to the inch, so A4's 210 × 297 mm rounds to
    // 11906 × 16838 twips and Letter's 215.9 × 279.4 mm to 12240 × 15840.
    constexpr double TwipsPerMillimetre = 1440.0 / 25.4;
    PageSetup setup;
    setup.paperWidth = qRound(millimetres.width() * TwipsPerMillimetre);
    setup.paperHeight = qRound(millimetres.height() * TwipsPerMillimetre);
    return setup;
}

PageSetup PageSetupForLocale(const QLocale& locale) { return PageSetupForPaper(PaperForLocale(locale)); }

QStringList PaperNames() { return {QStringLiteral("a4"), QStringLiteral("letter")}; }

std::optional<PageSetup> PageSetupNamed(const QString& name)
{
    if (name.isEmpty())
        return PageSetupForLocale(QLocale());
    if (name.compare(u"a4", Qt::CaseInsensitive) == 0)
        return PageSetupForPaper(QPageSize::A4);
    if (name.compare(u"letter", Qt::CaseInsensitive) == 0)
        return PageSetupForPaper(QPageSize::Letter);
    return std::nullopt;
}

} // namespace qm::engine
