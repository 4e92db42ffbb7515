// What the reader makes of each kind of message: plain-text and HTML bodies,
// related images, alternatives, mixed fragments, attachments, attached messages,
// files that are not MIME, and the failures of reading a file.

#include "ReaderTestSupport.h"
#include "engine/input/HeaderBlockMarker.h"
#include "TestSupport.h"

#include "support/Failure.h"

#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include <unistd.h>

using namespace qm;
using namespace qm::test;

// Rendering tests, each opening a message and checking the resulting document's lines, formats,
// resources and info.
class ReaderRender : public QObject {
    Q_OBJECT
private slots:
    void plainTextBodyStartsWithHeaderLines();
    void htmlBodyKeepsStructure();
    void htmlBodyGetsNoHeaderLines();
    void headerLinesShowAddressesInSquareBrackets_data();
    void headerLinesShowAddressesInSquareBrackets();
    void htmlWithoutVisibleBodyTagGetsHeaderLines_data();
    void htmlWithoutVisibleBodyTagGetsHeaderLines();
    void relatedImagesBecomeResources();
    void relatedRootFollowsStart();
    void unreferencedRelatedPartIsAttachment();
    void alternativePicksRichest_data();
    void alternativePicksRichest();
    void mixedKeepsFragmentsInOrder();
    void attachedMessageIsRenderedInline();
    void remoteImageKeepsAltText();
    void htmlImportKeepsText_data();
    void htmlImportKeepsText();
    void emptyHtmlAlternativeFallsBackToPlain();
    void deliveryReportShowsStatus();
    void notMime_data();
    void notMime();
    void byteOrderMarkIsSkipped();
    void createdIsTheMessagesDateOnly();
    void readFailures();
};

// A plain-text body is preceded by the engine's header lines. Encoded words are decoded and angle
// brackets around the address become square brackets. A blank line separates the header block from
// the body.
void ReaderRender::plainTextBodyStartsWithHeaderLines()
{
    const auto doc = open(crlf("From: =?utf-8?q?Ana_M=C3=BCller?= <ana@example.org>\n"
                               "To: bo@example.org\n"
                               "Subject: =?iso-8859-1?q?Caf=E9_plans?=\n"
                               "Date: Tue, 4 Jun 2024 10:15:00 +0200\n"
                               "Content-Type: text/plain; charset=utf-8\n"
                               "\n"
                               "First line\n"
                               "\n"
                               "Third line\n"));
    // The empty QStrings are the blank line after the header block and the blank line inside the
    // body.
    QCOMPARE(lines(doc), (QStringList{u"From: Ana Müller [ana@example.org]"_qs, u"To: bo@example.org"_qs,
                                      u"Subject: Café plans"_qs, u"Date: Tue, 4 Jun 2024 10:15:00 +0200"_qs,
                                      QString(), u"First line"_qs, QString(), u"Third line"_qs}));
    QCOMPARE(doc.info.title, u"Café plans"_qs);
    // The author in the document info keeps the angle-bracket form, unlike the rendered From line.
    QCOMPARE(doc.info.author, u"Ana Müller <ana@example.org>"_qs);
    // The offset +0200 is applied, so 10:15 local time becomes 08:15 UTC.
    QCOMPARE(doc.info.created.toUTC(), QDateTime(QDate(2024, 6, 4), QTime(8, 15), Qt::UTC));
}

// Walks every block and fragment, recording the last table and list seen and whether "bold" is
// bold and "link" carries its href.
void ReaderRender::htmlBodyKeepsStructure()
{
    const auto doc = open(crlf("From: a@example.org\n"
                               "Subject: s\n"
                               "Content-Type: text/html; charset=utf-8\n"
                               "\n"
                               "<html><body><p>Hello <b>bold</b> <a href=\"https://example.org/x\">link</a></p>"
                               "<table border=1><tr><td>c1</td><td>c2</td></tr><tr><td>c3</td><td>c4</td></tr></table>"
                               "<ul><li>one</li><li>two</li></ul></body></html>\n"));
    QTextDocument& text = *doc.text;
    bool bold = false, anchor = false;
    QTextTable* table = nullptr;
    QTextList* list = nullptr;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            list = block.textList();
        // Table membership is queried through a cursor placed in the block.
        QTextCursor cursor(block);
        if (cursor.currentTable())
            table = cursor.currentTable();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (it.fragment().text() == u"bold" && f.fontWeight() == QFont::Bold)
                bold = true;
            if (it.fragment().text() == u"link" && f.isAnchor() && f.anchorHref() == u"https://example.org/x")
                anchor = true;
        }
    }
    QVERIFY(bold);
    QVERIFY(anchor);
    QVERIFY(table);
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    // Cell (1, 1) is the bottom-right one, which holds "c4".
    QCOMPARE(table->cellAt(1, 1).firstCursorPosition().block().text(), u"c4"_qs);
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    // The list item's text is trimmed before comparison.
    QCOMPARE(list->item(1).text().trimmed(), u"two"_qs);
}

