// Preparing a message: the header scan and the block after the body start tag.
#include "convert/common/MessagePreparation.h"
#include "engine/input/HeaderBlockMarker.h"
#include "engine/input/MessageOutline.h"
#include "engine/input/OpenDocument.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qm;

namespace {
// A header with all four fields the block shows; kHtmlHead adds the text/html type that makes a
// body take the block.
const QByteArray kHead = "From: Ann <ann@x.org>\r\nTo: Bob <bob@y.org>\r\nSubject: Hi\r\n"
                         "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n";
const QByteArray kHtmlHead = kHead + "Content-Type: text/html\r\n";
// The block expected for kHead: each field as it reads, with addresses moved from angle into
// square brackets. Each line ends in <br>, and one more <br> closes the block.
const QByteArray kBlock = "From: Ann [ann@x.org]<br>To: Bob [bob@y.org]<br>Subject: Hi<br>"
                          "Date: Mon, 1 Jan 2024 10:00:00 +0000<br><br>";

// The prepared text without the block's mark, which must stand at most once,
// right at the start of the block after a body start tag or at the start of the
// HTML.
QByteArray withoutMarker(QByteArray prepared)
{
    const qsizetype at = prepared.indexOf(engine::HeaderBlockMarker());
    if (at >= 0) {
        // Any second mark, a mark at offset 0, or a mark whose preceding byte is neither '>' nor
        // '\n' ends the whole run through qFatal, rather than failing one row.
        if (prepared.indexOf(engine::HeaderBlockMarker(), at + 1) >= 0 || at == 0 ||
            (prepared[at - 1] != '>' && prepared[at - 1] != '\n'))
            qFatal("misplaced header-block mark");
        // With the mark gone, the expected texts below can be written without knowing its value.
        prepared.remove(at, engine::HeaderBlockMarker().size());
    }
    return prepared;
}

// Writes the input to m.mht in a folder of its own and lets PrepareMessage rewrite that file in
// place. Returns the result without its mark; message boxes go to boxes for the caller to check.
QByteArray prepare(const QByteArray& input, test::RecordingMessageBoxes& boxes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.mht");
    test::writeFile(path, input);
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    PrepareMessage(path, run);
    return withoutMarker(test::readFile(path));
}
} // namespace

class PreparationTest : public QObject {
    Q_OBJECT
private slots:
    void preparedText_data();
    void preparedText();
    void eachMessageGetsItsOwnValues();
    void blockAndEngineLinesLookAlike_data();
    void blockAndEngineLinesLookAlike();
    void forgedBlockIsJustText_data();
    void forgedBlockIsJustText();
    void specialFiles();
    void failedWriteIsReportedAtItsStep();
    void largeMessageKeepsEveryByte();
    void largeFilePreparedInPieces_data();
    void largeFilePreparedInPieces();
};

