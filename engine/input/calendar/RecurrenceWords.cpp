#include "RecurrenceWords.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace qm::engine::calendar {

namespace {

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
    case -2: return QStringLiteral("second-last");
    default: return n > 0 ? QStringLiteral("%1th").arg(n) : QStringLiteral("%1th-last").arg(-n);
    }
}

// "Monday, Wednesday and Friday".
QString joined(const QStringList& items)
{
    if (items.size() <= 1)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           items.last();
}

QList<int> sortedUnique(QList<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

QString weekdayNames(const QList<int>& days)
{
    const QList<int> sorted = sortedUnique(days);
    if (sorted == QList<int>{1, 2, 3, 4, 5})
        return QStringLiteral("weekday");
    if (sorted == QList<int>{6, 7})
        return QStringLiteral("weekend day");
    if (sorted == QList<int>{1, 2, 3, 4, 5, 6, 7})
        return QStringLiteral("day");
    QStringList names;
    for (int day : sorted)
        if (day >= 1 && day <= 7)
            names << QLatin1String(WeekdayNames[day - 1]);
    return joined(names);
}

QString monthDay(int day)
{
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
    if (interval <= 1)
        return QStringLiteral("every %1").arg(QLatin1String(unit));
    return QStringLiteral("every %1 %2").arg(interval).arg(QLatin1String(units));
}

// Where in a month: "on day 15", "on the second Tuesday", "on the last day".
QString inMonth(const Recurrence& r)
{
    if (!r.weekdays.isEmpty() && r.weekdayPosition != 0)
        return QStringLiteral("on the %1 %2").arg(ordinal(r.weekdayPosition), weekdayNames(r.weekdays));
    if (!r.weekdays.isEmpty())
        return QStringLiteral("on every %1").arg(weekdayNames(r.weekdays));
    if (!r.monthDays.isEmpty()) {
        QStringList days;
        for (int day : r.monthDays)
            days << monthDay(day);
        return QStringLiteral("on ") + joined(days);
    }
    return {};
}

QString pattern(const Recurrence& r)
{
    switch (r.frequency) {
    case Recurrence::Frequency::Secondly: return every(r.interval, "second", "seconds");
    case Recurrence::Frequency::Minutely: return every(r.interval, "minute", "minutes");
    case Recurrence::Frequency::Hourly: return every(r.interval, "hour", "hours");
    case Recurrence::Frequency::Daily: return every(r.interval, "day", "days");
    case Recurrence::Frequency::Weekly:
        if (r.weekdays.isEmpty())
            return every(r.interval, "week", "weeks");
        if (r.interval <= 1)
            return QStringLiteral("every ") + weekdayNames(r.weekdays);
        return every(r.interval, "week", "weeks") + QStringLiteral(" on ") + weekdayNames(r.weekdays);
    case Recurrence::Frequency::Monthly: {
        const QString where = inMonth(r);
        return every(r.interval, "month", "months") + (where.isEmpty() ? QString() : u' ' + where);
    }
    case Recurrence::Frequency::Yearly: {
        const QString base = every(r.interval, "year", "years");
        if (r.months.isEmpty())
            return base + (inMonth(r).isEmpty() ? QString() : u' ' + inMonth(r));
        const QString months = monthNames(r.months);
        if (!r.weekdays.isEmpty() && r.weekdayPosition != 0)
            return base + QStringLiteral(" on the %1 %2 of %3").arg(ordinal(r.weekdayPosition), weekdayNames(r.weekdays), months);
        if (r.monthDays.size() == 1 && r.monthDays[0] > 0)
            return base + QStringLiteral(" on %1 %2").arg(r.monthDays[0]).arg(months);
        const QString where = inMonth(r);
        return base + QStringLiteral(" in ") + months + (where.isEmpty() ? QString() : u' ' + where);
    }
    }
    return {};
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString clock(const QTime& time) { return twoDigits(time.hour()) + u':' + twoDigits(time.minute()); }

// The zone a time is given in, as it follows the time: " UTC", " (Europe/Berlin, UTC+01:00)".
QString zoneSuffix(const EventTime& t)
{
    switch (t.zone) {
    case EventTime::Zone::Utc: return QStringLiteral(" UTC");
    case EventTime::Zone::Offset:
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
    return a.zone == b.zone && a.offsetSeconds == b.offsetSeconds && a.zoneName == b.zoneName;
}

// "Mon 5 Dec 2022, 10:00 – 11:00", or with both days when they differ.
QString span(const QDate& startDay, const QTime& startTime, const QDate& endDay, const QTime& endTime)
{
    QString text = DayInWords(startDay) + QStringLiteral(", ") + clock(startTime);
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
    const int minutes = std::abs(offsetSeconds) / 60;
    return QStringLiteral("UTC") + QLatin1Char(offsetSeconds < 0 ? '-' : '+') + twoDigits(minutes / 60) + u':' +
           twoDigits(minutes % 60);
}

QString RecurrenceInWords(const Recurrence& r)
{
    QString text = pattern(r);
    if (r.count == 1)
        text += QStringLiteral(", once");
    else if (r.count > 1)
        text += QStringLiteral(", %1 times").arg(r.count);
    if (r.until.isValid())
        text += QStringLiteral(" until ") + QStringLiteral("%1 %2 %3").arg(r.until.day()).arg(QLatin1String(MonthNames[r.until.month() - 1]).left(3)).arg(r.until.year());
    if (r.beyondWords)
        text += QStringLiteral(" (with further rules)");
    QStringList exceptions;
    if (r.cancelled > 0)
        exceptions << QStringLiteral("%1 cancelled").arg(r.cancelled);
    if (r.changed > 0)
        exceptions << QStringLiteral("%1 changed").arg(r.changed);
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
        if (last < start.date)
            last = start.date;
        const QString days = last == start.date ? DayInWords(start.date)
                                                : DayInWords(start.date) + QStringLiteral(" \u2013 ") + DayInWords(last);
        return days + QStringLiteral(" (all day)");
    }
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
        const QDateTime from = start.utc();
        const QDateTime to = withEnd ? end.utc() : QDateTime();
        if (from.isValid()) {
            QString utc = span(from.date(), from.time(), to.isValid() ? to.date() : QDate(), to.isValid() ? to.time() : QTime());
            // The day is said again only where it is another.
            const QString day = DayInWords(from.date()) + QStringLiteral(", ");
            if (from.date() == start.date && utc.startsWith(day))
                utc = utc.mid(day.size());
            text += QStringLiteral("; ") + utc + QStringLiteral(" UTC");
        }
    }
    return text;
}

} // namespace qm::engine::calendar
