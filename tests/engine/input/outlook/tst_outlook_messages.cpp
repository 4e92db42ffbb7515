// Outlook messages as documents: a .msg file made into MIME, prepared with its
// header block and rendered by the engine, one fixture per feature; and
// winmail.dat inside MIME messages.
#include "OutlookFixtures.h"
#include "RtfSamples.h"

#include "convert/common/HeaderScan.h"
#include "convert/common/MessagePreparation.h"
#include "engine/input/OpenDocument.h"
#include "engine/input/outlook/OutlookInput.h"
#include "engine/input/outlook/Properties.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "tests/common/RecordingMessageBoxes.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>

using namespace qm;
using namespace qm::engine::outlook;
using namespace qm::test::outlook;

namespace {

// 14 Nov 2023, 09:30 UTC: the submit time of every message built by basic(), and the date the
// header block is checked for.
const QDateTime Sent(QDate(2023, 11, 14), QTime(9, 30), Qt::UTC);

// Both the sender and the sent-representing properties name the same person, so the From: line is
// the same whichever set is read.
std::vector<Prop> sender()
{
    return {Unicode(pid::SenderName, QStringLiteral("Sender Name")), Unicode(pid::SenderAddressType, QStringLiteral("SMTP")),
            Unicode(pid::SenderEmailAddress, QStringLiteral("sender@example.org")),
            Unicode(pid::SentRepresentingName, QStringLiteral("Sender Name")),
            Unicode(pid::SentRepresentingAddressType, QStringLiteral("SMTP")),
            Unicode(pid::SentRepresentingEmailAddress, QStringLiteral("sender@example.org"))};
}

// A sent message with a sender, subject, submit time, code page 1252 and two recipients. The
// caller's body properties are moved in after these.
Message basic(const QString& subject, std::vector<Prop> body)
{
    Message m;
    m.props = sender();
    m.props.push_back(Unicode(pid::Subject, subject));
    m.props.push_back(Time(pid::ClientSubmitTime, Sent));
    m.props.push_back(Long(pid::InternetCodepage, 1252));
    for (Prop& p : body)
        m.props.push_back(std::move(p));
    // Ann has the default recipient type and is expected in To:. Carl is given type 2.
    m.recipients = {Recipient(QStringLiteral("Ann Reader"), QStringLiteral("ann@example.org")),
                    Recipient(QStringLiteral("Carl Copy"), QStringLiteral("carl@example.org"), 2)};
    return m;
}

// Wraps a fragment in a complete HTML page, head and title included.
QByteArray html(const QByteArray& body) { return "<html><head><title>t</title></head><body>" + body + "</body></html>"; }


// What a render gives back: the plain text, the number of image fragments and the Message-ID from
// the document info.
struct Rendered {
    QString text;
    int images = 0;
    QString messageId;
};

// Renders like the items test, but also counts the images and takes the Message-ID.
Rendered render(const QByteArray& msg)
{
    const QByteArray mime = engine::OutlookMessageAsMime(msg);
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QStringLiteral("test"));
    const QByteArray prepared = InsertHeaderBlock(mime, ScanHeaderLines(mime, run), run);
    const engine::EngineDocument document = engine::OpenDocumentFromBytes(prepared);
    Rendered r;
    r.text = document.text->toPlainText();
    // Every fragment in every block whose format is an image adds one, so each picture shown in
    // the text counts once.
    for (QTextBlock b = document.text->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            r.images += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    r.messageId = document.info.messageId;
    return r;
}

// Builds outer → middle → inner, each embedded as a message attachment.
Message twoDeep()
{
    Message inner = basic(QStringLiteral("Innermost note"), {Unicode(pid::Body, QStringLiteral("Deepest words."))});
    Message middle = basic(QStringLiteral("Forwarded once"), {Unicode(pid::Body, QStringLiteral("Middle words."))});
    Message::Attachment a;
    a.props = {Unicode(pid::DisplayName, QStringLiteral("Innermost note"))};
    a.embedded = std::make_shared<Message>(inner);
    middle.attachments = {a};
    Message outer = basic(QStringLiteral("Two deep"), {Unicode(pid::Body, QStringLiteral("Outer words."))});
    // make_shared copies middle as it is now, with its attachment, into the outer attachment.
    a.embedded = std::make_shared<Message>(middle);
    a.props = {Unicode(pid::DisplayName, QStringLiteral("Forwarded once"))};
    outer.attachments = {a};
    return outer;
}

} // namespace

