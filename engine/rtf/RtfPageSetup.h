#pragma once
// Paper size and margins of the written document, in twips: Letter where the
// locale's country uses it, A4 everywhere else; one-inch margins. Every format
// with pages (RTF, PDF) takes its page from here.

#include "engine/PaperChoice.h"

#include <QLocale>
#include <QPageSize>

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


// Letter for the countries that use it (the United States, Canada, Mexico and
// a few others of the Americas, the Philippines), A4 for all others.
QPageSize::PageSizeId PaperForLocale(const QLocale& locale);

RtfPageSetup PageSetupForLocale(const QLocale& locale);
RtfPageSetup PageSetupForPaper(QPageSize::PageSizeId paper);

// The page of a document written now: the paper chosen, else the default locale's.
RtfPageSetup CurrentPageSetup();

} // namespace qm::engine
