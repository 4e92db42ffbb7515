/*
 * Turns a parsed calendar event into an ItemBlock of labelled lines, and renders a list of events
 * as HTML. EventBlock builds a heading from the event's kind and cancelled status, then adds lines
 * for what, when, where, organizer, attendees and recurrence. EventsHtml renders each event's
 * block through ItemBlockHtml and appends a heading-only block for events left out. The answer and
 * role helpers return an empty string for Unknown, and their callers then leave that word out.
 */
#include "EventBlock.h"

#include "RecurrenceWords.h"

#include <QStringList>

namespace qm::engine::calendar {

namespace {

// Unknown falls through to an empty string, which heading and attendeeLine treat as no answer to
// show.
QString answerWord(Attendee::Answer answer)
{
    switch (answer) {
    case Attendee::Answer::NoAnswerYet: return QStringLiteral("no answer yet");
    case Attendee::Answer::Accepted: return QStringLiteral("accepted");
    case Attendee::Answer::Declined: return QStringLiteral("declined");
    case Attendee::Answer::Tentative: return QStringLiteral("tentative");
    case Attendee::Answer::Delegated: return QStringLiteral("delegated");
    case Attendee::Answer::Unknown: break;
    }
    return {};
}

QString roleWord(Attendee::Role role)
{
    switch (role) {
    case Attendee::Role::Required: return QStringLiteral("required");
    case Attendee::Role::Optional: return QStringLiteral("optional");
    case Attendee::Role::Resource: return QStringLiteral("resource");
    case Attendee::Role::Chair: return QStringLiteral("chair");
    case Attendee::Role::Unknown: break;
    }
    return {};
}

QString heading(const Event& event)
{
    QString text;
    switch (event.kind) {
    case Event::Kind::Event: text = QStringLiteral("Event"); break;
    case Event::Kind::Appointment: text = QStringLiteral("Appointment"); break;
    case Event::Kind::Request: text = QStringLiteral("Meeting request"); break;
    case Event::Kind::Cancel: text = QStringLiteral("Meeting cancelled"); break;
    case Event::Kind::Reply: {
        const QString answer = answerWord(event.reply);
        // For example, Accepted gives "Reply to a meeting request: accepted", and Unknown gives
        // only the bare heading.
        text = answer.isEmpty() ? QStringLiteral("Reply to a meeting request")
                                : QStringLiteral("Reply to a meeting request: ") + answer;
        break;
    }
    case Event::Kind::Counter: text = QStringLiteral("New time proposed for a meeting"); break;
    case Event::Kind::Other:
        // Uses the calendar's own method word with its whitespace collapsed, so " X-FOO " becomes
        // "Event (X-FOO)". A blank method gives plain "Event".
        text = event.method.simplified().isEmpty() ? QStringLiteral("Event")
                                                   : QStringLiteral("Event (%1)").arg(event.method.simplified());
        break;
    }
    // A Cancel kind already says it is cancelled, so only other kinds get the mark, for example
    // "Meeting request (cancelled)".
    if (event.cancelled && event.kind != Event::Kind::Cancel)
        text += QStringLiteral(" (cancelled)");
    return text;
}

QString attendeeLine(const Attendee& a)
{
    QString line = NameAndAddress(a.name, a.address);
    QStringList about;
    if (const QString role = roleWord(a.role); !role.isEmpty())
        about << role;
    if (const QString answer = answerWord(a.answer); !answer.isEmpty())
        about << answer;
    // For example, a required attendee who accepted gets " (required, accepted)". With neither
    // word, no parentheses are added.
    if (!about.isEmpty())
        line += QStringLiteral(" (") + about.join(QStringLiteral(", ")) + u')';
    return line;
}

} // namespace

ItemBlock EventBlock(const Event& event)
{
    ItemBlock block;
    block.heading = heading(event);
    block.add(QStringLiteral("What:"), event.summary);
    block.add(QStringLiteral("When:"), WhenInWords(event.start, event.end, event.allDay));
    block.add(QStringLiteral("Where:"), event.location);
    if (event.organizer)
        block.add(QStringLiteral("Organizer:"), NameAndAddress(event.organizer->name, event.organizer->address));
    QStringList attendees;
    for (const Attendee& a : event.attendees)
        attendees << attendeeLine(a);
    // Attendees beyond the reader's limit are counted as one extra line.
    if (event.attendeesLeftOut > 0)
        attendees << QStringLiteral("and %1 more").arg(event.attendeesLeftOut);
    // The label counts lines, not people, so one attendee plus an "and N more" line takes
    // "Attendees:".
    block.add(attendees.size() == 1 ? QStringLiteral("Attendee:") : QStringLiteral("Attendees:"),
              attendees.join(u'\n'));
    if (event.recurrence)
        block.add(QStringLiteral("Repeats:"), RecurrenceInWords(*event.recurrence));
    return block;
}

QString EventsHtml(const std::vector<Event>& events, int leftOut)
{
    QString html;
    for (const Event& event : events)
        html += ItemBlockHtml(EventBlock(event));
    if (leftOut > 0) {
        ItemBlock more;
        // For example, 1 gives "[1 more event of this calendar not shown.]" and 3 gives "events".
        more.heading = QStringLiteral("[%1 more %2 of this calendar not shown.]")
                           .arg(leftOut)
                           .arg(leftOut == 1 ? QStringLiteral("event") : QStringLiteral("events"));
        html += ItemBlockHtml(more);
    }
    return html;
}

} // namespace qm::engine::calendar
