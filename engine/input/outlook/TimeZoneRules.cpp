/*
 * Reads the two Outlook time-zone formats from bytes through a little-endian reader and answers
 * what offset from UTC a zone has at a moment. Both readers fill a ZoneDefinition whose damage
 * text says why reading stopped; ReadZoneDefinition sorts its rules by first year, and a zone with
 * no rules makes OffsetAt answer 0. OffsetAt picks the rule for the moment's year, turns its two
 * transitions into UTC moments of that year and checks which side of them the moment lies.
 */
#include "TimeZoneRules.h"

#include "LittleEndian.h"

#include <algorithm>

namespace qm::engine::outlook {

namespace {

// Sizes in bytes: a transition is eight 16-bit fields (16); a rule is 1+1+2+2+2 header bytes, 14
// skipped, three 32-bit biases and two transitions (66); a TZSTRUCT is three biases and two
// transitions each after a 16-bit year (12+18+18 = 48).
constexpr int MaxRules = 1024;
constexpr int SystemTimeSize = 16;
constexpr int RuleSize = 66;
constexpr int StructSize = 48;

using Bytes = LittleEndianReader;

ZoneTransition systemTime(Bytes& in)
{
    ZoneTransition t;
    t.year = in.take<quint16>();
    t.month = in.take<quint16>();
    t.dayOfWeek = in.take<quint16>();
    t.day = in.take<quint16>();
    t.hour = in.take<quint16>();
    t.minute = in.take<quint16>();
    t.second = in.take<quint16>();
    in.take<quint16>(); // milliseconds
    // A value out of its range makes no change of time.
    if (t.month < 1 || t.month > 12 || t.dayOfWeek > 6 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        t.month = 0;
    return t;
}

// Biases past a day are no zone's.
bool saneBiases(const ZoneRule& r)
{
    // Strictly within a day either way: -1440 and 1440 minutes are both refused.
    const auto ok = [](int minutes) { return minutes > -24 * 60 && minutes < 24 * 60; };
    return ok(r.bias) && ok(r.standardBias) && ok(r.daylightBias);
}

// The local moment of a change in the given year.
QDateTime transitionIn(const ZoneTransition& t, int year)
{
    if (t.month == 0)
        return {};
    QDate date;
    // With a year set, the transition happens only in that year, on its given day, with day 0 read
    // as the 1st.
    if (t.year != 0) {
        if (t.year != year)
            return {};
        date = QDate(year, t.month, std::max(1, t.day));
    } else {
        // The Nth given weekday of the month; 5 is the last.
        const QDate first(year, t.month, 1);
        const int qtWeekday = t.dayOfWeek == 0 ? 7 : t.dayOfWeek;
        // Example: a month beginning on a Friday (Qt weekday 5), seeking Sunday (7): day = 1 + (7
        // - 5 + 7) % 7 = 3; the fifth Sunday adds 28 to give 31, kept in a 31-day month and
        // stepped back to 24 in a 30-day one.
        int day = 1 + (qtWeekday - first.dayOfWeek() + 7) % 7;
        day += 7 * (std::clamp(t.day, 1, 5) - 1);
        while (day > first.daysInMonth())
            day -= 7;
        date = QDate(year, t.month, day);
    }
    if (!date.isValid())
        return {};
    // Qt::UTC only carries the local wall-clock time here; OffsetAt shifts it by the zone's offset
    // to get real UTC.
    return QDateTime(date, QTime(t.hour, t.minute, t.second), Qt::UTC);
}

} // namespace

ZoneDefinition ReadZoneStruct(const QByteArray& bytes)
{
    ZoneDefinition zone;
    if (bytes.size() < StructSize) {
        zone.damage = QStringLiteral("the time zone holds %1 bytes, not %2").arg(bytes.size()).arg(StructSize);
        return zone;
    }
    Bytes in(bytes);
    ZoneRule rule;
    rule.bias = in.take<qint32>();
    rule.standardBias = in.take<qint32>();
    rule.daylightBias = in.take<qint32>();
    // Each transition here is preceded by a 16-bit year that is read past and not used.
    in.take<quint16>(); // the standard date's year
    rule.standardDate = systemTime(in);
    in.take<quint16>(); // the daylight date's year
    rule.daylightDate = systemTime(in);
    if (!saneBiases(rule)) {
        zone.damage = QStringLiteral("the time zone's offsets are past a day");
        return zone;
    }
    zone.rules.push_back(rule);
    return zone;
}

ZoneDefinition ReadZoneDefinition(const QByteArray& bytes)
{
    ZoneDefinition zone;
    Bytes in(bytes);
    const quint8 major = in.take<quint8>();
    in.take<quint8>(); // minor version
    const quint16 headerSize = in.take<quint16>();
    in.take<quint16>(); // reserved
    const quint16 keyLength = in.take<quint16>();
    if (in.failed || major != 2) {
        zone.damage = QStringLiteral("the time-zone definition has no header of a known version");
        return zone;
    }
    // The key name is UTF-16, two bytes per character, and is checked to fit before it is read.
    const qsizetype keyBytes = qsizetype(keyLength) * 2;
    if (in.at() + keyBytes > bytes.size()) {
        zone.damage = QStringLiteral("the time zone's name runs past its end");
        return zone;
    }
    zone.keyName = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + in.at()), keyLength);
    in.skip(keyBytes);
    const int ruleCount = in.take<quint16>();
    // The rules begin after the header, whose size the definition gives.
    Bytes rules(bytes, 4 + qsizetype(headerSize));
    if (in.failed || ruleCount < 1 || ruleCount > MaxRules || 4 + qsizetype(headerSize) < in.at()) {
        zone.damage = QStringLiteral("the time-zone definition's header is damaged");
        return zone;
    }
    // All rules are checked to fit at once, so the takes in the loop cannot run short: 3 rules
    // need 198 bytes after the header.
    if (rules.at() + qsizetype(ruleCount) * RuleSize > bytes.size()) {
        zone.damage = QStringLiteral("the time-zone definition's %1 rules run past its end").arg(ruleCount);
        return zone;
    }
    for (int i = 0; i < ruleCount; ++i) {
        ZoneRule rule;
        rules.take<quint8>();  // major version
        rules.take<quint8>();  // minor version
        rules.take<quint16>(); // reserved
        rules.take<quint16>(); // flags
        rule.fromYear = rules.take<quint16>();
        rules.skip(14);
        rule.bias = rules.take<qint32>();
        rule.standardBias = rules.take<qint32>();
        rule.daylightBias = rules.take<qint32>();
        rule.standardDate = systemTime(rules);
        rule.daylightDate = systemTime(rules);
        // A rule with biases past a day is dropped on its own; the definition counts as damaged
        // only when none remains.
        if (saneBiases(rule))
            zone.rules.push_back(rule);
    }
    // Stable, so rules with equal first years keep their stored order and the later one wins in
    // OffsetAt.
    std::stable_sort(zone.rules.begin(), zone.rules.end(),
                     [](const ZoneRule& a, const ZoneRule& b) { return a.fromYear < b.fromYear; });
    if (zone.rules.empty())
        zone.damage = QStringLiteral("no rule of the time-zone definition has offsets within a day");
    return zone;
}

