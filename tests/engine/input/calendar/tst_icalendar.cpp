// iCalendar parts read into events, checked by the words of the event block
// they show: methods, people, times and their zones, recurrence; then hostile
// text, which the block's HTML must keep text, and calendars built to exceed
// the reader's budgets or make libical work without end.

#include "engine/input/calendar/EventBlock.h"
#include "engine/input/calendar/ICalendarReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

#include <libical/ical.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qm::engine::calendar;

namespace {

// A calendar of the given method (none when empty) around the body; lines
// end in CRLF, as iCalendar's do.
QByteArray Ics(const QByteArray& method, const QByteArray& body)
{
    // Bodies are written with bare LF and every "\n" becomes "\r\n" only at the end. A "\r\n"
    // already in a body would therefore become "\r\r\n". Cases that need exact CRLF bytes add them
    // after Ics has run, as the padded and END-before-BEGIN cases do.
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Quillmere tests//EN\n";
    // With an empty method no METHOD line is written. The hostile-text case that needs markup in
    // the method passes it here as a non-empty method.
    if (!method.isEmpty())
        text += "METHOD:" + method + "\n";
    text += body;
    // Keeps END:VCALENDAR on a line of its own when a raw body lacks a final newline. Vevent
    // output always ends in "\n", so only hand-written bodies need this.
    if (!body.endsWith('\n'))
        text += '\n';
    text += "END:VCALENDAR\n";
    // QByteArray::replace works on text in place and returns a reference to it, which is then
    // returned by value.
    return text.replace("\n", "\r\n");
}

// Every event built here shares the same UID. This matters below: an occurrence with another UID
// is not taken as an override of such an event. The lines need no trailing newline. Lines that end
// in one (the attendee list, the repeated lines) leave an empty line before END:VEVENT.
QByteArray Vevent(const QByteArray& lines)
{
    return "BEGIN:VEVENT\nUID:e1@example.org\nDTSTAMP:20221101T120000Z\n" + lines + "\nEND:VEVENT\n";
}

// Two yearly observances, +01:00 in standard time and +02:00 in daylight time, both starting in
// 1970. The rules switch on the last Sunday of March and of October. A December time is therefore
// one hour ahead of UTC and a July time two hours ahead.
const QByteArray Berlin = "BEGIN:VTIMEZONE\n"
                          "TZID:Europe/Berlin\n"
                          "BEGIN:DAYLIGHT\n"
                          "TZOFFSETFROM:+0100\n"
                          "TZOFFSETTO:+0200\n"
                          "TZNAME:CEST\n"
                          "DTSTART:19700329T020000\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                          "END:DAYLIGHT\n"
                          "BEGIN:STANDARD\n"
                          "TZOFFSETFROM:+0200\n"
                          "TZOFFSETTO:+0100\n"
                          "TZNAME:CET\n"
                          "DTSTART:19701025T030000\n"
                          "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                          "END:STANDARD\n"
                          "END:VTIMEZONE\n";

// A zone of one observance with the given rule, from UTC to one hour east:
// whatever onset of the rule counts, the offset is +01:00.
QByteArray OneObservance(const QByteArray& rule)
{
    // TZOFFSETFROM and TZOFFSETTO differ, but there is only one observance, so any onset the
    // reader settles on gives +01:00. The TZID matches the one used by hostileEvent below.
    return "BEGIN:VTIMEZONE\nTZID:Hostile\nBEGIN:STANDARD\nTZOFFSETFROM:+0000\nTZOFFSETTO:+0100\n"
           "DTSTART:19700101T000000\nRRULE:" +
           rule + "\nEND:STANDARD\nEND:VTIMEZONE\n";
}

// 10:00–11:00 on 5 Dec 2022 falls in the standard time of Berlin (+01:00), so it is 09:00–10:00
// UTC, exactly what WinterWhen writes. There is no trailing newline; winterStart adds one after
// it.
const QByteArray Berlin10 = "DTSTART;TZID=Europe/Berlin:20221205T100000\nDTEND;TZID=Europe/Berlin:20221205T110000";

// The block of each event as lines: its heading, then "Label value".
QStringList Words(const CalendarContent& content)
{
    // Flattens the events in the order of content.events. Each event gives its heading, then one
    // entry per row. An entry can hold several lines, since the attendee value is one value with
    // embedded line breaks. events compares the list whole, while budgets joins it with "\n" and
    // searches.
    QStringList lines;
    for (const auto& event : content.events) {
        const ItemBlock block = EventBlock(event);
        lines << block.heading;
        // The expected strings, such as "What: x", show that the label carries its own colon, so
        // only a space is put between label and value.
        for (const auto& [label, value] : block.rows)
            lines << label + u' ' + value;
    }
    return lines;
}

// The dash between the times is U+2013 (en dash), written as an escape so the expected text
// matches byte for byte. The zone name is the only part that differs between the calendar's Berlin
// zone and a Windows name resolved through system data.
QString WinterWhen(const QString& zone) // Mon 5 Dec 2022, 10:00 – 11:00 in a zone of UTC+01:00
{
    return QStringLiteral("When: Mon 5 Dec 2022, 10:00 \u2013 11:00 (%1, UTC+01:00); 09:00 \u2013 10:00 UTC").arg(zone);
}

// The tags ItemBlockHtml writes; anything else in its HTML came from the calendar.
const QStringList BlockTags{"p", "table", "tr", "td", "br"};

// The pattern takes "<", optional spaces, an optional "/", more optional spaces, then the name. So
// "</TD>", "< td" and "<br/>" give "td", "td" and "br". Escaped markup such as "&lt;b&gt;" holds
// no "<" and yields nothing, so only real tags in the HTML are reported.
QStringList TagsOf(const QString& html)
{
    // Static so the pattern is compiled once, not on every call of the many hostile and budget
    // cases.
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*([A-Za-z0-9]+)"));
    QStringList tags;
    for (auto it = tag.globalMatch(html); it.hasNext();)
        tags << it.next().captured(1).toLower();
    // Each tag name is reported once, however often it occurs, so a failure message names each tag
    // only once.
    tags.removeDuplicates();
    return tags;
}

// Rejects the C0 controls except LF (tab included), DEL and the C1 range 0x80–0x9F. It also
// rejects the bidirectional embeddings and overrides U+202A–U+202E, the isolates U+2066–U+2069,
// the left-to-right and right-to-left marks, and the Arabic letter mark. LF is allowed because the
// HTML text itself may break lines.
bool IsControlOrDirection(char32_t c)
{
    return (c < 0x20 && c != '\n') || (c >= 0x7F && c < 0xA0) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// The piece as many times as fit in about `bytes` bytes.
QByteArray Repeated(const QByteArray& piece, qsizetype bytes)
{
    // Integer division rounds down, and at least one copy is made. For example, "DTSTART:x\n" has
    // 10 bytes, and 3 << 20 is 3145728 bytes, giving 314572 copies or 3145720 bytes. The piece
    // must not be empty, since its size is the divisor.
    return piece.repeated(std::max<qsizetype>(1, bytes / piece.size()));
}

// Tells whether anyone opened a FIFO while it watched: opening it for writing
// without blocking succeeds only while someone has it open for reading (and
// then lets that reader go on).
class FifoWatch {
public:
    // The thread starts at construction and polls until finish is called. It captures this and its
    // own copy of the path. stop and opened are declared before thread, so they are initialised
    // before the lambda can read them.
    explicit FifoWatch(const QByteArray& path)
        : thread([this, path] {
              while (!stop) {
                  // A non-blocking open of a FIFO for writing fails while nobody has it open for
                  // reading, and succeeds once someone does. The successful open also releases an
                  // opener blocked on reading. O_CLOEXEC keeps the descriptor out of child
                  // processes. Closing at once gives the reader end-of-file instead of a hang.
                  if (const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                      opened = true;
                      ::close(fd);
                  }
                  // A blocking open for reading waits until the next pass of this loop. Such an
                  // opener is therefore both seen and let go within about a millisecond.
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    // Joins the thread before the atomics it reads are destroyed. A std::thread still joinable at
    // destruction would call std::terminate.
    ~FifoWatch() { finish(); }
    // Calling this twice is harmless: the second call finds the thread already joined and returns
    // the same answer. The test calls it explicitly, then the destructor calls it again.
    bool finish()
    {
        // Seen by the loop at its next check, so the join waits at most one pass of about a
        // millisecond.
        stop = true;
        if (thread.joinable())
            thread.join();
        return opened;
    }

private:
    // Set by finish, read by the polling thread; atomic because two threads touch it.
    std::atomic<bool> stop{false};
    // Written only by the polling thread, and read after the join in finish.
    std::atomic<bool> opened{false};
    // Declared last so that it is constructed after, and destroyed before, the two flags its
    // lambda uses.
    std::thread thread;
};

} // namespace

// QTest runs each slot named X once for every row that X_data adds, giving each row's columns to
// QFETCH. The data slots here only build inputs and expectations; the paired slots read them.
class TestICalendar : public QObject {
    Q_OBJECT

private slots:
    // Rows cover methods, people, times and zones, then recurrence. A row whose systemZone is not
    // empty depends on the system's zone data, and events skips it when that data is absent.
    void events_data()
    {
        QTest::addColumn<QByteArray>("ics");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("systemZone"); // a zone the case asks of the system's data

        // Methods and people.
        QTest::newRow("request with organizer and attendees")
            << Ics("REQUEST", Berlin + Vevent("SUMMARY:Budget review\nLOCATION:Room 4\\, second floor\n" + Berlin10 +
                                             "\nORGANIZER;CN=Carol Chair:mailto:carol@example.org\n"
                                             "ATTENDEE;CN=Ann Example;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:ann@example.org\n"
                                             "ATTENDEE;CN=Bob;ROLE=OPT-PARTICIPANT;PARTSTAT=TENTATIVE;RSVP=TRUE:MAILTO:Bob@Example.org\n"
                                             "ATTENDEE;CN=Room 4;CUTYPE=ROOM;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION:mailto:room4@example.org\n"
                                             "ATTENDEE;ROLE=CHAIR;PARTSTAT=DELEGATED:mailto:dan@example.org\n"
                                             "ATTENDEE;PARTSTAT=DECLINED;CN=\"Doe, Eve\":mailto:eve@example.org\n"
                                             "ATTENDEE;ROLE=NON-PARTICIPANT:urn:uuid:5a8f"))
            << QStringList{"Meeting request",
                           "What: Budget review",
                           WinterWhen("Europe/Berlin"),
                           "Where: Room 4, second floor",
                           "Organizer: Carol Chair [carol@example.org]",
                           "Attendees: Ann Example [ann@example.org] (required, accepted)\n"
                           "Bob [Bob@Example.org] (optional, tentative)\n"
                           "Room 4 [room4@example.org] (resource, no answer yet)\n"
                           "dan@example.org (chair, delegated)\n"
                           "Doe, Eve [eve@example.org] (declined)\n"}
            << QByteArray();
        // UTC start and end are shown as one range followed by "UTC", with no zone name or offset.
        QTest::newRow("cancellation")
            << Ics("CANCEL", Vevent("SUMMARY:Budget review\nSTATUS:CANCELLED\nDTSTART:20221205T090000Z\nDTEND:20221205T100000Z"))
            << QStringList{"Meeting cancelled", "What: Budget review", "When: Mon 5 Dec 2022, 09:00 \u2013 10:00 UTC"}
            << QByteArray();
        // The heading takes the answer of the first attendee that has a PARTSTAT. The first has
        // none, so the second's DECLINED wins although the third accepted. An attendee without
        // PARTSTAT gets no parenthesis.
        QTest::newRow("reply: the answer of the first attendee that gives one")
            << Ics("REPLY", Vevent("DTSTART:20221205T090000Z\nATTENDEE;CN=Ann:mailto:ann@example.org\n"
                                  "ATTENDEE;CN=Bob;PARTSTAT=DECLINED:mailto:bob@example.org\n"
                                  "ATTENDEE;CN=Cy;PARTSTAT=ACCEPTED:mailto:cy@example.org"))
            << QStringList{"Reply to a meeting request: declined", "When: Mon 5 Dec 2022, 09:00 UTC",
                           "Attendees: Ann [ann@example.org]\nBob [bob@example.org] (declined)\nCy [cy@example.org] (accepted)"}
            << QByteArray();
        // With a DTSTART and no end, only the start time is shown.
        QTest::newRow("counter") << Ics("COUNTER", Vevent("SUMMARY:Later?\nDTSTART:20221205T090000Z"))
                                 << QStringList{"New time proposed for a meeting", "What: Later?",
                                                "When: Mon 5 Dec 2022, 09:00 UTC"}
                                 << QByteArray();
        // PUBLISH gives the plain "Event" heading, and STATUS:CANCELLED adds "(cancelled)" to it.
        // A VALUE=DATE start with no end is shown as one day, with "(all day)".
        QTest::newRow("published event, cancelled")
            << Ics("PUBLISH", Vevent("SUMMARY:Fair\nSTATUS:CANCELLED\nDTSTART;VALUE=DATE:20221205"))
            << QStringList{"Event (cancelled)", "What: Fair", "When: Mon 5 Dec 2022 (all day)"} << QByteArray();
        // The method is matched without regard to case.
        QTest::newRow("method in lower case") << Ics("request", Vevent("SUMMARY:x"))
                                              << QStringList{"Meeting request", "What: x"} << QByteArray();
        // A method without words of its own is shown as written, in parentheses after "Event".
        QTest::newRow("another method") << Ics("DECLINECOUNTER", Vevent("SUMMARY:x"))
                                        << QStringList{"Event (DECLINECOUNTER)", "What: x"} << QByteArray();
        // Raw CRLF bytes, not built through Ics. A VEVENT outside any VCALENDAR is still read, as
        // an event with no method.
        QTest::newRow("no method, no calendar around the event")
            << QByteArray("BEGIN:VEVENT\r\nSUMMARY:Loose\r\nDTSTART:20221205T090000Z\r\nEND:VEVENT\r\n")
            << QStringList{"Event", "What: Loose", "When: Mon 5 Dec 2022, 09:00 UTC"} << QByteArray();
        // The task, journal and free-busy components give no rows. The alarm's SUMMARY and
        // DESCRIPTION inside the event do not replace the event's own summary.
        QTest::newRow("only events are shown")
            << Ics("", "BEGIN:VTODO\nSUMMARY:A task\nEND:VTODO\nBEGIN:VJOURNAL\nSUMMARY:A note\nEND:VJOURNAL\n"
                       "BEGIN:VFREEBUSY\nFREEBUSY:20221205T090000Z/PT1H\nEND:VFREEBUSY\n" +
                       Vevent("SUMMARY:The event\nBEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Alarm\nSUMMARY:Alarm\nTRIGGER:-PT15M\nEND:VALARM"))
            << QStringList{"Event", "What: The event"} << QByteArray();
        // Two calendars one after the other in one input. Each event takes the method of the
        // calendar around it.
        QTest::newRow("two calendars, each with its method")
            << Ics("REQUEST", Vevent("SUMMARY:First")) + Ics("CANCEL", Vevent("SUMMARY:Second"))
            << QStringList{"Meeting request", "What: First", "Meeting cancelled", "What: Second"} << QByteArray();
        // In the C++ source, "\\;" is backslash-semicolon. The reader unescapes "\;", "\,", "\\"
        // and "\n". Each folded line loses exactly one leading space or tab: "Room" + " 12" (one
        // of two spaces dropped) + "3" (tab dropped) gives "Room 123".
        QTest::newRow("text unescaped, folded lines joined")
            << Ics("", Vevent("SUMMARY:Plan\\; review\\, and \\\\ more\\nsecond line\nLOCATION:Room\n  12\n\t3"))
            << QStringList{"Event", "What: Plan; review, and \\ more\nsecond line", "Where: Room 123"} << QByteArray();

        // Times and their zones.
        QTest::newRow("zone of the calendar, winter") << Ics("", Berlin + Vevent(Berlin10))
                                                      << QStringList{"Event", WinterWhen("Europe/Berlin")} << QByteArray();
        // In July the daylight observance applies: +02:00, so 10:00–11:30 becomes 08:00–09:30 UTC.
        QTest::newRow("zone of the calendar, summer")
            << Ics("", Berlin + Vevent("DTSTART;TZID=Europe/Berlin:20220704T100000\nDTEND;TZID=Europe/Berlin:20220704T113000"))
            << QStringList{"Event", "When: Mon 4 Jul 2022, 10:00 \u2013 11:30 (Europe/Berlin, UTC+02:00); 08:00 \u2013 09:30 UTC"}
            << QByteArray();
        // On 27 Mar 2022, 01:30 comes before the 02:00 onset (+01:00, so 00:30 UTC) and 03:30
        // comes after it (+02:00, so 01:30 UTC). Each end is shown with its own date and offset.
        // The two wall-clock hours are one hour of real time.
        QTest::newRow("zone of the calendar, the morning summer time starts")
            << Ics("", Berlin + Vevent("DTSTART;TZID=Europe/Berlin:20220327T013000\nDTEND;TZID=Europe/Berlin:20220327T033000"))
            << QStringList{"Event", "When: Sun 27 Mar 2022, 01:30 (Europe/Berlin, UTC+01:00) \u2013 Sun 27 Mar 2022, 03:30 "
                                    "(Europe/Berlin, UTC+02:00); 00:30 \u2013 01:30 UTC"}
            << QByteArray();
        // 1960 comes before the 1970 start of both observances, and the expected offset is the
        // standard +01:00. 10:00 is therefore 09:00 UTC.
        QTest::newRow("zone of the calendar, before its first onset")
            << Ics("", Berlin + Vevent("DTSTART;TZID=Europe/Berlin:19600704T100000"))
            << QStringList{"Event", "When: Mon 4 Jul 1960, 10:00 (Europe/Berlin, UTC+01:00); 09:00 UTC"} << QByteArray();
        // The calendar defines Europe/Berlin itself as a fixed +03:00, and that definition wins
        // over the system's zone of the same name: 10:00 becomes 07:00 UTC.
        QTest::newRow("zone of the calendar over the system's of that name")
            << Ics("", "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nTZOFFSETFROM:+0300\nTZOFFSETTO:+0300\n"
                       "DTSTART:19700101T000000\nEND:STANDARD\nEND:VTIMEZONE\n" +
                       Vevent(Berlin10))
            << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 \u2013 11:00 (Europe/Berlin, UTC+03:00); 07:00 \u2013 08:00 UTC"}
            << QByteArray();
        // Observances starting in 1601 under a Windows zone name, with no system lookup needed. On
        // 4 Jul 2022 the daylight rule gives +02:00.
        QTest::newRow("zone as Outlook writes it, rules from 1601")
            << Ics("", "BEGIN:VTIMEZONE\nTZID:W. Europe Standard Time\n"
                       "BEGIN:STANDARD\nDTSTART:16010101T030000\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\n"
                       "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\nEND:STANDARD\n"
                       "BEGIN:DAYLIGHT\nDTSTART:16010101T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\n"
                       "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\nEND:DAYLIGHT\nEND:VTIMEZONE\n" +
                       Vevent("DTSTART;TZID=W. Europe Standard Time:20220704T100000\n"
                             "DTEND;TZID=W. Europe Standard Time:20220704T110000"))
            << QStringList{"Event", "When: Mon 4 Jul 2022, 10:00 \u2013 11:00 (W. Europe Standard Time, UTC+02:00); "
                                    "08:00 \u2013 09:00 UTC"}
            << QByteArray();
        // Onsets given only as RDATE lists. 1 Jul 2023 lies after the daylight onset of 26 Mar
        // 2023 and before the standard one of 29 Oct 2023, so +02:00 applies.
        QTest::newRow("zone of dates, no rules")
            << Ics("", "BEGIN:VTIMEZONE\nTZID:Custom\n"
                       "BEGIN:STANDARD\nDTSTART:20221030T030000\nRDATE:20231029T030000\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                       "BEGIN:DAYLIGHT\nDTSTART:20220327T020000\nRDATE:20230326T020000,20240331T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
                       "END:VTIMEZONE\n" +
                       Vevent("DTSTART;TZID=Custom:20230701T100000"))
            << QStringList{"Event", "When: Sat 1 Jul 2023, 10:00 (Custom, UTC+02:00); 08:00 UTC"} << QByteArray();
        // A UTC time gives no parenthesis, only the range and "UTC".
        QTest::newRow("UTC") << Ics("", Vevent("DTSTART:20221205T100000Z\nDTEND:20221205T110000Z"))
                             << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 \u2013 11:00 UTC"} << QByteArray();
        // The trailing Z makes the time UTC even though a TZID parameter names a zone the calendar
        // defines.
        QTest::newRow("UTC wins over a TZID") << Ics("", Berlin + Vevent("DTSTART;TZID=Europe/Berlin:20221205T100000Z"))
                                              << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 UTC"} << QByteArray();
        // Neither Z nor TZID: the time is floating, shown with "(local time)" and without any UTC
        // conversion.
        QTest::newRow("floating") << Ics("", Vevent("DTSTART:20221205T100000\nDTEND:20221205T110000"))
                                  << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 \u2013 11:00 (local time)"}
                                  << QByteArray();
        // The end is derived from DURATION: 23:00 plus 1 h 30 min is 00:30 the next day. Because
        // the date differs, the end is written with its own date.
        QTest::newRow("start and duration")
            << Ics("", Berlin + Vevent("DTSTART;TZID=Europe/Berlin:20221205T230000\nDURATION:PT1H30M"))
            << QStringList{"Event", "When: Mon 5 Dec 2022, 23:00 \u2013 Tue 6 Dec 2022, 00:30 (Europe/Berlin, UTC+01:00); "
                                    "22:00 \u2013 23:30 UTC"}
            << QByteArray();
        // An all-day DTEND is exclusive: 5 to 6 Dec is the single day 5 Dec, so no range is shown.
        QTest::newRow("all day, one day")
            << Ics("", Vevent("DTSTART;VALUE=DATE:20221205\nDTEND;VALUE=DATE:20221206"))
            << QStringList{"Event", "When: Mon 5 Dec 2022 (all day)"} << QByteArray();
        // 5 to 8 Dec exclusive ends on 7 Dec, so the range shown is Mon 5 to Wed 7.
        QTest::newRow("all day, several days")
            << Ics("", Vevent("DTSTART;VALUE=DATE:20221205\nDTEND;VALUE=DATE:20221208"))
            << QStringList{"Event", "When: Mon 5 Dec 2022 \u2013 Wed 7 Dec 2022 (all day)"} << QByteArray();
        // P2D from 5 Dec covers 5 and 6 Dec, so the last day shown is Tue 6.
        QTest::newRow("all day, by a duration of days")
            << Ics("", Vevent("DTSTART;VALUE=DATE:20221205\nDURATION:P2D"))
            << QStringList{"Event", "When: Mon 5 Dec 2022 \u2013 Tue 6 Dec 2022 (all day)"} << QByteArray();
        // The calendar defines no such zone, so the offset comes from system data. New York in
        // December is -05:00, and 10:00 becomes 15:00 UTC.
        QTest::newRow("zone the system knows")
            << Ics("", Vevent("DTSTART;TZID=America/New_York:20221205T100000\nDTEND;TZID=America/New_York:20221205T110000"))
            << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 \u2013 11:00 (America/New_York, UTC-05:00); "
                                    "15:00 \u2013 16:00 UTC"}
            << QByteArray("America/New_York");
        // In July New York is at -04:00, so 10:00 becomes 14:00 UTC.
        QTest::newRow("zone the system knows, in summer")
            << Ics("", Vevent("DTSTART;TZID=America/New_York:20220704T100000"))
            << QStringList{"Event", "When: Mon 4 Jul 2022, 10:00 (America/New_York, UTC-04:00); 14:00 UTC"}
            << QByteArray("America/New_York");
        // A quoted Windows zone name with no VTIMEZONE. The row requires the system's
        // Europe/Berlin data, and the shown name stays the one written in the calendar.
        QTest::newRow("Windows zone the system knows")
            << Ics("", Vevent("DTSTART;TZID=\"W. Europe Standard Time\":20221205T100000\n"
                             "DTEND;TZID=\"W. Europe Standard Time\":20221205T110000"))
            << QStringList{"Event", WinterWhen("W. Europe Standard Time")} << QByteArray("Europe/Berlin");
        // A TZID of UTC is read as UTC itself, with no parenthesis.
        QTest::newRow("TZID of UTC") << Ics("", Vevent("DTSTART;TZID=UTC:20221205T100000"))
                                     << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 UTC"} << QByteArray();
        // An unknown zone keeps its name in the parenthesis but shows no offset and no UTC time.
        QTest::newRow("unknown zone")
            << Ics("", Vevent("DTSTART;TZID=Mars/Olympus_Mons:20221205T100000\nDTEND;TZID=Mars/Olympus_Mons:20221205T110000"))
            << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 \u2013 11:00 (Mars/Olympus_Mons)"} << QByteArray();
        // A path-like TZID is shown as plain text like any unknown zone; zoneNamesOpenNoFile
        // checks that no file is opened for such names.
        QTest::newRow("zone named like a path") << Ics("", Vevent("DTSTART;TZID=../../../../etc/passwd:20221205T100000"))
                                                << QStringList{"Event", "When: Mon 5 Dec 2022, 10:00 (../../../../etc/passwd)"}
                                                << QByteArray();

        // Zones whose rules would keep libical's iterator going: each returns,
        // with the offset of the zone's one observance.
        const QByteArray hostileEvent = Vevent("DTSTART;TZID=Hostile:20221205T100000");
        // The one observance is at +01:00, so 10:00 on 5 Dec 2022 is 09:00 UTC in every row built
        // from these rules.
        const QStringList hostileWords{"Event", "When: Mon 5 Dec 2022, 10:00 (Hostile, UTC+01:00); 09:00 UTC"};
        // Each rule string becomes one row named after it. Some name days that never come, such as
        // 30 February; others bring an onset every second or minute. The expected words are the
        // same for all of them.
        for (const char* rule : {"FREQ=SECONDLY", "FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=SECONDLY;BYMONTH=12",
                                 "FREQ=MINUTELY;BYDAY=MO", "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30",
                                 "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30",
                                 "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", "FREQ=YEARLY;INTERVAL=4;BYMONTH=2;BYMONTHDAY=29",
                                 "FREQ=YEARLY;BYMONTH=2;BYDAY=5SU;BYMONTHDAY=1", "FREQ=YEARLY;BYYEARDAY=366;BYDAY=MO",
                                 "FREQ=YEARLY;BYWEEKNO=53;BYMONTH=1", "FREQ=YEARLY;BYMONTH=1;BYSETPOS=-1;BYDAY=MO",
                                 "FREQ=YEARLY;RSCALE=HEBREW;BYMONTH=5L"})
            QTest::addRow("observance rule %s", rule) << Ics("", OneObservance(rule) + hostileEvent) << hostileWords << QByteArray();
        // 150 identical +01:00 observances, each starting in year 1 with a yearly rule, which
        // gives a long run of onsets to walk through.
        QByteArray manyRules = "BEGIN:VTIMEZONE\nTZID:Hostile\n";
        for (int i = 0; i < 150; ++i)
            manyRules += "BEGIN:STANDARD\nTZOFFSETFROM:+0000\nTZOFFSETTO:+0100\nDTSTART:00010101T000000\n"
                         "RRULE:FREQ=YEARLY;BYMONTH=1;BYDAY=1MO\nEND:STANDARD\n";
        // An observance past the first hundred is not looked at.
        manyRules += "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0500\nDTSTART:20220101T000000\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
        // If the last observance were used, 10:00 on 5 Dec 2022 would be at +05:00. The expected
        // +01:00 shows that only the first observances decide the offset.
        QTest::newRow("zone of many observances, each from the year 1") << Ics("", manyRules + hostileEvent) << hostileWords
                                                                         << QByteArray();

        // Recurrence.
        const QByteArray winterStart = Berlin + "BEGIN:VEVENT\nUID:r@example.org\nSUMMARY:Standup\n" + Berlin10 + "\n";
        // Each row's RRULE and other lines go into one event of UID r, with the Berlin winter
        // times, closed after those lines.
        const auto repeating = [&](const QByteArray& lines) { return Ics("", winterStart + lines + "\nEND:VEVENT\n"); };
        // Every recurrence row expects the same first three lines. Only the text after "Repeats: "
        // differs.
        const auto repeats = [](const QString& words) {
            return QStringList{"Event", "What: Standup", WinterWhen("Europe/Berlin"), "Repeats: " + words};
        };
        // COUNT is given as "N times".
        QTest::newRow("daily, count") << repeating("RRULE:FREQ=DAILY;COUNT=5") << repeats("every day, 5 times") << QByteArray();
        // An INTERVAL above 1 puts the number before the plural unit.
        QTest::newRow("every 3 days") << repeating("RRULE:FREQ=DAILY;INTERVAL=3") << repeats("every 3 days") << QByteArray();
        // UNTIL 09:00 UTC on 30 Dec is 10:00 in Berlin, the same day, so the date shown is 30 Dec.
        // Three days are joined with commas and "and".
        QTest::newRow("weekly by day, until a UTC time")
            << repeating("RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20221230T090000Z")
            << repeats("every Monday, Wednesday and Friday until 30 Dec 2022") << QByteArray();
        // UNTIL 01:00 UTC on 11 Dec is 20:00 on 10 Dec in New York (-05:00), so the last date
        // shown is the local 10 Dec. The start's UTC time also falls on the next day, so it
        // carries its own date, Tue 6 Dec.
        QTest::newRow("until a UTC time of the next day in UTC")
            << Ics("", Vevent("DTSTART;TZID=America/New_York:20221205T200000\nRRULE:FREQ=DAILY;UNTIL=20221211T010000Z"))
            << QStringList{"Event", "When: Mon 5 Dec 2022, 20:00 (America/New_York, UTC-05:00); Tue 6 Dec 2022, 01:00 UTC",
                           "Repeats: every day until 10 Dec 2022"}
            << QByteArray("America/New_York");
        // An UNTIL given as a date is shown as that date, with no conversion.
        QTest::newRow("until a date") << repeating("RRULE:FREQ=WEEKLY;UNTIL=20230131") << repeats("every week until 31 Jan 2023")
                                      << QByteArray();
        // All five weekdays, in any order, give "on weekdays". WKST changes nothing in the words.
        QTest::newRow("every other week on weekdays")
            << repeating("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=FR,MO,TU,WE,TH;WKST=SU")
            << repeats("every 2 weeks on weekdays") << QByteArray();
        // With interval 1, Saturday and Sunday give "every weekend day"; with a larger interval
        // the next row gives "on weekend days".
        QTest::newRow("weekends") << repeating("RRULE:FREQ=WEEKLY;BYDAY=SA,SU") << repeats("every weekend day") << QByteArray();
        // Three-weekly weekends: the interval moves the phrase to "every 3 weeks on weekend days".
        QTest::newRow("every third week on weekends") << repeating("RRULE:FREQ=WEEKLY;INTERVAL=3;BYDAY=SA,SU")
                                                      << repeats("every 3 weeks on weekend days") << QByteArray();
        // A negative month day is spoken as an ordinal counted from the end: -22 gives
        // "22nd-last".
        QTest::newRow("monthly, 22nd-last day") << repeating("RRULE:FREQ=MONTHLY;BYMONTHDAY=-22")
                                                << repeats("every month on the 22nd-last day") << QByteArray();
        // An ordinal BYDAY such as 2TU is one way to write "the second Tuesday".
        QTest::newRow("monthly, second Tuesday") << repeating("RRULE:FREQ=MONTHLY;BYDAY=2TU")
                                                 << repeats("every month on the second Tuesday") << QByteArray();
        // BYDAY=TU with BYSETPOS=2 is the other way, and it gives the same words as 2TU.
        QTest::newRow("monthly, second of the Tuesdays") << repeating("RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=2")
                                                         << repeats("every month on the second Tuesday") << QByteArray();
        // -1FR is "the last Friday", combined with the interval of 2 months.
        QTest::newRow("monthly, last Friday") << repeating("RRULE:FREQ=MONTHLY;INTERVAL=2;BYDAY=-1FR")
                                              << repeats("every 2 months on the last Friday") << QByteArray();
        // The five weekdays with BYSETPOS=-1 are read together as "the last weekday".
        QTest::newRow("monthly, last weekday") << repeating("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1")
                                               << repeats("every month on the last weekday") << QByteArray();
        // BYSETPOS=-3 over the weekdays gives "third-last weekday".
        QTest::newRow("monthly, third-last weekday") << repeating("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-3")
                                                     << repeats("every month on the third-last weekday") << QByteArray();
        // Several month days are each written "day N", joined with "and".
        QTest::newRow("monthly, days 1 and 15") << repeating("RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15")
                                                << repeats("every month on day 1 and day 15") << QByteArray();
        // -1 is said as "the last day", not "1st-last".
        QTest::newRow("monthly, last day") << repeating("RRULE:FREQ=MONTHLY;BYMONTHDAY=-1")
                                           << repeats("every month on the last day") << QByteArray();
        // One month with one month day is written as a date: "5 December".
        QTest::newRow("yearly, one day") << repeating("RRULE:FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=5")
                                         << repeats("every year on 5 December") << QByteArray();
        // COUNT=1 is written "once", after the rule.
        QTest::newRow("yearly, last Sunday of March") << repeating("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;COUNT=1")
                                                      << repeats("every year on the last Sunday of March, once") << QByteArray();
        // A yearly ordinal BYDAY counts within the year: "21st Monday".
        QTest::newRow("yearly, 21st Monday") << repeating("RRULE:FREQ=YEARLY;BYDAY=21MO")
                                             << repeats("every year on the 21st Monday") << QByteArray();
        // Month names are joined with "and", and "in" is used instead of a date.
        QTest::newRow("yearly in two months") << repeating("RRULE:FREQ=YEARLY;BYMONTH=6,12")
                                              << repeats("every year in June and December") << QByteArray();
        // Daily on the five weekdays is shortened to "every weekday".
        QTest::newRow("daily on weekdays") << repeating("RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR")
                                           << repeats("every weekday") << QByteArray();
        // Daily with both an interval and a day list keeps the interval and adds "on Monday and
        // Friday".
        QTest::newRow("every 2 days on Mondays and Fridays") << repeating("RRULE:FREQ=DAILY;INTERVAL=2;BYDAY=MO,FR")
                                                             << repeats("every 2 days on Monday and Friday") << QByteArray();
        // BYMONTH=7,1 is shown in calendar order, "January and July", not in the order written.
        QTest::newRow("weekly in some months") << repeating("RRULE:FREQ=WEEKLY;BYDAY=MO;BYMONTH=7,1")
                                               << repeats("every Monday in January and July") << QByteArray();
        // BYDAY together with BYMONTHDAY becomes a condition: "when it is a Friday".
        QTest::newRow("monthly, Friday the 13th") << repeating("RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13")
                                                  << repeats("every month on day 13 when it is a Friday") << QByteArray();
        // A condition of Saturday and Sunday is said as "a weekend day".
        QTest::newRow("yearly, a day of March on a weekend")
            << repeating("RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=1,2;BYDAY=SA,SU")
            << repeats("every year in March on day 1 and day 2 when it is a weekend day") << QByteArray();
        // Other days in a condition are joined with "or", unlike the "and" of day lists.
        QTest::newRow("yearly, a day of March on Monday or Friday")
            << repeating("RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=13;BYDAY=MO,FR")
            << repeats("every year in March on day 13 when it is a Monday or Friday") << QByteArray();
        // From here on, parts the words cannot express add "(with further rules)" to what can be
        // said. Hourly on Mondays keeps only "every hour".
        QTest::newRow("beyond words: hourly on Mondays") << repeating("RRULE:FREQ=HOURLY;BYDAY=MO")
                                                         << repeats("every hour (with further rules)") << QByteArray();
        // Daily with a month day is beyond the words, so only "every day" and the marker remain.
        QTest::newRow("beyond words: daily on a day of the month") << repeating("RRULE:FREQ=DAILY;BYMONTHDAY=1")
                                                                   << repeats("every day (with further rules)") << QByteArray();
        // An ordinal BYDAY with a month day is beyond words too; the ordinal part is still spoken.
        QTest::newRow("beyond words: second Tuesday that is the 10th")
            << repeating("RRULE:FREQ=MONTHLY;BYDAY=2TU;BYMONTHDAY=10")
            << repeats("every month on the second Tuesday (with further rules)") << QByteArray();
        // BYHOUR, BYMINUTE and BYSECOND are never spoken; each gives only the frequency and the
        // marker.
        QTest::newRow("beyond words: hours") << repeating("RRULE:FREQ=DAILY;BYHOUR=9,17")
                                             << repeats("every day (with further rules)") << QByteArray();
        QTest::newRow("beyond words: minutes") << repeating("RRULE:FREQ=HOURLY;BYMINUTE=0,30")
                                               << repeats("every hour (with further rules)") << QByteArray();
        QTest::newRow("beyond words: seconds") << repeating("RRULE:FREQ=MINUTELY;BYSECOND=10")
                                               << repeats("every minute (with further rules)") << QByteArray();
        // BYYEARDAY and BYWEEKNO are likewise left to the marker.
        QTest::newRow("beyond words: day of the year") << repeating("RRULE:FREQ=YEARLY;BYYEARDAY=100")
                                                       << repeats("every year (with further rules)") << QByteArray();
        QTest::newRow("beyond words: week of the year") << repeating("RRULE:FREQ=YEARLY;BYWEEKNO=20")
                                                        << repeats("every year (with further rules)") << QByteArray();
        // Days with different ordinals: the first ordinal is spoken for both days, and the marker
        // shows that more is meant.
        QTest::newRow("beyond words: days at different positions")
            << repeating("RRULE:FREQ=MONTHLY;BYDAY=1MO,3WE") << repeats("every month on the first Monday and Wednesday (with further rules)")
            << QByteArray();
        // Several set positions are not spoken: the day is "every Tuesday" and the marker is
        // added.
        QTest::newRow("beyond words: several set positions")
            << repeating("RRULE:FREQ=MONTHLY;BYDAY=TU;BYSETPOS=1,3")
            << repeats("every month on every Tuesday (with further rules)") << QByteArray();
        // A set position without BYDAY is not spoken, while the month days still are.
        QTest::newRow("beyond words: set position without days")
            << repeating("RRULE:FREQ=MONTHLY;BYMONTHDAY=1,15;BYSETPOS=1")
            << repeats("every month on day 1 and day 15 (with further rules)") << QByteArray();
        // An RDATE counts as a further rule too, while COUNT is still spoken.
        QTest::newRow("beyond words: added dates") << repeating("RRULE:FREQ=DAILY;COUNT=3\nRDATE:20221224T100000")
                                                   << repeats("every day, 3 times (with further rules)") << QByteArray();
        // Three EXDATE values spread over two lines count as 3 cancelled exceptions.
        QTest::newRow("dates taken out")
            << repeating("RRULE:FREQ=DAILY;COUNT=10\nEXDATE;TZID=Europe/Berlin:20221206T100000,20221207T100000\n"
                         "EXDATE;TZID=Europe/Berlin:20221209T100000")
            << repeats("every day, 10 times; 3 exceptions: 3 cancelled") << QByteArray();
        // An override of UID r: the occurrence of 7 Dec moved to 15:00, with its own summary.
        const QByteArray occurrence = "BEGIN:VEVENT\nUID:r@example.org\nRECURRENCE-ID;TZID=Europe/Berlin:20221207T100000\n"
                                      "SUMMARY:Standup, later\nDTSTART;TZID=Europe/Berlin:20221207T150000\nEND:VEVENT\n";
        // An override whose STATUS:CANCELLED makes it count as cancelled, like an EXDATE.
        const QByteArray cancelledOccurrence = "BEGIN:VEVENT\nUID:r@example.org\nRECURRENCE-ID;TZID=Europe/Berlin:20221208T100000\n"
                                               "STATUS:CANCELLED\nDTSTART;TZID=Europe/Berlin:20221208T100000\nEND:VEVENT\n";
        // 1 EXDATE plus 1 cancelled override gives 2 cancelled, and the moved occurrence gives 1
        // changed, 3 in all. The overrides give no events of their own: only the master's four
        // lines are expected.
        QTest::newRow("occurrences changed and cancelled")
            << Ics("", winterStart + "RRULE:FREQ=DAILY;COUNT=10\nEXDATE;TZID=Europe/Berlin:20221206T100000\nEND:VEVENT\n" +
                           occurrence + cancelledOccurrence)
            << repeats("every day, 10 times; 3 exceptions: 2 cancelled, 1 changed") << QByteArray();
        // The override comes first in the calendar and is still folded into its master. A single
        // exception is written in the singular.
        QTest::newRow("occurrence before its event")
            << Ics("", Berlin + occurrence + "BEGIN:VEVENT\nUID:r@example.org\nSUMMARY:Standup\n" + Berlin10 +
                           "\nRRULE:FREQ=DAILY\nEND:VEVENT\n")
            << repeats("every day; 1 exception: 1 changed") << QByteArray();
        // Without its master in the calendar, the override is shown as an event of its own, with
        // its own summary and time: 15:00 in Berlin is 14:00 UTC.
        QTest::newRow("occurrence asked for alone")
            << Ics("REQUEST", Berlin + occurrence)
            << QStringList{"Meeting request", "What: Standup, later",
                           "When: Wed 7 Dec 2022, 15:00 (Europe/Berlin, UTC+01:00); 14:00 UTC"}
            << QByteArray();
        // The other event has a different UID, so the override stays an event of its own. The
        // other event has no DTSTART, so it shows no When row.
        QTest::newRow("occurrence of another event")
            << Ics("", Berlin + occurrence + Vevent("SUMMARY:Other\nRRULE:FREQ=DAILY"))
            << QStringList{"Event", "What: Standup, later", "When: Wed 7 Dec 2022, 15:00 (Europe/Berlin, UTC+01:00); 14:00 UTC",
                           "Event", "What: Other", "Repeats: every day"}
            << QByteArray();
    }

    // Every row must read with no damage and no events left out before its words are compared.
    void events()
    {
        QFETCH(QByteArray, ics);
        QFETCH(QStringList, words);
        QFETCH(QByteArray, systemZone);
        // Skips only rows that name a zone, and only when the system lacks data for it.
        if (!systemZone.isEmpty() && !QTimeZone::isTimeZoneIdAvailable(systemZone))
            QSKIP("The system has no data of that time zone");
        const CalendarContent content = ReadICalendar(ics);
        QCOMPARE(content.damage, QString());
        QCOMPARE(content.eventsLeftOut, 0);
        QCOMPARE(Words(content), words);
    }

    // Hostile text in what the block shows: its HTML keeps it text, with no
    // markup of the calendar's, no control or direction characters, and a
    // long value cut.
    void hostileText_data()
    {
        // Each row is one line put into a UTC-timed event. An empty line selects the row that puts
        // markup in the method instead.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("shown"); // in the text of the HTML

        QTest::newRow("script in the summary") << QByteArray("SUMMARY:<script>alert(1)</script>")
                                               << "<script>alert(1)</script>";
        QTest::newRow("image of a local file in the location")
            << QByteArray("LOCATION:<img src=\"file:///etc/passwd\"><a href=\"http://example.org/\">x</a>")
            << "<img src=\"file:///etc/passwd\"><a href=\"http://example.org/\">x</a>";
        QTest::newRow("markup in a name") << QByteArray("ORGANIZER;CN=\"<b>Eve</b><img src=x>\":mailto:eve@example.org")
                                          << "<b>Eve</b><img src=x> [eve@example.org]";
        // The entities must come out as literal ampersand text after rendering, so they were
        // escaped again, not passed through.
        QTest::newRow("entities stay text") << QByteArray("SUMMARY:&lt;b&gt; &amp; &#60;") << "&lt;b&gt; &amp; &#60;";
        // "\n", "\r\n" and "\N" all end up as line breaks. The line breaks around the expected
        // text keep it from matching as part of a longer line.
        QTest::newRow("line breaks in the summary") << QByteArray("SUMMARY:one\\ntwo\\r\\nthree\\Nfour")
                                                    << "\none\ntwo\nthree\nfour\n";
        // "^n" in a parameter value is the caret-encoded newline of RFC 6868. In a name it is
        // shown as a space: "Ann Example".
        QTest::newRow("line break in a name") << QByteArray("ATTENDEE;CN=Ann^nExample:mailto:ann@example.org")
                                              << "\nAnn Example [ann@example.org]\n";
        // The literal is split before "c" because a C++ "\x" escape takes every hex digit after
        // it. The control bytes are dropped, while the "[31m" after the escape byte stays as text.
        QTest::newRow("control characters") << QByteArray("SUMMARY:a\x01\x1b[31mb\x7f\xc2\x85" "c")
                                            << "\na[31mbc\n";
        // The direction characters are dropped, leaving the letters in their stored order, so the
        // text cannot be shown reversed.
        QTest::newRow("direction overrides") << QByteArray("SUMMARY:invoice\xe2\x80\xaegpj.exe\xe2\x81\xa6x\xe2\x80\x8f")
                                             << "\ninvoicegpj.exex\n";
        QTest::newRow("method of markup") << QByteArray() << "Event (<i>X</i>)";
    }

    // Each row is checked three ways: only tags ItemBlockHtml writes, no control or direction code
    // points, and the expected text visible once rendered.
    void hostileText()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, shown);
        // An empty row puts markup in METHOD, so the heading's "Event (…)" carries calendar text;
        // any other row adds its line to the event.
        const QByteArray ics = lines.isEmpty() ? Ics("<i>X</i>", Vevent("DTSTART:20221205T100000Z"))
                                               : Ics("", Vevent("DTSTART:20221205T100000Z\n" + lines));
        const CalendarContent content = ReadICalendar(ics);
        QCOMPARE(content.events.size(), size_t(1));
        const QString html = ItemBlockHtml(EventBlock(content.events[0]));
        for (const QString& tag : TagsOf(html))
            QVERIFY2(BlockTags.contains(tag), qPrintable(tag + " in " + html));
        // toUcs4 joins surrogate pairs, so characters beyond the basic plane are tested as one
        // code point each.
        for (const char32_t c : html.toUcs4())
            QVERIFY2(!IsControlOrDirection(c), qPrintable(QString::number(uint(c), 16) + " in " + html));
        // Rendering turns entities back into characters, so shown is compared with what a reader
        // of the HTML would see.
        QTextDocument document;
        document.setHtml(html);
        // QTextDocument gives non-breaking spaces and line or paragraph separators. These become
        // plain spaces and LF so the expected strings can stay simple.
        const QString text = document.toPlainText()
                                 .replace(QChar::Nbsp, u' ')
                                 .replace(QChar::LineSeparator, u'\n')
                                 .replace(QChar::ParagraphSeparator, u'\n');
        QVERIFY2(text.contains(shown), qPrintable(text));
    }

    // Each value is about 100000 bytes. The markup is 8 bytes × 12500. The folded summary is 12
    // bytes × 10000; after CRLF conversion and unfolding it is 10 digits × 10000, or 100000
    // characters.
    void longValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("summary") << "SUMMARY:" + QByteArray(100000, 'a');
        QTest::newRow("location of markup") << "LOCATION:" + QByteArray("<b>x</b>").repeated(12500);
        QTest::newRow("name") << "ATTENDEE;CN=" + QByteArray(100000, 'n') + ":mailto:n@example.org";
        QTest::newRow("folded summary") << "SUMMARY:" + QByteArray("0123456789\n ").repeated(10000);
    }

