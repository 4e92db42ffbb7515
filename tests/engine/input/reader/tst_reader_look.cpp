// How rendered messages look once written as RTF: the document's fonts, quotes,
// the first paragraph under the header lines, sizes from style sheets.

#include "ReaderTestSupport.h"
#include "tests/common/DocumentWriters.h"
#include "engine/input/HeaderBlockMarker.h"
#include "RtfReader.h"

#include "engine/output/rtf/RtfWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

const QByteArray Head = "From: Ann <ann@x.org>\nTo: bob@y.org\nSubject: Look\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n";

QByteArray htmlMessage(const QByteArray& html)
{
    return crlf(Head + "Content-Type: text/html; charset=utf-8\n\n" + html + "\n");
}

// HTML whose body carries the preparation's header block, as the program hands it over.
QByteArray preparedHtmlMessage(const QByteArray& body)
{
    return htmlMessage("<html><body>" + qm::engine::HeaderBlockMarker() + "From: Ann [ann@x.org]<br>To: bob@y.org<br>"
                       "Subject: Look<br>Date: Mon, 1 Jan 2024 10:00:00 +0000<br><br>"
                       + body + "</body></html>");
}

QByteArray base64HtmlMessage(const QByteArray& html)
{
    return crlf(Head + "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                + html.toBase64() + "\n");
}

// HTML with a 200 x 100 picture it refers to as "cid:pic".
QByteArray withPicture(const QByteArray& body)
{
    return crlf(Head + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                + "<html><body>" + qm::engine::HeaderBlockMarker() + "From: Ann [ann@x.org]<br><br>" + body
                + "</body></html>\n--r\nContent-Type: image/png\nContent-ID: <pic>\n"
                  "Content-Transfer-Encoding: base64\n\n"
                + pngOfSize(200, 100, Qt::darkGreen).toBase64() + "\n--r--\n");
}

// The text width of an A4 page with one-inch margins.
constexpr int A4TextWidth = 11906 - 2 * 1440;

RtfReader rtfOf(const QByteArray& message)
{
    return RtfReader(engine::WriteRtf(open(message)));
}

} // namespace

class ReaderLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void documentFonts_data();
    void documentFonts();
    void replyQuotes_data();
    void replyQuotes();
    void firstParagraphKeepsItsFormat_data();
    void firstParagraphKeepsItsFormat();
    void pictureSizesFromStyle_data();
    void pictureSizesFromStyle();
    void tableWidthsFromStyle_data();
    void tableWidthsFromStyle();
    void listsBreaksAndSpacing_data();
    void listsBreaksAndSpacing();
    void jpegKeepsItsBytes_data();
    void jpegKeepsItsBytes();
};

void ReaderLook::initTestCase()
{
    // A desktop font unlike the document's: nothing of it may show.
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void ReaderLook::documentFonts_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("font"); // name and points where the text shows
    const QByteArray plainMessage = crlf(Head + "Content-Type: text/plain\n\nItem      Qty\nApples     12\n");
    QTest::newRow("plain body in the fixed-width face") << plainMessage << "Apples     12" << "Courier New 10";
    QTest::newRow("header line above a plain body") << plainMessage << "Subject: Look" << "Times New Roman 12";
    QTest::newRow("HTML without sizes")
        << htmlMessage("<html><body><p>Paragraph</p></body></html>") << "Paragraph" << "Times New Roman 12";
    QTest::newRow("level-one heading twice the body")
        << htmlMessage("<h1>Heading</h1><p>x</p>") << "Heading" << "Times New Roman 24";
    QTest::newRow("engine's header lines above HTML")
        << base64HtmlMessage("<html><body><p>Paragraph</p></body></html>") << "Subject: Look"
        << "Times New Roman 12";
    QTest::newRow("preparation's block")
        << htmlMessage("<html><body>" + qm::engine::HeaderBlockMarker() + "From: Ann [ann@x.org]<br>To: <br>"
                       "Subject: Marked<br>Date: <br><br><p>Paragraph</p></body></html>")
        << "Subject: Marked" << "Times New Roman 12";
    QTest::newRow("sizes the HTML gives stay")
        << htmlMessage("<p style='font-size:9pt'>Small</p>") << "Small" << "Times New Roman 9";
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
    QCOMPARE(rtf.fonts().value(0).name, u"Times New Roman"_qs);
    QCOMPARE(rtf.fonts().value(0).family, QByteArray("froman"));
    QCOMPARE(rtf.fontOf(text), font);
}

