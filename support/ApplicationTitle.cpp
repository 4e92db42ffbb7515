/*
 * Keeps the title in a function-local static, which is set to the product name on first use.
 */
#include "ApplicationTitle.h"

namespace qm {

namespace {
QString& titleStorage()
{
    static QString title = QString::fromUtf16(kProductName);
    return title;
}
} // namespace

QString ApplicationTitle() { return titleStorage(); }

void StoreApplicationTitle(const QString& title) { titleStorage() = title; }

} // namespace qm
