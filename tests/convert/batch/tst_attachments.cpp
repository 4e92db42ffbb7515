// --attachments and the archival PDF, through the real quillmere-convert, each
// result read back by a reader of its own: pdfdetach (the embedded files and
// their bytes), pdftotext (the words), pdffonts (every font embedded), pdfinfo
// (the metadata) and qpdf (the structure, nothing active left).
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using namespace Qt::StringLiterals;

namespace {

// A one-page PDF with the words, and what a hostile one brings: a script run
// on opening, a link that launches a program and one that opens a file.
QByteArray pdfWithWords(const QByteArray& words)
{
    const QByteArray content = "BT /F1 18 Tf 72 720 Td (" + words + ") Tj ET";
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /OpenAction 6 0 R /Names << /JavaScript << /Names [(x) 6 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"
        " /Annots [7 0 R 8 0 R] /AA << /O 6 0 R >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /S /JavaScript /JS (app.alert\\(1\\)) >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] /A << /S /Launch /F (/bin/sh) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [100 0 200 100] /A << /S /URI /URI (file:///etc/passwd) >> >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray png()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Attachment {
    QString name;      // as the message names it
    QByteArray type;
    QByteArray bytes;
    QString savedName; // the safe name it is saved and embedded under
};

// A name with separators, a climb out, control characters and 300 bytes.
QString hostileName() { return u"../../x/"_s + QChar(0x202E) + u"\u0001evil"_s + QString(300, u'n') + u".txt"_s; }

QList<Attachment> attachments()
{
    return {
        {u"red.png"_s, "image/png", png(), u"red.png"_s},
        {u"notes.txt"_s, "text/plain; charset=utf-8", "Notes attachment giraffe words\r\n", u"notes.txt"_s},
        {u"page.html"_s, "text/html", "<html><body><p>Rendered <b>pelican</b> words<img src=\"http://example.invalid/x.png\"></p></body></html>", u"page.html"_s},
        {u"report.pdf"_s, "application/pdf", pdfWithWords("Inner zebra words"), u"report.pdf"_s},
        {hostileName(), "text/plain", "hostile one\r\n", u"x evil"_s + QString(76 - 6, u'n') + u".txt"_s},
        {u"report.pdf"_s, "application/pdf", "%PDF-1.4 this is no PDF", u"report (2).pdf"_s},
    };
}

QByteArray message()
{
    QByteArray m = "From: Ann Example <ann@example.org>\r\nTo: b@example.org\r\nSubject: Quarterly report\r\n"
                   "Date: Mon, 1 Jan 2024 10:00:00 +0100\r\nMessage-ID: <q1@example.org>\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
                   "--B\r\nContent-Type: text/plain\r\n\r\nHello body words here.\r\n";
    for (const Attachment& a : attachments()) {
        // RFC 2231, so that the name decodes to exactly its characters.
        const QByteArray name = a.name.toUtf8().toPercentEncoding();
        m += "--B\r\nContent-Type: " + a.type + "\r\nContent-Disposition: attachment; filename*=UTF-8''" + name +
             "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + a.bytes.toBase64() + "\r\n";
    }
    return m + "--B--\r\n";
}

QByteArray md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex(); }

struct Ran {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Ran run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    Ran r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    Ran convert(const QStringList& arguments) { return run(QStringLiteral(QUILL_CLI_PATH), arguments); }

