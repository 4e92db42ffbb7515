/*
 * Derives the window-independent application title by cutting trailing words off the product name,
 * and hands it to StoreApplicationTitle.
 */
#include "ApplicationTitleRule.h"

#include "support/ApplicationTitle.h"

namespace qm {

QString ApplicationTitleFor(const QString& productName)
{
    QString title = productName;
    // A do-while loop means the last word always goes once, so "Ab Cd Ef" becomes "Ab Cd" even
    // though it is short.
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        title.truncate(blank);
    } while (title.size() > 40);
    return title;
}

void SetApplicationTitle()
{
    StoreApplicationTitle(ApplicationTitleFor(QString::fromUtf16(kProductName)));
}

} // namespace qm