class TestOutlookMessages : public QObject {
    Q_OBJECT

private slots:
    // One fixture per feature: what the document must show, and must not.
    void messageFiles_data()
    {
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QStringList>("hides");
        QTest::addColumn<int>("images");
        // The header block every message from basic() shows: sender, first recipient and the date.
        const QStringList block{QStringLiteral("From: Sender Name [sender@example.org]"),
                                QStringLiteral("To: Ann Reader [ann@example.org]"), QStringLiteral("14 Nov 2023")};

        QTest::newRow("html body") << WriteMsg(basic(QStringLiteral("Gr\u00FC\u00DFe"), {Binary(pid::Html, html("<p>Gr\xFC\xDF" "e aus dem B\xFCro</p>"))}))
                                   << (block + QStringList{QStringLiteral("Subject: Gr\u00FC\u00DFe"), QStringLiteral("Gr\u00FC\u00DFe aus dem B\u00FCro")})
                                   << QStringList{} << 0;
        // RTF that carries HTML. The raw tag words must not reach the text, hence "htmltag" among
        // the hidden strings.
        const QByteArray encapsulated = CarriedHtmlSample();
        QTest::newRow("rtf-encapsulated html") << WriteMsg(basic(QStringLiteral("Encapsulated"), {Binary(pid::RtfCompressed, CompressedRtf(encapsulated))}))
                                               << (block + QStringList{QStringLiteral("Carried in RTF")}) << QStringList{QStringLiteral("htmltag")} << 0;
        // The picture placeholder in the RTF sample is replaced by a hex 4×4 PNG. One image is
        // expected in the text, and no attachment list and no raw RTF.
        QTest::newRow("real rtf body")
            << WriteMsg(basic(QStringLiteral("Real RTF"), {Binary(pid::RtfCompressed, CompressedRtf(QByteArray(PictureRtfSample()).replace("PICTURE", PngPicture(4, 4, Qt::blue).toHex())))}))
            << (block + QStringList{QStringLiteral("RTF paragraph with strong words."), QStringLiteral("Cell two")})
            << QStringList{QStringLiteral("\\rtf1"), QStringLiteral("Attachments:")} << 1;
        QTest::newRow("plain body") << WriteMsg(basic(QStringLiteral("Plain"), {Unicode(pid::Body, QStringLiteral("Just text, \u00E0 la carte."))}))
                                    << (block + QStringList{QStringLiteral("Just text, \u00E0 la carte.")}) << QStringList{} << 0;
        // basic() is used only for its recipients; every property is replaced. The 8-bit strings
        // rely on the message code page 1251 and the delivery time takes the place of the submit
        // time.
        Message ansi = basic(QString(), {});
        ansi.props = {String8(pid::Subject, "\xCF\xF0\xE8\xE2\xE5\xF2"), String8(pid::SenderName, "\xC8\xE2\xE0\xED"),
                      String8(pid::SenderAddressType, "SMTP"), String8(pid::SenderEmailAddress, "ivan@example.org"),
                      String8(pid::Body, "\xD2\xE5\xEA\xF1\xF2 \xEF\xE8\xF1\xFC\xEC\xE0"), Long(pid::MessageCodepage, 1251),
                      Time(pid::MessageDeliveryTime, Sent)};
        QTest::newRow("ansi code page strings")
            << WriteMsg(ansi)
            << QStringList{QStringLiteral("Subject: \u041F\u0440\u0438\u0432\u0435\u0442"), QStringLiteral("\u0418\u0432\u0430\u043D [ivan@example.org]"),
                           QStringLiteral("\u0422\u0435\u043A\u0441\u0442 \u043F\u0438\u0441\u044C\u043C\u0430"), QStringLiteral("14 Nov 2023")}
            << QStringList{} << 0;
        // The picture is referenced by its content id from the HTML, so it appears as an image in
        // the text and not in the attachment list.
        Message picture = basic(QStringLiteral("Logo"), {Binary(pid::Html, html("<p>Our logo:</p><img src=\"cid:logo@example.org\">"))});
        picture.attachments = {FileAttachment(QStringLiteral("logo.png"), "image/png", PngPicture(8, 8, Qt::green), QStringLiteral("logo@example.org"))};
        QTest::newRow("inline picture") << WriteMsg(picture) << QStringList{QStringLiteral("Our logo:")}
                                        << QStringList{QStringLiteral("Attachments:")} << 1;
        Message attached = basic(QStringLiteral("Report"), {Unicode(pid::Body, QStringLiteral("The report is attached."))});
        // 3000 bytes are expected to read "3 KB".
        attached.attachments = {FileAttachment(QStringLiteral("Quarterly report.pdf"), "application/pdf", QByteArray(3000, 'x'))};
        Message::Attachment link;
        // Attach method 2 with a path and no data: the list names it "(by reference)", without a
        // size.
        link.props = {Long(pid::AttachMethod, 2), Unicode(pid::AttachLongFilename, QStringLiteral("Budget.xlsx")),
                      Unicode(pid::AttachLongPathname, QStringLiteral("\\\\server\\share\\Budget.xlsx"))};
        attached.attachments.push_back(link);
        QTest::newRow("attachments")
            << WriteMsg(attached)
            << QStringList{QStringLiteral("Attachments: Quarterly report.pdf (3 KB), Budget.xlsx (by reference)")} << QStringList{} << 0;
        QTest::newRow("embedded message two deep")
            << WriteMsg(twoDeep())
            << QStringList{QStringLiteral("Outer words."), QStringLiteral("Subject: Forwarded once"), QStringLiteral("Middle words."),
                           QStringLiteral("Subject: Innermost note"), QStringLiteral("Deepest words.")}
            << QStringList{} << 0;
        // An Exchange sender with its Internet address in other properties.
        Message exchange = basic(QStringLiteral("From Exchange"), {Unicode(pid::Body, QStringLiteral("Hello."))});
        // All properties are replaced. The EX address type and its directory path must give way to
        // the SMTP address, and the path must not show.
        exchange.props = {Unicode(pid::Subject, QStringLiteral("From Exchange")), Unicode(pid::Body, QStringLiteral("Hello.")),
                          Unicode(pid::SenderName, QStringLiteral("Big Boss")), Unicode(pid::SenderAddressType, QStringLiteral("EX")),
                          Unicode(pid::SenderEmailAddress, QStringLiteral("/O=ORG/OU=EXCHANGE/CN=RECIPIENTS/CN=BOSS")),
                          Unicode(pid::SenderSmtpAddress, QStringLiteral("boss@example.org")), Time(pid::ClientSubmitTime, Sent)};
        QTest::newRow("exchange sender") << WriteMsg(exchange) << QStringList{QStringLiteral("From: Big Boss [boss@example.org]")}
                                         << QStringList{QStringLiteral("/O=ORG")} << 0;
        // The native body decides between bodies the message has.
        QTest::newRow("native body") << WriteMsg(basic(QStringLiteral("Both"), {Binary(pid::Html, html("<p>HTML words</p>")),
                                                                              Binary(pid::RtfCompressed, CompressedRtf(QByteArray(PictureRtfSample()).replace("PICTURE", ""))),
                                                                              Long(pid::NativeBody, 2)}))
                                     << QStringList{QStringLiteral("RTF paragraph with strong words.")} << QStringList{QStringLiteral("HTML words")} << 0;
        // A damaged RTF body gives way to the text; with nothing else, its reason shows.
        QByteArray damaged = CompressedRtf("{\\rtf1 lost}");
        // One byte near the end of the compressed RTF is overwritten. The expected reason is a
        // checksum that does not match.
        damaged[damaged.size() - 4] = 'Z';
        QTest::newRow("damaged rtf, text kept") << WriteMsg(basic(QStringLiteral("Damaged"), {Binary(pid::RtfCompressed, damaged), Unicode(pid::Body, QStringLiteral("The text stands."))}))
                                                << QStringList{QStringLiteral("The text stands.")} << QStringList{QStringLiteral("lost")} << 0;
        // With no text body to fall back on, the reason for the unreadable RTF shows in the
        // document.
        QTest::newRow("damaged rtf alone") << WriteMsg(basic(QStringLiteral("Damaged"), {Binary(pid::RtfCompressed, damaged)}))
                                           << QStringList{QStringLiteral("cannot be read: its checksum does not match")} << QStringList{} << 0;
    }