void ReaderLook::replyQuotes_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("indent"); // \li of its paragraph
    QTest::addColumn<bool>("bar");   // a left border
    QTest::addColumn<int>("space");  // \brsp: from the bar to the text
    const QByteArray gmail = "<blockquote class=gmail_quote style='margin:0px 0px 0px 0.8ex;"
                             "border-left:1px solid rgb(204,204,204);padding-left:1ex'>";
    const QByteArray nested = "<p>Reply</p>" + gmail + "<p>First level</p>" + gmail + "Second level</blockquote>"
                              "<p>First again</p></blockquote><p>After</p>";
    QTest::newRow("reply above the quote") << nested << "Reply" << 0 << false << 0;
    QTest::newRow("first level") << nested << "First level" << 720 << true << 120;
    QTest::newRow("second level") << nested << "Second level" << 1440 << true << 120;
    QTest::newRow("first level after the second") << nested << "First again" << 720 << true << 120;
    QTest::newRow("after the quote") << nested << "After" << 0 << false << 0;
    QTest::newRow("cited blockquote")
        << QByteArray("<blockquote type=\"cite\"><div>Cited</div></blockquote>") << "Cited" << 720 << true << 120;
    QTest::newRow("list item in a quote")
        << QByteArray("<blockquote type=cite><ul><li>Item</li></ul></blockquote>") << "Item" << 1320 << true << 360;
    QTest::newRow("div with a left border")
        << QByteArray("<div style='border:none;border-left:solid blue 1.5pt;padding:0in 0in 0in 4pt'>"
                      "<p>Original</p></div>")
        << "Original" << 720 << true << 120;
    QTest::newRow("blockquote that only indents")
        << QByteArray("<blockquote style='margin:0 0 0 40px;border:none;padding:0px'>Indented</blockquote>")
        << "Indented" << 600 << false << 0;
    QTest::newRow("plain blockquote") << QByteArray("<blockquote>Plain</blockquote>") << "Plain" << 600 << false << 0;
    QTest::newRow("a shaded note with a bar is no quote")
        << QByteArray("<div style='background:#fff4d6;border-left:4px solid #e8a33d;padding:12px 16px'>Note</div>")
        << "Note" << 0 << false << 0;
    QTest::newRow("a framed box is no quote")
        << QByteArray("<div style='border:1px solid #888;padding:10px'>Boxed</div>") << "Boxed" << 0 << false << 0;
    QTest::newRow("cell of a table in a quote")
        << QByteArray("<blockquote type=cite><table><tr><td>Cell</td></tr></table></blockquote>") << "Cell" << 0
        << false << 0;
}

void ReaderLook::replyQuotes()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QFETCH(int, indent);
    QFETCH(bool, bar);
    QFETCH(int, space);
    const RtfReader rtf = rtfOf(preparedHtmlMessage(html));
    QVERIFY(rtf.balanced());
    const QList<QByteArray> words = rtf.paragraphWords(text);
    QVERIFY2(!words.isEmpty(), qPrintable(rtf.bodyText()));
    QByteArray li = "li0";
    for (const QByteArray& word : words)
        if (word.startsWith("li") && word.size() > 2 && (std::isdigit(uchar(word[2])) || word[2] == '-'))
            li = word;
    QCOMPARE(li, "li" + QByteArray::number(indent));
    QCOMPARE(words.contains("brdrl"), bar);
    if (bar) {
        const qsizetype at = words.indexOf("brdrl");
        QCOMPARE(words.mid(at, 2), (QList<QByteArray>{"brdrl", "brdrs"}));
        QVERIFY2(words.contains("brsp" + QByteArray::number(space)), words.join(' ').constData());
    }
}

