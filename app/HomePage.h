#pragma once
// Now and then (one start in a hundred, on average) the program opens its home
// page in the user's browser.

#include <QUrl>

#include <functional>

namespace qm {

// The product home page. A placeholder until the product has its own page.
inline constexpr char16_t kHomePageAddress[] = u"https://quillmere.example/";

// r is a uniform random number in [0, 1); the page is opened when
// floor(r * 100) + 1 is 7. The outcome of opening is ignored.
void VisitHomePageSometimes(double r, const std::function<void(const QUrl&)>& openUrl);

} // namespace qm
