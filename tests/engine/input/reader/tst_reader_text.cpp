// Text decoding: declared, meta and guessed charsets (also lying and unknown
// ones), encoded header words, and format=flowed joining.

#include "ReaderTestSupport.h"

#include "engine/input/reader/CharsetDecoding.h"
#include "engine/input/reader/FlowedText.h"

#include <QtTest>

using namespace qm;
using namespace qm::test;

// Checks how the reader turns raw message bytes into text. Each slot builds small messages, opens
// them with the support helper open(), and compares what plain(), body() or lines() return with
// the expected text. bodyCharset covers declared, missing, wrong and unknown charsets, and
// htmlMetaCharset a charset named inside the HTML. encodedHeaders covers encoded and raw header
// words, and flowed covers format=flowed joining. Qt Test runs each data-driven slot once for
// every row its _data slot adds.
class ReaderText : public QObject {
    Q_OBJECT
private slots:
    void bodyCharset_data();
    void bodyCharset();
    void htmlMetaCharset_data();
    void htmlMetaCharset();
    void encodedHeaders();
    void flowed_data();
    void flowed();
};

void ReaderText::bodyCharset_data()
{
    // Each row gives the Content-Type value, the raw body bytes and the text the body must end
    // with. An empty contentType leaves the header out, and a null expected asks only that café be
    // recovered somewhere.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("utf-8") << QByteArray("text/plain; charset=utf-8") << QByteArray("caf\xc3\xa9") << u"café"_qs;
    QTest::newRow("latin-1") << QByteArray("text/plain; charset=ISO-8859-1") << QByteArray("caf\xe9") << u"café"_qs;
    QTest::newRow("koi8-r") << QByteArray("text/plain; charset=koi8-r") << QByteArray("\xf0\xd2\xc9\xd7\xc5\xd4")
                            << u"Привет"_qs;
    QTest::newRow("shift_jis") << QByteArray("text/plain; charset=shift_jis") << QByteArray("\x93\xfa\x96\x7b")
                               << u"日本"_qs;
    QTest::newRow("iso-2022-jp") << QByteArray("text/plain; charset=iso-2022-jp")
                                 << QByteArray("\x1b$BF|K\\\x1b(B") << u"日本"_qs;
    // Without a charset parameter, bytes that form valid UTF-8 are read as UTF-8. The next row
    // expects bytes that do not to be read as windows-1252, as its curly quotes and euro sign
    // show.
    QTest::newRow("no charset, utf-8") << QByteArray("text/plain") << QByteArray("na\xc3\xafve") << u"naïve"_qs;
    QTest::newRow("no charset, windows-1252")
        << QByteArray("text/plain") << QByteArray("\x93quoted\x94 caf\xe9 \x80") << u"“quoted” café €"_qs;
    QTest::newRow("no content type") << QByteArray() << QByteArray("caf\xe9") << u"café"_qs;
    // A declared charset loses when the bytes cannot be valid in it. It also loses when they form
    // valid UTF-8 under a latin-1 or ASCII label, as in the next rows.
    QTest::newRow("claims utf-8, is windows-1252")
        << QByteArray("text/plain; charset=utf-8") << QByteArray("caf\xe9 \x93q\x94") << u"café “q”"_qs;
    QTest::newRow("claims latin-1, is utf-8")
        << QByteArray("text/plain; charset=iso-8859-1") << QByteArray("caf\xc3\xa9") << u"café"_qs;
    QTest::newRow("claims ascii, is utf-8")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xc3\xa9") << u"café"_qs;
    QTest::newRow("claims ascii, is latin-1")
        << QByteArray("text/plain; charset=us-ascii") << QByteArray("caf\xe9") << u"café"_qs;
    // Its expected value is null, so bodyCharset checks only that café appears somewhere in the
    // repeated text.
    QTest::newRow("claims iso-2022-jp, is windows-1252")
        << QByteArray("text/plain; charset=iso-2022-jp") << QByteArray("caf\xe9 ").repeated(20) << QString();
    // An unknown or empty charset name falls back to guessing, and the text still reads café.
    QTest::newRow("unknown charset") << QByteArray("text/plain; charset=x-no-such-charset") << QByteArray("caf\xe9")
                                     << u"café"_qs;
    QTest::newRow("empty charset") << QByteArray("text/plain; charset=\"\"") << QByteArray("caf\xe9") << u"café"_qs;
    // The part's declared charset is used even though a meta tag in the HTML names another one.
    QTest::newRow("html part charset wins over meta")
        << QByteArray("text/html; charset=iso-8859-1")
        << QByteArray("<html><head><meta charset=\"koi8-r\"></head><body>caf\xe9</body></html>") << u"café"_qs;
}

void ReaderText::bodyCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QByteArray message = "From: a@example.org\r\nSubject: s\r\n";
    // Left out entirely for the "no content type" row, so the reader sees a message with no
    // Content-Type header.
    if (!contentType.isEmpty())
        message += "Content-Type: " + contentType + "\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
    const auto doc = open(message);
    const QString text = plain(doc);
    // Rows with a null expected value have a declared charset that the bytes contradict. The exact
    // text is not pinned, only the recovered word.
    if (expected.isNull()) {
        QVERIFY2(text.contains(u"café"_qs), qPrintable(text)); // the fallback, not a failure
        return;
    }
    // Trimmed and matched at the end, so whatever plain() puts before the body, and the added line
    // break, do not count.
    QVERIFY2(text.trimmed().endsWith(expected), qPrintable(text));
}

void ReaderText::htmlMetaCharset_data()
{
    QTest::addColumn<QByteArray>("head");
    // Three spellings of the charset declaration: the charset attribute, the http-equiv form in
    // upper case, and single quotes with a self-closing slash.
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"koi8-r\">");
    QTest::newRow("http-equiv") << QByteArray("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=KOI8-R\">");
    QTest::newRow("single quotes") << QByteArray("<meta charset='koi8-r' />");
}