void ReaderLook::firstParagraphKeepsItsFormat_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArrayList>("present"); // in the paragraph that shows the text
    QTest::addColumn<QByteArrayList>("absent");
    const QByteArray centred = "<html><body><p align=center style='margin-top:20px'>Centred</p><p>Next</p></body></html>";
    QTest::newRow("centred, under the engine's lines")
        << base64HtmlMessage(centred) << "Centred" << QByteArrayList{"qc", "sb300"} << QByteArrayList{};
    QTest::newRow("the lines above stay plain")
        << base64HtmlMessage(centred) << "From: Ann" << QByteArrayList{} << QByteArrayList{"qc", "sb300"};
    QTest::newRow("the second paragraph keeps its own")
        << base64HtmlMessage(centred) << "Next" << QByteArrayList{"sa180"} << QByteArrayList{"qc", "sb300"};
    QTest::newRow("quote first")
        << base64HtmlMessage("<blockquote type=cite>Quoted</blockquote><p>Reply</p>") << "Quoted"
        << QByteArrayList{"li720", "brdrl"} << QByteArrayList{};
    QTest::newRow("list first") << base64HtmlMessage("<ol><li>First item</li><li>Second</li></ol>")
                                << "First item" << QByteArrayList{"ls1", "ilvl0"} << QByteArrayList{};
    QTest::newRow("after a plain-text part")
        << crlf(Head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nIntro\n"
                       "--b\nContent-Type: text/html\n\n<p align=right>Right</p>\n--b--\n")
        << "Right" << QByteArrayList{"qr"} << QByteArrayList{};
    QTest::newRow("second HTML part")
        << crlf(Head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/html\n\n<p>One</p>\n"
                       "--b\nContent-Type: text/html\n\n<p align=center>Two</p><p>Three</p>\n--b--\n")
        << "Two" << QByteArrayList{"qc"} << QByteArrayList{};
    QTest::newRow("attached message")
        << crlf(Head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nSee below\n"
                       "--b\nContent-Type: message/rfc822\n\nFrom: c@z.org\nSubject: Inner\n"
                       "Content-Type: text/html\n\n<h2 align=center>Inner heading</h2><p>Inner text</p>\n--b--\n")
        << "Inner heading" << QByteArrayList{"qc", "b"} << QByteArrayList{};
    QTest::newRow("line above the attached message stays plain")
        << crlf(Head + "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nSee below\n"
                       "--b\nContent-Type: message/rfc822\n\nFrom: c@z.org\nSubject: Inner\n"
                       "Content-Type: text/html\n\n<h2 align=center>Inner heading</h2><p>Inner text</p>\n--b--\n")
        << "Subject: Inner" << QByteArrayList{} << QByteArrayList{"qc"};
}

void ReaderLook::firstParagraphKeepsItsFormat()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, text);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);
    const RtfReader rtf = rtfOf(message);
    QVERIFY(rtf.balanced());
    const QList<QByteArray> words = rtf.paragraphWords(text);
    QVERIFY2(!words.isEmpty(), qPrintable(rtf.bodyText()));
    for (const QByteArray& word : present)
        QVERIFY2(words.contains(word), (word + " missing in " + words.join(' ')).constData());
    for (const QByteArray& word : absent)
        QVERIFY2(!words.contains(word), (word + " in " + words.join(' ')).constData());
    // Every line and paragraph is there once, in order.
    const QString body = rtf.bodyText();
    QCOMPARE(body.count(u"From: "_qs), body.contains(u"Inner"_qs) ? 2 : 1);
    QVERIFY(body.indexOf(u"Date: "_qs) < body.indexOf(text) || text.startsWith(u"From"_qs)
            || text.startsWith(u"Subject"_qs));
}

void ReaderLook::pictureSizesFromStyle_data()
{
    QTest::addColumn<QByteArray>("img");
    QTest::addColumn<QSize>("goal"); // twips
    QTest::newRow("own size") << QByteArray("<img src='cid:pic'>") << QSize(3000, 1500);
    QTest::newRow("pixels") << QByteArray("<img src='cid:pic' style='width:100px;height:80px'>") << QSize(1500, 1200);
    QTest::newRow("width alone keeps the ratio") << QByteArray("<img src='cid:pic' style='width: 120px'>")
                                                 << QSize(1800, 900);
    QTest::newRow("points") << QByteArray("<img src='cid:pic' style='width:75pt'>") << QSize(1500, 750);
    QTest::newRow("style wins over the attribute")
        << QByteArray("<img src='cid:pic' width=30 height=30 style='width:60px; height:40px'>") << QSize(900, 600);
    QTest::newRow("percent of the text width") << QByteArray("<img src='cid:pic' style='width:50%'>")
                                               << QSize(A4TextWidth / 2, A4TextWidth / 4);
    QTest::newRow("auto keeps the attribute")
        << QByteArray("<img src='cid:pic' width=40 style='width:auto'>") << QSize(600, 300);
    QTest::newRow("larger than the page is scaled down")
        << QByteArray("<img src='cid:pic' style='width:2000px;height:1000px'>") << QSize(A4TextWidth, A4TextWidth / 2);
}

