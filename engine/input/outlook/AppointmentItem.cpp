/*
 * Builds a calendar::Event from an Outlook item's property bag and recipient rows. ReadAppointment
 * checks the message class and takes the kind from it. It then reads the subject, place, all-day
 * flag, cancel state, start and end moments with their display zones, and the recurrence pattern.
 * It hands the event to readPeople last, which fills in the organizer and attendees. Zones come
 * from the start and end display definitions, falling back to the older single-rule structure.
 */
#include "AppointmentItem.h"

#include "Addresses.h"
#include "RecurrencePattern.h"
#include "TimeZoneRules.h"

#include <QRegularExpression>

namespace qm::engine::outlook {

namespace {

using calendar::Attendee;
using calendar::Event;
using calendar::EventTime;

// Larger blobs than these are no recurrence pattern or time zone.
constexpr qint64 MaxBlobSize = qint64(1) << 20;
// Rows past this many are not kept but counted in attendeesLeftOut, on both the recipient-row path
// and the display-string path.
constexpr int MaxAttendees = 500;

// Recipient flags and answers (PidTagRecipientFlags, PidTagRecipientTrackStatus).
constexpr qint64 RecipientIsOrganizer = 0x0002;
constexpr qint64 StateCancelled = 0x0004;

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Track statuses 2 to 5 map to answers. A 0, the value used when the property is absent, and any
// other value give Unknown.
Attendee::Answer answerOf(qint64 status)
{
    switch (status) {
    case 2: return Attendee::Answer::Tentative;
    case 3: return Attendee::Answer::Accepted;
    case 4: return Attendee::Answer::Declined;
    case 5: return Attendee::Answer::NoAnswerYet;
    default: return Attendee::Answer::Unknown;
    }
}

std::optional<QByteArray> blob(const PropertyBag& p, quint16 id)
{
    // A zero id, a non-binary value, an empty value or one over MaxBlobSize (1 MiB) gives nullopt,
    // so no reader is handed such bytes.
    if (id == 0 || p.type(id) != pt::Binary || p.size(id) <= 0 || p.size(id) > MaxBlobSize)
        return std::nullopt;
    return p.bytes(id);
}

// The zone the item shows its times in: the definition of its start, else
// the older single rule; nullopt when it has neither.
std::optional<ZoneDefinition> zoneOf(const PropertyBag& p, quint32 definitionLid)
{
    if (const std::optional<QByteArray> bytes = blob(p, p.named(PsetidAppointment(), definitionLid))) {
        ZoneDefinition zone = ReadZoneDefinition(*bytes);
        // A definition that parses to no rules is passed over, so the older structure still gets
        // its turn.
        if (!zone.rules.empty())
            return zone;
    }
    if (const std::optional<QByteArray> bytes = blob(p, p.named(PsetidAppointment(), lid::TimeZoneStruct))) {
        ZoneDefinition zone = ReadZoneStruct(*bytes);
        if (!zone.rules.empty()) {
            // "(UTC+01:00) Amsterdam, Berlin, ..." names it; its offset is shown anyway.
            static const QRegularExpression offsetPrefix(QStringLiteral("^\\((UTC|GMT)[^)]*\\)\\s*"));
            // Example: "(UTC+01:00) Amsterdam, Berlin" becomes "Amsterdam, Berlin".
            zone.keyName = p.string(p.named(PsetidAppointment(), lid::TimeZoneDescription)).trimmed().remove(offsetPrefix);
            return zone;
        }
    }
    return std::nullopt;
}

// A moment of the item (UTC) as the event shows it: in its zone, else UTC.
EventTime timeOf(const QDateTime& utc, const std::optional<ZoneDefinition>& zone, bool allDay)
{
    EventTime t;
    // An invalid moment gives a default EventTime, untouched by the all-day step below.
    if (!utc.isValid())
        return t;
    if (!zone) {
        t.zone = EventTime::Zone::Utc;
        // Without its zone, the day of an all-day event is the one its UTC
        // moment (local midnight) is nearest to.
        t.date = allDay ? utc.addSecs(12 * 3600).date() : utc.date();
        t.time = utc.time();
    } else {
        t.zone = EventTime::Zone::Offset;
        // The offset is the one in force at this instant, so a start and an end on either side of
        // a daylight-saving change get different offsets.
        t.offsetSeconds = OffsetAt(*zone, utc);
        t.zoneName = zone->keyName;
        // Example: 09:00 UTC with an offset of 3600 is shown as 10:00.
        const QDateTime local = utc.addSecs(t.offsetSeconds);
        t.date = local.date();
        t.time = local.time();
    }
    if (allDay) {
        // An all-day event runs from midnight to midnight in its zone: dates alone.
        t.time = QTime();
        t.zone = EventTime::Zone::Floating;
        t.zoneName.clear();
    }
    return t;
}

// reply is written only for response classes; other kinds leave it as it was.
Event::Kind kindOf(const QString& messageClass, Attendee::Answer& reply)
{
    if (startsWith(messageClass, "IPM.Schedule.Meeting.Request") || startsWith(messageClass, "IPM.Schedule.Meeting.Notification"))
        return Event::Kind::Request;
    if (startsWith(messageClass, "IPM.Schedule.Meeting.Canceled"))
        return Event::Kind::Cancel;
    if (startsWith(messageClass, "IPM.Schedule.Meeting.Resp.")) {
        // Example: "IPM.Schedule.Meeting.Resp.Tent.x" gives "Tent", the first dot-separated part
        // after the prefix, so Tentative.
        const QString answer = messageClass.mid(int(qstrlen("IPM.Schedule.Meeting.Resp."))).section(u'.', 0, 0);
        reply = answer.compare(u"Pos", Qt::CaseInsensitive) == 0   ? Attendee::Answer::Accepted
                : answer.compare(u"Neg", Qt::CaseInsensitive) == 0 ? Attendee::Answer::Declined
                : answer.compare(u"Tent", Qt::CaseInsensitive) == 0 ? Attendee::Answer::Tentative
                                                                   : Attendee::Answer::Unknown;
        return Event::Kind::Reply;
    }
    return Event::Kind::Appointment;
}

void readPeople(const OutlookMessage& message, Event& event)
{
    const PropertyBag& p = message.properties;
    for (const PropertyBag& r : message.recipients) {
        const Mailbox who = RecipientOf(r);
        // A row with neither a name nor an address adds nobody.
        if (who.name.isEmpty() && who.address.isEmpty())
            continue;
        Attendee a;
        a.name = who.name;
        a.address = who.address;
        // A row flagged as organizer becomes the organizer, not an attendee. A later flagged row
        // replaces an earlier one.
        if (r.integer(pid::RecipientFlags).value_or(0) & RecipientIsOrganizer) {
            event.organizer = a;
            continue;
        }
        // Only the low four bits are the type: 2 is Optional, 3 is Resource and anything else is
        // Required. A missing value counts as 1, which is Required.
        const qint64 type = r.integer(pid::RecipientType).value_or(1) & 0xF;
        a.role = type == 2 ? Attendee::Role::Optional : type == 3 ? Attendee::Role::Resource : Attendee::Role::Required;
        a.answer = answerOf(r.integer(pid::RecipientTrackStatus).value_or(0));
        if (int(event.attendees.size()) < MaxAttendees)
            event.attendees.push_back(a);
        else
            ++event.attendeesLeftOut;
    }
    // Without recipient rows, the names the item shows.
    if (message.recipients.empty()) {
        // These strings give names only, split on ';'. To names become Required and Cc names
        // Optional.
        for (const auto& [id, role] : {std::pair{lid::ToAttendeesString, Attendee::Role::Required},
                                       std::pair{lid::CcAttendeesString, Attendee::Role::Optional}}) {
            for (const QString& name : p.string(p.named(PsetidAppointment(), id)).split(u';', Qt::SkipEmptyParts)) {
                if (name.trimmed().isEmpty())
                    continue;
                if (int(event.attendees.size()) >= MaxAttendees) {
                    ++event.attendeesLeftOut;
                    continue;
                }
                Attendee a;
                a.name = name.trimmed();
                a.role = role;
                event.attendees.push_back(a);
            }
        }
    }
    // A request comes from its organizer; an appointment's organizer is its own sender.
    if (!event.organizer && event.kind != Event::Kind::Reply) {
        const Mailbox sender = SenderOf(p);
        if (!sender.name.isEmpty() || !sender.address.isEmpty())
            event.organizer = Attendee{sender.name, sender.address, Attendee::Role::Chair, Attendee::Answer::Unknown};
    }
    // However it was found, the organizer ends with role Unknown.
    if (event.organizer)
        event.organizer->role = Attendee::Role::Unknown;
}

} // namespace

bool IsCalendarItem(const QString& messageClass)
{
    return startsWith(messageClass, "IPM.Appointment") || startsWith(messageClass, "IPM.Schedule.Meeting.") ||
           startsWith(messageClass, "IPM.OLE.CLASS.{00061055-0000-0000-C000-000000000046}"); // an exception
}

std::optional<calendar::Event> ReadAppointment(const OutlookMessage& message)
{
    const PropertyBag& p = message.properties;
    const QString messageClass = p.string(pid::MessageClass).trimmed();
    if (!IsCalendarItem(messageClass))
        return std::nullopt;
    Event event;
    event.kind = kindOf(messageClass, event.reply);
    event.summary = p.string(pid::Subject);
    // Without a subject, the prefix and the normalized subject are joined as they are.
    if (event.summary.isEmpty())
        event.summary = p.string(pid::SubjectPrefix) + p.string(pid::NormalizedSubject);
    event.location = p.string(p.named(PsetidAppointment(), lid::Location));
    // A blank or whitespace-only appointment location falls back to the meeting's.
    if (event.location.trimmed().isEmpty())
        event.location = p.string(p.named(PsetidMeeting(), lid::Where));
    event.allDay = p.boolean(p.named(PsetidAppointment(), lid::AppointmentSubType));
    // A Cancel item is never also marked cancelled. Any other kind takes bit 0x0004 of the state
    // flags.
    event.cancelled = event.kind != Event::Kind::Cancel &&
                      (p.integer(p.named(PsetidAppointment(), lid::AppointmentStateFlags)).value_or(0) & StateCancelled);

    // The moments: the appointment's own, else the common ones, else the item's.
    const auto moment = [&](quint32 appointmentLid, quint32 commonLid, quint16 tag) {
        // Each later source is read only when the one before gives an invalid time.
        QDateTime when = p.time(p.named(PsetidAppointment(), appointmentLid));
        if (!when.isValid())
            when = p.time(p.named(PsetidCommon(), commonLid));
        if (!when.isValid())
            when = p.time(tag);
        return when;
    };
    const QDateTime start = moment(lid::AppointmentStartWhole, lid::CommonStart, pid::StartDate);
    const QDateTime end = moment(lid::AppointmentEndWhole, lid::CommonEnd, pid::EndDate);
    std::optional<ZoneDefinition> startZone = zoneOf(p, lid::TimeZoneDefinitionStartDisplay);
    std::optional<ZoneDefinition> endZone = zoneOf(p, lid::TimeZoneDefinitionEndDisplay);
    // Without an end-display zone, the end uses the start's zone, or UTC when that is missing too.
    if (!endZone)
        endZone = startZone;
    event.start = timeOf(start, startZone, event.allDay);
    event.end = timeOf(end, endZone, event.allDay);

    if (const std::optional<QByteArray> pattern = blob(p, p.named(PsetidAppointment(), lid::AppointmentRecur))) {
        const RecurrencePatternRead read = ReadRecurrencePattern(*pattern);
        // A pattern read with any damage is dropped whole, and the event has no recurrence.
        if (read.damage.isEmpty())
            event.recurrence = read.recurrence;
    }
    // readPeople comes last because it reads event.kind to decide whether the sender becomes the
    // organizer.
    readPeople(message, event);
    return event;
}

} // namespace qm::engine::outlook
