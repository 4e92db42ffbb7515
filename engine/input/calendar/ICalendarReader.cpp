#include "ICalendarReader.h"

namespace qm::engine::calendar {

CalendarContent ReadICalendar(const QByteArray&)
{
    return {};
}

} // namespace qm::engine::calendar
