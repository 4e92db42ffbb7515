#include "StatusProgressBar.h"

namespace qm {

StatusProgressBar::StatusProgressBar(QWidget* parent) : QProgressBar(parent) {}

void StatusProgressBar::setStatus(const QString& status)
{
    status_ = status;
    // A screen reader hears the whole status, also where the bar shows it elided.
    setAccessibleDescription(status);
    update();
}

QString StatusProgressBar::text() const
{
    constexpr int kMargin = 8; // on either side, clear of the bar's frame
    return fontMetrics().elidedText(status_, Qt::ElideMiddle, contentsRect().width() - 2 * kMargin);
}

} // namespace qm