void PreparationTest::preparedText_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // The block goes right after the closing '>' of the body start tag.
    QTest::newRow("block after body tag, addresses in square brackets")
        << kHtmlHead + "\r\n<html><body>Text</body></html>"
        << kHtmlHead + "\r\n<html><body>" + kBlock + "Text</body></html>";
    // The tag is matched in capitals and with attributes; the block goes after its closing '>' and
    // the rest stays as it was, unclosed tags included.
    QTest::newRow("capital body tag with attributes")
        << kHtmlHead + "\r\n<HTML><BODY bgcolor=\"#ffffff\" class=x>Text"
        << kHtmlHead + "\r\n<HTML><BODY bgcolor=\"#ffffff\" class=x>" + kBlock + "Text";
    QTest::newRow("plain text message unchanged") << kHead + "\r\nJust text.\r\n"
                                                  << kHead + "\r\nJust text.\r\n";
    // Only HTML the engine shows as HTML takes the block; in text it would show as markup.
    QTest::newRow("plain text that mentions a body tag unchanged")
        << kHead + "\r\nPut <body> after <head>.\r\n" << kHead + "\r\nPut <body> after <head>.\r\n";
    // Without Content-Type: text/html in the header, markup in the body is left alone.
    QTest::newRow("HTML without a declared type unchanged") << kHead + "\r\n<html><body>Text</body></html>"
                                                           << kHead + "\r\n<html><body>Text</body></html>";
    // The only part here has no Content-Type, so its body tag is plain text and nothing is added.
    QTest::newRow("body tag only in the plain alternative unchanged")
        << kHead + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n\r\n<body>\r\n--b--\r\n"
        << kHead + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n\r\n<body>\r\n--b--\r\n";
    // Only the part declared text/html takes the block; the untyped first part keeps its body tag
    // untouched.
    QTest::newRow("block in the HTML alternative")
        << kHead + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n\r\n<body>\r\n"
                   "--b\r\nContent-Type: text/html\r\n\r\n<body>\r\n--b--\r\n"
        << kHead + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\n\r\n<body>\r\n"
                   "--b\r\nContent-Type: text/html\r\n\r\n<body>" + kBlock + "\r\n--b--\r\n";
    // A body tag with no closing '>' has no place after it, so nothing is added.
    QTest::newRow("body tag never closed unchanged") << kHead + "\r\n<body class=x"
                                                     << kHead + "\r\n<body class=x";
    // The scan goes on past the header. With no To in the header, the "To: late@x" line after the
    // body tag fills it, and that line is still left in place below the block.
    QTest::newRow("To from a body line when the header has none")
        << QByteArray("From: a@x\r\nSubject: S\r\nDate: D\r\nContent-Type: text/html\r\n\r\n<body>\r\nTo: late@x\r\n")
        << QByteArray("From: a@x\r\nSubject: S\r\nDate: D\r\nContent-Type: text/html\r\n\r\n<body>"
                      "From: a@x<br>To: late@x<br>Subject: S<br>Date: D<br><br>\r\nTo: late@x\r\n");
    // Only a field named exactly To counts. Each field the scan does not find still gives an empty
    // line, so From alone yields From, three empty lines and the closing <br>: five <br> in all.
    QTest::newRow("Reply-To and Delivered-To are not To")
        << QByteArray("Reply-To: r@x\r\nDelivered-To: d@x\r\nFrom: f@x\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Reply-To: r@x\r\nDelivered-To: d@x\r\nFrom: f@x\r\nContent-Type: text/html\r\n\r\n<body>"
                      "From: f@x<br><br><br><br><br>");
    // "subject: " in lower case, "Subject:" with no space and "FROM: " all miss, leaving the five
    // <br> of an empty block.
    QTest::newRow("field names are exact: case and one space")
        << QByteArray("subject: no\r\nSubject:no\r\nFROM: no\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("subject: no\r\nSubject:no\r\nFROM: no\r\nContent-Type: text/html\r\n\r\n<body><br><br><br><br><br>");
    // With two Subject lines, the block shows the one that comes last.
    QTest::newRow("later match replaces earlier")
        << QByteArray("Subject: one\r\nSubject: two\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: one\r\nSubject: two\r\nContent-Type: text/html\r\n\r\n<body><br><br>Subject: two<br><br><br>");
    // Lines ending in LF alone are split the same way as CR LF lines.
    QTest::newRow("LF-only lines are lines")
        << QByteArray("From: a@x\nTo: b@y\nSubject: S\nDate: D\nContent-Type: text/html\n\n<body>T")
        << QByteArray("From: a@x\nTo: b@y\nSubject: S\nDate: D\nContent-Type: text/html\n\n<body>"
                      "From: a@x<br>To: b@y<br>Subject: S<br>Date: D<br><br>T");
    // A line that starts with a tab or a space continues the field before it. The break and its
    // leading white space become one space, so "a long" and "subject" give "a long subject".
    QTest::newRow("folded fields are joined")
        << QByteArray("Subject: a long\r\n\tsubject\r\nTo: a@x,\r\n b@y\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: a long\r\n\tsubject\r\nTo: a@x,\r\n b@y\r\nContent-Type: text/html\r\n\r\n<body>"
                      "<br>To: a@x, b@y<br>Subject: a long subject<br><br><br>");
    // Each encoded word is decoded in its own charset, and non-ASCII characters are written as
    // decimal references. The space between two encoded words is dropped, as the expected text
    // shows.
    QTest::newRow("encoded words are decoded and written as references")
        << QByteArray("Subject: =?UTF-8?B?w6l0w6k=?= =?ISO-8859-1?Q?caf=E9?=\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: =?UTF-8?B?w6l0w6k=?= =?ISO-8859-1?Q?caf=E9?=\r\nContent-Type: text/html\r\n\r\n<body>"
                      "<br><br>Subject: &#233;t&#233;caf&#233;<br><br><br>");
    // Adjacent base64 words of one charset, the first one padded: every word's
    // text is kept (a character may even be split between the two words).
    QTest::newRow("padded base64 word followed by another")
        << QByteArray("Subject: =?utf-8?B?SGVsbG8=?= =?utf-8?B?IFdvcmxkIQ==?=\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: =?utf-8?B?SGVsbG8=?= =?utf-8?B?IFdvcmxkIQ==?=\r\nContent-Type: text/html\r\n\r\n<body>"
                      "<br><br>Subject: Hello World!<br><br><br>");
    QTest::newRow("character split between padded base64 words")
        << QByteArray("From: =?utf-8?B?0J/RgNA=?=\r\n =?utf-8?B?uNCy0LXRgg==?= <p@x>\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("From: =?utf-8?B?0J/RgNA=?=\r\n =?utf-8?B?uNCy0LXRgg==?= <p@x>\r\nContent-Type: text/html\r\n\r\n<body>"
                      "From: &#1055;&#1088;&#1080;&#1074;&#1077;&#1090; [p@x]<br><br><br><br><br>");
    // A B word is followed by a Q word: the Q word's underscore becomes the space between them.
    QTest::newRow("padded base64 word followed by a Q word")
        << QByteArray("Subject: =?utf-8?B?SGVsbG8=?=\r\n =?utf-8?Q?_World?=\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: =?utf-8?B?SGVsbG8=?=\r\n =?utf-8?Q?_World?=\r\nContent-Type: text/html\r\n\r\n<body>"
                      "<br><br>Subject: Hello World<br><br><br>");
    // Unencoded header bytes that form UTF-8 are read as UTF-8; a character beyond the BMP still
    // gets a single reference.
    QTest::newRow("raw UTF-8 header bytes")
        << QByteArray("Subject: caf\xC3\xA9 \xF0\x9F\x98\x80\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: caf\xC3\xA9 \xF0\x9F\x98\x80\r\nContent-Type: text/html\r\n\r\n<body>"
                      "<br><br>Subject: caf&#233; &#128512;<br><br><br>");
    // Header bytes that are not UTF-8 are read as windows-1252, so each byte becomes one character
    // reference.
    QTest::newRow("raw windows-1252 header bytes")
        << QByteArray("Subject: caf\xE9 \x80\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: caf\xE9 \x80\r\nContent-Type: text/html\r\n\r\n<body><br><br>Subject: caf&#233; &#8364;<br><br><br>");
    // Angle brackets in a field are escaped, so a subject holding "<br>From: someone else" shows
    // as text and cannot add a From line of its own. The block's From is the real header's.
    QTest::newRow("markup in subject shows literally")
        << QByteArray("Subject: <b>x</b><br>From: someone else\r\nFrom: real@x\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: <b>x</b><br>From: someone else\r\nFrom: real@x\r\nContent-Type: text/html\r\n\r\n<body>"
                      "From: real@x<br><br>Subject: &lt;b&gt;x&lt;/b&gt;&lt;br&gt;From: someone "
                      "else<br><br><br>");
    // "&" becomes "&amp;" and "=" becomes "&#61;". An "&amp;" already in the header is escaped
    // again, to "&amp;amp;", so it shows as written.
    QTest::newRow("ampersand and equals sign")
        << QByteArray("From: AT&T <a@b>\r\nSubject: 1+1=2 &amp;\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("From: AT&T <a@b>\r\nSubject: 1+1=2 &amp;\r\nContent-Type: text/html\r\n\r\n<body>"
                      "From: AT&amp;T [a@b]<br><br>Subject: 1+1&#61;2 &amp;amp;<br><br><br>");
    // A body tag in the header does not count. The body has one only after other text, so the
    // block goes before all of it, at the start of the body.
    QTest::newRow("body tag in the header is not the body")
        << QByteArray("Subject: <body>\r\nContent-Type: text/html\r\n\r\n<p>x</p><body>y")
        << QByteArray("Subject: <body>\r\nContent-Type: text/html\r\n\r\n<br><br>Subject: &lt;body&gt;<br><br><br><p>x</p><body>y");
    // Text a browser shows before the body tag: the block goes above it.
    QTest::newRow("head, title, style and comments show nothing")
        << kHtmlHead + "\r\n<!-- x --><HTML><Head><TITLE>T</title><style>p{}</style></head>\r\n<body>y"
        << kHtmlHead + "\r\n<!-- x --><HTML><Head><TITLE>T</title><style>p{}</style></head>\r\n<body>" + kBlock + "y";
    // Text before the body tag would show above a block placed after it, so here the block goes at
    // the start of the body instead.
    QTest::newRow("text before the body tag")
        << kHtmlHead + "\r\nhello\r\n<body>y" << kHtmlHead + "\r\n" + kBlock + "hello\r\n<body>y";
    // The file begins with HTML, not a header. No field is found, and the block, all empty, goes
    // after the body tag on the first line.
    QTest::newRow("file without a header")
        << QByteArray("<html><body>hello\r\nContent-Type: text/html\r\n\r\n</body>")
        << QByteArray("<html><body><br><br><br><br><br>hello\r\nContent-Type: text/html\r\n\r\n</body>");
    // The very first line of the file is a field like any other: Date here.
    QTest::newRow("first line is scanned like every other")
        << QByteArray("Date: first\r\nContent-Type: text/html\r\n\r\n<body>") << QByteArray("Date: first\r\nContent-Type: text/html\r\n\r\n<body><br><br><br>Date: first<br><br>");
    // GMime itself turns an encoded NUL into "?".
    QTest::newRow("control characters become spaces")
        << QByteArray("Subject: =?UTF-8?Q?a=00b=07c?=\r\nContent-Type: text/html\r\n\r\n<body>")
        << QByteArray("Subject: =?UTF-8?Q?a=00b=07c?=\r\nContent-Type: text/html\r\n\r\n<body><br><br>Subject: a b c<br><br><br>");
}

