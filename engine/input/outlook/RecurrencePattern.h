#pragma once
// How an Outlook appointment repeats: the recurrence pattern at the start of
// PidLidAppointmentRecur (frequency, pattern, end, deleted and modified
// occurrences), read from untrusted bytes with every size and count checked.

#include "engine/input/calendar/Event.h"

#include <QByteArray>
#include <QString>

namespace qm::engine::outlook {

struct RecurrencePatternRead {
    calendar::Recurrence recurrence;
    QDate firstDay;   // the pattern's start date
    QString damage;   // why the bytes are no pattern; empty when they read
};

RecurrencePatternRead ReadRecurrencePattern(const QByteArray& bytes);

} // namespace qm::engine::outlook
