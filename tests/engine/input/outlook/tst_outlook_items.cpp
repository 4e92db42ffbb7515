// Outlook items beyond mail as documents: appointments and meeting items with
// their event block (time zone, recurrence, attendees), contacts, tasks and
// notes with theirs, the four labels of the header block on every item, 8-bit
// strings in the item's own code page; and the readers of the recurrence
// pattern and time-zone blobs on good and damaged bytes.
#include "OutlookFixtures.h"

#include "convert/common/HeaderScan.h"
#include "convert/common/MessagePreparation.h"
#include "engine/input/OpenDocument.h"
#include "engine/input/calendar/RecurrenceWords.h"
#include "engine/input/outlook/OutlookInput.h"
#include "engine/input/outlook/Properties.h"
#include "engine/input/outlook/RecurrencePattern.h"
#include "engine/input/outlook/TimeZoneRules.h"
#include "support/GuardedSteps.h"
#include "tests/common/RecordingMessageBoxes.h"

#include <QTest>

using namespace qm;
using namespace qm::engine::outlook;
using namespace qm::test::outlook;

namespace {

// An item and its named properties, numbered as they are first used.
class Item {
public:
    // The message class is always the first property, so every item carries its class whatever is
    // added after it.
    explicit Item(const QString& messageClass) { message.props.push_back(Unicode(pid::MessageClass, messageClass)); }

    // Returns the item itself, so properties are added in one chain; the order of the chain is the
    // order of the property list.
    Item& add(Prop p)
    {
        message.props.push_back(std::move(p));
        return *this;
    }
    // The id of a named property of the set, given one when first asked for.
    quint16 named(const QByteArray& guid, quint32 number)
    {
        // A property set and number already asked for returns its old id, so asking twice for the
        // same property never adds a second map entry.
        for (const NamedProp& n : message.named)
            if (n.guid == guid && n.number == number)
                return n.id;
        // Ids count up from 0x8000 in the order properties are first asked for. In appointment(),
        // Location gets 0x8000, the start 0x8001, the end 0x8002 and the zone definition 0x8003.
        const quint16 id = quint16(0x8000 + message.named.size());
        message.named.push_back({id, guid, number, {}});
        return id;
    }

    // The message the fixtures write out: its properties, its map of named properties, and the
    // recipients and attachments the rows set directly.
    Message message;
};

// Monday 2 January 2023, 09:00 UTC. In the Central European winter (UTC+1) this reads 10:00, which
// is what the appointment rows expect.
const QDateTime Monday9Utc(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC);

// Central European time: UTC+1, UTC+2 from the last Sunday of March to the last of October.
const ZoneChange ToWinterTime{10, 5, 0, 3};
// Read as month, which Sunday (5 is the last), weekday (0 is Sunday) and hour. The comments on the
// zone rows confirm the hours: 02:00 local in March and 03:00 in October.
const ZoneChange ToSummerTime{3, 5, 0, 2};

// The common appointment behind several rows. Only the message class differs, so the heading of
// the block ("Appointment", "Meeting cancelled", the reply) is all those rows tell apart.
Item appointment(const QString& messageClass)
{
    Item item(messageClass);
    // Each named() call inside the chain runs before its add(), so the ids are numbered in the
    // order the chain asks for them.
    item.add(Unicode(pid::Subject, QStringLiteral("Team sync")))
        .add(Unicode(pid::Body, QStringLiteral("Agenda: the week ahead.")))
        .add(Unicode(item.named(PsetidAppointment(), lid::Location), QStringLiteral("Room 4")))
        .add(Time(item.named(PsetidAppointment(), lid::AppointmentStartWhole), Monday9Utc))
        .add(Time(item.named(PsetidAppointment(), lid::AppointmentEndWhole), Monday9Utc.addSecs(3600)))
        .add(Binary(item.named(PsetidAppointment(), lid::TimeZoneDefinitionStartDisplay),
                    ZoneDefinitionBlob(QStringLiteral("W. Europe Standard Time"), -60, -60, ToWinterTime, ToSummerTime)));
    // A one-hour meeting that starts and ends on the Monday, with its zone given as a full
    // definition rather than a single-rule struct.
    return item;
}

// Goes the way a dropped .msg goes: into MIME, a header block inserted from its scanned header
// lines, then opened as a document. Only the plain text is returned.
QString render(const QByteArray& msg)
{
    const QByteArray mime = engine::OutlookMessageAsMime(msg);
    test::RecordingMessageBoxes boxes;
    // Messages raised during the steps go into the recording boxes, not onto the screen.
    GuardedSteps run(boxes, QStringLiteral("test"));
    const QByteArray prepared = InsertHeaderBlock(mime, ScanHeaderLines(mime, run), run);
    return engine::OpenDocumentFromBytes(prepared).text->toPlainText();
}

} // namespace