void ReaderLook::pictureSizesFromStyle()
{
    QFETCH(QByteArray, img);
    QFETCH(QSize, goal);
    const RtfReader rtf = rtfOf(withPicture("<p>" + img + "</p>"));
    const auto pictures = rtf.pictures();
    QCOMPARE(pictures.size(), 1);
    QVERIFY2(qAbs(pictures[0].goalWidth - goal.width()) <= 2 && qAbs(pictures[0].goalHeight - goal.height()) <= 2,
             qPrintable(QStringLiteral("%1 x %2").arg(pictures[0].goalWidth).arg(pictures[0].goalHeight)));
}

void ReaderLook::tableWidthsFromStyle_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QList<qint64>>("cellx");
    QTest::newRow("table in pixels")
        << QByteArray("<table style='width:300px' cellpadding=0><tr><td>a</td><td>b</td></tr></table>")
        << QList<qint64>{2250, 4500};
    QTest::newRow("table across the page")
        << QByteArray("<table style='width:100%' cellpadding=0><tr><td>a</td></tr></table>")
        << QList<qint64>{A4TextWidth};
    QTest::newRow("cells in percent")
        << QByteArray("<table style='width:100%' cellpadding=0><tr><td style='width:25%'>a</td>"
                      "<td style='width:75%'>b</td></tr></table>")
        << QList<qint64>{A4TextWidth / 4, A4TextWidth};
    QTest::newRow("cell in points")
        << QByteArray("<table cellpadding=0><tr><td style='width:150pt'>a</td><td style='width:75pt'>b</td></tr></table>")
        << QList<qint64>{3000, 4500};
    QTest::newRow("style wins over the attribute")
        << QByteArray("<table width=100 style='width:200px' cellpadding=0><tr><td>a</td></tr></table>")
        << QList<qint64>{3000};
}

void ReaderLook::tableWidthsFromStyle()
{
    QFETCH(QByteArray, table);
    QFETCH(QList<qint64>, cellx);
    const RtfReader rtf = rtfOf(preparedHtmlMessage(table));
    QVERIFY(rtf.balanced());
    const QList<qint64> found = rtf.parameters("cellx");
    QCOMPARE(found.size(), cellx.size());
    for (int i = 0; i < cellx.size(); ++i)
        QVERIFY2(qAbs(found[i] - cellx[i]) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(found[i]).arg(cellx[i])));
}