// Rows say whether the engine adds its own header lines. It must not when the HTML carries the
// marked block, whether plain 8bit or quoted-printable. It must when the mark is absent, when
// base64 leaves it unseen, or when there is no body tag.
void ReaderRender::htmlWithoutVisibleBodyTagGetsHeaderLines_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("headerLines");
    const QByteArray head = "From: a@example.org\nTo: b@example.org\nSubject: s\nContent-Type: text/html\n";
    // The marked HTML already holds a From line. If the engine added its own as well, "From:"
    // would appear twice.
    const QByteArray marked = "<html><body>" + qm::engine::HeaderBlockMarker() + "From: a@example.org<br><br><p>Body</p></body></html>";
    const QByteArray html = "<html><body><p>Body</p></body></html>";
    QTest::newRow("marked block in plain 8bit") << head + "\n" + marked << false;
    QTest::newRow("marked block in quoted-printable")
        << head + "Content-Transfer-Encoding: quoted-printable\n\n" + marked << false;
    QTest::newRow("body tag without the mark") << head + "\n" + html << true;
    QTest::newRow("base64 hides the body tag")
        << head + "Content-Transfer-Encoding: base64\n\n" + html.toBase64() << true;
    QTest::newRow("fragment without body tag") << head + "\n<p>Body</p>" << true;
}

void ReaderRender::htmlWithoutVisibleBodyTagGetsHeaderLines()
{
    // The engine shows its own header lines exactly when the HTML it renders
    // does not carry the preparation's marked block.
    QFETCH(QByteArray, message);
    QFETCH(bool, headerLines);
    const auto doc = open(crlf(message));
    const QStringList l = lines(doc);
    // The first line equals the engine's From line exactly when header lines are expected.
    QCOMPARE(l.first() == u"From: a@example.org"_qs, headerLines);
    if (headerLines)
        QCOMPARE(l.mid(1, 3), (QStringList{u"To: b@example.org"_qs, u"Subject: s"_qs, u"Date: "_qs}));
    // Exactly one From line appears, either the marked block's or the engine's, never both.
    QCOMPARE(plain(doc).count(u"From:"_qs), 1);
    QVERIFY(plain(doc).contains(u"Body"_qs));
}

// The marked block already holds the header lines. Plain text must begin with them, contain
// "From:" once, and end with the body word.
void ReaderRender::htmlBodyGetsNoHeaderLines()
{
    // The preparation put its block into the HTML already.
    const auto doc = open(crlf("From: a@example.org\nSubject: s\nContent-Type: text/html\n\n"
                               "<html><body>" + qm::engine::HeaderBlockMarker() + "From: a@example.org<br>To: <br>Subject: s<br>Date: <br><br>Body</body></html>\n"));
    QVERIFY(plain(doc).startsWith(u"From: a@example.org"_qs));
    QCOMPARE(plain(doc).count(u"From:"_qs), 1);
    QVERIFY(plain(doc).trimmed().endsWith(u"Body"_qs));
}

