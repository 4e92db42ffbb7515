#pragma once
// Now and then (one start in a hundred, on average) the program opens its home
// page. Until the product has a public address, that is the program's own help
// page (HelpPage.h); without one, nothing opens.

#include <QUrl>

#include <functional>

namespace qm {

// r is a uniform random number in [0, 1); the page is opened when
// floor(r * 100) + 1 is 7 and there is a page. The outcome of opening is ignored.
void VisitHomePageSometimes(double r, const QUrl& page, const std::function<void(const QUrl&)>& openUrl);

} // namespace qm
