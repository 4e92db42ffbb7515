#pragma once
// Paper size and margins of a document, in twips: Letter where the locale's
// country uses it, A4 everywhere else, or the paper asked for; one-inch
// margins. The reader lays pictures out for its text width, and every format
// with pages (RTF, PDF, and those to come) takes its page from it. It is passed
// along with the document, never kept anywhere else.

#include <QLocale>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm::engine {

struct PageSetup {
    int paperWidth = 0;
    int paperHeight = 0;
    int marginLeft = 1440;
    int marginRight = 1440;
    int marginTop = 1440;
    int marginBottom = 1440;

    int textWidth() const { return paperWidth - marginLeft - marginRight; }
    bool operator==(const PageSetup&) const = default;
};

// Letter for the countries that use it (the United States, Canada, Mexico and
// a few others of the Americas, the Philippines), A4 for all others.
QPageSize::PageSizeId PaperForLocale(const QLocale& locale);

PageSetup PageSetupForLocale(const QLocale& locale);
PageSetup PageSetupForPaper(QPageSize::PageSizeId paper);

// The papers that can be asked for by name: "a4", "letter".
QStringList PaperNames();

// The page of a paper name (letter case ignored); an empty name gives the
// default locale's paper. Nothing for a name that is not a paper.
std::optional<PageSetup> PageSetupNamed(const QString& name);

} // namespace qm::engine
