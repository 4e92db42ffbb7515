/*
 * Turns recurrence rules and event times into English phrases. RecurrenceInWords starts from
 * patternInMonths, which wraps pattern. pattern switches on the frequency and builds its phrase
 * from every, inMonth, weekdayNames and ordinal, then RecurrenceInWords adds the count, the end
 * date, a note for further rules and the exception counts. WhenInWords writes the start and end
 * with span and zoneSuffix and, for offset zones, adds the same moments in UTC. Weekdays are
 * counted 1 for Monday to 7 for Sunday, and months 1 to 12, as indexes into the name tables.
 */
#include "RecurrenceWords.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace qm::engine::calendar {

namespace {

// Indexed with day - 1, so 1 is Monday, the same numbering as QDate::dayOfWeek.
const char* const WeekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const ShortWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

QString ordinal(int n)
{
    switch (n) {
    case 1: return QStringLiteral("first");
    case 2: return QStringLiteral("second");
    case 3: return QStringLiteral("third");
    case 4: return QStringLiteral("fourth");
    case 5: return QStringLiteral("fifth");
    case -1: return QStringLiteral("last");
    default: break;
    }
    // Other negative positions count from the end: -2 gives "second-last", -21 gives "21st-last".
    if (n < 0)
        return ordinal(-n) + QStringLiteral("-last"); // "second-last", "21st-last"
    const int tens = n % 100;
    const int ones = n % 10;
    // 11 to 13 take "th" despite their last digit: 12 gives "12th", but 22 gives "22nd".
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return QString::number(n) + QLatin1String(suffix);
}

// "Monday, Wednesday and Friday" ("or Friday" with another word).
QString joined(const QStringList& items, const QString& last = QStringLiteral(" and "))
{
    // An empty list gives an empty string, and a single item is returned alone.
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + last + items.last();
}

QList<int> sortedUnique(QList<int> values)
{
    // Sorting and removing duplicates makes the names read Monday first and lets the set
    // comparisons below ignore order and repeats.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QString weekdayNames(const QList<int>& days, const QString& last = QStringLiteral(" and "))
{
    const QList<int> sorted = sortedUnique(days);
    // {5, 1, 2, 3, 4, 1} also matches after sortedUnique and reads "weekday".
    if (sorted == QList<int>{1, 2, 3, 4, 5})
        return QStringLiteral("weekday");
    if (sorted == QList<int>{6, 7})
        return QStringLiteral("weekend day");
    if (sorted == QList<int>{1, 2, 3, 4, 5, 6, 7})
        return QStringLiteral("day");
    QStringList names;
    // Values outside 1 to 7 are skipped rather than indexed.
    for (int day : sorted)
        if (day >= 1 && day <= 7)
            names << QLatin1String(WeekdayNames[day - 1]);
    return joined(names, last);
}

// The days after "on": "weekdays" where weekdayNames says "weekday" after "every".
QString weekdaysOn(const QList<int>& days)
{
    // For daily every 2 days on days 1 to 5 this gives "weekdays", so pattern yields "every 2 days
    // on weekdays".
    const QString names = weekdayNames(days);
    if (names == QLatin1String("weekday") || names == QLatin1String("weekend day"))
        return names + u's';
    if (names == QLatin1String("day"))
        return QStringLiteral("every day");
    return names;
}

QString monthDay(int day)
{
    // -1 gives "the last day", -2 "the second-last day" and 15 "day 15".
    if (day == -1)
        return QStringLiteral("the last day");
    if (day < 0)
        return QStringLiteral("the %1 day").arg(ordinal(day));
    return QStringLiteral("day %1").arg(day);
}

QString monthNames(const QList<int>& months)
{
    QStringList names;
    for (int month : sortedUnique(months))
        if (month >= 1 && month <= 12)
            names << QLatin1String(MonthNames[month - 1]);
    return joined(names);
}

// "every 2 weeks", "every day": the unit with its interval.
QString every(int interval, const char* unit, const char* units)
{
    // An interval of 0 or 1 reads as the bare unit: "every week".
    if (interval <= 1)
        return QStringLiteral("every %1").arg(QLatin1String(unit));
    return QStringLiteral("every %1 %2").arg(interval).arg(QLatin1String(units));
}

// Where in a month: "on day 15", "on the second Tuesday", "on the last day".
QString inMonth(const Recurrence& r)
{
    // A position with weekdays takes precedence and monthDays are ignored: position 2 with {2}
    // gives "on the second Tuesday".
    if (!r.weekdays.isEmpty() && r.weekdayPosition != 0)
        return QStringLiteral("on the %1 %2").arg(ordinal(r.weekdayPosition), weekdayNames(r.weekdays));
    QStringList days;
    for (int day : r.monthDays)
        days << monthDay(day);
    // Days of the month that must also be one of the weekdays: "on day 13
    // when it is a Friday".
    if (!r.weekdays.isEmpty() && !days.isEmpty())
        return QStringLiteral("on %1 when it is a %2")
            .arg(joined(days), weekdayNames(r.weekdays, QStringLiteral(" or ")));
    // Weekdays without a position mean each such day of the month: "on every Monday".
    if (!r.weekdays.isEmpty())
        return QStringLiteral("on every %1").arg(weekdayNames(r.weekdays));
    if (!days.isEmpty())
        return QStringLiteral("on ") + joined(days);
    // With no days at all the result is empty, and callers then add no separating space.
    return {};
}

// The pattern, with the months it is limited to where its unit is shorter
// than a year: "every Monday in January".
QString pattern(const Recurrence& r);

QString patternInMonths(const Recurrence& r)
{
    const QString text = pattern(r);
    // The yearly branch of pattern names its months itself, so they are not appended twice.
    if (r.frequency == Recurrence::Frequency::Yearly || r.months.isEmpty())
        return text;
    return text + QStringLiteral(" in ") + monthNames(r.months);
}

QString pattern(const Recurrence& r)
{
    switch (r.frequency) {
    case Recurrence::Frequency::Secondly: return every(r.interval, "second", "seconds");
    case Recurrence::Frequency::Minutely: return every(r.interval, "minute", "minutes");
    case Recurrence::Frequency::Hourly: return every(r.interval, "hour", "hours");
    case Recurrence::Frequency::Daily:
        // Days of the week only: "every weekday", "every 2 days on weekdays".
        if (r.weekdays.isEmpty())
            return every(r.interval, "day", "days");
        // Interval 1 with {1, 3, 5} gives "every Monday, Wednesday and Friday".
        if (r.interval <= 1)
            return QStringLiteral("every ") + weekdayNames(r.weekdays);
        return every(r.interval, "day", "days") + QStringLiteral(" on ") + weekdaysOn(r.weekdays);
    case Recurrence::Frequency::Weekly:
        if (r.weekdays.isEmpty())
            return every(r.interval, "week", "weeks");
        if (r.interval <= 1)
            return QStringLiteral("every ") + weekdayNames(r.weekdays);
        return every(r.interval, "week", "weeks") + QStringLiteral(" on ") + weekdaysOn(r.weekdays);
    case Recurrence::Frequency::Monthly: {
        const QString where = inMonth(r);
        // Interval 3 with monthDays {15} gives "every 3 months on day 15".
        return every(r.interval, "month", "months") + (where.isEmpty() ? QString() : u' ' + where);
    }
    case Recurrence::Frequency::Yearly: {
        const QString base = every(r.interval, "year", "years");
        if (r.months.isEmpty())
            return base + (inMonth(r).isEmpty() ? QString() : u' ' + inMonth(r));
        const QString months = monthNames(r.months);
        // Months {11}, position 4, weekdays {4} give "every year on the fourth Thursday of
        // November".
        if (!r.weekdays.isEmpty() && r.weekdayPosition != 0)
            return base + QStringLiteral(" on the %1 %2 of %3").arg(ordinal(r.weekdayPosition), weekdayNames(r.weekdays), months);
        // A single positive day reads as a date: monthDays {25}, months {12} give "every year on
        // 25 December".
        if (r.weekdays.isEmpty() && r.monthDays.size() == 1 && r.monthDays[0] > 0)
            return base + QStringLiteral(" on %1 %2").arg(r.monthDays[0]).arg(months);
        const QString where = inMonth(r);
        // The remaining cases name the months first: "every year in January and July on the last
        // day".
        return base + QStringLiteral(" in ") + months + (where.isEmpty() ? QString() : u' ' + where);
    }
    }
    return {};
}

// Pads to two digits: 5 gives "05".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString clock(const QTime& time) { return twoDigits(time.hour()) + u':' + twoDigits(time.minute()); }

// The zone a time is given in, as it follows the time: " UTC", " (Europe/Berlin, UTC+01:00)".
QString zoneSuffix(const EventTime& t)
{
    switch (t.zone) {
    case EventTime::Zone::Utc: return QStringLiteral(" UTC");
    case EventTime::Zone::Offset:
        // An offset of 3600 seconds with the name Europe/Berlin gives " (Europe/Berlin,
        // UTC+01:00)".
        return t.zoneName.trimmed().isEmpty() ? QStringLiteral(" (%1)").arg(OffsetInWords(t.offsetSeconds))
                                              : QStringLiteral(" (%1, %2)").arg(t.zoneName.simplified(), OffsetInWords(t.offsetSeconds));
    case EventTime::Zone::Floating:
        return t.zoneName.trimmed().isEmpty() ? QStringLiteral(" (local time)")
                                              : QStringLiteral(" (%1)").arg(t.zoneName.simplified());
    }
    return {};
}

bool sameZone(const EventTime& a, const EventTime& b)
{
    // When any of these differ, WhenInWords writes each end with its own zone rather than one
    // range.
    return a.zone == b.zone && a.offsetSeconds == b.offsetSeconds && a.zoneName == b.zoneName;
}

// "Mon 5 Dec 2022, 10:00 – 11:00", or with both days when they differ.
QString span(const QDate& startDay, const QTime& startTime, const QDate& endDay, const QTime& endTime)
{
    QString text = DayInWords(startDay) + QStringLiteral(", ") + clock(startTime);
    // Without a valid end day only the start is written.
    if (!endDay.isValid())
        return text;
    if (endDay == startDay)
        return text + QStringLiteral(" \u2013 ") + clock(endTime);
    return text + QStringLiteral(" \u2013 ") + DayInWords(endDay) + QStringLiteral(", ") + clock(endTime);
}

} // namespace

QString DayInWords(const QDate& date)
{
    if (!date.isValid())
        return {};
    // 2022-12-05 gives "Mon 5 Dec 2022"; the short month is the first three letters of its full
    // name.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(ShortWeekdays[date.dayOfWeek() - 1]))
        .arg(date.day())
        .arg(QLatin1String(MonthNames[date.month() - 1]).left(3))
        .arg(date.year());
}

QString OffsetInWords(int offsetSeconds)
{
    if (offsetSeconds == 0)
        return QStringLiteral("UTC");
    // Seconds below a whole minute are dropped: -19800 gives 330 minutes, "UTC-05:30".
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("UTC%1%2:%3")
        .arg(QChar(offsetSeconds < 0 ? u'-' : u'+'), twoDigits(minutes / 60), twoDigits(minutes % 60));
}

QString RecurrenceInWords(const Recurrence& r)
{
    QString text = patternInMonths(r);
    // A count of 0 or less means none was given and adds nothing.
    if (r.count == 1)
        text += QStringLiteral(", once");
    else if (r.count > 1)
        text += QStringLiteral(", %1 times").arg(r.count);
    // The end date has no weekday, for example " until 31 Dec 2023".
    if (r.until.isValid())
        text += QStringLiteral(" until ") + QStringLiteral("%1 %2 %3").arg(r.until.day()).arg(QLatin1String(MonthNames[r.until.month() - 1]).left(3)).arg(r.until.year());
    if (r.beyondWords)
        text += QStringLiteral(" (with further rules)");
    QStringList exceptions;
    if (r.cancelled > 0)
        exceptions << QStringLiteral("%1 cancelled").arg(r.cancelled);
    if (r.changed > 0)
        exceptions << QStringLiteral("%1 changed").arg(r.changed);
    // Cancelled 2 and changed 1 add "; 3 exceptions: 2 cancelled, 1 changed".
    if (!exceptions.isEmpty()) {
        const int all = r.cancelled + r.changed;
        text += QStringLiteral("; %1 %2: %3").arg(all).arg(all == 1 ? QStringLiteral("exception") : QStringLiteral("exceptions"), exceptions.join(QStringLiteral(", ")));
    }
    return text;
}

QString WhenInWords(const EventTime& start, const EventTime& end, bool allDay)
{
    if (!start.isValid())
        return {};
    if (allDay || start.dateOnly()) {
        // The end of an all-day event is the day after its last.
        QDate last = end.isValid() ? end.date.addDays(end.dateOnly() || allDay ? -1 : 0) : start.date;
        // An end on or before the start, such as an end date equal to the start, falls back to one
        // day.
        if (last < start.date)
            last = start.date;
        const QString days = last == start.date ? DayInWords(start.date)
                                                : DayInWords(start.date) + QStringLiteral(" \u2013 ") + DayInWords(last);
        return days + QStringLiteral(" (all day)");
    }
    // A date-only end after a timed start is ignored and only the start is written.
    const bool withEnd = end.isValid() && !end.dateOnly();
    QString text;
    if (!withEnd)
        text = span(start.date, start.time, {}, {}) + zoneSuffix(start);
    else if (sameZone(start, end))
        text = span(start.date, start.time, end.date, end.time) + zoneSuffix(start);
    else
        text = span(start.date, start.time, {}, {}) + zoneSuffix(start) + QStringLiteral(" \u2013 ") +
               span(end.date, end.time, {}, {}) + zoneSuffix(end);
    // The same moments in UTC, where the zone is not UTC already.
    const bool shiftedStart = start.zone == EventTime::Zone::Offset && start.offsetSeconds != 0;
    const bool shiftedEnd = withEnd && end.zone == EventTime::Zone::Offset && end.offsetSeconds != 0;
    if (shiftedStart || shiftedEnd) {
        // For 10:00 to 11:00 at UTC+01:00 this adds "; 09:00 – 10:00 UTC"; a start at 00:30 at
        // UTC+01:00 falls on the previous day in UTC, so both days are written.
        const QDateTime from = start.utc();
        const QDateTime to = withEnd ? end.utc() : QDateTime();
        // Days only where the UTC times fall on another day than the start.
        if (from.isValid() && from.date() == start.date && (!to.isValid() || to.date() == from.date()))
            text += QStringLiteral("; ") + clock(from.time()) +
                    (to.isValid() ? QStringLiteral(" \u2013 ") + clock(to.time()) : QString()) + QStringLiteral(" UTC");
        else if (from.isValid())
            text += QStringLiteral("; ") +
                    span(from.date(), from.time(), to.isValid() ? to.date() : QDate(), to.isValid() ? to.time() : QTime()) +
                    QStringLiteral(" UTC");
    }
    return text;
}

} // namespace qm::engine::calendar