class TestOutlookItems : public QObject {
    Q_OBJECT

private slots:
    // Each item: what its document shows, in this order.
    void items_data()
    {
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QStringList>("inOrder");

        // A weekly series on Mondays, six times from 2 January, with two occurrences taken out of
        // the plain pattern.
        Item recurring = appointment(QStringLiteral("IPM.Appointment"));
        RecurrenceBlob weekly;
        weekly.weekdays = 0x02; // Monday
        // The end type this row pairs with a count of occurrences; the expected words read "6
        // times".
        weekly.endType = 0x2022;
        weekly.occurrences = 6;
        weekly.start = QDate(2023, 1, 2);
        // 16 January is both deleted and modified, so it counts as changed and only 9 January
        // counts as cancelled. Together that gives "2 exceptions: 1 cancelled, 1 changed".
        weekly.deleted = {QDate(2023, 1, 9), QDate(2023, 1, 16)};
        weekly.modified = {QDate(2023, 1, 16)};
        recurring.add(Binary(recurring.named(PsetidAppointment(), lid::AppointmentRecur), WriteRecurrenceBlob(weekly)))
            .add(Boolean(recurring.named(PsetidAppointment(), lid::Recurring), true));
        // The labels come first and empty ("From:\n"), since this item has no sender, recipients
        // or date. The times follow: 09:00 UTC is shown as 10:00 local first, then in UTC.
        QTest::newRow("appointment with recurrence and exceptions")
            << WriteMsg(recurring.message)
            << QStringList{QStringLiteral("From:\n"), QStringLiteral("To:\n"), QStringLiteral("Subject: Team sync"),
                           QStringLiteral("Date:\n"), QStringLiteral("Appointment"), QStringLiteral("What:"), QStringLiteral("Team sync"),
                           QStringLiteral("When:"),
                           QStringLiteral("Mon 2 Jan 2023, 10:00 \u2013 11:00 (W. Europe Standard Time, UTC+01:00); "
                                          "09:00 \u2013 10:00 UTC"),
                           QStringLiteral("Where:"), QStringLiteral("Room 4"), QStringLiteral("Repeats:"),
                           QStringLiteral("every Monday, 6 times; 2 exceptions: 1 cancelled, 1 changed"),
                           QStringLiteral("Agenda: the week ahead.")};

        // A request in summer, in the older single-rule zone of US Eastern time.
        Item request(QStringLiteral("IPM.Schedule.Meeting.Request"));
        // 14:00 UTC in July. A bias of 300 minutes with a daylight bias of -60 gives UTC-4, so the
        // start reads 10:00 local. The end, 5400 s later, reads 11:30.
        const QDateTime july(QDate(2023, 7, 10), QTime(14, 0), Qt::UTC);
        request.add(Unicode(pid::Subject, QStringLiteral("Budget review")))
            .add(Unicode(pid::SenderName, QStringLiteral("Olga Organizer")))
            .add(Unicode(pid::SenderAddressType, QStringLiteral("SMTP")))
            .add(Unicode(pid::SenderEmailAddress, QStringLiteral("olga@example.org")))
            .add(Time(pid::ClientSubmitTime, july.addDays(-7)))
            .add(Time(request.named(PsetidAppointment(), lid::AppointmentStartWhole), july))
            .add(Time(request.named(PsetidAppointment(), lid::AppointmentEndWhole), july.addSecs(5400)))
            .add(Unicode(request.named(PsetidAppointment(), lid::Location), QStringLiteral("Board room")))
            .add(Binary(request.named(PsetidAppointment(), lid::TimeZoneStruct),
                        ZoneStructBlob(300, -60, ZoneChange{11, 1, 0, 2}, ZoneChange{3, 2, 0, 2})))
            .add(Unicode(request.named(PsetidAppointment(), lid::TimeZoneDescription),
                         QStringLiteral("(UTC-05:00) Eastern Time (US & Canada)")));
        // The default recipient type puts Ann in To:; a track status of 3 is expected to read
        // "accepted".
        std::vector<Prop> ann = Recipient(QStringLiteral("Ann Reader"), QStringLiteral("ann@example.org"));
        ann.push_back(Long(pid::RecipientTrackStatus, 3));
        // Recipient type 2 is expected to read "optional" and track status 5 "no answer yet".
        std::vector<Prop> carl = Recipient(QStringLiteral("Carl Copy"), QStringLiteral("carl@example.org"), 2);
        carl.push_back(Long(pid::RecipientTrackStatus, 5));
        request.message.recipients = {ann, carl};
        // The organizer comes from the sender properties, as in the From: line. The attendees are
        // listed in the order of the recipient table.
        QTest::newRow("meeting request")
            << WriteMsg(request.message)
            << QStringList{QStringLiteral("From: Olga Organizer [olga@example.org]"),
                           QStringLiteral("To: Ann Reader [ann@example.org]"), QStringLiteral("Meeting request"),
                           QStringLiteral("Budget review"),
                           QStringLiteral("Mon 10 Jul 2023, 10:00 \u2013 11:30 (Eastern Time (US & Canada), UTC-04:00); "
                                          "14:00 \u2013 15:30 UTC"),
                           QStringLiteral("Board room"), QStringLiteral("Organizer:"), QStringLiteral("Olga Organizer [olga@example.org]"),
                           QStringLiteral("Attendees:"), QStringLiteral("Ann Reader [ann@example.org] (required, accepted)"),
                           QStringLiteral("Carl Copy [carl@example.org] (optional, no answer yet)")};

        // Same appointment, cancellation class: its heading reads "Meeting cancelled" and the
        // subject stays.
        Item cancelled = appointment(QStringLiteral("IPM.Schedule.Meeting.Canceled"));
        QTest::newRow("cancellation") << WriteMsg(cancelled.message)
                                      << QStringList{QStringLiteral("Meeting cancelled"), QStringLiteral("Team sync")};
        // A positive response class, expected to read "accepted" in the heading, with the location
        // still shown.
        Item accepted = appointment(QStringLiteral("IPM.Schedule.Meeting.Resp.Pos"));
        QTest::newRow("reply") << WriteMsg(accepted.message)
                               << QStringList{QStringLiteral("Reply to a meeting request: accepted"), QStringLiteral("Room 4")};

        // An appointment attached to a mail shows its block in its place.
        Item mail(QStringLiteral("IPM.Note"));
        mail.add(Unicode(pid::Subject, QStringLiteral("Fwd: Team sync"))).add(Unicode(pid::Body, QStringLiteral("See below.")));
        // The attachment's display name and the embedded item's subject are the same here, so the
        // row shows only the embedded message's own header block.
        Message::Attachment attachedItem;
        attachedItem.props = {Unicode(pid::DisplayName, QStringLiteral("Team sync"))};
        Item inner = appointment(QStringLiteral("IPM.Appointment"));
        // The inner item's ids, 0x8000 and up, only mean anything through this map. The mail asks
        // for no named properties of its own, so nothing clashes.
        mail.message.named = inner.message.named; // one map for the file
        // make_shared copies inner.message here, so later changes to inner do not reach the
        // attachment.
        attachedItem.embedded = std::make_shared<Message>(inner.message);
        mail.message.attachments = {attachedItem};
        QTest::newRow("appointment attached to a mail")
            << WriteMsg(mail.message)
            << QStringList{QStringLiteral("Subject: Fwd: Team sync"), QStringLiteral("See below."), QStringLiteral("Subject: Team sync"),
                           QStringLiteral("Appointment"), QStringLiteral("Mon 2 Jan 2023, 10:00"), QStringLiteral("Agenda: the week ahead.")};

        // The start, 28 Feb 23:00 UTC, is 1 March 00:00 in UTC+1. The end, 2 March 23:00 UTC, is 3
        // March 00:00. The end is exclusive, so the last day shown is Thursday 2 March.
        Item allDay(QStringLiteral("IPM.Appointment"));
        allDay.add(Unicode(pid::Subject, QStringLiteral("Offsite")))
            .add(Boolean(allDay.named(PsetidAppointment(), lid::AppointmentSubType), true))
            .add(Time(allDay.named(PsetidAppointment(), lid::AppointmentStartWhole), QDateTime(QDate(2023, 2, 28), QTime(23, 0), Qt::UTC)))
            .add(Time(allDay.named(PsetidAppointment(), lid::AppointmentEndWhole), QDateTime(QDate(2023, 3, 2), QTime(23, 0), Qt::UTC)))
            .add(Binary(allDay.named(PsetidAppointment(), lid::TimeZoneDefinitionStartDisplay),
                        ZoneDefinitionBlob(QStringLiteral("W. Europe Standard Time"), -60, -60, ToWinterTime, ToSummerTime)));
        QTest::newRow("all-day event of two days")
            << WriteMsg(allDay.message) << QStringList{QStringLiteral("Wed 1 Mar 2023 \u2013 Thu 2 Mar 2023 (all day)")};

        // A contact: the header block keeps only the labels the item fills, and the contact block
        // follows with its fields in a fixed order.
        Item contact(QStringLiteral("IPM.Contact"));
        contact.add(Unicode(pid::Subject, QStringLiteral("Dana Example")))
            .add(Unicode(pid::DisplayName, QStringLiteral("Dana Example")))
            .add(Unicode(pid::CompanyName, QStringLiteral("Example Works")))
            .add(Unicode(pid::Title, QStringLiteral("Chief Engineer")))
            .add(Unicode(pid::BusinessTelephone, QStringLiteral("+49 30 1234567")))
            .add(Unicode(pid::MobileTelephone, QStringLiteral("+49 170 7654321")))
            .add(Unicode(contact.named(PsetidAddress(), lid::Email1Address), QStringLiteral("dana@example.org")))
            .add(Unicode(contact.named(PsetidAddress(), lid::Email1DisplayName), QStringLiteral("Dana Example (dana@example.org)")))
            .add(Unicode(contact.named(PsetidAddress(), lid::WorkAddress), QStringLiteral("Hauptstra\u00DFe 1\r\n10115 Berlin\r\nGermany")))
            .add(Unicode(pid::BusinessHomePage, QStringLiteral("https://example.org/dana")))
            .add(Time(pid::Birthday, QDateTime(QDate(1980, 6, 14), QTime(22, 0), Qt::UTC)));
        QTest::newRow("contact")
            << WriteMsg(contact.message)
            << QStringList{QStringLiteral("From:\n"), QStringLiteral("Subject: Dana Example"), QStringLiteral("Contact"),
                           QStringLiteral("Name:"), QStringLiteral("Dana Example"), QStringLiteral("Company:"), QStringLiteral("Example Works"),
                           QStringLiteral("Job title:"), QStringLiteral("Chief Engineer"), QStringLiteral("E-mail:"),
                           QStringLiteral("dana@example.org"), QStringLiteral("Business phone:"), QStringLiteral("+49 30 1234567"),
                           QStringLiteral("Mobile phone:"), QStringLiteral("+49 170 7654321"), QStringLiteral("Business address:"),
                           QStringLiteral("Hauptstra\u00DFe 1"), QStringLiteral("10115 Berlin"), QStringLiteral("Germany"),
                           QStringLiteral("Web page:"), QStringLiteral("https://example.org/dana"), QStringLiteral("Birthday:"),
                           QStringLiteral("Sun 15 Jun 1980")};

        // Due at midnight UTC. The expected status word for 1 is "in progress", and the fraction
        // 0.25 should read "25 %".
        Item task(QStringLiteral("IPM.Task"));
        task.add(Unicode(pid::Subject, QStringLiteral("File the report")))
            .add(Time(task.named(PsetidTask(), lid::TaskDueDate), QDateTime(QDate(2023, 5, 31), QTime(0, 0), Qt::UTC)))
            .add(Long(task.named(PsetidTask(), lid::TaskStatus), 1))
            .add(Double(task.named(PsetidTask(), lid::PercentComplete), 0.25));
        QTest::newRow("task") << WriteMsg(task.message)
                              << QStringList{QStringLiteral("Task"), QStringLiteral("Due:"), QStringLiteral("Wed 31 May 2023"),
                                             QStringLiteral("Status:"), QStringLiteral("in progress"), QStringLiteral("Done:"),
                                             QStringLiteral("25 %")};

        // A note colour of 3 is expected to read "yellow", and the body follows the block.
        Item note(QStringLiteral("IPM.StickyNote"));
        note.add(Unicode(pid::Subject, QStringLiteral("Call the plumber")))
            .add(Unicode(pid::Body, QStringLiteral("Call the plumber about the sink.")))
            .add(Long(note.named(PsetidNote(), lid::NoteColor), 3));
        QTest::newRow("note") << WriteMsg(note.message)
                              << QStringList{QStringLiteral("Note"), QStringLiteral("Colour:"), QStringLiteral("yellow"),
                                             QStringLiteral("Call the plumber about the sink.")};

        // A draft: no sender, no recipients, never sent. Every label stands, empty.
        Item draft(QStringLiteral("IPM.Note"));
        // The HTML body is given as bytes, as a binary property, not as a string.
        draft.add(Unicode(pid::Subject, QStringLiteral("Unsent thoughts"))).add(Binary(pid::Html, "<html><body><p>Draft words.</p></body></html>"));
        // Every label is expected with nothing after it but the line break.
        QTest::newRow("draft without sender or recipients")
            << WriteMsg(draft.message)
            << QStringList{QStringLiteral("From:\n"), QStringLiteral("To:\n"), QStringLiteral("Subject: Unsent thoughts"),
                           QStringLiteral("Date:\n"), QStringLiteral("Draft words.")};

        // 8-bit strings in code page 932, which only the Internet code page
        // (ISO-2022-JP, for sending) and the locale tell.
        Item japanese(QStringLiteral("IPM.Note"));
        // The String8 properties hold bytes that are not UTF-16. The expected texts only come out
        // if those bytes are read in code page 932, not in the Internet code page given beside
        // them.
        japanese.add(String8(pid::Subject, "\x93\xfa\x96\x7b\x8c\xea Non Unicode \x83\x5e\x83\x43\x83\x67\x83\x8b"))
            .add(String8(pid::SenderName, "\x8e\x52\x93\x63"))
            .add(String8(pid::Body, "\x96\x7b\x95\xb6"))
            .add(Long(pid::InternetCodepage, 50220))
            .add(Long(pid::MessageLocaleId, 1041));
        QTest::newRow("ansi item in code page 932")
            << WriteMsg(japanese.message)
            << QStringList{QStringLiteral("From: \u5C71\u7530"), QStringLiteral("Subject: \u65E5\u672C\u8A9E Non Unicode \u30BF\u30A4\u30C8\u30EB"),
                           QStringLiteral("\u672C\u6587")};
        // No Internet code page at all; the locale id alone must lead to the same reading.
        Item byLocale(QStringLiteral("IPM.Note"));
        byLocale.add(String8(pid::Subject, "\x93\xfa\x96\x7b\x8c\xea")).add(Long(pid::MessageLocaleId, 1041));
        QTest::newRow("ansi item known by its locale alone")
            << WriteMsg(byLocale.message) << QStringList{QStringLiteral("Subject: \u65E5\u672C\u8A9E")};
    }