void ReaderLook::listsBreaksAndSpacing_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("text");           // a paragraph that shows it
    QTest::addColumn<QByteArrayList>("present"); // in that paragraph
    QTest::addColumn<QByteArrayList>("absent");
    QTest::addColumn<QByteArrayList>("rtf");     // anywhere in the RTF
    QTest::newRow("list-style shorthand") << QByteArray("<ul style='list-style: square outside none'><li>Sq</li></ul>")
                                          << "Sq" << QByteArrayList{"ls1"} << QByteArrayList{}
                                          << QByteArrayList{"{\\pntext\\u9642?\\tab}", "{\\leveltext\\'01\\u9642?;}"};
    QTest::newRow("ordered list from four")
        << QByteArray("<ol start=4><li>Fourth</li><li>Fifth</li></ol><ol><li>Again one</li></ol>") << "Fifth"
        << QByteArrayList{"ls1"} << QByteArrayList{}
        << QByteArrayList{"\\levelstartat4", "{\\pntext 4.\\tab}", "{\\pntext 5.\\tab}", "{\\pntext 1.\\tab}"};
    QTest::newRow("start number with a prefix of its own")
        << QByteArray("<ol start=7 style='-qt-list-number-prefix:\"No \"'><li>Seventh</li></ol>") << "Seventh"
        << QByteArrayList{"ls1"} << QByteArrayList{} << QByteArrayList{"\\levelstartat7", "{\\pntext 7.\\tab}"};
    QTest::newRow("no space before a line break in a narrow cell")
        << QByteArray("<table width=60><tr><td>A word <br>after <b>bold </b><br>end</td></tr></table>") << "A word"
        << QByteArrayList{"intbl"} << QByteArrayList{}
        << QByteArrayList{"{A word\\line after }{\\b bold}{\\line end}"};
    QTest::newRow("page break after a paragraph")
        << QByteArray("<p style='page-break-after:always'>Page one</p><p>Page two</p>") << "Page two"
        << QByteArrayList{"pagebb"} << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("no break before the paragraph that asks for one after it")
        << QByteArray("<p>Before</p><p style='page-break-after:always'>Page one</p><p>Page two</p>") << "Page one"
        << QByteArrayList{} << QByteArrayList{"pagebb"} << QByteArrayList{};
    QTest::newRow("page break before a heading")
        << QByteArray("<p>Text</p><h3 style='page-break-before:always'>Heading</h3>") << "Heading"
        << QByteArrayList{"pagebb"} << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("cell spacing")
        << QByteArray("<table cellspacing=6 border=1><tr><td>Cell</td></tr></table>") << "Cell"
        << QByteArrayList{"intbl"} << QByteArrayList{}
        << QByteArrayList{"\\trspdl45", "\\trspdt45", "\\trspdb45", "\\trspdr45", "\\trspdfl3"};
    QTest::newRow("no spacing asked, none written")
        << QByteArray("<table cellspacing=0><tr><td>Cell</td></tr></table>") << "Cell" << QByteArrayList{"intbl"}
        << QByteArrayList{} << QByteArrayList{};
}

void ReaderLook::listsBreaksAndSpacing()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, text);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);
    QFETCH(QByteArrayList, rtf);
    const RtfReader reader = rtfOf(preparedHtmlMessage(html));
    QVERIFY(reader.balanced());
    const QList<QByteArray> words = reader.paragraphWords(text);
    QVERIFY2(!words.isEmpty(), qPrintable(reader.bodyText()));
    for (const QByteArray& word : present)
        QVERIFY2(words.contains(word), (word + " missing in " + words.join(' ')).constData());
    for (const QByteArray& word : absent)
        QVERIFY2(!words.contains(word), (word + " in " + words.join(' ')).constData());
    for (const QByteArray& piece : rtf)
        QVERIFY2(reader.rtf().contains(piece), piece.constData());
    if (QTest::currentDataTag() == QByteArray("no spacing asked, none written"))
        QVERIFY(!reader.hasWord("trspdl"));
    if (QTest::currentDataTag() == QByteArray("start number with a prefix of its own"))
        QVERIFY(!reader.rtf().contains("No "));
}

void ReaderLook::jpegKeepsItsBytes_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("dataUrl");
    QTest::newRow("part of the message") << false << false;
    QTest::newRow("progressive") << true << false;
    QTest::newRow("data URL") << false << true;
}

void ReaderLook::jpegKeepsItsBytes()
{
    QFETCH(bool, progressive);
    QFETCH(bool, dataUrl);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    QVERIFY(writer.write(image));
    QByteArray message;
    if (dataUrl) {
        message = preparedHtmlMessage("<p><img src='data:image/jpeg;base64," + jpeg.toBase64() + "'></p>");
    } else {
        message = crlf(Head + "Content-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n"
                              "<p>Photo <img src='cid:photo'></p>\n--r\nContent-Type: image/jpeg\n"
                              "Content-ID: <photo>\nContent-Transfer-Encoding: base64\n\n"
                       + jpeg.toBase64() + "\n--r--\n");
    }
    const RtfReader rtf = rtfOf(message);
    const auto pictures = rtf.pictures();
    QCOMPARE(pictures.size(), 1);
    QCOMPARE(pictures[0].blip, QByteArray("jpegblip"));
    QCOMPARE(pictures[0].data, jpeg);
    QCOMPARE(pictures[0].goalWidth, 64 * 15);
}

QTEST_MAIN(ReaderLook)
#include "tst_reader_look.moc"