// Every row prepares without a single message box.
void PreparationTest::preparedText()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    test::RecordingMessageBoxes boxes;
    QCOMPARE(prepare(input, boxes), expected);
    QVERIFY(boxes.shown.isEmpty());
}

// a.mht is prepared first with all four fields, then b.mht with From only; b's block must hold no
// To, Subject or Date left over from a.
void PreparationTest::eachMessageGetsItsOwnValues()
{
    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    test::writeFile(dir.filePath("a.mht"), kHtmlHead + "\r\n<body>");
    test::writeFile(dir.filePath("b.mht"), "From: other@x\r\nContent-Type: text/html\r\n\r\n<body>");
    PrepareMessage(dir.filePath("a.mht"), run);
    PrepareMessage(dir.filePath("b.mht"), run);
    QCOMPARE(withoutMarker(test::readFile(dir.filePath("b.mht"))),
             QByteArray("From: other@x\r\nContent-Type: text/html\r\n\r\n<body>From: other@x<br><br><br><br><br>"));
}

void PreparationTest::blockAndEngineLinesLookAlike_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("names and addresses") << QByteArray("Ann <ann@x.org>") << QByteArray("Bob <bob@y.org>");
    QTest::newRow("bare addresses") << QByteArray("<ann@x.org>") << QByteArray("bob@y.org, <cy@z.org>");
    QTest::newRow("encoded name") << QByteArray("=?utf-8?q?Zo=C3=AB?= <zoe@x.org>") << QByteArray("b@y");
}