// Rows give the From, To and Subject fields and the three lines expected for them.
void ReaderRender::headerLinesShowAddressesInSquareBrackets_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QStringList>("expected"); // From, To, Subject lines
    QTest::newRow("name and address")
        << QByteArray("Ann <ann@x.org>") << QByteArray("Bob <bob@y.org>") << QByteArray("Hi")
        << QStringList{u"From: Ann [ann@x.org]"_qs, u"To: Bob [bob@y.org]"_qs, u"Subject: Hi"_qs};
    QTest::newRow("bare address in brackets, several recipients")
        << QByteArray("<ann@x.org>") << QByteArray("\"Bob, B.\" <bob@y.org>, <cy@z.org>, dee@w.org")
        << QByteArray("Hi")
        << QStringList{u"From: [ann@x.org]"_qs, u"To: \"Bob, B.\" [bob@y.org], [cy@z.org], dee@w.org"_qs,
                       u"Subject: Hi"_qs};
    QTest::newRow("encoded name")
        << QByteArray("=?utf-8?q?Zo=C3=AB?= <zoe@x.org>") << QByteArray("bob@y.org") << QByteArray("Hi")
        << QStringList{u"From: Zoë [zoe@x.org]"_qs, u"To: bob@y.org"_qs, u"Subject: Hi"_qs};
    // Angle brackets in the subject are kept as text rather than treated as markup or addresses.
    QTest::newRow("the subject keeps its angle brackets")
        << QByteArray("ann@x.org") << QByteArray("bob@y.org") << QByteArray("<b>not bold</b>")
        << QStringList{u"From: ann@x.org"_qs, u"To: bob@y.org"_qs, u"Subject: <b>not bold</b>"_qs};
}

void ReaderRender::headerLinesShowAddressesInSquareBrackets()
{
    // The engine's own lines, above a plain-text body and above HTML the
    // preparation could not mark (base64 hides its body tag), use the form of
    // the preparation's block.
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, subject);
    QFETCH(QStringList, expected);
    // The same header is rendered twice, once over a plain-text body and once over base64 HTML,
    // and must give identical first three lines.
    const QByteArray head = "From: " + from + "\nTo: " + to + "\nSubject: " + subject + "\n";
    const auto text = open(crlf(head + "Content-Type: text/plain\n\nBody\n"));
    QCOMPARE(lines(text).mid(0, 3), expected);
    const auto html = open(crlf(head + "Content-Type: text/html\nContent-Transfer-Encoding: base64\n\n"
                                + QByteArray("<html><body><p>Body</p></body></html>").toBase64() + "\n"));
    QCOMPARE(lines(html).mid(0, 3), expected);
}

// Builds a multipart/related message with an HTML root at a Content-Location, one image referenced
// by Content-ID, and one image whose Content-Location is relative to the root's. extraParts are
// inserted before the closing delimiter. The default HTML references both images and gives the
// second a width only.
static QByteArray relatedMessage(const QByteArray& png, const QByteArray& extraParts = {},
                                 const QByteArray& html = "<p>Look <img src=\"cid:pic1@x\" alt=\"a picture\"> "
                                                          "and <img src=\"images/two.png\" width=\"40\"></p>")
{
    return crlf("From: a@example.org\n"
                "Subject: related\n"
                "MIME-Version: 1.0\n"
                "Content-Type: multipart/related; boundary=\"B\"\n"
                "\n"
                "--B\n"
                "Content-Type: text/html; charset=us-ascii\n"
                "Content-Location: http://mail.example.org/msg/index.html\n"
                "\n"
                + html + "\n"
                "--B\n"
                "Content-Type: image/png\n"
                "Content-ID: <pic1@x>\n"
                "Content-Transfer-Encoding: base64\n"
                "\n"
                + png.toBase64() + "\n"
                "--B\n"
                "Content-Type: image/png\n"
                "Content-Location: http://mail.example.org/msg/images/two.png\n"
                "Content-Transfer-Encoding: base64\n"
                "\n"
                + png.toBase64() + "\n"
                + extraParts +
                "--B--\n");
}

