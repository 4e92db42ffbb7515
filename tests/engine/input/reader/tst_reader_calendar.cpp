// Invitations in MIME: a message's calendar (a text/calendar part, an .ics
// attachment) shows as its event block right after the header block, whether
// the preparation or the engine wrote that block; the same calendar sent twice
// shows once; the .ics file stays on the list of attachments; the calendar's
// text is never shown raw.

#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "tests/common/RecordingMessageBoxes.h"

#include "convert/common/HeaderScan.h"
#include "convert/common/MessagePreparation.h"
#include "support/GuardedSteps.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

const QByteArray Calendar = "BEGIN:VCALENDAR\r\n"
                            "VERSION:2.0\r\n"
                            "PRODID:-//Example//Test//EN\r\n"
                            "METHOD:REQUEST\r\n"
                            "BEGIN:VEVENT\r\n"
                            "UID:sprint-42@example.org\r\n"
                            "DTSTAMP:20240601T080000Z\r\n"
                            "DTSTART:20240604T080000Z\r\n"
                            "DTEND:20240604T090000Z\r\n"
                            "SUMMARY:Sprint review\r\n"
                            "LOCATION:Room 7\r\n"
                            "ORGANIZER;CN=Ana Lead:mailto:ana@example.org\r\n"
                            "ATTENDEE;CN=Bo Dev;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION:mailto:bo@example.org\r\n"
                            "END:VEVENT\r\n"
                            "END:VCALENDAR\r\n";

const QByteArray Head = "From: Ana Lead <ana@example.org>\n"
                        "To: bo@example.org\n"
                        "Subject: Invitation: Sprint review\n"
                        "Date: Sat, 1 Jun 2024 10:00:00 +0200\n"
                        "MIME-Version: 1.0\n";

// Builds a multipart/mixed message whose multipart/alternative holds the body in the given type
// and then a text/calendar part, followed by a base64 application/ics attachment named invite.ics.
// The same calendar therefore arrives twice, which is what the "shows once" check relies on.
QByteArray alternativeWithIcs(const QByteArray& htmlOrText, const QByteArray& type)
{
    // crlf wraps only the LF-only header and boundary fragments. Calendar is spliced in between
    // them untouched because its lines already end in CRLF, and its base64 form is one unbroken
    // line.
    return crlf(Head + "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
                       "--outer\n"
                       "Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
                       "--alt\n"
                       "Content-Type: " + type + "; charset=utf-8\n\n" + htmlOrText + "\n"
                       "--alt\n"
                       "Content-Type: text/calendar; charset=utf-8; method=REQUEST\n\n") +
           Calendar +
           crlf("--alt--\n"
                "--outer\n"
                "Content-Type: application/ics; name=\"invite.ics\"\n"
                "Content-Disposition: attachment; filename=\"invite.ics\"\n"
                "Content-Transfer-Encoding: base64\n\n") +
           Calendar.toBase64() + crlf("\n--outer--\n");
}

// The document of the message as a conversion makes it: prepared first.
QString converted(const QByteArray& message)
{
    // The boxes and the guarded run collect whatever the two preparation steps report, so a
    // conversion problem does not stop the test here.
    RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QStringLiteral("test"));
    // The header lines are scanned from the same raw bytes that InsertHeaderBlock then rewrites,
    // so the scan and the message it describes always match.
    const QByteArray prepared = InsertHeaderBlock(message, ScanHeaderLines(message, run), run);
    return plain(open(prepared));
}

} // namespace