    // Whatever the value, the block's HTML must stay under 30000 characters, say "cut short", and
    // hold only the block's own tags.
    void longValues()
    {
        QFETCH(QByteArray, line);
        const CalendarContent content = ReadICalendar(Ics("", Vevent("DTSTART:20221205T100000Z\n" + line)));
        QCOMPARE(content.events.size(), size_t(1));
        const QString html = ItemBlockHtml(EventBlock(content.events[0]));
        QVERIFY2(html.size() < 30000, qPrintable(QString::number(html.size())));
        QVERIFY(html.contains(QStringLiteral("cut short")));
        for (const QString& tag : TagsOf(html))
            QVERIFY2(BlockTags.contains(tag), qPrintable(tag));
    }

    // Calendars past a budget, or built to make libical's parser or iterator
    // work without end: each returns, with what it could read and why not
    // the rest.
    void budgets_data()
    {
        QTest::addColumn<QByteArray>("ics");
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("eventsLeftOut");
        QTest::addColumn<QString>("damage"); // part of it; empty: none
        QTest::addColumn<QString>("firstWords"); // part of the first event's words; empty: any

        // 25 events, of which 20 are expected to be kept and 5 counted as left out. The first kept
        // event is "Event 1", so the earliest ones stay.
        QByteArray many;
        for (int i = 1; i <= 25; ++i)
            many += "BEGIN:VEVENT\nUID:" + QByteArray::number(i) + "@example.org\nSUMMARY:Event " + QByteArray::number(i) +
                    "\nEND:VEVENT\n";
        QTest::newRow("25 events") << Ics("", many) << 20 << 5 << "" << "What: Event 1";
        // 600 attendees: the words list up to P500 and end with "and 100 more", so 500 are named
        // and the rest only counted.
        QByteArray people;
        for (int i = 1; i <= 600; ++i)
            people += "ATTENDEE;CN=P" + QByteArray::number(i) + ":mailto:p" + QByteArray::number(i) + "@example.org\n";
        QTest::newRow("600 attendees") << Ics("", Vevent(people)) << 1 << 0 << "" << "P500 [p500@example.org]\nand 100 more";

        // Built so the whole input is exactly 4 MiB (4 << 20 = 4194304 bytes); the next row adds
        // one byte.
        const QByteArray small = Ics("", Vevent("SUMMARY:Small"));
        const qsizetype room = (4 << 20) - small.size();
        // Each filler line is 9 + 1000 + 2 = 1011 bytes. Subtracting 2000 before dividing leaves
        // at least 2000 bytes for the last line, so its length below cannot go negative.
        QByteArray filler = QByteArray("X-FILLER:" + QByteArray(1000, 'x') + "\r\n").repeated((room - 2000) / 1011);
        // "X-Y:" and CRLF take 6 bytes, so this line brings the filler to exactly room bytes and
        // padded to exactly 4 MiB.
        filler += "X-Y:" + QByteArray(room - filler.size() - 6, 'y') + "\r\n";
        QByteArray padded = small;
        // Inserted before END:VEVENT, so the filler lines are properties of the event and its
        // summary still reads.
        padded.insert(padded.indexOf("END:VEVENT"), filler);
        QTest::newRow("4 MiB") << padded << 1 << 0 << "" << "What: Small";
        // One byte past 4 MiB: nothing is read, and the damage names the MiB limit.
        QTest::newRow("4 MiB and a byte") << padded + "\n" << 0 << 0 << "MiB" << "";

        QTest::newRow("empty") << QByteArray() << 0 << 0 << "empty" << "";
        QTest::newRow("text") << QByteArray("Dear Ann,\nsee you on Monday.\n") << 0 << 0 << "no iCalendar" << "";
        // Begins with BEGIN: but is a vCard, so it is not taken as iCalendar.
        QTest::newRow("a contact") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n") << 0 << 0
                                   << "no iCalendar" << "";
        QTest::newRow("HTML") << QByteArray("<html><body><p>BEGIN</p></body></html>") << 0 << 0 << "no iCalendar" << "";
        // 70000 bytes derived from the index; no line of it reads as iCalendar.
        QByteArray binary;
        for (int i = 0; i < 70000; ++i)
            binary += char((i * 7919) >> 3);
        QTest::newRow("binary") << binary << 0 << 0 << "no iCalendar" << "";
        // Appending '\0' as a char keeps the NUL, where a string literal would end at it. The NUL
        // in the summary is expected as a space, and the split DTSTART line causes no damage.
        QTest::newRow("NUL bytes in lines") << Ics("", Vevent(QByteArray("SUMMARY:a") + '\0' + "b\nDTST" + '\0' + "ART:20221205T100000Z"))
                                            << 1 << 0 << "" << "What: a b";
        const QByteArray whole = Ics("REQUEST", Vevent("SUMMARY:Cut"));
        // The input ends before END:VEVENT. The event is still kept, and the damage says the
        // calendar ends early.
        QTest::newRow("cut short") << whole.left(whole.indexOf("END:VEVENT")) << 1 << 0 << "ends before"
                                   << "Meeting request\nWhat: Cut";
        // END lines before any BEGIN are passed over without damage, and the calendar after them
        // reads normally.
        QTest::newRow("END before BEGIN") << "END:VEVENT\r\nEND:VCALENDAR\r\n" + Ics("", Vevent("SUMMARY:After")) << 1 << 0 << ""
                                          << "What: After";

        // The calendar's own END is removed, then restored after roughly 1 MiB of
        // "BEGIN:VEVENT\r\n" lines, 74898 of 14 bytes.
        QByteArray deep = Ics("", Vevent("SUMMARY:Before"));
        deep.chop(QByteArray("END:VCALENDAR\r\n").size());
        deep += Repeated("BEGIN:VEVENT\r\n", 1 << 20) + "END:VCALENDAR\r\n";
        // The first of the nested events is one of the calendar's own.
        QTest::newRow("deeply nested") << deep << 2 << 0 << "nested" << "What: Before";
        // 200 levels of an unknown component, all closed again. The depth alone is reported as
        // nested, and the event after it is still read.
        const QByteArray deepClosed = Ics("", QByteArray("BEGIN:X-A\n").repeated(200) + QByteArray("END:X-A\n").repeated(200) +
                                                  Vevent("SUMMARY:After the nesting"));
        QTest::newRow("nested, then closed") << deepClosed << 1 << 0 << "nested" << "What: After the nesting";

        // Lines that cost libical in proportion to the square of their number
        // or length, or that it reads with a value of another kind.
        QTest::newRow("many unreadable start times")
            << Ics("", Vevent("SUMMARY:Bad times\n" + Repeated("DTSTART:x\n", 3 << 20))) << 1 << 0 << "cannot be read"
            << "What: Bad times";
        // 100 extra parameters, then 500 dates of 9 bytes each plus one more: 501 dates per line.
        // The line is then repeated to about 3 MiB.
        QByteArray exdate = "EXDATE";
        for (int i = 0; i < 100; ++i)
            exdate += ";X-P=1";
        exdate += ":" + Repeated("20221206,", 500 * 9) + "20221207\n";
        QTest::newRow("dates of many parameters, many times")
            << Ics("", Vevent("SUMMARY:Dates\nDTSTART;VALUE=DATE:20221205\nRRULE:FREQ=DAILY\n" + Repeated(exdate, 3 << 20)))
            << 1 << 0 << "parameters are left out" << "What: Dates";
        // 499 copies plus the final date give 500 dates per line; the damage mentions more dates,
        // and the words still count cancelled dates.
        QByteArray dates = "EXDATE:" + Repeated("20221206,", 499 * 9) + "20221207\n";
        QTest::newRow("many dates")
            << Ics("", Vevent("SUMMARY:Dates\nDTSTART;VALUE=DATE:20221205\nRRULE:FREQ=DAILY\n" + Repeated(dates, 3 << 20)))
            << 1 << 0 << "more dates" << "cancelled";
        // A single unreadable date repeated to about 3 MiB: one event, with damage saying a value
        // cannot be read.
        QTest::newRow("many bad dates")
            << Ics("", Vevent("SUMMARY:Dates\nDTSTART;VALUE=DATE:20221205\nRRULE:FREQ=DAILY\n" + Repeated("EXDATE:x\n", 3 << 20)))
            << 1 << 0 << "cannot be read" << "What: Dates";
        // One 3 MiB line within the 4 MiB budget is not damage: the event reads with its long
        // summary.
        QTest::newRow("one line of 3 MiB") << Ics("", Vevent("SUMMARY:" + QByteArray(3 << 20, 's'))) << 1 << 0 << ""
                                           << "What: sss";
        // 3 MiB with no line end is not taken as iCalendar at all.
        QTest::newRow("3 MiB without a line end") << QByteArray(3 << 20, 'a') << 0 << 0 << "no iCalendar" << "";
        // Each attendee line carries 30 parameters of 6 bytes, and the lines are repeated to about
        // 3 MiB. No damage is expected.
        QTest::newRow("many attendees of many parameters")
            << Ics("", Vevent("SUMMARY:Many\n" + Repeated("ATTENDEE;" + Repeated("X-A=1;", 30 * 6) + "X:mailto:a@example.org\n", 3 << 20)))
            << 1 << 0 << "" << "What: Many";
        // Two calendars. The second's zone gives its TZID as an INTEGER value that its event then
        // names. Both events are kept, and the damage reports the unreadable values.
        QTest::newRow("values of other kinds")
            << Ics("", Vevent("SUMMARY;VALUE=INTEGER:5\nLOCATION;VALUE=BOOLEAN:TRUE\nDTSTART;VALUE=TEXT:20221205T100000Z\n"
                             "DTEND;VALUE=INTEGER:7\nDURATION;VALUE=TEXT:PT1H\nSTATUS;VALUE=INTEGER:1\nUID;VALUE=INTEGER:1\n"
                             "ORGANIZER;VALUE=INTEGER:9\nATTENDEE;VALUE=DATE:20221205\nATTENDEE;VALUE=RECUR:FREQ=DAILY\n"
                             "RRULE;VALUE=TEXT:FREQ=DAILY\nEXDATE;VALUE=TEXT:x\nRECURRENCE-ID;VALUE=TEXT:x")) +
                   Ics("", "BEGIN:VTIMEZONE\nTZID;VALUE=INTEGER:4\nBEGIN:STANDARD\nTZOFFSETTO;VALUE=TEXT:+0100\n"
                           "TZOFFSETFROM;VALUE=INTEGER:1\nDTSTART;VALUE=TEXT:x\nRDATE;VALUE=TEXT:y\nRRULE;VALUE=INTEGER:1\n"
                           "END:STANDARD\nEND:VTIMEZONE\n" +
                           Vevent("DTSTART;TZID=4:20221205T100000"))
            << 2 << 0 << "cannot be read" << "";
        // A second of 60, a huge duration and out-of-range rule parts. The event is kept, and its
        // start is still shown as Fri 31 Dec 9999, 23:59.
        QTest::newRow("numbers out of range")
            << Ics("", Vevent("DTSTART:99991231T235960Z\nDURATION:P99999999W\nRRULE:FREQ=YEARLY;INTERVAL=99999;COUNT=99999999999;"
                             "BYSETPOS=-999;BYMONTHDAY=99;BYMONTH=13;BYDAY=99MO\nEXDATE:00000000"))
            << 1 << 0 << "cannot be read" << "Fri 31 Dec 9999, 23:59";
    }

