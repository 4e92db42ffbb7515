// Messages built to take unbounded time or memory: one word of a megabyte,
// tags past the budget, cells spanning thousands of columns and rows, a
// million parts. Each is linear or capped, and a cap says so in the document
// where it applies. The times and the memory are measured by
// bench/cost.py; these check the shape of what comes out.

#include "ReaderTestSupport.h"

#include "engine/input/reader/HtmlNesting.h"
#include "engine/input/reader/LongWords.h"
#include "engine/input/reader/MessageFileScan.h"
#include "engine/input/reader/MessageParse.h"
#include "engine/input/reader/MessageRepair.h"

#include <QTemporaryDir>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

using namespace qm;
using namespace qm::test;

namespace {

QByteArray htmlMessage(const QByteArray& html, const QByteArray& subject = "s")
{
    return crlf("From: a@example.org\nSubject: " + subject + "\nContent-Type: text/html; charset=utf-8\n\n") + html;
}

// The longest run of characters the layout cannot break a line in.
qsizetype longestUnbrokenRun(const QString& text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() || c.unicode() == engine::reader::WordBreak ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

QList<QTextTable*> tables(const QTextDocument& document)
{
    QList<QTextTable*> found;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            found << table;
    return found;
}

const QString TagsNotice = QStringLiteral("[The rest of this message is shown without its formatting");
const QString PartsNotice = QStringLiteral("[This message has more parts than a document can show");

} // namespace

class ReaderBounds : public QObject {
    Q_OBJECT
private slots:
    // Every place text enters the document: the word keeps its characters in
    // order, and the layout finds a break at least every LongestWord of them.
    void longWordsGetBreaks_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("word");
        const QByteArray word = QByteArray("abcdefghij").repeated(500);
        QTest::newRow("HTML") << htmlMessage("<p>before " + word + " after</p>") << QString::fromLatin1(word);
        QTest::newRow("HTML across inline tags")
            << htmlMessage("<p>" + QByteArray("<b>abcde</b>fghij").repeated(500) + "</p>") << QString::fromLatin1(word);
        QTest::newRow("HTML references kept whole")
            << htmlMessage("<p>" + QByteArray("abcdefg&amp;").repeated(700) + "</p>")
            << QStringLiteral("abcdefg&").repeated(700);
        QTest::newRow("plain text")
            << crlf("From: a@example.org\nSubject: s\nContent-Type: text/plain\n\n") + word + "\r\n"
            << QString::fromLatin1(word);
        QTest::newRow("subject") << htmlMessage("<p>body</p>", word) << QString::fromLatin1(word);
        QTest::newRow("picture's alternative text")
            << htmlMessage("<p><img src=\"cid:none\" alt=\"" + word + "\"></p>") << QString::fromLatin1(word);
        QTest::newRow("beyond the BMP, never between a surrogate pair")
            << htmlMessage(QByteArray("<p>") + QByteArray("\xF0\x9F\x98\x80").repeated(2000) + "</p>")
            << QString::fromUtf8(QByteArray("\xF0\x9F\x98\x80").repeated(2000));
    }
    void longWordsGetBreaks()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, word);
        const auto document = open(message);
        const QString text = plain(document);
        QVERIFY2(longestUnbrokenRun(text) <= engine::reader::LongestWord, qPrintable(QString::number(longestUnbrokenRun(text))));
        QString joined = text;
        joined.remove(QChar(engine::reader::WordBreak));
        QVERIFY(joined.contains(word));
        QVERIFY(text.isValidUtf16());
    }

    // Short words stay as they are.
    void shortWordsUntouched()
    {
        const QString text = QStringLiteral("a ") + QString(engine::reader::LongestWord, u'x') + u' ';
        QCOMPARE(engine::reader::breakLongWords(text), text);
        const auto document = open(htmlMessage("<p>" + QByteArray(engine::reader::LongestWord, 'y') + "</p>"));
        QVERIFY(!plain(document).contains(QChar(engine::reader::WordBreak)));
    }

    // Past the tag budget the notice stands where the formatting stops; the
    // rest keeps its paragraphs and line breaks, reads its references, shows no
    // script, and lies in paragraphs of a bounded size.
    void tagBudgetRestKeepsLines()
    {
        const int pairs = int(engine::reader::NestingLimits{}.tags / 2);
        QByteArray html = "<html><body><p><i>first</i></p>" + QByteArray("<i>w</i>").repeated(pairs);
        html += "<p>one &amp; two&#33;</p><p>three<br>four</p><script>var hidden;</script><ul><li>item</li></ul>";
        for (int i = 0; i < 3000; ++i)
            html += "<p>line " + QByteArray::number(i) + "</p>";
        const auto document = open(htmlMessage(html + "</body></html>"));
        const QStringList all = lines(document);
        const auto notice = std::find_if(all.begin(), all.end(), [](const QString& l) { return l.startsWith(TagsNotice); });
        QVERIFY(notice != all.end());
        QVERIFY(QStringList(all.begin(), notice).join(u'\n').contains(u"first"_qs));
        QString rest = QStringList(notice + 1, all.end()).join(u'\n');
        rest.replace(QChar::LineSeparator, u'\n');
        QVERIFY2(rest.contains(u"\none & two!\nthree\nfour\nitem\nline 0\nline 1\n"_qs), qPrintable(rest.left(300)));
        QVERIFY(rest.endsWith(u"\nline 2999"_qs));
        QVERIFY(!rest.contains(u"hidden"_qs));
        for (auto line = notice + 1; line != all.end(); ++line)
            QVERIFY(line->size() <= 4096);
        QVERIFY(all.size() - (notice - all.begin()) < 100); // 3,000 lines in a few paragraphs
    }

    // Spans are clamped, and a table whose grid would outgrow its cells ends
    // there: the rendered grid stays small, and no cell's text is lost.
    void tableSpansClamped_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<int>("cells"); // cells holding "x"
        QTest::addColumn<int>("rows");  // rows of the first table
        QTest::addColumn<int>("maxColumns");
        QTest::newRow("5 rows of 100 cells spanning 1000 columns and rows")
            << "<table>" + QByteArray("<tr>" + QByteArray("<td colspan=1000 rowspan=\"1000\">x</td>").repeated(100) + "</tr>").repeated(5) + "</table>"
            << 500 << 1 << 10000;
        QTest::newRow("one row of 3000 cells")
            << "<table><tr>" + QByteArray("<td>x</td>").repeated(3000) + "</tr></table>" << 3000 << 1 << 1000;
        QTest::newRow("a tall cell beside rows of one")
            << "<table><tr><td rowspan=99999>x</td><td>x</td></tr>" + QByteArray("<tr><td>x</td></tr>").repeated(200) + "</table>"
            << 202 << 201 << 2;
        QTest::newRow("a header spanning its table keeps its shape")
            << QByteArray("<table><tr><th colspan=\"3\">x</th></tr><tr><td>x</td><td>x</td><td>x</td></tr></table>")
            << 4 << 2 << 3;
    }
    void tableSpansClamped()
    {
        QFETCH(QByteArray, html);
        QFETCH(int, cells);
        QFETCH(int, rows);
        QFETCH(int, maxColumns);
        const auto document = open(htmlMessage("<body>" + html + "</body>"));
        const QList<QTextTable*> found = tables(*document.text);
        QVERIFY(!found.isEmpty());
        qsizetype grid = 0;
        for (const QTextTable* table : found)
            grid += qsizetype(table->rows()) * table->columns();
        QVERIFY2(found.first()->columns() <= maxColumns, qPrintable(QString::number(found.first()->columns())));
        QCOMPARE(found.first()->rows(), rows);
        QVERIFY2(grid <= 4096 + 16 * cells, qPrintable(QString::number(grid)));
        QCOMPARE(body(document).count(u'x'), cells);
    }

    // The part budget: the parser reads up to the boundary line past it, and
    // the document says that parts are left out; lines that only look like
    // boundaries do not count.
    void partBudget_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("cut");
        QTest::newRow("within") << engine::reader::MaxBoundaryLines - 2 << false;
        QTest::newRow("past") << engine::reader::MaxBoundaryLines + 500 << true;
    }
    void partBudget()
    {
        QFETCH(int, parts);
        QFETCH(bool, cut);
        QByteArray message = crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed;\n"
                                  "  boundary=\"=_b\"\n\n--=_b\nContent-Type: text/plain\n\nfirst\n");
        message += QByteArray("--=_b\r\n\r\n").repeated(parts - 2);
        message += crlf("--=_b\nContent-Type: text/plain\n\nlast\n--=_b--\n");
        const auto document = open(message);
        const QString text = plain(document);
        QVERIFY(text.contains(u"first"_qs));
        QCOMPARE(text.contains(u"last"_qs), !cut);
        QCOMPARE(lines(document).last().startsWith(PartsNotice), cut);
    }
    void boundaryLookalikesDoNotCount()
    {
        const QByteArray body = QByteArray("--=_b is not this one's boundary\r\n-- \r\n").repeated(engine::reader::MaxBoundaryLines);
        const QByteArray message = crlf("From: a@example.org\nSubject: s\nContent-Type: multipart/mixed; boundary=\"=_b2\"\n\n"
                                        "--=_b2\nContent-Type: text/plain\n\n") + body + "end of text\r\n--=_b2--\r\n";
        QCOMPARE(engine::reader::partBudgetEnd(message), qsizetype(-1));
        const auto document = open(message);
        QVERIFY(plain(document).contains(u"end of text"_qs));
        QVERIFY(!plain(document).contains(PartsNotice));
    }

    // Mending a message never copies it when nothing needs mending, and a large
    // message is read without a second copy.
    void repairKeepsTheBytes()
    {
        const QByteArray message = crlf("From: a@example.org\nSubject: s\n\nbody\n") + QByteArray(1 << 20, 'a');
        const engine::reader::MessageRepair repair(message);
        QVERIFY(repair.unchanged());
        QCOMPARE(repair.bytes().constData(), message.constData());
        QCOMPARE(repair.text().constData(), message.constData());
    }

    // A file of 8 MiB or more is judged in pieces and, when it needs no mending,
    // parsed from the file without being read whole: the verdict agrees with
    // the mending and the part budget of the whole bytes, and the document is
    // the same as from the bytes.
    void largeFileReadInPieces_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("inPieces");
        const QByteArray head = crlf("From: a@example.org\nSubject: big\nContent-Type: multipart/mixed; boundary=\"b\"\n\n"
                                     "--b\nContent-Type: text/plain\n\nthe body\n");
        const QByteArray filler = crlf("--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\n") +
                                  (QByteArray(76, 'Q') + "\r\n").repeated(5 * 1024 * 1024 / 78);
        const QByteArray attached = crlf("--b\nContent-Type: message/rfc822\n\nFrom: b@example.org\nSubject: inner\n");
        QTest::newRow("a large attachment") << head + filler + filler + "--b--\r\n" << true;
        QTest::newRow("an attached message in a later piece")
            << head + filler + attached + "\r\ninner body\r\n" + filler + "--b--\r\n" << true;
        QTest::newRow("an attached message to mend in a later piece")
            << head + filler + attached + "inner body right after its header\r\n" + filler + "--b--\r\n" << false;
        QTest::newRow("a byte order mark") << "\xEF\xBB\xBF" + head + filler + filler + "--b--\r\n" << false;
        QTest::newRow("a line longer than a piece") << head + QByteArray(9 * 1024 * 1024, 'w') + "\r\n--b--\r\n" << false;
        QByteArray parts;
        for (int i = 0; i < engine::reader::MaxBoundaryLines + 100; ++i)
            parts += "--b\r\nContent-Type: text/plain\r\n\r\n" + QByteArray("part text ").repeated(90) + "\r\n";
        QTest::newRow("the part budget ends in a later piece") << head + parts + "last words\r\n--b--\r\n" << true;
    }
    void largeFileReadInPieces()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, inPieces);
        QVERIFY(message.size() >= engine::LargeMessageFile);
        QTemporaryDir dir;
        QFile file(dir.filePath("m.eml"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(message) == message.size());
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<qint64> scan = engine::reader::ScanMessageFile(file.handle(), file.size());
        QCOMPARE(scan.has_value(), inPieces);
        if (scan) {
            QVERIFY(engine::reader::MessageRepair(message).unchanged());
            QCOMPARE(*scan, qint64(engine::reader::partBudgetEnd(message)));
        }
        const QString fromFile = plain(engine::OpenDocument(file.fileName(), engine::PageSetupForLocale(QLocale())));
        QVERIFY(fromFile.contains(u"the body"_qs));
        QCOMPARE(fromFile, plain(open(message)));
    }
};

QTEST_MAIN(ReaderBounds)
#include "tst_reader_bounds.moc"
