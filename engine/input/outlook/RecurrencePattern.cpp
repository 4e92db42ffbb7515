/*
 * Reads the recurrence pattern at the front of an appointment's recurrence bytes into a
 * calendar::Recurrence, in one forward pass with a LittleEndianReader. The fixed header is read
 * first and its reader version checked; the pattern type then decides which fields follow. Each
 * list of deleted or changed occurrences is checked against the bytes left before its entries are
 * read. On any failure, damage holds a reason and the result is returned with only the fields set
 * so far; otherwise the frequency, interval, days and end rule are filled in from the header and
 * the dates.
 */
#include "RecurrencePattern.h"

#include <QSet>
#include "LittleEndian.h"

namespace qm::engine::outlook {

namespace {

constexpr quint16 Version = 0x3004;
constexpr quint16 Daily = 0x200A;
constexpr quint16 Weekly = 0x200B;
constexpr quint16 Monthly = 0x200C;
constexpr quint16 Yearly = 0x200D;
constexpr quint16 PatternDay = 0x0000;
constexpr quint16 PatternWeek = 0x0001;
constexpr quint16 PatternMonth = 0x0002;
constexpr quint16 PatternMonthNth = 0x0003;
constexpr quint16 PatternMonthEnd = 0x0004;
constexpr quint16 PatternHijriMonth = 0x000A;
constexpr quint16 PatternHijriMonthNth = 0x000B;
constexpr quint16 PatternHijriMonthEnd = 0x000C;
constexpr quint32 EndAfterDate = 0x2021;
constexpr quint32 EndAfterCount = 0x2022;
constexpr int MinutesPerDay = 24 * 60;

using Reader = LittleEndianReader;

// A day as the pattern counts it: minutes since 1601-01-01.
QDate dayOf(quint32 minutes)
{
    // Counts whole days only: 525600 minutes (365 × 1440) give 1602-01-01, and minutes left over
    // within a day are dropped.
    return QDate(1601, 1, 1).addDays(qint64(minutes / MinutesPerDay));
}

// The days of a week mask (bit 0 Sunday) as Qt numbers them (1 Monday).
QList<int> weekdaysOf(quint32 mask)
{
    // Bits 1 to 6 (Monday to Saturday) already match Qt's 1 to 6; bit 0, Sunday, becomes 7 and
    // goes last. Example: mask 0x3E gives 1 to 5, and mask 0x41 gives 6 and 7.
    QList<int> days;
    for (int bit = 1; bit <= 6; ++bit)
        if (mask & (1u << bit))
            days << bit;
    if (mask & 1u)
        days << 7;
    return days;
}

} // namespace

RecurrencePatternRead ReadRecurrencePattern(const QByteArray& bytes)
{
    RecurrencePatternRead read;
    calendar::Recurrence& r = read.recurrence;
    Reader in(bytes);
    const quint16 reader = in.take<quint16>();
    in.take<quint16>(); // writer version
    const quint16 frequency = in.take<quint16>();
    const quint16 pattern = in.take<quint16>();
    in.take<quint16>(); // calendar type
    in.take<quint32>(); // first date-time
    const quint32 period = in.take<quint32>();
    in.take<quint32>(); // sliding flag (tasks)
    // The header reads are checked together here, so a short buffer or another reader version
    // stops before the pattern type is used.
    if (in.failed || reader != Version) {
        read.damage = QStringLiteral("the recurrence pattern has no header of a known version");
        return read;
    }
    quint32 mask = 0;
    quint32 day = 0;
    quint32 nth = 0;
    // Each pattern type carries its own fields: a week mask, a day of the month, or a mask with an
    // occurrence number. Day patterns carry none.
    switch (pattern) {
    case PatternDay: break;
    case PatternWeek: mask = in.take<quint32>(); break;
    case PatternMonth:
    case PatternMonthEnd:
    case PatternHijriMonth:
    case PatternHijriMonthEnd: day = in.take<quint32>(); break;
    case PatternMonthNth:
    case PatternHijriMonthNth:
        mask = in.take<quint32>();
        nth = in.take<quint32>();
        break;
    default:
        read.damage = QStringLiteral("the recurrence pattern is of an unknown type %1").arg(pattern);
        return read;
    }
    const quint32 endType = in.take<quint32>();
    const quint32 occurrences = in.take<quint32>();
    in.take<quint32>(); // first day of the week
    // Each count is checked against the bytes that are left before anything is read.
    const quint32 deletedCount = in.take<quint32>();
    // The count is widened to 64 bits before the multiply, so a count of 0x40000000 cannot wrap to
    // 0 and pass as fitting.
    if (in.failed || qint64(deletedCount) * 4 > in.left()) {
        read.damage = QStringLiteral("the recurrence pattern's %1 deleted occurrences run past its end").arg(deletedCount);
        return read;
    }
    QSet<quint32> deleted;
    for (quint32 i = 0; i < deletedCount; ++i)
        deleted.insert(in.take<quint32>());
    const quint32 modifiedCount = in.take<quint32>();
    // The same check for changed occurrences, against the bytes left after the deleted list.
    if (in.failed || qint64(modifiedCount) * 4 > in.left()) {
        read.damage = QStringLiteral("the recurrence pattern's %1 changed occurrences run past its end").arg(modifiedCount);
        return read;
    }
    QSet<quint32> modified;
    for (quint32 i = 0; i < modifiedCount; ++i)
        modified.insert(in.take<quint32>());
    const quint32 startDate = in.take<quint32>();
    const quint32 endDate = in.take<quint32>();
    if (in.failed) {
        read.damage = QStringLiteral("the recurrence pattern ends before its start and end dates");
        return read;
    }
    read.firstDay = dayOf(startDate);

    // A changed occurrence is also among the deleted ones: it is counted once, as changed.
    r.changed = int(modified.size());
    // Example: deleted {a, b, c} and modified {b} give changed 1 and cancelled 2.
    r.cancelled = int((deleted - modified).size());
    if (frequency == Daily && pattern == PatternDay) {
        r.frequency = calendar::Recurrence::Frequency::Daily;
        // A daily period is in minutes: 2880 gives every 2 days, and anything below 1440 divides
        // to 0 and becomes 1.
        r.interval = int(std::max<quint32>(1, period / MinutesPerDay));
    } else if ((frequency == Weekly || frequency == Daily) && pattern == PatternWeek) {
        // "Every weekday" is kept as a daily pattern of the week's working days.
        r.frequency = calendar::Recurrence::Frequency::Weekly;
        r.interval = int(std::max<quint32>(1, period));
        r.weekdays = weekdaysOf(mask);
    } else if (frequency == Monthly || frequency == Yearly) {
        const bool yearly = frequency == Yearly;
        r.frequency = yearly ? calendar::Recurrence::Frequency::Yearly : calendar::Recurrence::Frequency::Monthly;
        // A yearly period is in months, so 12 gives every year and 24 every 2 years; a monthly
        // period is used as it is.
        r.interval = int(std::max<quint32>(1, yearly ? period / 12 : period));
        if (yearly && read.firstDay.isValid())
            r.months = {read.firstDay.month()};
        if (pattern == PatternMonthNth || pattern == PatternHijriMonthNth) {
            r.weekdays = weekdaysOf(mask);
            // An occurrence number of 5 or more means the last such weekday (-1); 0 is raised to
            // 1.
            r.weekdayPosition = nth >= 5 ? -1 : int(std::max<quint32>(1, nth));
        } else if (pattern == PatternMonthEnd || pattern == PatternHijriMonthEnd) {
            r.monthDays = {-1};
        } else {
            // The day of the month is forced into 1 to 31, so 0 becomes 1 and 40 becomes 31.
            r.monthDays = {int(std::clamp<quint32>(day, 1, 31))};
        }
        r.beyondWords = pattern >= PatternHijriMonth; // the Hijri calendar's months
    } else {
        // Any other pairing, such as a daily frequency with a monthly type, is reported rather
        // than guessed.
        read.damage = QStringLiteral("the recurrence pattern's frequency %1 does not go with its type %2")
                          .arg(frequency, 0, 16)
                          .arg(pattern);
        return read;
    }
    // The caps apply after every branch: an interval above 10000 becomes 10000, and a count above
    // 1,000,000 is cut to 1,000,000.
    r.interval = std::min(r.interval, 10000);
    // Any other end type leaves both count and until unset, so the recurrence has no end.
    if (endType == EndAfterCount)
        r.count = int(std::min<quint32>(occurrences, 1000000));
    else if (endType == EndAfterDate)
        r.until = dayOf(endDate);
    return read;
}

} // namespace qm::engine::outlook