    // Besides the counts and damage, every row's HTML must hold only block tags, and it must name
    // the left-out count when there is one.
    void budgets()
    {
        QFETCH(QByteArray, ics);
        QFETCH(int, events);
        QFETCH(int, eventsLeftOut);
        QFETCH(QString, damage);
        QFETCH(QString, firstWords);
        const CalendarContent content = ReadICalendar(ics);
        QCOMPARE(int(content.events.size()), events);
        QCOMPARE(content.eventsLeftOut, eventsLeftOut);
        // An empty expected damage demands exactly none; otherwise only a part of the damage text
        // must match.
        if (damage.isEmpty())
            QCOMPARE(content.damage, QString());
        else
            QVERIFY2(content.damage.contains(damage), qPrintable(content.damage));
        if (!firstWords.isEmpty()) {
            // Joined with LF so firstWords can span several entries, as heading plus summary do.
            const QString words = Words(content).join(u'\n');
            QVERIFY2(words.contains(firstWords), qPrintable(words.left(2000)));
        }
        // Given the left-out count so the HTML can say how many events it does not show.
        const QString html = EventsHtml(content.events, content.eventsLeftOut);
        if (eventsLeftOut > 0)
            QVERIFY(html.contains(QStringLiteral("[%1 more events of this calendar not shown.]").arg(eventsLeftOut)));
        for (const QString& tag : TagsOf(html))
            QVERIFY2(BlockTags.contains(tag), qPrintable(tag));
    }