// Each image source name becomes a document resource holding the raw PNG bytes. Since both parts
// are referenced, no attachments line appears.
void ReaderRender::relatedImagesBecomeResources()
{
    const QByteArray png = tinyPng();
    const auto doc = open(relatedMessage(png));
    const QStringList names = imageNames(*doc.text);
    QCOMPARE(names, (QStringList{u"cid:pic1@x"_qs, u"images/two.png"_qs}));
    for (const QString& name : names) {
        const QVariant resource = doc.text->resource(QTextDocument::ImageResource, QUrl(name));
        QCOMPARE(resource.userType(), QMetaType::QByteArray);
        QCOMPARE(resource.toByteArray(), png);
    }
    // Sizes: the image's own, or scaled from the one dimension the HTML gives.
    QTextCursor cursor(doc.text.get());
    QList<QSizeF> sizes;
    for (QTextBlock block = doc.text->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                sizes << QSizeF(f.width(), f.height());
            }
    // The first image keeps its own 2×3 size. The second gets width 40, so its height scales by
    // the same factor of 3/2: 40 × 3/2 = 60.
    QCOMPARE(sizes, (QList<QSizeF>{QSizeF(2, 3), QSizeF(40, 60)}));
    QVERIFY(!plain(doc).contains(u"Attachments:"_qs));
}

// The start parameter selects the second HTML part as the root, so only its text is shown even
// though another HTML part comes first.
void ReaderRender::relatedRootFollowsStart()
{
    const auto doc = open(crlf("From: a@example.org\nSubject: s\n"
                               "Content-Type: multipart/related; boundary=B; start=\"<root@x>\"\n\n"
                               "--B\nContent-Type: text/html\nContent-ID: <other@x>\n\n<p>not the root</p>\n"
                               "--B\nContent-Type: text/html\nContent-ID: <root@x>\n\n<body><p>the root</p>\n"
                               "--B--\n"));
    QCOMPARE(body(doc), u"the root"_qs);
}

// This HTML references only pic1. The unreferenced two.png part has no name, so it is listed as
// "unnamed". The 2000-byte PDF follows it as "report.pdf (2 KB)".
void ReaderRender::unreferencedRelatedPartIsAttachment()
{
    const QByteArray extra = "--B\nContent-Type: application/pdf; name=\"report.pdf\"\n\n"
                             + QByteArray(2000, 'x') + "\n";
    const auto doc = open(relatedMessage(tinyPng(), extra, "<p>only the first <img src=\"cid:pic1@x\"></p>"));
    const QString last = lines(doc).last();
    QVERIFY2(last.startsWith(u"Attachments: unnamed ("_qs), qPrintable(last));
    QVERIFY2(last.endsWith(u"), report.pdf (2 KB)"_qs), qPrintable(last));
}

// Rows give the parts of an alternative and the text that must be shown. HTML wins in either
// order, and so does related HTML. An unknown type never displaces the plain part.
void ReaderRender::alternativePicksRichest_data()
{
    QTest::addColumn<QByteArray>("parts");
    QTest::addColumn<QString>("expected");
    QTest::newRow("html after text")
        << QByteArray("--A\nContent-Type: text/plain\n\nplain version\n"
                      "--A\nContent-Type: text/html\n\n<p>html version</p>\n--A--\n")
        << u"html version"_qs;
    QTest::newRow("html first") << QByteArray("--A\nContent-Type: text/html\n\n<p>html version</p>\n"
                                              "--A\nContent-Type: text/plain\n\nplain version\n--A--\n")
                                << u"html version"_qs;
    QTest::newRow("related html") << QByteArray("--A\nContent-Type: text/plain\n\nplain version\n"
                                                "--A\nContent-Type: multipart/related; boundary=R\n\n"
                                                "--R\nContent-Type: text/html\n\n<p>related html</p>\n--R--\n"
                                                "--A--\n")
                                  << u"related html"_qs;
    QTest::newRow("unknown richer kind") << QByteArray("--A\nContent-Type: text/plain\n\nplain version\n"
                                                       "--A\nContent-Type: application/x-fancy\n\nzzz\n--A--\n")
                                         << u"plain version"_qs;
}

void ReaderRender::alternativePicksRichest()
{
    QFETCH(QByteArray, parts);
    QFETCH(QString, expected);
    const auto doc = open(crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/alternative; boundary=A\n\n"
                               + parts));
    QVERIFY2(plain(doc).contains(expected), qPrintable(plain(doc)));
    // When plain text is expected, no "html" may show. Otherwise "plain version" must be absent.
    QVERIFY(!plain(doc).contains(expected.startsWith(u"plain") ? u"html"_qs : u"plain version"_qs));
    // Alternatives that are not chosen are not listed as attachments.
    QVERIFY(!plain(doc).contains(u"Attachments"_qs));
}

