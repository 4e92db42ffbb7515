// quillmere-convert --combine, the real program: one PDF per mailbox read back
// by qpdf's JSON, pdftotext and pdfinfo (pages, bookmarks and their nesting,
// stamps on the first and last page, page labels), the load file's rows and
// ranges, duplicates shown once, volumes, and hostile text staying text.
#include "tests/common/ConverterRun.h"
#include "tests/common/TestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

using Run = test::ConverterRun;


// Runs the built converter at QUILL_CLI_PATH as a separate process, with any extra environment
// added; the tests read the returned run's exit status and its printed output lines.
Run convert(const QStringList& arguments, const QProcessEnvironment& extra = {})
{
    return test::RunConverter(QStringLiteral(QUILL_CLI_PATH), arguments, extra);
}

// Starts an external tool by name and returns only what it writes to standard output, waiting at
// most 120000 ms (two minutes); its exit code and standard error are not looked at, so when a tool
// fails the output the caller compares is empty or partial.
QByteArray tool(const QString& name, const QStringList& arguments)
{
    QProcess p;
    p.start(name, arguments);
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

// Builds one message with LF line endings and a fixed To header. The Message-ID header is written
// only for a non-empty id. The body is repeated `paragraphs` times, each copy followed by an empty
// line; for example, body "X" with 2 gives "X\n\nX\n\n". Large counts such as 150 make a message
// run over several pages.
QByteArray message(const QString& from, const QString& subject, const QString& date, const QString& id, const QString& body,
                   int paragraphs = 1)
{
    QByteArray text = "From: " + from.toUtf8() + "\nTo: Bo <bo@example.org>\nSubject: " + subject.toUtf8() + "\nDate: " +
                      date.toUtf8() + "\n";
    if (!id.isEmpty())
        text += "Message-ID: <" + id.toUtf8() + ">\n";
    text += "Content-Type: text/plain; charset=utf-8\n\n";
    for (int i = 0; i < paragraphs; ++i)
        text += body.toUtf8() + "\n\n";
    return text;
}

// Puts the same "From " envelope line before each message and one more newline after it. A message
// from message() ends in "\n\n", so the mbox holds that message followed by a third newline, which
// is the "\n" the archival test expects on each detached file.
QByteArray mbox(const QList<QByteArray>& messages)
{
    QByteArray out;
    for (const QByteArray& m : messages)
        out += "From sender@example.org Mon Jan  1 10:00:00 2024\n" + m + "\n";
    return out;
}

// The rows of a CSV file (RFC 4180), the header first.
QList<QStringList> csv(const QByteArray& bytes)
{
    // Each row is a list of cells in file order. Cells stay text; numbers are not converted.
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    const QString text = QString::fromUtf8(bytes);
    // Set while inside a quoted cell. In that state commas and line breaks are cell content.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and the second character is
            // skipped. For example, `"b ""c"""` gives the cell b "c".
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // Rows are stored only when their CRLF is reached, so a last row without a trailing CRLF, and
    // any cell after it, is not returned.
    return rows;
}

// Extracts the text of one 1-based page: -f and -l are both that page, and "-" sends the text to
// standard output. -layout keeps a title and its stamp on one line, which the contents check
// relies on.
QString pageText(const QString& file, int page)
{
    return QString::fromUtf8(tool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"}));
}

// Reads "Pages: N" from pdfinfo's report. When the report has no such line, the empty capture
// converts to 0.
int pageCount(const QString& file)
{
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromUtf8(tool("pdfinfo", {file})));
    return m.captured(1).toInt();
}

// Builds the path of a PST fixture under the source tree named by QUILL_SOURCE_DIR. When that
// variable is unset, the path starts at "/tests".
QString fixture(const QString& name)
{
    return qEnvironmentVariable("QUILL_SOURCE_DIR") + QStringLiteral("/tests/engine/input/pst/fixtures/") + name;
}

// Skips the current test when qpdf or pdftotext is not on PATH. The macro expands to an unbraced
// if statement, so it must be used as a whole statement at the top of a test.
#define REQUIRE_TOOLS()                                                                                        \
    if (QStandardPaths::findExecutable("qpdf").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty()) \
    QSKIP("qpdf and poppler-utils are not installed (tools/setup.sh installs them)")

} // namespace

