// How rendered messages look once written as RTF: the document's fonts, quotes,
// the first paragraph under the header lines, sizes from style sheets.

#include "ReaderTestSupport.h"
#include "RtfReader.h"

#include "engine/rtf/RtfWriter.h"

#include <QGuiApplication>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

// Header lines every built message starts with, written with bare newlines and passed through crlf
// by each builder; "Subject: Look" is the text the header-line rows look up.
const QByteArray Head = "From: Ann <ann@x.org>\nTo: bob@y.org\nSubject: Look\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n";

QByteArray htmlMessage(const QByteArray& html)
{
    // The blank line after the Content-Type header ends the header block, and the HTML is the
    // whole body.
    return crlf(Head + "Content-Type: text/html; charset=utf-8\n\n" + html + "\n");
}

// Builds the same message with the body base64-encoded through QByteArray::toBase64, so the HTML
// never appears as plain text in the raw message.
QByteArray base64HtmlMessage(const QByteArray& html)
{
    return crlf(Head + "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                + html.toBase64() + "\n");
}

RtfReader rtfOf(const QByteArray& message)
{
    // Opens the raw message, writes it as RTF with engine::WriteRtf and parses that RTF back, so
    // each row checks the written document.
    return RtfReader(engine::WriteRtf(open(message)));
}

} // namespace

class ReaderLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void documentFonts_data();
    void documentFonts();
};

void ReaderLook::initTestCase()
{
    // A desktop font unlike the document's: nothing of it may show.
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // Set once for the whole run, like the desktop font, so every row's expected fonts and sizes
    // must hold under a German default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void ReaderLook::documentFonts_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font"); // name and points where the text shows
    // Shared by two rows: the body, whose runs of spaces are kept in the looked-up text, and the
    // Subject header above it.
    const QByteArray plainMessage = crlf(Head + "Content-Type: text/plain\n\nItem      Qty\nApples     12\n");
    QTest::newRow("plain body in the fixed-width face") << plainMessage << "Apples     12" << "Courier New 10";
    QTest::newRow("header line above a plain body") << plainMessage << "Subject: Look" << "Times New Roman 12";
    QTest::newRow("HTML without sizes")
        << htmlMessage("<html><body><p>Paragraph</p></body></html>") << "Paragraph" << "Times New Roman 12";
    // With no size given the body is 12 points, so the level-one heading is expected at 24.
    QTest::newRow("level-one heading twice the body")
        << htmlMessage("<h1>Heading</h1><p>x</p>") << "Heading" << "Times New Roman 24";
    QTest::newRow("engine's header lines above HTML")
        << base64HtmlMessage("<html><body><p>Paragraph</p></body></html>") << "Subject: Look"
        << "Times New Roman 12";
    QTest::newRow("preparation's block")
        << htmlMessage("<html><body><!-- Quillmere header block -->From: Ann [ann@x.org]<br>To: <br>"
                       "Subject: Marked<br>Date: <br><br><p>Paragraph</p></body></html>")
        << "Subject: Marked" << "Times New Roman 12";
    QTest::newRow("sizes the HTML gives stay")
        << htmlMessage("<p style='font-size:9pt'>Small</p>") << "Small" << "Times New Roman 9";
    // Bytes with no header lines at all are still rendered, and they come out like a plain body.
    QTest::newRow("file that is no message") << QByteArray("just some\nplain   text\n") << "plain   text"
                                             << "Courier New 10";
}

void ReaderLook::documentFonts()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QFETCH(QString, font);
    const RtfReader rtf = rtfOf(message);
    QVERIFY(rtf.balanced());
    // Every row, whatever its content, must put Times New Roman, of the froman family, first in
    // the font table.
    QCOMPARE(rtf.fonts().value(0).name, u"Times New Roman"_qs);
    QCOMPARE(rtf.fonts().value(0).family, QByteArray("froman"));
    // fontOf yields the name and point size joined by a space, in the same form as the font
    // column, e.g. "Courier New 10".
    QCOMPARE(rtf.fontOf(text), font);
}

QTEST_MAIN(ReaderLook)
#include "tst_reader_look.moc"