// Mixed parts render in order: HTML, an inline image, plain text, more HTML. The
// attachment-disposition text file and the unnamed-disposition zip are listed at the end rather
// than rendered.
void ReaderRender::mixedKeepsFragmentsInOrder()
{
    const QByteArray png = tinyPng();
    const auto doc = open(crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=M\n\n"
                               "--M\nContent-Type: text/html\n\n<body><p>first <i>html</i></p>\n"
                               "--M\nContent-Type: image/png; name=inline.png\nContent-Disposition: inline\n"
                               "Content-Transfer-Encoding: base64\n\n"
                               + png.toBase64() + "\n"
                               "--M\nContent-Type: text/plain\n\nsecond text\nstill text\n"
                               "--M\nContent-Type: text/html\n\n<p>third html</p>\n"
                               "--M\nContent-Type: text/plain; name=notes.txt\nContent-Disposition: attachment; "
                               "filename=\"notes.txt\"\n\n"
                               + QByteArray(100, 'n') + "\n"
                               "--M\nContent-Type: application/zip; name=\"a.zip\"\n\nPK\n"
                               "--M--\n"));
    const QStringList l = bodyLines(doc);
    const QString text = l.join(u'\n');
    const qsizetype first = text.indexOf(u"first html"_qs);
    // The inline image occupies one object replacement character in the text, so its index orders
    // it among the text fragments.
    const qsizetype image = text.indexOf(QChar::ObjectReplacementCharacter);
    const qsizetype second = text.indexOf(u"second text\nstill text"_qs);
    const qsizetype third = text.indexOf(u"third html"_qs);
    QVERIFY2(first >= 0 && first < image && image < second && second < third, qPrintable(text));
    QCOMPARE(imageNames(*doc.text).size(), 1);
    QCOMPARE(doc.text->resource(QTextDocument::ImageResource, QUrl(imageNames(*doc.text).first())).toByteArray(),
             png);
    // Sizes come from the decoded parts: 100 'n' bytes, and "PK" as 2 bytes.
    QCOMPARE(l.last(), u"Attachments: notes.txt (100 bytes), a.zip (2 bytes)"_qs);
    QCOMPARE(l.first(), u"first html"_qs); // an HTML body: no header lines from the engine
}

// An attached message/rfc822 is rendered in place, with its own header lines in the same form and
// set off by blank lines. The document title stays the outer subject.
void ReaderRender::attachedMessageIsRenderedInline()
{
    const auto doc = open(crlf("From: outer@example.org\nTo: me@example.org\nSubject: Fwd: hi\n"
                               "Date: Mon, 3 Jun 2024 09:00:00 +0000\n"
                               "Content-Type: multipart/mixed; boundary=M\n\n"
                               "--M\nContent-Type: text/plain\n\nSee below.\n"
                               "--M\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
                               "From: inner@example.org\nTo: outer@example.org\nSubject: hi\n"
                               "Date: Sun, 2 Jun 2024 08:00:00 +0000\nContent-Type: text/plain\n\n"
                               "Inner body.\n"
                               "--M--\n"));
    const QStringList l = lines(doc);
    const QStringList expected{u"From: outer@example.org"_qs, u"To: me@example.org"_qs, u"Subject: Fwd: hi"_qs,
                               u"Date: Mon, 3 Jun 2024 09:00:00 +0000"_qs, QString(), u"See below."_qs, QString(),
                               u"From: inner@example.org"_qs, u"To: outer@example.org"_qs, u"Subject: hi"_qs,
                               u"Date: Sun, 2 Jun 2024 08:00:00 +0000"_qs, QString(), u"Inner body."_qs};
    QCOMPARE(l, expected);
    QCOMPARE(doc.info.title, u"Fwd: hi"_qs);
}

// Remote images become no resources. An alt text stays as text, and an image without alt leaves
// nothing, hence the two spaces before "end".
void ReaderRender::remoteImageKeepsAltText()
{
    const auto doc = open(crlf("From: a@example.org\nContent-Type: text/html\n\n"
                               "<body><p>before <img src=\"https://tracker.example.com/p.gif\" alt=\"[logo]\"> after "
                               "<img src=\"http://example.com/x.png\"> end</p>\n"));
    QCOMPARE(body(doc).trimmed(), u"before [logo] after  end"_qs);
    QVERIFY(imageNames(*doc.text).isEmpty());
}