    // A TZID is a name, never a path: zones named like a file of this machine
    // (FIFOs here, which tell when someone opens them) are not opened, by the
    // reader nor by libical or QTimeZone on its behalf.
    void zoneNamesOpenNoFile()
    {
        // Both "zone" and "zone.ics" are FIFOs, with a watcher on each started before the read.
        // Any open of either by the reader, or by the libraries it calls, is then seen.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("zone")));
        // A FIFO, not a file, so an open for reading is detected, and it cannot block for good
        // while the watcher runs.
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        QVERIFY(::mkfifo((fifo + ".ics").constData(), 0600) == 0);
        FifoWatch plain(fifo);
        FifoWatch ics(fifo + ".ics");
        // An absolute path, a path climbing with "..", and two forms that put a fixed prefix
        // before the absolute path.
        const QByteArrayList tzids{fifo, "../../../../../../../.." + fifo, "/freeassociation.sourceforge.net" + fifo,
                                   "/citadel.org/20190914_1" + fifo};
        QByteArray events;
        // Each name is used twice per event, unquoted on DTSTART and quoted on DTEND.
        for (const QByteArray& tzid : tzids)
            events += Vevent("DTSTART;TZID=" + tzid + ":20221205T100000\nDTEND;TZID=\"" + tzid + "\":20221205T110000");
        const CalendarContent content = ReadICalendar(Ics("", events));
        // One event is kept per name, and every start falls back to a floating time.
        QCOMPARE(content.events.size(), size_t(tzids.size()));
        for (const auto& event : content.events)
            QCOMPARE(event.start.zone, EventTime::Zone::Floating);
        // finish stops and joins each watcher and tells whether anything opened its FIFO during
        // the read.
        QVERIFY(!plain.finish());
        QVERIFY(!ics.finish());
    }