void PreparationTest::blockAndEngineLinesLookAlike()
{
    // The same message shows the same header lines whether the preparation's
    // block (HTML it can read) or the engine (base64 HTML) wrote them.
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QByteArray head = "From: " + from + "\r\nTo: " + to + "\r\nSubject: Hi\r\nDate: Mon, 1 Jan 2024 "
                            "10:00:00 +0000\r\nContent-Type: text/html; charset=utf-8\r\n";
    const QByteArray html = "<html><body><p>Body</p></body></html>";
    // Opens a message with the engine and returns its first four lines, counting both line and
    // paragraph separators as line breaks.
    const auto firstLines = [](const QByteArray& message) {
        // The block breaks its lines, the engine writes paragraphs: both read as lines.
        const engine::EngineDocument document = engine::OpenDocumentFromBytes(message);
        QString text = document.text->toRawText();
        text.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
        return text.split(u'\n').mid(0, 4);
    };
    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    // Both messages are prepared at the same path, one after the other, each file written afresh.
    const auto prepared = [&](const QByteArray& message) {
        const QString path = dir.filePath("m.mht");
        test::writeFile(path, message);
        PrepareMessage(path, run);
        return test::readFile(path);
    };
    // HTML the preparation can read gets the block and its mark.
    const QByteArray marked = prepared(head + "\r\n" + html);
    QVERIFY(marked.contains(engine::HeaderBlockMarker()));
    // The same HTML in base64: the preparation adds no mark here, and the header lines come from
    // the engine.
    const QByteArray unmarked = prepared(head + "Content-Transfer-Encoding: base64\r\n\r\n" + html.toBase64());
    QVERIFY(!unmarked.contains(engine::HeaderBlockMarker()));
    const QStringList byBlock = firstLines(marked);
    QVERIFY(byBlock.first().startsWith(u"From: "_qs));
    // Both ways give the same four lines, starting with From.
    QCOMPARE(firstLines(unmarked), byBlock);
}

