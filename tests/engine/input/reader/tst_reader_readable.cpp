// Messages that mail readers show although they bend the rules: every one must
// come out as its text, never as its raw source.

#include "ReaderTestSupport.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

// Data-driven tests for messages that bend the format. Each row must show its words in the body,
// and must not show header fields, MIME delimiters or undecoded transfer encodings.
class ReaderReadable : public QObject {
    Q_OBJECT
private slots:
    void showsTheText_data();
    void showsTheText();
    void headerCharsetFollowsTheBody_data();
    void headerCharsetFollowsTheBody();
    void partsTooDeepAreNamed();
};

// Each row gives raw message bytes, the trimmed lines the body must contain, and substrings that
// must not occur anywhere in the document's plain text.
void ReaderReadable::showsTheText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("shown");    // lines the body must hold
    QTest::addColumn<QStringList>("notShown"); // text that must not appear anywhere

    // These are the marks of undecoded source: the MIME field names, a quoted-printable escape,
    // and the start of the base64 body used below. The rows whose header holds only Content-*
    // fields pass this list, so a leaked header or an undecoded body fails.
    const QStringList rawSource{u"Content-Type"_qs, u"Content-Transfer-Encoding"_qs, u"=3D"_qs, u"SGVsbG8"_qs};

    // Header lines, then the body at once.
    QTest::newRow("body right after the header")
        << crlf("From: script@example.org\nSubject: nightly\nThe backup finished.\nAll 12 volumes copied.\n")
        << QStringList{u"The backup finished."_qs, u"All 12 volumes copied."_qs} << QStringList{};
    // The Date field shows that header parsing continues across several fields before the first
    // line that is not a field, which then starts the body.
    QTest::newRow("bounce text right after the header")
        << crlf("From: MAILER-DAEMON@example.org\nSubject: failure notice\nDate: Mon, 1 Feb 2021 10:00:00 +0000\n"
                "Hi. This is the mail program at example.org.\n"
                "I'm afraid I wasn't able to deliver your message.\n")
        << QStringList{u"Hi. This is the mail program at example.org."_qs,
                       u"I'm afraid I wasn't able to deliver your message."_qs}
        << QStringList{};
    // The message/rfc822 part has no header fields of its own, so both of its lines must still
    // come out as body text.
    QTest::newRow("attached message that is only text")
        << crlf("From: a@example.org\nSubject: fwd\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                "--b\nContent-Type: text/plain\n\nSee below.\n"
                "--b\nContent-Type: message/rfc822\n\nJust the words of the old message.\nAnd a second line.\n"
                "--b--\n")
        << QStringList{u"See below."_qs, u"Just the words of the old message."_qs, u"And a second line."_qs}
        << QStringList{};

    // Only Content-* fields in the header.
    QTest::newRow("saved part: base64 text")
        << crlf("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                "SGVsbG8gZnJvbSBhIHNhdmVkIHBhcnQu\n")
        << QStringList{u"Hello from a saved part."_qs} << rawSource;
    // The =E9 and =E8 escapes must decode through the declared iso-8859-1 charset. The tags and
    // the =3D in the style attribute must not leak as text.
    QTest::newRow("saved part: quoted-printable html")
        << crlf("Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
                "<html><body><p style=3D\"color:red\">Caf=E9 cr=E8me</p></body></html>\n")
        << QStringList{u"Café crème"_qs} << rawSource;
    // Without From or Subject this is still treated as a message. The alternative shows its HTML
    // part only, and no delimiter or part header appears.
    QTest::newRow("stripped message: multipart")
        << crlf("MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"x\"\n\n"
                "--x\nContent-Type: text/plain\n\nplain words\n"
                "--x\nContent-Type: text/html\n\n<p>html words</p>\n--x--\n")
        << QStringList{u"html words"_qs} << QStringList{u"plain words"_qs, u"--x"_qs, u"Content-Type"_qs};
    // An empty line before the first field does not end the header, because the base64 body is
    // still decoded.
    QTest::newRow("leading empty line")
        << crlf("\nFrom: a@example.org\nSubject: s\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n"
                "SGVsbG8gZnJvbSBhIHNhdmVkIHBhcnQu\n")
        << QStringList{u"Hello from a saved part."_qs} << rawSource;
    // Leading spaces before the first field are tolerated. The soft break "=" at the end of
    // "soft=" joins it with the next line " break", giving "soft break".
    QTest::newRow("leading spaces")
        << crlf("   Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\nsoft=\n break\n")
        << QStringList{u"soft break"_qs} << rawSource;

    // Multipart without a usable boundary.
    QTest::newRow("multipart without boundary parameter")
        << crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed\n\nThe text of a multipart that lost "
                "its boundary.\n")
        << QStringList{u"The text of a multipart that lost its boundary."_qs} << QStringList{};
    // The declared boundary never appears, so the whole body after the header is shown as text.
    QTest::newRow("multipart whose boundary never comes")
        << crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=\"zz\"\n\n"
                "Words with no boundary line at all.\n")
        << QStringList{u"Words with no boundary line at all."_qs} << QStringList{};
    // The last part has no closing delimiter and no final newline. Its words still show, and
    // neither "--b" delimiter leaks into the text.
    QTest::newRow("multipart cut off in its last part")
        << crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                "--b\nContent-Type: text/plain\n\nfirst part\n--b\nContent-Type: text/plain\n\nsecond part, cut off")
        << QStringList{u"first part"_qs, u"second part, cut off"_qs} << QStringList{u"--b"_qs};

    // Content-Type values that name no type.
    for (const char* type : {"text", "text/", "plain", "", "%%%garbage"}) {
        // One row for each bad type, named by addRow's %s, so the empty type becomes "content type
        // ''". Each must render as text rather than be listed as an unnamed attachment.
        QTest::addRow("content type '%s'", type)
            << crlf(QByteArray("From: a@example.org\nSubject: s\nContent-Type: ") + type +
                    "\n\nWords under an invalid type.\n")
            << QStringList{u"Words under an invalid type."_qs} << QStringList{u"Attachments"_qs, u"unnamed"_qs};
    }

    // Inline, then attachment: the first field decides, and the text shows.
    QTest::newRow("two dispositions")
        << crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                "--b\nContent-Type: text/plain\n\nfirst\n"
                "--b\nContent-Type: text/plain\nContent-Disposition: inline\nContent-Disposition: attachment; "
                "filename=\"n.txt\"\n\nshown inline\n--b--\n")
        << QStringList{u"first"_qs, u"shown inline"_qs} << QStringList{u"Attachments"_qs};
}