    // libical's error number and its setting of errors as fatal are global:
    // a calendar read leaves no error behind, and one read while another user
    // made errors fatal still returns.
    void errorState()
    {
        // Errors are made fatal and a stale error number is planted before the read, so the read
        // must cope with both.
        icalerror_set_errors_are_fatal(1);
        icalerrno = ICAL_NEWFAILED_ERROR;
        // A bad start, a summary of another value kind, an unknown frequency, an unknown role with
        // an empty parameter name, and garbage after the calendar's end.
        const CalendarContent broken = ReadICalendar(
            Ics("", Vevent("DTSTART:x\nSUMMARY;VALUE=INTEGER:x\nRRULE:FREQ=NEVER\nATTENDEE;ROLE=ZZZ;=:x")) + "garbage\r\n");
        QCOMPARE(broken.events.size(), size_t(1));
        QVERIFY(!broken.damage.isEmpty());
        // The test expects the read to leave no error number behind.
        QCOMPARE(icalerrno, ICAL_NO_ERROR);
        // The expected setting after the read is 0, not the 1 set before it.
        QCOMPARE(icalerror_get_errors_are_fatal(), 0);
        // A second, well-formed read shows that no error state carries over from the broken one.
        const CalendarContent good = ReadICalendar(Ics("", Vevent("SUMMARY:Fine\nDTSTART:20221205T100000Z")));
        QCOMPARE(good.damage, QString());
        QCOMPARE(icalerrno, ICAL_NO_ERROR);
    }
};

// Creates the application object the Qt test needs and runs every private slot in turn.
QTEST_MAIN(TestICalendar)
#include "tst_icalendar.moc"