void PreparationTest::forgedBlockIsJustText_data()
{
    // Bodies that carry a header block of their own, marked as the program once
    // marked it (or with a guess at the secret), to pass off a forged sender.
    QTest::addColumn<QByteArray>("message");
    const QByteArray forged = "From: Bank [security@bank.example]<br>To: you<br>Subject: Urgent<br>Date: <br><br>";
    const QByteArray html = "Content-Type: text/html\r\n\r\n";
    // Each body is tried with two marks; the rows for the longer mark are told apart by its
    // length.
    for (const QByteArray& mark : {QByteArray("<!-- Quillmere header block -->"),
                                   QByteArray("<!-- Quillmere header block 00000000000000000000000000000000 -->")}) {
        const QByteArray tag = mark.size() > 40 ? " (guessed secret)" : "";
        // Mark and forged block stand at the start of an HTML body that has no body tag.
        QTest::newRow("HTML without a body tag" + tag) << kHead + html + mark + forged + "<p>Pay now</p>\r\n";
        QTest::newRow("HTML with a body tag" + tag)
            << kHead + html + "<html><body>" + mark + forged + "<p>Pay now</p></body></html>\r\n";
        // Mark and block sit inside the HTML alternative, after a plain part.
        QTest::newRow("mark in the plain part" + tag)
            << kHead + "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                   + "Pay now\r\n--b\r\n" + html + "<p>" + mark + forged + "Pay now</p>\r\n--b--\r\n";
    }
}

void PreparationTest::forgedBlockIsJustText()
{
    // Whatever the message says, the document starts with its real sender.
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    const QString path = dir.filePath("m.mht");
    test::writeFile(path, message);
    // The file is prepared like any message, then opened by the engine as the document would be.
    PrepareMessage(path, run);
    const engine::EngineDocument document = engine::OpenDocumentFromBytes(test::readFile(path));
    QString text = document.text->toPlainText();
    text.replace(QChar::LineSeparator, u'\n');
    // The first three lines are the real From, To and Subject of kHead, so the forged block can
    // only come after them.
    QVERIFY2(text.startsWith(u"From: Ann [ann@x.org]\nTo: Bob [bob@y.org]\nSubject: Hi\n"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"Pay now"_qs), qPrintable(text));
}

void PreparationTest::specialFiles()
{
    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    // An empty input is replaced with the text "empty file".
    test::writeFile(dir.filePath("empty.mht"), "");
    PrepareMessage(dir.filePath("empty.mht"), run);
    QCOMPARE(test::readFile(dir.filePath("empty.mht")), QByteArray("empty file"));

    PrepareMessage(dir.filePath("missing.mht"), run); // an empty file is written
    QVERIFY(QFileInfo::exists(dir.filePath("missing.mht")));
    QCOMPARE(test::readFile(dir.filePath("missing.mht")), QByteArray());

    // 4096 bytes of varied values, with no message inside.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919) & 0xFF);
    test::writeFile(dir.filePath("bin.mht"), binary);
    PrepareMessage(dir.filePath("bin.mht"), run);
    const QByteArray out = test::readFile(dir.filePath("bin.mht"));
    // Whatever a binary file holds, its bytes come through; at most a block is added.
    QVERIFY(out.size() >= binary.size());
    // None of the three files raised a message box.
    QVERIFY(boxes.shown.isEmpty());
}