void ReaderText::htmlMetaCharset()
{
    QFETCH(QByteArray, head);
    const QByteArray html = "<html><head>" + head + "</head><body>\xf0\xd2\xc9\xd7\xc5\xd4</body></html>";
    // The part's Content-Type has no charset, so only the meta tag can choose how the body bytes
    // are read. The next line checks the same HTML read as a file that is not a MIME message.
    QCOMPARE(body(open("From: a@example.org\r\nContent-Type: text/html\r\n\r\n" + html)).trimmed(), u"Привет"_qs);
    QCOMPARE(plain(open(html)).trimmed(), u"Привет"_qs); // an HTML file that is not MIME
}

void ReaderText::encodedHeaders()
{
    const auto doc = open(crlf("From: =?koi8-r?b?8NLJ18XU?= <p@example.org>\n"
                               "To: =?utf-8?q?J=C3=B6rg?= <j@example.org>\n"
                               "Subject: =?utf-8?b?w6l0w6k=?= and =?x-unknown?q?plain?=\n"
                               "Content-Type: text/plain\n\nbody\n"));
    // The encoded display name is decoded, and the address stays after it in angle brackets.
    QCOMPARE(doc.info.author, u"Привет <p@example.org>"_qs);
    // The word with an unknown charset is not pinned to an exact form. The title must only start
    // with the decoded words and contain its text somewhere.
    QVERIFY2(doc.info.title.startsWith(u"été and "_qs), qPrintable(doc.info.title));
    QVERIFY(doc.info.title.contains(u"plain"_qs));
    // The second entry of lines() is the To header as laid out, with the address in square
    // brackets.
    QCOMPARE(lines(doc).at(1), u"To: Jörg [j@example.org]"_qs);
    // Adjacent base64 words of one charset, the first one padded, a character
    // split between them: nothing after the first word may be lost.
    const auto padded = open(crlf("From: =?utf-8?B?0J/RgNA=?=\n =?utf-8?B?uNCy0LXRgg==?= <p@example.org>\n"
                                  "Subject: =?utf-8?B?SGVsbG8=?= =?utf-8?B?IFdvcmxkIQ==?=\n"
                                  "Content-Type: text/plain\n\nbody\n"));
    // Both checks are exact, so they fail on a word lost after the padded one or on stray text
    // between adjacent words.
    QCOMPARE(padded.info.author, u"Привет <p@example.org>"_qs);
    QCOMPARE(padded.info.title, u"Hello World!"_qs);
    QVERIFY2(lines(padded).contains(u"Subject: Hello World!"_qs), qPrintable(lines(padded).join('|')));
    // Raw 8-bit header text, as some clients send it.
    const auto raw = open("From: a@example.org\r\nSubject: caf\xe9 cr\xc3\xa8me\r\n\r\nbody\r\n");
    QVERIFY(!raw.info.title.isEmpty());
    QVERIFY(raw.info.title.startsWith(u"caf"_qs));
}

void ReaderText::flowed_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected");
    // A line ending in a space is a soft break and joins the next one. The empty line stays as a
    // paragraph break, giving an empty entry.
    QTest::newRow("soft breaks") << QByteArray("format=flowed")
                                 << QByteArray("This is one \nlong paragraph.\n\nNext one.\n")
                                 << QStringList{u"This is one long paragraph."_qs, QString(), u"Next one."_qs};
    // With delsp=yes the trailing space is dropped on joining, so "Wort " and "bruch" become
    // "Wortbruch".
    QTest::newRow("delsp") << QByteArray("format=flowed; delsp=yes") << QByteArray("Ein Wort \nbruch\n")
                           << QStringList{u"Ein Wortbruch"_qs};
    // Quoted lines join only with lines of the same depth, and the joined line keeps its quote
    // markers.
    QTest::newRow("quotes") << QByteArray("format=flowed")
                            << QByteArray("> quoted \n> text\n>> deeper \n>> still\nmine\n")
                            << QStringList{u"> quoted text"_qs, u">> deeper still"_qs, u"mine"_qs};
    // A soft break followed by a line of another depth does not join, and the first line keeps its
    // trailing space.
    QTest::newRow("quote depth change ends paragraph")
        << QByteArray("format=flowed") << QByteArray("> a \nb\n")
        << QStringList{u"> a "_qs, u"b"_qs};
    // The leading stuffing space is removed, and the line it protected, which starts with >, is
    // not taken as a quote.
    QTest::newRow("space stuffing") << QByteArray("format=flowed") << QByteArray(" From here\n >not a quote\n")
                                    << QStringList{u"From here"_qs, u">not a quote"_qs};
    // The signature separator ends in a space but is no soft break. It stays a line of its own,
    // space included.
    QTest::newRow("signature") << QByteArray("format=flowed") << QByteArray("text\n-- \nsig\n")
                               << QStringList{u"text"_qs, u"-- "_qs, u"sig"_qs};
    QTest::newRow("fixed keeps breaks") << QByteArray("format=fixed") << QByteArray("one \ntwo\n")
                                        << QStringList{u"one "_qs, u"two"_qs};
}

void ReaderText::flowed()
{
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    // The charset is utf-8 for every row, with the row's params appended in the same header.
    // lines() is compared from its sixth entry on, where the expected body lines must start.
    const auto doc = open(crlf("From: a@example.org\nContent-Type: text/plain; charset=utf-8; " + params + "\n\n" + body));
    QCOMPARE(lines(doc).mid(5), expected);
}

QTEST_MAIN(ReaderText)
#include "tst_reader_text.moc"
