#pragma once
// The time zone of an Outlook appointment: a time-zone definition (the
// TZDEFINITION of PidLidAppointmentTimeZoneDefinitionStartDisplay, one rule a
// year range) or the older single rule (TZSTRUCT of PidLidTimeZoneStruct),
// read from untrusted bytes with every size and count checked.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace qm::engine::outlook {

// A moment of the year a rule changes at: an absolute date (year set) or the
// Nth weekday of a month (day 1 to 4, 5 the last) at a local time.
struct ZoneTransition {
    int year = 0;
    int month = 0;     // 1 to 12; 0: the rule has no such change
    int dayOfWeek = 0; // 0 Sunday to 6 Saturday
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct ZoneRule {
    int fromYear = 0;  // the first year the rule holds (0: always)
    int bias = 0;      // minutes UTC = local + bias
    int standardBias = 0;
    int daylightBias = 0;
    ZoneTransition standardDate; // when standard time begins
    ZoneTransition daylightDate; // when daylight time begins
};

struct ZoneDefinition {
    QString keyName;              // "W. Europe Standard Time"; empty for a TZSTRUCT
    std::vector<ZoneRule> rules;  // by year; empty when nothing could be read
    QString damage;               // why the bytes are not (wholly) a definition
};

// A TZDEFINITION (at most 1,024 rules, as the format allows).
ZoneDefinition ReadZoneDefinition(const QByteArray& bytes);
// A TZSTRUCT (48 bytes).
ZoneDefinition ReadZoneStruct(const QByteArray& bytes);

// The zone's offset east of UTC, in seconds, at a moment.
int OffsetAt(const ZoneDefinition& zone, const QDateTime& utc);

} // namespace qm::engine::outlook