// Body lines are trimmed before the exact-match check, so indentation added by rendering does not
// matter.
void ReaderReadable::showsTheText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    // On a missing line, the failure message prints every line of the document, header lines
    // included.
    const auto doc = open(bytes);
    QStringList body = bodyLines(doc);
    for (QString& line : body)
        line = line.trimmed();
    for (const QString& line : shown)
        QVERIFY2(body.contains(line), qPrintable(u"missing \"%1\" in:\n%2"_qs.arg(line, lines(doc).join(u'\n'))));
    // notShown is checked against the full plain text, so header lines and attachment lists count
    // as well.
    const QString text = plain(doc);
    for (const QString& word : notShown)
        QVERIFY2(!text.contains(word), qPrintable(u"shows \"%1\" in:\n%2"_qs.arg(word, text)));
}

// The subject carries raw 8-bit bytes. It must be decoded with the charset the body declares, or
// with the fallbacks shown when nothing is declared. The subject column holds the expected text.
void ReaderReadable::headerCharsetFollowsTheBody_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("subject");
    QTest::newRow("gb2312") << crlf("From: a@example.org\nSubject: \xd6\xd0\xce\xc4\xd3\xca\xbc\xfe\n"
                                    "Content-Type: text/plain; charset=gb2312\n\nbody\n")
                            << u"中文邮件"_qs;
    QTest::newRow("koi8-r") << crlf("From: a@example.org\nSubject: \xf0\xd2\xc9\xd7\xc5\xd4\n"
                                    "Content-Type: text/plain; charset=\"KOI8-R\"\n\nbody\n")
                            << u"Привет"_qs;
    // The charset comes from the nested text part, because the top-level multipart declares none.
    QTest::newRow("charset of a nested part")
        << crlf("From: a@example.org\nSubject: \xf0\xd2\xc9\xd7\xc5\xd4\nContent-Type: multipart/mixed; boundary=b\n\n"
                "--b\nContent-Type: text/plain; charset=koi8-r\n\nbody\n--b--\n")
        << u"Привет"_qs;
    // With no charset declared, bytes that form valid UTF-8 are read as UTF-8.
    QTest::newRow("utf-8 when nothing is declared")
        << crlf("From: a@example.org\nSubject: Gr\xc3\xbc\xc3\x9f" "e\n\nbody\n") << u"Grüße"_qs;
    // Bytes that are not valid UTF-8 fall back to windows-1252, which yields the same subject as
    // the UTF-8 row.
    QTest::newRow("windows-1252 when not utf-8")
        << crlf("From: a@example.org\nSubject: Gr\xfc\xdf" "e\n\nbody\n") << u"Grüße"_qs;
    // The encoded word names utf-8, which wins over the body's koi8-r for that word.
    QTest::newRow("encoded words keep their own charset")
        << crlf("From: a@example.org\nSubject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\nContent-Type: text/plain; charset=koi8-r\n\n"
                "body\n")
        << u"Grüße"_qs;
    // A NUL an encoded word carries is a control character: a space, as a raw
    // one is, never a "?" or the end of the subject.
    QTest::newRow("NUL in a Q word") << crlf("From: a@example.org\nSubject: =?utf-8?q?nul=00here?=\n\nbody\n")
                                     << u"nul here"_qs;
    QTest::newRow("NUL in a B word") << crlf("From: a@example.org\nSubject: =?utf-8?b?bnVsAGhlcmU=?=\n\nbody\n")
                                     << u"nul here"_qs;
    // Only the real NUL byte from =00 becomes a space. The "=3D00" decodes to the literal text
    // "=00", which stays as it is, giving "a b=00".
    QTest::newRow("NUL in a Latin-1 word")
        << crlf("From: a@example.org\nSubject: =?iso-8859-1?q?a=00b=3D00?=\n\nbody\n") << u"a b=00"_qs;
    // In UTF-16BE each =00 is the high byte of a code unit. The two pairs therefore decode to "Go"
    // with no spaces, which shows that NUL handling happens after charset decoding.
    QTest::newRow("zero bytes of UTF-16 are its characters")
        << crlf("From: a@example.org\nSubject: =?utf-16be?q?=00G=00o?=\n\nbody\n") << u"Go"_qs;
}