class ReaderCalendar : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a message with whether it goes through converted(), where the preparation
    // writes the header block, or straight to open(), where the engine writes its own header
    // lines. Only the "calendar alone" row has no invite.ics attachment and no body text.
    void eventBlockFollowsHeaderBlock_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("prepared");
        QTest::newRow("html body, prepared")
            << alternativeWithIcs("<html><body><p>Please come.</p></body></html>", "text/html") << true;
        QTest::newRow("html body, header lines of the engine")
            << alternativeWithIcs("<html><body><p>Please come.</p></body></html>", "text/html") << false;
        QTest::newRow("text body, prepared") << alternativeWithIcs("Please come.", "text/plain") << true;
        QTest::newRow("calendar alone")
            << crlf(Head + "Content-Type: text/calendar; method=REQUEST; charset=utf-8\n\n") + Calendar << true;
    }
    void eventBlockFollowsHeaderBlock()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, prepared);
        // Both paths must give the same layout; the rest of the test does not know which one ran.
        const QString text = prepared ? converted(message) : plain(open(message));
        // "Date: " is only a prefix, so the date's format is not pinned. The other entries are the
        // event lines the calendar must produce from SUMMARY, DTSTART/DTEND, LOCATION and the
        // ATTENDEE's name, role and answer state.
        const QStringList inOrder{QStringLiteral("From: Ana Lead [ana@example.org]"), QStringLiteral("Date: "),
                                  QStringLiteral("Meeting request"), QStringLiteral("Sprint review"),
                                  QStringLiteral("Tue 4 Jun 2024, 08:00 \u2013 09:00 UTC"), QStringLiteral("Room 7"),
                                  QStringLiteral("Bo Dev [bo@example.org] (required, no answer yet)")};
        // Each search starts where the previous match ended, so the order is enforced. For
        // example, if "Room 7" came before "Sprint review", the search for "Room 7" would begin
        // past it and fail.
        qsizetype at = 0;
        for (const QString& part : inOrder) {
            const qsizetype found = text.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("no \"%1\" after %2 in:\n%3").arg(part).arg(at).arg(text)));
            at = found + part.size();
        }
        // The body is optional because the calendar-alone row has none. When the body is present,
        // it must begin after the last event line, that is, after the whole event block.
        if (text.contains(QLatin1String("Please come.")))
            QVERIFY2(text.indexOf(QLatin1String("Please come.")) > at, qPrintable(text));
        // Once, though the calendar comes twice; never as its raw text.
        QCOMPARE(text.count(QLatin1String("Meeting request")), 1);
        // Any VEVENT marker in the text would mean the calendar part or attachment was also shown
        // raw.
        QVERIFY2(!text.contains(QLatin1String("BEGIN:VEVENT")), qPrintable(text));
        // The raw message bytes decide the expected count: rows built by alternativeWithIcs must
        // list invite.ics exactly once, and the calendar-alone row must list no attachments line
        // with it.
        QCOMPARE(text.count(QLatin1String("Attachments: invite.ics")), message.contains("invite.ics") ? 1 : 0);
    }

    // An attached message shows its own invitation after its own header lines.
    void attachedMessageShowsItsOwnEvent()
    {
        // The outer message has no calendar of its own. The invitation sits wholly inside the
        // message/rfc822 part, with the same Head and Calendar as the other tests.
        const QByteArray message = crlf("From: fwd@example.org\nTo: x@example.org\nSubject: Fwd\n"
                                        "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"m\"\n\n"
                                        "--m\nContent-Type: text/plain\n\nForwarded below.\n"
                                        "--m\nContent-Type: message/rfc822\n\n") +
                                   crlf(Head + "Content-Type: text/calendar; method=REQUEST\n\n") + Calendar +
                                   crlf("\n--m--\n");
        const QString text = converted(message);
        const qsizetype below = text.indexOf(QLatin1String("Forwarded below."));
        const qsizetype inner = text.indexOf(QLatin1String("Subject: Invitation: Sprint review"));
        const qsizetype block = text.indexOf(QLatin1String("Meeting request"));
        // The event block must come after the inner Subject line, not after the outer header
        // block, and the inner message must come after the forwarding text.
        QVERIFY2(below >= 0 && inner > below && block > inner, qPrintable(text));
    }

    // A calendar that cannot be read says so where its block would be.
    void unreadableCalendarSaysWhy()
    {
        // broken.ics begins a VCALENDAR but has no END and no event. It is a named attachment, so
        // the test can check the note by file name.
        const QByteArray message =
            crlf(Head + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nHello.\n"
                        "--b\nContent-Type: text/calendar; name=\"broken.ics\"\nContent-Disposition: attachment; filename=\"broken.ics\"\n\n"
                        "BEGIN:VCALENDAR\nthis is not a calendar\n--b--\n");
        const QString text = converted(message);
        QVERIFY2(text.contains(QLatin1String("The calendar broken.ics cannot be read")), qPrintable(text));
        // A calendar that cannot be read still stays on the list of attachments.
        QVERIFY2(text.contains(QLatin1String("Attachments: broken.ics")), qPrintable(text));
    }
};

// QTEST_MAIN builds the application object and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ReaderCalendar)
#include "tst_reader_calendar.moc"