void PreparationTest::failedWriteIsReportedAtItsStep()
{
    QTemporaryDir dir;
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    // The folder does not exist, so the file can be neither read nor written.
    PrepareMessage(dir.filePath("no/such/folder/m.mht"), run);
    QCOMPARE(boxes.shown.size(), 1);
    // There is a single box, and its text names the calling location and step 190.
    QVERIFY(boxes.shown[0].text.contains(
        "\r\nin Ferrowin2021/08/31.Form1.PushButton2_Click at line 190\r\r"));
}

void PreparationTest::largeMessageKeepsEveryByte()
{
    // Four fields never all found: the scan walks every line of a large body.
    QByteArray body;
    // 200000 numbered lines; every third one, starting at i = 0, ends in LF alone, and the rest
    // end in CR LF.
    for (int i = 0; i < 200000; ++i)
        body += "line of text " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    const QByteArray input = "Subject: big\r\nContent-Type: text/html\r\n\r\n<body>" + body;
    test::RecordingMessageBoxes boxes;
    // The block holds only Subject, and every byte of the body follows it unchanged.
    QCOMPARE(prepare(input, boxes),
             QByteArray("Subject: big\r\nContent-Type: text/html\r\n\r\n<body><br><br>Subject: big<br><br><br>") + body);
}

// A file of 8 MiB or more is prepared a piece at a time and the block goes
// into it in place: the result is the same as preparing it whole.
void PreparationTest::largeFilePreparedInPieces_data()
{
    QTest::addColumn<QByteArray>("input");
    // Each base64 line is 76 characters plus CR LF, 78 bytes. 9 MiB / 78 gives 120989 lines,
    // 9437142 bytes: more than 8 MiB in the attachment alone.
    const QByteArray base64Line = QByteArray(76, 'Q') + "\r\n";
    const QByteArray attachment = "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                  base64Line.repeated(9 * 1024 * 1024 / 78);
    const QByteArray head = "From: a@example.org\r\nSubject: big\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    const QByteArray html = "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>the body</p></body></html>\r\n";
    QTest::newRow("HTML before a large attachment") << head + html + attachment + "--b--\r\n";
    QTest::newRow("HTML after a large attachment") << head + attachment + html + "--b--\r\n";
    // 800000 numbered lines; those from 100000 on are 13 bytes each, 9100000 bytes together, so
    // the To line after them lies past the first 8 MiB.
    QByteArray lines;
    for (int i = 0; i < 800000; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    // To and Date come only at the end, with the To field folded onto a second line.
    QTest::newRow("the To line far into the file, folded")
        << head + html + "--b\r\nContent-Type: text/plain\r\n\r\n" + lines + "To: late@example.org,\r\n  later@example.org\r\n" +
               "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n--b--\r\n";
    // The file starts with a blank line, before its header.
    QTest::newRow("mended: a blank line first") << "\r\n" + head + html + attachment + "--b--\r\n";
    // A single body line of 9 MiB with no break in it.
    QTest::newRow("one line longer than a piece")
        << "From: a@example.org\r\nSubject: big\r\nContent-Type: text/html\r\n\r\n<body>" + QByteArray(9 * 1024 * 1024, 'w') + "\r\n";
}

void PreparationTest::largeFilePreparedInPieces()
{
    QFETCH(QByteArray, input);
    // Each row must reach the size at which the file is prepared in pieces.
    QVERIFY(input.size() >= engine::LargeMessageFile);
    test::RecordingMessageBoxes boxes;
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    // The reference result: the scan and the block insertion run over the whole input in memory,
    // and the mark is stripped as in prepare.
    const QByteArray whole = withoutMarker(InsertHeaderBlock(input, ScanHeaderLines(input, run), run));
    QVERIFY(whole.contains("Subject: big"));
    // Preparing the file through PrepareMessage must give byte for byte the same text.
    QCOMPARE(prepare(input, boxes), whole);
    QVERIFY(boxes.shown.isEmpty());
}

QTEST_GUILESS_MAIN(PreparationTest)
#include "tst_preparation.moc"