int OffsetAt(const ZoneDefinition& zone, const QDateTime& utc)
{
    if (zone.rules.empty() || !utc.isValid())
        return 0;
    const QDateTime moment = utc.toUTC();
    const int year = moment.date().year();
    // The rule of the latest year not after the moment's, else the first.
    const ZoneRule* rule = &zone.rules.front();
    for (const ZoneRule& r : zone.rules)
        if (r.fromYear <= year)
            rule = &r;
    // With bias -60, standardBias 0 and daylightBias -60 (minutes, UTC = local + bias), standard
    // is 3600 and daylight 7200 seconds east.
    const int standard = -(rule->bias + rule->standardBias) * 60;
    const int daylight = -(rule->bias + rule->daylightBias) * 60;
    const QDateTime daylightBegins = transitionIn(rule->daylightDate, year);
    const QDateTime standardBegins = transitionIn(rule->standardDate, year);
    // A rule missing either change never switches, so it keeps standard time all year.
    if (!daylightBegins.isValid() || !standardBegins.isValid())
        return standard;
    // The changes in UTC: daylight time begins at a local standard time, and
    // standard time at a local daylight time.
    const QDateTime daylightUtc = daylightBegins.addSecs(-standard);
    const QDateTime standardUtc = standardBegins.addSecs(-daylight);
    // When daylight time begins earlier in the year than standard time, the moment is in daylight
    // time between the two; otherwise, as south of the equator, it is in daylight time outside the
    // span from standard to daylight.
    const bool inDaylight = daylightUtc < standardUtc ? (moment >= daylightUtc && moment < standardUtc)
                                                      : !(moment >= standardUtc && moment < daylightUtc);
    return inDaylight ? daylight : standard;
}

} // namespace qm::engine::outlook