    void items()
    {
        QFETCH(QByteArray, msg);
        QFETCH(QStringList, inOrder);
        // The whole search runs on the rendered plain text, labels included.
        const QString text = render(msg);
        qsizetype at = 0;
        // Each part must be found after the end of the one before it, so the list checks order as
        // well as presence. A part that also appears earlier in the text cannot be matched there.
        for (const QString& part : inOrder) {
            const qsizetype found = text.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("no \"%1\" after position %2 in:\n%3").arg(part).arg(at).arg(text)));
            at = found + part.size();
        }
    }

    // The recurrence pattern in words, and damaged patterns refused with a reason.
    void recurrencePatterns_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<QString>("words"); // empty: damaged
        // Every pattern starts on 1 March 2022. The yearly rows expect "March", the month of this
        // start date.
        const auto pattern = [](quint16 frequency, quint16 type, quint32 period, quint32 weekdays, quint32 day) {
            RecurrenceBlob r;
            r.frequency = frequency;
            r.patternType = type;
            r.period = period;
            r.weekdays = weekdays;
            r.day = day;
            r.start = QDate(2022, 3, 1);
            return r;
        };
        // For daily patterns the period counts minutes: 1440 is every day, and the next row's 3 *
        // 1440 reads "every 3 days".
        RecurrenceBlob daily = pattern(0x200A, 0, 1440, 0, 0);
        // The end type this row pairs with an end date, which reads "until 12 Dec 2022".
        daily.endType = 0x2021;
        daily.end = QDate(2022, 12, 12);
        QTest::newRow("every day until a date") << WriteRecurrenceBlob(daily) << "every day until 12 Dec 2022";
        QTest::newRow("every 3 days") << WriteRecurrenceBlob(pattern(0x200A, 0, 3 * 1440, 0, 0)) << "every 3 days";
        // Weekday bits 0x02 through 0x20 (0x3E) read as every weekday. Bit 0x02 is Monday and bit
        // 0x20 is Friday, by the other rows.
        QTest::newRow("every weekday") << WriteRecurrenceBlob(pattern(0x200A, 1, 1, 0x3E, 0)) << "every weekday";
        // Mask 0x0A is bits 0x02 and 0x08, which the expected words name Monday and Wednesday. The
        // period of 2 makes it every second week.
        RecurrenceBlob twice = pattern(0x200B, 1, 2, 0x0A, 0);
        twice.endType = 0x2022;
        twice.occurrences = 10;
        QTest::newRow("every 2 weeks on two days") << WriteRecurrenceBlob(twice) << "every 2 weeks on Monday and Wednesday, 10 times";
        QTest::newRow("monthly on a day") << WriteRecurrenceBlob(pattern(0x200C, 2, 1, 0, 15)) << "every month on day 15";
        // Here the day field is the week in the month: 2 reads "second", 5 (next row) reads
        // "last".
        QTest::newRow("monthly on the second Tuesday") << WriteRecurrenceBlob(pattern(0x200C, 3, 1, 0x04, 2)) << "every month on the second Tuesday";
        QTest::newRow("every 3 months on the last Friday") << WriteRecurrenceBlob(pattern(0x200C, 3, 3, 0x20, 5)) << "every 3 months on the last Friday";
        // Pattern type 4 with day 31 reads "the last day" rather than "day 31".
        QTest::newRow("monthly on the last day") << WriteRecurrenceBlob(pattern(0x200C, 4, 1, 0, 31)) << "every month on the last day";
        QTest::newRow("yearly on a day") << WriteRecurrenceBlob(pattern(0x200D, 2, 12, 0, 12)) << "every year on 12 March";
        QTest::newRow("yearly on the first Sunday") << WriteRecurrenceBlob(pattern(0x200D, 3, 12, 0x01, 1)) << "every year on the first Sunday of March";
        // No end type is set, so the words name no end. The deleted and modified dates give the
        // exception count as in the appointment row.
        RecurrenceBlob counted = pattern(0x200B, 1, 1, 0x02, 0);
        counted.deleted = {QDate(2022, 3, 7), QDate(2022, 3, 14), QDate(2022, 3, 21)};
        counted.modified = {QDate(2022, 3, 21)};
        QTest::newRow("exceptions") << WriteRecurrenceBlob(counted) << "every Monday; 3 exceptions: 2 cancelled, 1 changed";

        // Every damaged row below starts from these bytes, except the last, so each row breaks
        // exactly one thing.
        const QByteArray good = WriteRecurrenceBlob(counted);
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("cut in its header") << good.left(10) << "";
        // 44 bytes reach past the start of the deleted days but not their end.
        QTest::newRow("cut in its deleted days") << good.left(44) << "";
        QByteArray version = good;
        version[0] = 0x05;
        QTest::newRow("unknown version") << version << "";
        QByteArray type = good;
        type[6] = 0x09;
        QTest::newRow("unknown pattern type") << type << "";
        // A count of deleted days that the bytes cannot hold is refused before any is read.
        QByteArray count = good;
        // Four bytes at offset 38, the count of deleted days, are set to a huge value. The reader
        // must refuse it by comparing it with the bytes left, before reading any day.
        count.replace(38, 4, QByteArray("\xff\xff\xff\x7f", 4));
        QTest::newRow("count past its end") << count << "";
        // A well-formed blob whose daily frequency comes with type 2, which the monthly rows use.
        QTest::newRow("frequency that does not go with its type") << WriteRecurrenceBlob(pattern(0x200A, 2, 1, 0, 1)) << "";
    }

    void recurrencePatterns()
    {
        QFETCH(QByteArray, blob);
        QFETCH(QString, words);
        // Each read returns the recurrence and a damage reason; an empty reason means the blob was
        // read whole.
        const RecurrencePatternRead read = ReadRecurrencePattern(blob);
        if (words.isEmpty()) {
            // On a damaged row, the message shows whatever words the partial read still gives.
            QVERIFY2(!read.damage.isEmpty(), qPrintable(engine::calendar::RecurrenceInWords(read.recurrence)));
            return;
        }
        QVERIFY2(read.damage.isEmpty(), qPrintable(read.damage));
        QCOMPARE(engine::calendar::RecurrenceInWords(read.recurrence), words);
    }

    // The offset of a zone at moments around its changes; damaged definitions
    // read as no zone, with a reason.
    void zones_data()
    {
        QTest::addColumn<QByteArray>("blob");
        QTest::addColumn<bool>("definition"); // a TZDEFINITION, else a TZSTRUCT
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<int>("offsetMinutes"); // -9999: damaged
        const QByteArray berlin = ZoneDefinitionBlob(QStringLiteral("W. Europe Standard Time"), -60, -60, ToWinterTime, ToSummerTime);
        const auto at = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
        // A bias of -60 means UTC+1, so the offset is +60 minutes in January and +120 in July.
        QTest::newRow("winter") << berlin << true << at(2023, 1, 15, 12, 0) << 60;
        QTest::newRow("summer") << berlin << true << at(2023, 7, 15, 12, 0) << 120;
        // 26 March 2023, 02:00 local standard time is 01:00 UTC.
        QTest::newRow("a minute before summer time") << berlin << true << at(2023, 3, 26, 0, 59) << 60;
        // Exactly 01:00 UTC on the last Sunday of March is already summer time, and 00:59 is not.
        QTest::newRow("summer time begins") << berlin << true << at(2023, 3, 26, 1, 0) << 120;
        // 29 October 2023, 03:00 local summer time is 01:00 UTC.
        QTest::newRow("a minute before winter time") << berlin << true << at(2023, 10, 29, 0, 59) << 120;
        // Exactly 01:00 UTC on the last Sunday of October is already winter time again.
        QTest::newRow("winter time begins") << berlin << true << at(2023, 10, 29, 1, 0) << 60;
        // The southern summer spans the turn of the year (Sydney: UTC+10, +11 from October's first Sunday to April's).
        const QByteArray sydney = ZoneStructBlob(-600, -60, ZoneChange{4, 1, 0, 3}, ZoneChange{10, 1, 0, 2});
        // The daylight rule starts in October and ends in April, so 15 January lies inside
        // daylight time: -600 - 60 gives +660 minutes.
        QTest::newRow("southern summer") << sydney << false << at(2023, 1, 15, 0, 0) << 660;
        QTest::newRow("southern winter") << sydney << false << at(2023, 7, 15, 0, 0) << 600;
        // A daylight bias of 0 with empty changes gives the standard offset all year: -540 reads
        // +540 minutes.
        QTest::newRow("no daylight time") << ZoneStructBlob(-540, 0, ZoneChange{}, ZoneChange{}) << false << at(2023, 7, 1, 0, 0) << 540;

        // 40 bytes are short of a whole struct.
        QTest::newRow("struct too short") << ZoneStructBlob(-60, -60, ToWinterTime, ToSummerTime).left(40) << false << QDateTime() << -9999;
        // -100000 minutes is far more than the 1440 minutes of a day.
        QTest::newRow("bias past a day") << ZoneStructBlob(-100000, 0, ZoneChange{}, ZoneChange{}) << false << QDateTime() << -9999;
        QByteArray version = berlin;
        version[0] = 7;
        QTest::newRow("definition of another version") << version << true << QDateTime() << -9999;
        QByteArray longName = berlin;
        // Bytes 6 and 7, which this row treats as the name's length, are set to a length longer
        // than the blob.
        longName[6] = char(0xff);
        longName[7] = char(0x7f);
        QTest::newRow("name past its end") << longName << true << QDateTime() << -9999;
        QByteArray rules = berlin;
        // Offset of the rule count: 4 + 6 + 2 × 23 − 2 = 54 for the 23-character key name. The two
        // bytes written there give a count far past the rules the blob holds.
        const qsizetype ruleCount = 4 + 6 + 2 * QStringLiteral("W. Europe Standard Time").size() - 2;
        rules[ruleCount] = char(0xE8);
        rules[ruleCount + 1] = char(0x03);
        QTest::newRow("rules past its end") << rules << true << QDateTime() << -9999;
        // One byte short of a full definition is enough to be refused.
        QTest::newRow("definition cut short") << berlin.left(berlin.size() - 1) << true << QDateTime() << -9999;
    }

    void zones()
    {
        QFETCH(QByteArray, blob);
        QFETCH(bool, definition);
        QFETCH(QDateTime, utc);
        QFETCH(int, offsetMinutes);
        // Both readers return the same ZoneDefinition, so the checks below serve either blob.
        const ZoneDefinition zone = definition ? ReadZoneDefinition(blob) : ReadZoneStruct(blob);
        if (offsetMinutes == -9999) {
            // A damaged blob must give no rules at all, not some of them, together with a reason.
            QVERIFY(zone.rules.empty());
            QVERIFY(!zone.damage.isEmpty());
            return;
        }
        QVERIFY2(zone.damage.isEmpty(), qPrintable(zone.damage));
        // OffsetAt returns seconds, hence the division by 60 for the minute column.
        QCOMPARE(OffsetAt(zone, utc) / 60, offsetMinutes);
        // Only a definition carries a key name, so structs skip this check.
        if (definition)
            QCOMPARE(zone.keyName, QStringLiteral("W. Europe Standard Time"));
    }
};

QTEST_MAIN(TestOutlookItems)
#include "tst_outlook_items.moc"