    void needTools()
    {
        for (const char* tool : {"pdfdetach", "pdftotext", "pdffonts", "pdfinfo", "qpdf"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
    }

    // The files embedded in a PDF, by name, as pdfdetach saves them.
    QMap<QString, QByteArray> embedded(const QString& pdf)
    {
        const QString folder = path(u"detached-"_s + QFileInfo(pdf).completeBaseName());
        QDir().mkpath(folder);
        const Ran saved = run(u"pdfdetach"_s, {u"-saveall"_s, pdf}, folder);
        QMap<QString, QByteArray> files;
        if (saved.status != 0)
            return files;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            files.insert(name, test::readFile(folder + u'/' + name));
        return files;
    }

    void checkPdf(const QString& pdf)
    {
        const Ran check = run(u"qpdf"_s, {u"--check"_s, pdf});
        QVERIFY2(check.status == 0 && !check.out.contains("WARNING"), check.out + check.err);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        test::writeFile(path(u"in/m.eml"_s), message());
    }

    // Embedded files: the message as given and every attachment, their bytes the
    // sources' (checked by checksum), under their safe names.
    void embedded_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("pdfa") << QStringList{u"--format"_s, u"pdfa"_s};
        QTest::newRow("pdfa with append") << QStringList{u"--format"_s, u"pdfa"_s, u"--attachments"_s, u"append"_s};
        QTest::newRow("pdf embed") << QStringList{u"--format"_s, u"pdf"_s, u"--attachments"_s, u"embed"_s};
    }
    void embedded()
    {
        needTools();
        QFETCH(QStringList, arguments);
        const QString out = path(u"embedded-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        const Ran ran = convert(arguments + QStringList{u"-q"_s, u"-o"_s, out, path(u"in/m.eml"_s)});
        QVERIFY2(ran.status == 0, ran.err);
        const QString pdf = out + u"/m.pdf"_s;
        checkPdf(pdf);
        const QMap<QString, QByteArray> files = embedded(pdf);
        QMap<QString, QByteArray> expected{{u"m.eml"_s, md5(message())}};
        for (const Attachment& a : attachments())
            expected.insert(a.savedName, md5(a.bytes));
        QMap<QString, QByteArray> got;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            got.insert(it.key(), md5(it.value()));
        QCOMPARE(got, expected);
        const Ran list = run(u"pdfdetach"_s, {u"-list"_s, pdf});
        QVERIFY(list.out.startsWith(QByteArray::number(expected.size()) + " embedded files"));
    }

    // The archival claims as far as they can be checked here: every font
    // embedded, the identification of part 3 and conformance B, the message's
    // subject, sender, date and Message-ID, the same title and author in the
    // information, and the original as the source and each attachment as data
    // in the catalog's associated files.
    void archival()
    {
        needTools();
        const QString out = path(u"archival"_s);
        QCOMPARE(convert({u"-q"_s, u"--format"_s, u"pdfa"_s, u"-o"_s, out, path(u"in/m.eml"_s)}).status, 0);
        const QString pdf = out + u"/m.pdf"_s;
        // Every font of the table has "yes" in its column "emb".
        const QList<QByteArray> table = run(u"pdffonts"_s, {pdf}).out.split('\n');
        QVERIFY(table.size() > 3);
        const qsizetype emb = table.first().indexOf(" emb ") + 1;
        for (const QByteArray& line : table.mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.mid(emb, 3) == "yes", line);
        const QByteArray xmp = run(u"pdfinfo"_s, {u"-meta"_s, pdf}).out;
        for (const QByteArray& expected :
             {QByteArray("<pdfaid:part>3</pdfaid:part>"), QByteArray("<pdfaid:conformance>B</pdfaid:conformance>"),
              QByteArray("<rdf:li xml:lang=\"x-default\">Quarterly report</rdf:li>"),
              QByteArray("<rdf:li>Ann Example &lt;ann@example.org&gt;</rdf:li>"),
              QByteArray("<xmp:CreateDate>2024-01-01T10:00:00+01:00</xmp:CreateDate>"),
              QByteArray("<qmail:MessageID>q1@example.org</qmail:MessageID>")})
            QVERIFY2(xmp.contains(expected), expected);
        const QByteArray info = run(u"pdfinfo"_s, {pdf}).out;
        QVERIFY(info.contains("Title:           Quarterly report"));
        QVERIFY(info.contains("Author:          Ann Example <ann@example.org>"));
        QVERIFY(info.contains("PDF version:     1.7"));

        const QByteArray catalog = run(u"qpdf"_s, {u"--show-object=trailer"_s, pdf}).out;
        QVERIFY(catalog.contains("/ID [ <" + md5(message()) + ">"));
        const QByteArray qdf = run(u"qpdf"_s, {u"--qdf"_s, u"--object-streams=disable"_s, pdf, u"-"_s}).out;
        QCOMPARE(qdf.count("/AFRelationship /Source"), 1);
        QCOMPARE(qdf.count("/AFRelationship /Data"), attachments().size());
        QVERIFY(qdf.contains("/AF ["));
        QVERIFY(qdf.contains("/OutputIntents"));
        QVERIFY(qdf.contains("/Subtype /image#2fpng"));
        QVERIFY(qdf.contains("/ToUnicode"));
        QVERIFY(!qdf.contains("/CreationDate (D:20") || qdf.contains("/CreationDate (D:20240101100000+01'00')"));
    }

    // append: after the body, the text attachments' words and the HTML
    // rendered; in a PDF, the PDF attachment's pages with nothing active left,
    // and one that cannot be read is named and no failure.
    void append_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("pdfPages");
        QTest::newRow("pdf") << u"pdf"_s << true;
        QTest::newRow("txt") << u"txt"_s << false;
    }
    void append()
    {
        needTools();
        QFETCH(QString, format);
        QFETCH(bool, pdfPages);
        const QString out = path(u"append-"_s + format);
        const Ran ran = convert({u"-q"_s, u"--format"_s, format, u"--attachments"_s, u"append"_s, u"-o"_s, out,
                                 path(u"in/m.eml"_s)});
        QVERIFY2(ran.status == 0, ran.err);
        const QString result = out + u"/m."_s + format;
        QByteArray text = test::readFile(result);
        if (format == u"pdf") {
            checkPdf(result);
            text = run(u"pdftotext"_s, {result, u"-"_s}).out;
        }
        for (const char* words : {"Hello body words here.", "Notes attachment giraffe words", "Rendered pelican words",
                                  "Attachment: report.pdf (application/pdf", "Attachment: red.png (image/png"})
            QVERIFY2(text.contains(words), words);
        QVERIFY(!text.contains("<b>"));
        QCOMPARE(text.contains("Inner zebra words"), pdfPages);
        if (pdfPages) {
            QVERIFY(run(u"pdfinfo"_s, {result}).out.contains("Pages:           2"));
            const QByteArray qdf = run(u"qpdf"_s, {u"--qdf"_s, u"--object-streams=disable"_s, result, u"-"_s}).out;
            for (const char* active : {"/JavaScript", "/JS ", "/OpenAction", "/AA", "/Launch", "/URI", "/Link"})
                QVERIFY2(!qdf.contains(active), active);
        }
    }

    // extract: the attachments in "<result>-attachments/" under safe, unique
    // names, bytes as sent, nothing outside the folder; the list names the saved files.
    void extract()
    {
        const QString out = path(u"extract"_s);
        const Ran ran = convert({u"-q"_s, u"--format"_s, u"txt"_s, u"--attachments"_s, u"extract"_s, u"-o"_s, out,
                                 path(u"in/m.eml"_s)});
        QVERIFY2(ran.status == 0, ran.err);
        QStringList everything;
        for (QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            everything << QDir(out).relativeFilePath(it.next());
        QStringList expected{u"m.txt"_s, u"m-attachments"_s};
        for (const Attachment& a : attachments())
            expected << u"m-attachments/"_s + a.savedName;
        everything.sort();
        expected.sort();
        QCOMPARE(everything, expected);
        const QString text = QString::fromUtf8(test::readFile(out + u"/m.txt"_s));
        for (const Attachment& a : attachments()) {
            QCOMPARE(test::readFile(out + u"/m-attachments/"_s + a.savedName), a.bytes);
            QVERIFY2(text.contains(u"m-attachments/"_s + a.savedName + u" ("_s), qPrintable(a.savedName));
        }
    }

    // What cannot be: embedding into a format that holds no files, a mode that is none.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("embed into RTF") << QStringList{u"--attachments"_s, u"embed"_s}
                                        << u"--attachments embed needs --format pdf or pdfa"_s;
        QTest::newRow("embed into DOCX") << QStringList{u"--format"_s, u"docx"_s, u"--attachments"_s, u"embed"_s}
                                         << u"a docx result cannot hold files"_s;
        QTest::newRow("no such mode") << QStringList{u"--attachments"_s, u"zip"_s}
                                      << u"--attachments needs list, extract, append or embed"_s;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const Ran ran = convert(arguments + QStringList{path(u"in/m.eml"_s)});
        QCOMPARE(ran.status, 2);
        QVERIFY2(QString::fromUtf8(ran.err).contains(reason), ran.err);
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