// Rows give HTML after a body tag and the non-empty trimmed lines expected. An empty list marks
// the tag-budget row, which is checked differently.
void ReaderRender::htmlImportKeepsText_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("link in body") << QByteArray("<body><link rel=stylesheet href=x.css><p>after link</p></body>")
                                  << QStringList{u"after link"_qs};
    // Text following a nested div joins the next block's text through U+2028 line separators
    // rather than forming a block of its own.
    QTest::newRow("text after nested block")
        << QByteArray("<div>foo<div>bar</div>ttt<div>ololo</div>baz</div>")
        << QStringList{u"foo"_qs, u"bar\u2028ttt"_qs, u"ololo\u2028baz"_qs};
    // Here 100001 <i> elements make 200002 tags, two past a budget of 200000. After the budget is
    // reached, the rest is shown unformatted.
    QTest::newRow("tags past the budget") << QByteArray("<i>w</i>").repeated(100001) + QByteArray("w").repeated(149999) + "<b>tail</b> end"
                                          << QStringList{};
    QTest::newRow("script and comment") << QByteArray("<script>var x = '<div>';</script><!-- <p>no</p> -->shown")
                                        << QStringList{u"shown"_qs};
}

void ReaderRender::htmlImportKeepsText()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, expected);
    // crlf applies to the header part only, so the HTML bytes pass through unchanged.
    const auto doc = open(crlf("From: a@example.org\nContent-Type: text/html\n\n<body>") + html);
    QStringList l = bodyLines(doc);
    for (QString& line : l)
        line = line.trimmed();
    l.removeAll(QString());
    // The notice line splits the output into the formatted part and the unformatted part.
    if (expected.isEmpty()) { // only the words count: every "w" and the tail, a line saying so where formatting stops
        const QStringList all = lines(doc);
        const auto notice = std::find_if(all.begin(), all.end(), [](const QString& line) {
            return line.startsWith(u"[The rest of this message is shown without its formatting"_qs);
        });
        QVERIFY2(notice != all.end(), qPrintable(all.join(u'\n').right(200)));
        const QString before = QStringList(all.begin(), notice).join(u'\n');
        const QString after = QStringList(notice + 1, all.end()).join(u'\n');
        // 200,000 tags cover 100000 <i> elements. After the notice come the 100001st "w" and the
        // 149999 plain ones: 1 + 149999 = 150000.
        QCOMPARE(before.count(u'w'), 100000); // the formatted part: 200,000 tags
        QCOMPARE(after.count(u'w'), 150000);
        QVERIFY(after.trimmed().endsWith(u"tail end"_qs));
        return;
    }
    // Ordinary HTML must produce no truncation notice of either kind.
    QVERIFY(!plain(doc).contains(u"[The rest"_qs) && !plain(doc).contains(u"[Part of"_qs));
    QCOMPARE(l, expected);
}

// An HTML alternative that renders no text yields to the plain alternative.
void ReaderRender::emptyHtmlAlternativeFallsBackToPlain()
{
    // Cut off inside the title: the HTML shows nothing.
    const auto doc = open(crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/alternative; boundary=A\n\n"
                               "--A\nContent-Type: text/plain\n\nthe plain words\n"
                               "--A\nContent-Type: text/html\n\n<html><head><title>cut off\n--A--\n"));
    QVERIFY2(plain(doc).contains(u"the plain words"_qs), qPrintable(plain(doc)));
}

// The delivery-status part is shown as text, including its Status line, and is not listed as an
// attachment.
void ReaderRender::deliveryReportShowsStatus()
{
    const auto doc = open(crlf("From: postmaster@example.org\nSubject: failure\n"
                               "Content-Type: multipart/report; report-type=delivery-status; boundary=R\n\n"
                               "--R\nContent-Type: text/plain\n\nYour message could not be delivered.\n"
                               "--R\nContent-Type: message/delivery-status\n\nAction: failed\nStatus: 5.1.1\n"
                               "--R--\n"));
    const QString text = plain(doc);
    QVERIFY(text.contains(u"could not be delivered"_qs));
    QVERIFY(text.contains(u"Status: 5.1.1"_qs));
    QVERIFY(!text.contains(u"Attachments"_qs));
}

