#pragma once
// What a calendar item says, whichever format it came in: an iCalendar event
// of a message (a text/calendar part, an .ics attachment) or an Outlook
// appointment or meeting item (its named properties, recurrence and time-zone
// blobs). The event block (EventBlock.h) shows it the same way for both.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>
#include <vector>

namespace qm::engine::calendar {

// A moment as the item gives it: the wall-clock day and time in the event's
// own zone, and what that zone is.
struct EventTime {
    enum class Zone {
        Utc,      // the time is UTC ("Z")
        Offset,   // the time is local to a zone whose offset at that moment is known
        Floating, // the time is local to wherever the reader is (no zone), or the zone is unknown
    };
    QDate date;       // invalid: no such time
    QTime time;       // invalid for a date alone (all-day events)
    Zone zone = Zone::Floating;
    int offsetSeconds = 0; // east of UTC, for Zone::Offset
    QString zoneName;      // as the item names its zone ("Europe/Berlin", "W. Europe Standard Time"); may be empty

    bool isValid() const { return date.isValid(); }
    bool dateOnly() const { return date.isValid() && !time.isValid(); }
    // The same moment in UTC; invalid for a floating time or a date alone.
    QDateTime utc() const
    {
        if (!date.isValid() || !time.isValid() || zone == Zone::Floating)
            return {};
        return QDateTime(date, time, Qt::UTC).addSecs(zone == Zone::Utc ? 0 : -offsetSeconds);
    }
};

// How an item repeats, in the terms both formats share.
struct Recurrence {
    enum class Frequency { Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };
    Frequency frequency = Frequency::Daily;
    int interval = 1;          // every N days, weeks, months, years
    QList<int> weekdays;       // 1 Monday to 7 Sunday (Qt::DayOfWeek)
    int weekdayPosition = 0;   // with weekdays in a month: 1 first to 4 fourth, -1 last; 0 every
    QList<int> monthDays;      // 1 to 31, negative from the month's end (-1 its last day)
    QList<int> months;         // 1 to 12
    int count = 0;             // how many times in all; 0 when the count does not end it
    QDate until;               // the last day it may fall on; invalid when that does not end it
    bool beyondWords = false;  // parts of the rule the words leave out (hourly positions, say)
    int cancelled = 0;         // occurrences taken out (EXDATE, deleted instances)
    int changed = 0;           // occurrences moved or changed (RECURRENCE-ID, modified instances)
};

struct Attendee {
    enum class Role { Required, Optional, Resource, Chair, Unknown };
    enum class Answer { Unknown, NoAnswerYet, Accepted, Declined, Tentative, Delegated };
    QString name;
    QString address; // an Internet address, without "mailto:"
    Role role = Role::Unknown;
    Answer answer = Answer::Unknown;
};

struct Event {
    // What the item is: the iCalendar METHOD of its calendar, or an Outlook
    // item's class.
    enum class Kind {
        Event,        // an event as it stands (no method, PUBLISH)
        Appointment,  // an Outlook appointment of one's own calendar
        Request,      // a meeting request (METHOD:REQUEST, IPM.Schedule.Meeting.Request)
        Cancel,       // a cancellation (METHOD:CANCEL, IPM.Schedule.Meeting.Canceled)
        Reply,        // an answer to a request (METHOD:REPLY, IPM.Schedule.Meeting.Resp.*)
        Counter,      // a new time proposed (METHOD:COUNTER)
        Other,        // another method (`method` names it)
    };
    Kind kind = Kind::Event;
    QString method;            // as the calendar writes it, for Kind::Other
    Attendee::Answer reply = Attendee::Answer::Unknown; // for Kind::Reply: the answer it gives

    QString summary;
    QString location;
    EventTime start;
    EventTime end;             // invalid when the item gives none
    bool allDay = false;       // dates, not times (an end date is the day after the last)
    bool cancelled = false;    // STATUS:CANCELLED
    std::optional<Attendee> organizer;
    std::vector<Attendee> attendees;
    int attendeesLeftOut = 0;  // past the reader's budget
    std::optional<Recurrence> recurrence;
};

} // namespace qm::engine::calendar
