/*
 * Opens the page only when r lands in [0.06, 0.07) and both a page and an opener exist.
 */
#include "HomePage.h"

#include <cmath>

namespace qm {

void VisitHomePageSometimes(double r, const QUrl& page, const std::function<void(const QUrl&)>& openUrl)
{
    const int n = int(std::floor(r * 100.0)) + 1;
    if (n == 7 && !page.isEmpty() && openUrl)
        openUrl(page);
}

} // namespace qm