    void messageFiles()
    {
        QFETCH(QByteArray, msg);
        QFETCH(QStringList, shows);
        QFETCH(QStringList, hides);
        QFETCH(int, images);
        // Shown strings are checked for presence in any order; hidden strings must appear nowhere
        // in the text.
        const Rendered r = render(msg);
        for (const QString& text : shows)
            QVERIFY2(r.text.contains(text), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(text, r.text)));
        for (const QString& text : hides)
            QVERIFY2(!r.text.contains(text), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(text, r.text)));
        // The image count must match exactly, so an unexpected extra picture fails too.
        QCOMPARE(r.images, images);
    }

    // Transport headers give the Message-ID and the sender's zone of the date.
    void transportHeaders()
    {
        Message m = basic(QStringLiteral("Headers"), {Unicode(pid::Body, QStringLiteral("Body."))});
        // 10:30 +0100 is the same moment as the submit time of 09:30 UTC. The check shows that the
        // header's own zone is kept, not only the moment.
        m.props.push_back(Unicode(pid::TransportMessageHeaders,
                                  QStringLiteral("Received: from a by b\r\nMessage-ID: <original@example.org>\r\n"
                                                 "Date: Tue, 14 Nov 2023 10:30:00 +0100\r\nSubject: Headers\r\n")));
        const Rendered r = render(WriteMsg(m));
        // The angle brackets of the header are not part of the expected id.
        QCOMPARE(r.messageId, QStringLiteral("original@example.org"));
        QVERIFY2(r.text.contains(QStringLiteral("Date: Tue, 14 Nov 2023 10:30:00 +0100")), qPrintable(r.text));
    }

    // winmail.dat inside a MIME message: its body and attachments take its place.
    void tnefParts_data()
    {
        QTest::addColumn<QByteArray>("mime");
        QTest::addColumn<QStringList>("shows");
        QTest::addColumn<QStringList>("hides");
        QTest::addColumn<int>("images");
        const QByteArray encapsulated = TnefHtmlSample();
        Message rich;
        rich.props = {Binary(pid::RtfCompressed, CompressedRtf(encapsulated))};
        rich.attachments = {FileAttachment(QStringLiteral("chart.png"), "image/png", PngPicture(6, 6, Qt::red), QStringLiteral("chart@example.org")),
                            FileAttachment(QStringLiteral("minutes.docx"), "application/octet-stream", QByteArray(100, 'd'))};
        // The second argument is the message's own text; an empty array leaves only the TNEF part.
        // chart.png has a content id and counts as the one image, while only minutes.docx is
        // listed with its 100 bytes.
        QTest::newRow("body and attachments") << MimeWithTnef(WriteTnef(rich), QByteArray())
                                              << QStringList{QStringLiteral("Rich words from Outlook"), QStringLiteral("Attachments: minutes.docx (100 bytes)")}
                                              << QStringList{QStringLiteral("winmail.dat")} << 1;
        QTest::newRow("after the message's own text") << MimeWithTnef(WriteTnef(rich), "A different plain text.")
                                                      << QStringList{QStringLiteral("A different plain text."), QStringLiteral("Rich words from Outlook")}
                                                      << QStringList{QStringLiteral("winmail.dat")} << 1;
        Message same;
        same.props = {Unicode(pid::Body, QStringLiteral("The same words\r\nin two lines."))};
        // When the TNEF body repeats the MIME text, the words must appear only once; the check in
        // tnefParts makes sure of this.
        QTest::newRow("the same text once") << MimeWithTnef(WriteTnef(same), "The same words\r\nin two lines.")
                                            << QStringList{QStringLiteral("The same words")} << QStringList{QStringLiteral("winmail.dat")} << 0;
        // 200 bytes of the TNEF stream cannot be read. The part stays listed as winmail.dat.
        QTest::newRow("damaged stays an attachment") << MimeWithTnef(WriteTnef(rich).left(200), "Text.")
                                                     << QStringList{QStringLiteral("winmail.dat")} << QStringList{} << 0;
        Message nested;
        nested.props = {Unicode(pid::Body, QStringLiteral("Outer TNEF."))};
        Message::Attachment a;
        a.props = {Unicode(pid::DisplayName, QStringLiteral("Inner"))};
        // A message embedded in the TNEF stream is shown with its own header block after the outer
        // body.
        a.embedded = std::make_shared<Message>(basic(QStringLiteral("Inner message"), {Unicode(pid::Body, QStringLiteral("Inner TNEF words."))}));
        nested.attachments = {a};
        QTest::newRow("attached message") << MimeWithTnef(WriteTnef(nested), QByteArray())
                                          << QStringList{QStringLiteral("Outer TNEF."), QStringLiteral("Subject: Inner message"), QStringLiteral("Inner TNEF words.")}
                                          << QStringList{} << 0;
    }

    void tnefParts()
    {
        QFETCH(QByteArray, mime);
        QFETCH(QStringList, shows);
        QFETCH(QStringList, hides);
        QFETCH(int, images);
        // The MIME is opened directly; no header block is inserted first, unlike render().
        const engine::EngineDocument document = engine::OpenDocumentFromBytes(mime);
        const QString text = document.text->toPlainText();
        for (const QString& s : shows)
            QVERIFY2(text.contains(s), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(s, text)));
        for (const QString& s : hides)
            QVERIFY2(!text.contains(s), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(s, text)));
        // For every row, "The same words" appears at most once, so the same-text row cannot show
        // the text twice.
        QCOMPARE(text.count(QStringLiteral("The same words")), text.contains(QStringLiteral("The same words")) ? 1 : 0);
        int found = 0;
        // Image fragments are counted the same way render() counts them.
        for (QTextBlock b = document.text->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                found += it.fragment().charFormat().isImageFormat() ? 1 : 0;
        QCOMPARE(found, images);
    }
};

int main(int argc, char** argv)
{
    // A QGuiApplication exists for the whole run, and the slots run with the command-line
    // arguments given to the program.
    QGuiApplication app(argc, argv);
    TestOutlookMessages test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_outlook_messages.moc"
