#pragma once
// Paper size and margins of the written document, in twips: Letter where the
// locale measures in US units, A4 everywhere else; one-inch margins.

#include <QLocale>

namespace qm::engine {

struct RtfPageSetup {
    int paperWidth = 0;
    int paperHeight = 0;
    int marginLeft = 1440;
    int marginRight = 1440;
    int marginTop = 1440;
    int marginBottom = 1440;

    int textWidth() const { return paperWidth - marginLeft - marginRight; }
};

RtfPageSetup PageSetupForLocale(const QLocale& locale);

} // namespace qm::engine