// Each test works in its own temporary folder. Output files and the load file are placed there
// through path().
class TestCombine : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Valid only after init() has made the folder.
    QString path(const QString& name) const { return dir_->filePath(name); }

private slots:
    // Qt Test calls init before every test function and every data row. Replacing the pointer
    // destroys the previous QTemporaryDir, which deletes its folder, so each row starts with an
    // empty one.
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    // Combines a three-message mailbox and a PST archive in one run, then checks both PDFs, their
    // stamps, their bookmarks and page labels, the contents page and the load file.
    void mailboxAndArchiveCombined()
    {
        REQUIRE_TOOLS();
        // The second message carries text that starts like a spreadsheet formula, markup, a comma
        // and quotes in its sender and subject, and has 150 paragraphs so that it fills several
        // pages.
        test::writeFile(path("Inbox.mbox"),
                        mbox({message("Ann Example <ann@example.org>", "Quarterly figures", "Fri, 5 Jan 2024 10:00:00 +0100",
                                      "q1@example.org", "Figures attached."),
                              message("=cmd|' /C calc'!A0 <evil@example.org>", "<script>alert(1)</script>, \"quoted\"",
                                      "Sat, 6 Jan 2024 11:00:00 -0500", "e1@example.org", "A long one.", 150),
                              message("Cy <cy@example.org>", "@SUM(1+1)", "Sun, 7 Jan 2024 12:00:00 +0000", "c1@example.org",
                                      "Last words.")}));
        // Stamps are "QM" followed by a number padded to six digits, counted from 100, so the
        // first is QM000100. The mailbox is given before the archive, so the archive's numbers
        // continue after the mailbox's.
        const Run r = convert({"--combine", "--format", "pdf", "--stamp", "QM", "--stamp-start", "100", "--load-file",
                               path("load.csv"), "-o", path("out"), path("Inbox.mbox"), fixture("dist-list.pst")});
        QCOMPARE(r.status, 0);
        const QString inbox = path("out/Inbox.pdf");
        const QString archive = path("out/dist-list.pdf");
        // qpdf --check reports a structurally sound file with this phrase. Its absence fails the
        // test.
        QVERIFY2(tool("qpdf", {"--check", inbox}).contains("No syntax or stream encoding errors"), "qpdf --check");
        const int inboxPages = pageCount(inbox);
        QVERIFY(inboxPages >= 5); // the contents, a page each for two, several for the long one

        // Stamps: the contents page is the first number, the last page the last,
        // and the next document numbers on.
        QVERIFY2(pageText(inbox, 1).contains("QM000100"), qPrintable(pageText(inbox, 1)));
        // The last page of the mailbox's PDF gets 100 + pages - 1. For example, with 6 pages that
        // is 105, padded to width 6 with zeros: QM000105.
        const QString lastStamp = QStringLiteral("QM%1").arg(100 + inboxPages - 1, 6, 10, QLatin1Char('0'));
        QVERIFY2(pageText(inbox, inboxPages).contains(lastStamp), qPrintable(pageText(inbox, inboxPages)));
        // The archive's first page takes the next number. With 6 mailbox pages that is QM000106.
        QVERIFY2(pageText(archive, 1).contains(QStringLiteral("QM%1").arg(100 + inboxPages, 6, 10, QLatin1Char('0'))),
                 qPrintable(pageText(archive, 1)));

        // Bookmarks: "date · sender · subject", hostile text as it was written;
        // an archive's nested in its folders. The page labels carry the stamps.
        const QJsonObject json = QJsonDocument::fromJson(tool("qpdf", {"--json=2", "--json-key=outlines", "--json-key=pagelabels", inbox})).object();
        // Only top-level outline entries are collected; entries nested under "kids" are not
        // included.
        QStringList titles;
        for (const QJsonValue& o : json.value("outlines").toArray())
            titles << o.toObject().value("title").toString();
        // Each date keeps the message's own day in its own offset: Sat 6 Jan at 11:00 -0500 stays
        // 2024-01-06. A display name, when present, stands for the sender. The middle dot (U+00B7)
        // separates the three parts.
        QCOMPARE(titles, (QStringList{"2024-01-05 \u00B7 Ann Example \u00B7 Quarterly figures",
                                      "2024-01-06 \u00B7 =cmd|' /C calc'!A0 \u00B7 <script>alert(1)</script>, \"quoted\"",
                                      "2024-01-07 \u00B7 Cy \u00B7 @SUM(1+1)"}));
        // One page-label entry per page, so every page is labelled with its own stamp.
        QCOMPARE(json.value("pagelabels").toArray().size(), inboxPages);
        // In qpdf's JSON version 2, text strings carry the "u:" prefix. The label's /P prefix is
        // the stamp itself.
        QCOMPARE(json.value("pagelabels").toArray().first().toObject().value("label").toObject().value("/P").toString(),
                 QStringLiteral("u:QM000100"));
        // In the archive's outline, the top level holds the folders, in this order. Under Contacts
        // there are two nested entries.
        const QJsonArray folders = QJsonDocument::fromJson(tool("qpdf", {"--json=2", "--json-key=outlines", archive}))
                                       .object().value("outlines").toArray();
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders[0].toObject().value("title").toString(), QStringLiteral("Calendar"));
        QCOMPARE(folders[1].toObject().value("title").toString(), QStringLiteral("Contacts"));
        QCOMPARE(folders[1].toObject().value("kids").toArray().size(), 2);

        // The contents page lists every message with its first stamp.
        const QString contents = pageText(inbox, 1);
        // The contents page takes QM000100, so the first message starts at QM000101. \s+ allows
        // for the layout spacing between the title and its stamp.
        QVERIFY2(contents.contains(QRegularExpression("Quarterly figures\\s+QM000101")), qPrintable(contents));

        // The load file: a row per message, its range, text as text.
        const QList<QStringList> rows = csv(test::readFile(path("load.csv")));
        // One header row, one row for each of the three mailbox messages, and the three rows the
        // test expects from the fixture archive.
        QCOMPARE(rows.size(), 1 + 3 + 3);
        // Column indexes used below: 0 document, 1 first, 2 last, 3 folder, 4 from, 7 date, 8
        // subject, 9 message_id, 11 sha256, 12 duplicate_of.
        QCOMPARE(rows[0], (QStringList{"document", "first", "last", "folder", "from", "to", "cc", "date", "subject",
                                       "message_id", "attachments", "sha256", "duplicate_of"}));
        // In combined mode the document column holds the combined PDF, the same for each of its
        // messages.
        QCOMPARE(rows[1][0], inbox);
        QCOMPARE(rows[1][1], QStringLiteral("QM000101"));
        QCOMPARE(rows[2][1], QStringLiteral("QM000102"));
        // This is a string comparison. It orders the stamps correctly because they share the
        // prefix and are zero-padded to the same width.
        QVERIFY(rows[2][2] > rows[2][1]); // the long one takes several pages
        // The mailbox's last message ends on the PDF's last page.
        QCOMPARE(rows[3][2], lastStamp);
        // Dates are written as ISO 8601 with the message's original offset, not converted to UTC.
        QCOMPARE(rows[1][7], QStringLiteral("2024-01-05T10:00:00+01:00"));
        QCOMPARE(rows[2][7], QStringLiteral("2024-01-06T11:00:00-05:00"));
        QCOMPARE(rows[2][4], QStringLiteral("'=cmd|' /C calc'!A0 <evil@example.org>")); // no formula
        // A leading apostrophe is added to a value starting with "@", as with "=" in the sender
        // above, so a spreadsheet reads it as text.
        QCOMPARE(rows[3][8], QStringLiteral("'@SUM(1+1)"));
        // The subject starts with "<" and gets no apostrophe. Its comma and quotes come back whole
        // through CSV quoting, which csv() undoes.
        QCOMPARE(rows[2][8], QStringLiteral("<script>alert(1)</script>, \"quoted\""));
        // The Message-ID is stored without its angle brackets.
        QCOMPARE(rows[1][9], QStringLiteral("q1@example.org"));
        // The hash is 64 characters: SHA-256 written as hex.
        QCOMPARE(rows[1][11].size(), 64);
        // Row 4 is the archive's first row. Its folder matches the first outline entry, Calendar.
        QCOMPARE(rows[4][3], QStringLiteral("Calendar"));
        QCOMPARE(rows[4][0], archive);
    }

    // A duplicate: the same Message-ID and body, or without a Message-ID the
    // same header fields and body. It is shown once; its row points to the kept one.
    void duplicates_data()
    {
        // Each row gives a second message to put after the same first message, and whether it
        // should count as a duplicate.
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("duplicate");
        // The same first message that duplicates() builds, byte for byte. A row that uses it
        // unchanged is an exact copy.
        const QByteArray first = message("Ann <ann@example.org>", "Same", "Mon, 1 Jan 2024 10:00:00 +0000", "same@example.org", "Body one.");
        QTest::newRow("same Message-ID and body") << first << true;
        QTest::newRow("same Message-ID, other body")
            << message("Ann <ann@example.org>", "Same", "Mon, 1 Jan 2024 10:00:00 +0000", "same@example.org", "Body two.") << false;
        // With a matching Message-ID and body, a different Date still counts as a duplicate, so
        // the date is not part of that comparison.
        QTest::newRow("same Message-ID and body, other date")
            << message("Ann <ann@example.org>", "Same", "Tue, 2 Jan 2024 10:00:00 +0000", "same@example.org", "Body one.") << true;
        // Only the second message lacks a Message-ID. The test expects no match even though the
        // fields and body are the same.
        QTest::newRow("no Message-ID, same fields and body")
            << message("Ann <ann@example.org>", "Same", "Mon, 1 Jan 2024 10:00:00 +0000", "", "Body one.") << false;
        // A different Message-ID keeps the messages apart even when everything else matches.
        QTest::newRow("other Message-ID, same fields and body")
            << message("Ann <ann@example.org>", "Same", "Mon, 1 Jan 2024 10:00:00 +0000", "other@example.org", "Body one.") << false;
    }
    void duplicates()
    {
        REQUIRE_TOOLS();
        QFETCH(QByteArray, second);
        QFETCH(bool, duplicate);
        // Must be identical to the message in duplicates_data, because that row's "second" is
        // expected to duplicate this one.
        const QByteArray first = message("Ann <ann@example.org>", "Same", "Mon, 1 Jan 2024 10:00:00 +0000", "same@example.org", "Body one.");
        test::writeFile(path("Inbox.mbox"), mbox({first, second}));
        const Run r = convert({"--combine", "--format", "pdf", "--dedupe", "--load-file", path("load.csv"), "-o", path("out"),
                               path("Inbox.mbox")});
        QCOMPARE(r.status, 0);
        const QList<QStringList> rows = csv(test::readFile(path("load.csv")));
        // A duplicate still gets its own load-file row, so there are always a header and two rows.
        QCOMPARE(rows.size(), 3);
        // duplicate_of holds "1", the first message, for a duplicate, and stays empty otherwise.
        QCOMPARE(rows[2][12], duplicate ? QStringLiteral("1") : QString());
        // The contents page plus one page for each message that is rendered. A duplicate is not
        // rendered again, so the count drops from 3 to 2.
        QCOMPARE(pageCount(path("out/Inbox.pdf")), duplicate ? 2 : 3);
        // The contents page marks a duplicate with "duplicate of". Its absence is checked too.
        QCOMPARE(pageText(path("out/Inbox.pdf"), 1).contains("duplicate of"), duplicate);
    }

    // Message files given together make one document; without messages
    // enough pages a document goes on in numbered volumes.
    void messageFilesAndVolumes()
    {
        REQUIRE_TOOLS();
        // Four .eml files in one folder, given with -r, form a single combined document named
        // after the folder.
        QDir().mkpath(path("case"));
        for (int i = 1; i <= 4; ++i)
            test::writeFile(path(QStringLiteral("case/m%1.eml").arg(i)),
                            message("Ann <ann@example.org>", QStringLiteral("Message %1").arg(i), "Mon, 1 Jan 2024 10:00:00 +0000",
                                    QStringLiteral("m%1@example.org").arg(i), "Words.", 40));
        QProcessEnvironment small;
        // The environment variable caps a volume at 3 pages. Four 40-paragraph messages plus a
        // contents page cannot fit, so a second volume is written.
        small.insert("QUILLMERE_VOLUME_PAGES", "3");
        const Run r = convert({"--combine", "--format", "pdf", "--stamp", "QM", "-o", path("out"), "-r", path("case")}, small);
        QCOMPARE(r.status, 0);
        QVERIFY(QFile::exists(path("out/case.pdf")));
        // The second volume takes the folder's name with " (2)" added.
        QVERIFY(QFile::exists(path("out/case (2).pdf")));
        // The numbering goes on in the next volume.
        const int first = pageCount(path("out/case.pdf"));
        // Without --stamp-start the numbering starts at 1, so the second volume's first page is
        // the first volume's page count plus one. For example, with 3 pages it is QM000004.
        QVERIFY2(pageText(path("out/case (2).pdf"), 1).contains(QStringLiteral("QM%1").arg(first + 1, 6, 10, QLatin1Char('0'))),
                 qPrintable(pageText(path("out/case (2).pdf"), 1)));
        // A combined mailbox is one work item, never split by a shard.
        const Run list = convert({"--list", "--combine", "--format", "pdf", "-o", path("out"), "-r", path("case")});
        // --list prints one JSON line for each work item. A single line means all four files form
        // one item.
        QCOMPARE(list.out.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(list.out[0].toUtf8()).object().value("inputs").toArray().size(), 4);
    }

    // Archival: PDF/A-3b, each message as given embedded with its own pages and
    // coming back byte for byte.
    void archivalOriginalsComeBack()
    {
        REQUIRE_TOOLS();
        // pdfdetach is needed as well, to pull the embedded files back out.
        if (QStandardPaths::findExecutable("pdfdetach").isEmpty())
            QSKIP("pdfdetach is not installed");
        // The second subject contains "/" and a non-ASCII letter, which the detached file's name
        // has to handle.
        const QList<QByteArray> messages{message("Ann <ann@example.org>", "One", "Mon, 1 Jan 2024 10:00:00 +0000", "1@x", "First."),
                                         message("Bo <bo@example.org>", "Two / über", "Tue, 2 Jan 2024 10:00:00 +0000",
                                                 "2@x", "Second.", 80)};
        test::writeFile(path("Inbox.mbox"), mbox(messages));
        const Run r = convert({"--combine", "--format", "pdfa", "-o", path("out"), path("Inbox.mbox")});
        QCOMPARE(r.status, 0);
        const QString pdf = path("out/Inbox.pdf");
        QVERIFY2(tool("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors"), "qpdf --check");
        const QString meta = QString::fromUtf8(tool("pdfinfo", {"-meta", pdf}));
        // pdfinfo -meta prints the XMP metadata. Part 3 with conformance B is PDF/A-3b.
        QVERIFY2(meta.contains("<pdfaid:part>3</pdfaid:part>") && meta.contains("<pdfaid:conformance>B</pdfaid:conformance>"),
                 qPrintable(meta));
        QDir().mkpath(path("detached"));
        // The exit status is not checked. The file list compared below shows whether the
        // extraction worked.
        tool("pdfdetach", {"-saveall", "-o", path("detached"), pdf});
        // Embedded names are a five-digit sequence number, a space and the subject, with ".eml".
        // "Two / über" becomes "Two über": the slash is dropped and the letter ü is kept.
        QCOMPARE(QDir(path("detached")).entryList(QDir::Files), (QStringList{"00001 One.eml", "00002 Two über.eml"}));
        // The message as the mbox holds it, byte for byte: its envelope line is
        // the mbox's, the empty line after it the message's.
        QCOMPARE(test::readFile(path("detached/00001 One.eml")), messages[0] + "\n");
        QCOMPARE(test::readFile(path("detached/00002 Two über.eml")), messages[1] + "\n");
        // Each message's file goes with its own pages: every page of the second points to it.
        const QJsonObject json = QJsonDocument::fromJson(tool("qpdf", {"--json=2", "--json-key=pages", "--json-key=qpdf", pdf})).object();
        // Page entries in document order: the contents page first, then the messages' pages.
        const QJsonArray pages = json.value("pages").toArray();
        // More than three pages: the contents page, one page for the short message and at least
        // two for the 80-paragraph one.
        QVERIFY(pages.size() > 3);
        // In qpdf's JSON version 2, the second element of the "qpdf" array maps "obj:<n> <g> R"
        // keys to objects, and the page entries give those references.
        const QJsonObject objects = json.value("qpdf").toArray()[1].toObject();
        // Looks up a page's dictionary through its object reference and returns its /AF array. A
        // page without one gives an empty array.
        const auto associated = [&](int page) {
            const QString ref = pages[page].toObject().value("object").toString();
            return objects.value("obj:" + ref).toObject().value("value").toObject().value("/AF").toArray();
        };
        QVERIFY(associated(0).isEmpty()); // the contents
        // The first message's page carries exactly one associated file.
        QCOMPARE(associated(1).size(), 1);
        // The second message's first and last pages point to the same file, so all of its pages
        // share one.
        QCOMPARE(associated(2), associated(pages.size() - 1));
        // Different messages have different associated files.
        QVERIFY(associated(1) != associated(2));
    }

    // Without --combine the load file names each message's own document, with
    // its pages for a PDF; a mailbox's messages and files alike.
    void loadFileOfSingleDocuments()
    {
        REQUIRE_TOOLS();
        // The second message has 120 paragraphs, so its own PDF has several pages.
        test::writeFile(path("Inbox.mbox"), mbox({message("Ann <ann@example.org>", "One", "Mon, 1 Jan 2024 10:00:00 +0000", "1@x", "First."),
                                                  message("Bo <bo@example.org>", "Two", "Tue, 2 Jan 2024 10:00:00 +0000", "2@x", "Long.", 120)}));
        const QByteArray single = message("Cy <cy@example.org>", "Three", "Wed, 3 Jan 2024 10:00:00 +0000", "3@x", "Third.");
        test::writeFile(path("three.eml"), single);
        // No --combine: each message, and the separate .eml file, becomes its own PDF. -j 1 runs
        // one worker.
        const Run r = convert({"-j", "1", "--format", "pdf", "--load-file", path("load.csv"), "-o", path("out"), path("Inbox.mbox"),
                               path("three.eml")});
        QCOMPARE(r.status, 0);
        QList<QStringList> rows = csv(test::readFile(path("load.csv")));
        QCOMPARE(rows.size(), 4);
        // Drop the header before sorting. The rows are then ordered by document path, so the
        // checks below do not depend on the order in which they were written.
        rows.removeFirst();
        std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a[0] < b[0]; });
        // A mailbox's messages go into a folder named after the mailbox, as a five-digit number, a
        // hyphen and the subject.
        QCOMPARE(rows[0][0], path("out/Inbox/00001-One.pdf"));
        // Without stamps, first and last are plain page numbers inside the message's own PDF.
        QCOMPARE(rows[0][1], QStringLiteral("1"));
        QCOMPARE(rows[0][2], QStringLiteral("1"));
        QCOMPARE(rows[1][0], path("out/Inbox/00002-Two.pdf"));
        QCOMPARE(rows[1][2].toInt(), pageCount(path("out/Inbox/00002-Two.pdf")));
        QVERIFY(rows[1][2].toInt() > 1);
        // A separate message file is named after the input file itself.
        QCOMPARE(rows[2][0], path("out/three.pdf"));
        QCOMPARE(rows[2][8], QStringLiteral("Three"));
        // The hash covers the input file's bytes exactly as written, in lower-case hex as toHex
        // gives it.
        QCOMPARE(rows[2][11], QString::fromLatin1(QCryptographicHash::hash(single, QCryptographicHash::Sha256).toHex()));
    }

    void usage_data()
    {
        // Each row is a command line that must be rejected before anything is converted.
        QTest::addColumn<QStringList>("arguments");
        // With no --format the format is rtf, which --combine does not accept.
        QTest::newRow("--combine with rtf") << QStringList{"--combine", "x.eml"};
        QTest::newRow("--stamp without --combine") << QStringList{"--format", "pdf", "--stamp", "QM", "x.eml"};
        QTest::newRow("--dedupe without --combine") << QStringList{"--dedupe", "x.eml"};
        // A stamp prefix containing a space is refused.
        QTest::newRow("a prefix that is no prefix") << QStringList{"--combine", "--format", "pdf", "--stamp", "a b", "x.eml"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        // Status 2 is the usage-error status. x.eml does not exist, but a missing file ends with
        // status 1, so 2 shows that the arguments themselves were refused.
        QCOMPARE(convert(arguments).status, 2);
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestCombine)
#include "tst_combine.moc"
