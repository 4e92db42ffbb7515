#pragma once
// An Outlook appointment or meeting item (IPM.Appointment,
// IPM.Schedule.Meeting.*) as an event: its named properties (start, end,
// place, all day), its recurrence pattern and time-zone definition, its
// recipients as organizer and attendees with their role and answer.

#include "OutlookMessage.h"

#include "engine/input/calendar/Event.h"

#include <optional>

namespace qm::engine::outlook {

// Whether the item's class is one of a calendar's.
bool IsCalendarItem(const QString& messageClass);

// The event the item holds; nullopt when it is no calendar item.
std::optional<calendar::Event> ReadAppointment(const OutlookMessage& message);

} // namespace qm::engine::outlook
