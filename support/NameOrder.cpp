#include "NameOrder.h"

#include <QByteArray>

#include <algorithm>

namespace qm {

bool NameBefore(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    // Equal but for case (or equal): the bytes of the names decide.
    return a.toUtf8() < b.toUtf8();
}

void SortLikeListing(QStringList& names)
{
    std::sort(names.begin(), names.end(), NameBefore);
}

} // namespace qm
