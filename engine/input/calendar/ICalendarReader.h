#pragma once
// Reads the events of an iCalendar text (a text/calendar part of a message, an
// .ics attachment) with libical, within budgets: the text's size, the events
// and attendees shown, the time-zone rules followed. Untrusted bytes: nothing
// in them makes the reader open a file or reach the network.

#include "Event.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace qm::engine::calendar {

struct CalendarContent {
    std::vector<Event> events;  // in the order the calendar gives them
    int eventsLeftOut = 0;      // past the budget of events shown
    QString damage;             // why the calendar (or part of it) cannot be read; empty when it reads
};

// The events of the calendar, each with the METHOD of its calendar.
CalendarContent ReadICalendar(const QByteArray& bytes);

} // namespace qm::engine::calendar
