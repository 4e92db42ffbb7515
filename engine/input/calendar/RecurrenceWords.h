#pragma once
// How an item repeats and when it takes place, in words: "every Monday, 6
// times", "every day until 12 Dec 2022", "Mon 5 Dec 2022, 10:00 – 11:00
// (Europe/Berlin, UTC+01:00); 09:00 – 10:00 UTC". English, whatever the
// machine's language, as the rest of the document's own words are.

#include "Event.h"

namespace qm::engine::calendar {

QString RecurrenceInWords(const Recurrence& recurrence);

// The start and end of an event in its own zone, with the UTC time when that
// differs (and its day, when that is not the start's); dates alone for an
// all-day event (whose end is the day after).
QString WhenInWords(const EventTime& start, const EventTime& end, bool allDay);

// "Mon 5 Dec 2022".
QString DayInWords(const QDate& date);

// "UTC+01:00", "UTC-05:30", "UTC".
QString OffsetInWords(int offsetSeconds);

} // namespace qm::engine::calendar