// Input without a header block is shown as plain text or HTML. Empty input gives one empty line. A
// line with a colon is not taken as a header field, and undeclared 8-bit bytes read as Latin-1
// text.
void ReaderRender::notMime_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QByteArray() << QStringList{QString()};
    QTest::newRow("empty file text") << QByteArray("empty file") << QStringList{u"empty file"_qs};
    QTest::newRow("text") << QByteArray("Just some words.\r\nA second line: with a colon\r\n")
                          << QStringList{u"Just some words."_qs, u"A second line: with a colon"_qs};
    QTest::newRow("html") << QByteArray("<html><body><h1>Title</h1><p>para <b>bold</b></p></body></html>")
                          << QStringList{u"Title"_qs, u"para bold"_qs};
    QTest::newRow("header-like text") << QByteArray("Note: this is not a message\nsecond line\n")
                                      << QStringList{u"Note: this is not a message"_qs, u"second line"_qs};
    QTest::newRow("latin-1 text") << QByteArray("caf\xe9 cr\xe8me") << QStringList{u"café crème"_qs};
}

void ReaderRender::notMime()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const auto doc = open(bytes);
    QCOMPARE(lines(doc), expected);
}

void ReaderRender::byteOrderMarkIsSkipped()
{
    // The UTF-8 byte order mark before the first field must not prevent header parsing, so the
    // subject becomes the title.
    const auto doc = open("\xEF\xBB\xBF" + crlf("From: a@example.org\nSubject: bom\nContent-Type: text/plain\n\nbody\n"));
    QCOMPARE(doc.info.title, u"bom"_qs);
    QCOMPARE(lines(doc).last(), u"body"_qs);
}

void ReaderRender::createdIsTheMessagesDateOnly()
{
    // A document's creation time is its message's date, with the message's own
    // offset; a message without one gives none, never the time of its file or
    // of the run, so the same message gives the same document every time.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"m.mht"_qs);
    // The file's modification time is set, yet a message without a Date field still yields an
    // invalid creation time.
    writeFile(path, crlf("From: a@example.org\nSubject: no date\n\nbody\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2021, 8, 31), QTime(12, 0), Qt::UTC), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(!engine::OpenDocument(path, engine::PageSetupForLocale(QLocale())).info.created.isValid());
    QVERIFY(!open(crlf("Subject: none\n\nbody\n")).info.created.isValid());
    const auto dated = open(crlf("Subject: dated\nDate: Tue, 2 Jan 2024 23:30:00 -0500\n\nbody\n"));
    // 23:30 at -0500 is 04:30 UTC on the next day, and the offset of -18000 seconds is kept.
    QCOMPARE(dated.info.created.toUTC(), QDateTime(QDate(2024, 1, 3), QTime(4, 30), Qt::UTC));
    QCOMPARE(dated.info.created.offsetFromUtc(), -5 * 3600);
}

void ReaderRender::readFailures()
{
    QTemporaryDir dir;
    // Returns the number of the Failure thrown while opening, or 0 if opening succeeds.
    auto failureOf = [](const QString& path) {
        try {
            engine::OpenDocument(path, engine::PageSetupForLocale(QLocale()));
        } catch (const Failure& failure) {
            return failure.number;
        }
        return 0;
    };
    QCOMPARE(failureOf(dir.filePath(u"missing.mht"_qs)), err::FileNotFound);
    // A directory path fails with PathFileAccess rather than FileNotFound.
    QCOMPARE(failureOf(dir.path()), err::PathFileAccess);
    // Skipped when running as root, whose access ignores permission bits.
    if (::geteuid() != 0) {
        const QString locked = dir.filePath(u"locked.mht"_qs);
        writeFile(locked, "x");
        // Only the owner write bit remains, so reading the file is denied.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        QCOMPARE(failureOf(locked), err::PermissionDenied);
    }
}

// Generates main() for this test object.
QTEST_MAIN(ReaderRender)
#include "tst_reader_render.moc"