// The decoded subject must match both the document's title and the rendered "Subject: " header
// line.
void ReaderReadable::headerCharsetFollowsTheBody()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, subject);
    const auto doc = open(bytes);
    QCOMPARE(doc.info.title, subject);
    QVERIFY2(lines(doc).contains(u"Subject: "_qs + subject), qPrintable(lines(doc).join(u'\n')));
}

// Builds 80 nested multipart/mixed levels below the top one. For example, when i is 1 the loop
// writes "--b0" and declares boundary b1. The text sits under the innermost level, and it must be
// dropped in favour of a notice line.
void ReaderReadable::partsTooDeepAreNamed()
{
    QByteArray message = "From: a@example.org\nSubject: deep\nContent-Type: multipart/mixed; boundary=b0\n\n";
    const int depth = 80;
    for (int i = 1; i <= depth; ++i)
        message += "--b" + QByteArray::number(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\n\n";
    // The innermost text part opens with "--b80", and no closing delimiter is written at any
    // level.
    message += "--b" + QByteArray::number(depth) + "\nContent-Type: text/plain\n\ndeep text\n";
    const auto doc = open(crlf(message));
    QVERIFY(!plain(doc).contains(u"deep text"_qs));
    QVERIFY2(lines(doc).contains(u"[Parts nested more deeply than a document can show are left out.]"_qs),
             qPrintable(plain(doc)));
}

// Generates main() for this test object.
QTEST_MAIN(ReaderReadable)
#include "tst_reader_readable.moc"
