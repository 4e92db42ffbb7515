// Messages that try to make the reader open local files, devices, pipes or
// network addresses, and messages built to exhaust the importer. Nothing outside
// the message may be read; every one of them must open.

#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include "engine/input/reader/SafeTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// Watches a FIFO while a message is read: opening it for writing without
// blocking succeeds only while someone has it open for reading. If the reader
// ever opens it, the watcher notices, and its own open then lets the reader go on.
class FifoWatch {
public:
    // The polling thread starts in the constructor, so the watch must be created before the
    // reading it observes begins.
    explicit FifoWatch(const QByteArray& path) : path_(path)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                // Opening a FIFO for writing with O_NONBLOCK fails while no process has it open
                // for reading, so a success here means a reader is present. A reader that opened
                // without O_NONBLOCK waits in its open until this writer appears, so gaps between
                // polls do not hide it. Closing at once gives that reader end of file.
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    // The flag is sticky: once set, it is never cleared, so one open anywhere
                    // during the watch is enough to fail.
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Joining in the destructor matters when a QVERIFY returns early: destroying a joinable
    // std::thread calls std::terminate.
    ~FifoWatch() { finish(); }
    // This may be called more than once; after the first join the thread is no longer joinable and
    // only the flag is returned.
    bool finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return opened_;
    }

private:
    // The path is held by value because the thread reads it for as long as it runs.
    QByteArray path_;
    // Both flags are atomic because the test thread and the polling thread share them.
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

} // namespace

class ReaderHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void loadResourceRefusesOutsideNames_data();
    void loadResourceRefusesOutsideNames();
    void hostileMessage_data();
    void hostileMessage();
    void partLocationNamingAFileServesThePart();
    void dataUrls();
    void pathological_data();
    void pathological();

private:
    // The folder holds every file the reader must not touch. It also becomes the working folder,
    // so relative names in messages point at it.
    QTemporaryDir dir_;
    QString secretText_, secretPng_, secretCss_, fifo_;
    // The server listens on localhost only to notice connections. A pending connection means the
    // reader tried to fetch over the network.
    QTcpServer server_;
};

// This runs once before every other slot, and the data functions use dir_ and the server's port,
// so they depend on it.
void ReaderHostile::initTestCase()
{
    QVERIFY(dir_.isValid());
    secretText_ = dir_.filePath(u"secret.txt"_qs);
    secretPng_ = dir_.filePath(u"secret.png"_qs);
    secretCss_ = dir_.filePath(u"secret.css"_qs);
    fifo_ = dir_.filePath(u"pipe"_qs);
    // The marker strings are distinct so that hostileMessage can tell from the document text which
    // file leaked.
    writeFile(secretText_, "SECRETMARKER-7731");
    // The PNG is a real image, so loading it would yield an image resource that imageNames would
    // report.
    writeFile(secretPng_, pngOfSize(7, 5, Qt::blue));
    // The CSS leaks two ways: the font name and the colour #123456 are both checked in toHtml().
    writeFile(secretCss_, "* { font-family: SecretCssMarker; } p { color: #123456 }");
    // mkfifo returns 0 on success, and the FIFO is created with mode 0600.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
    // Relative names resolve against the working folder: make it hold the secrets.
    QVERIFY(QDir::setCurrent(dir_.path()));
    // With no port given, listen picks a free one; the data rows read it back through
    // serverPort().
    QVERIFY(server_.listen(QHostAddress::LocalHost));
}

void ReaderHostile::loadResourceRefusesOutsideNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("file url") << u"file://"_qs + dir_.filePath(u"secret.png"_qs);
    QTest::newRow("absolute path") << dir_.filePath(u"secret.png"_qs);
    QTest::newRow("relative path") << u"secret.png"_qs;
    QTest::newRow("device") << u"/dev/zero"_qs;
    QTest::newRow("proc") << u"/proc/self/environ"_qs;
    QTest::newRow("qt resource") << u"qrc:/qt-project.org/styles/commonstyle/images/file-16.png"_qs;
    QTest::newRow("colon resource") << u":/qt-project.org/styles/commonstyle/images/file-16.png"_qs;
    QTest::newRow("http") << u"http://127.0.0.1:%1/x.png"_qs.arg(server_.serverPort());
    QTest::newRow("unknown cid") << u"cid:nothing@here"_qs;
}

// Every name must be refused for each of the four resource types. The test then also checks
// resource() for images, which goes through the document's own lookup as well as loadResource.
void ReaderHostile::loadResourceRefusesOutsideNames()
{
    QFETCH(QString, name);
    engine::reader::SafeTextDocument document;
    // The types are cast to int because loadResource takes the resource type as an int.
    for (int type : {int(QTextDocument::ImageResource), int(QTextDocument::StyleSheetResource),
                     int(QTextDocument::HtmlResource), int(QTextDocument::MarkdownResource)})
        QVERIFY(!document.loadResource(type, QUrl(name)).isValid());
    QVERIFY(!document.resource(QTextDocument::ImageResource, QUrl(name)).isValid());
}

void ReaderHostile::hostileMessage_data()
{
    QTest::addColumn<QByteArray>("html");
    // Paths are embedded as raw bytes from encodeName, as they would appear in a message.
    const QByteArray d = QFile::encodeName(dir_.path());
    const QByteArray port = QByteArray::number(server_.serverPort());
    QTest::newRow("img file url") << "<img src=\"file://" + d + "/secret.png\" alt=\"x\">";
    QTest::newRow("img absolute") << "<img src=\"" + d + "/secret.png\">";
    QTest::newRow("img relative") << QByteArray("<img src=\"secret.png\"><img src=\"./secret.txt\">");
    // Each FIFO row names the pipe both as a plain path and as a file URL, so both ways of
    // resolving a name are watched.
    QTest::newRow("img fifo") << "<img src=\"" + d + "/pipe\"><img src=\"file://" + d + "/pipe\">";
    QTest::newRow("img device") << QByteArray("<img src=\"/dev/zero\"><img src=\"file:///dev/urandom\">");
    QTest::newRow("body background") << "<body background=\"file://" + d + "/secret.png\">";
    QTest::newRow("cell background") << QByteArray("<table><tr><td background=\"secret.png\">t</td></tr></table>");
    QTest::newRow("css background") << "<p style=\"background-image: url(file://" + d + "/secret.png)\">p</p>";
    QTest::newRow("css background fifo") << "<p style=\"background-image: url(" + d + "/pipe)\">p</p>";
    QTest::newRow("link stylesheet") << "<link rel=\"stylesheet\" href=\"file://" + d + "/secret.css\"><p>p</p>";
    QTest::newRow("link relative") << QByteArray("<link rel=stylesheet href=secret.css><p>p</p>");
    QTest::newRow("link fifo") << "<link rel=\"stylesheet\" href=\"" + d + "/pipe\"><p>p</p>";
    QTest::newRow("import") << "<style>@import url(\"file://" + d + "/secret.css\");</style><p>p</p>";
    QTest::newRow("import device") << QByteArray("<style>@import url(/dev/zero); @import '/dev/random';</style>");
    QTest::newRow("import fifo") << "<style>@import url(" + d + "/pipe);</style><p>p</p>";
    QTest::newRow("network image") << "<img src=\"http://127.0.0.1:" + port + "/x.png\">";
    QTest::newRow("network css") << "<link rel=stylesheet href=\"http://127.0.0.1:" + port + "/x.css\">";
    QTest::newRow("network import") << "<style>@import url(http://127.0.0.1:" + port + "/x.css);</style>";
    QTest::newRow("text file as image") << "<img src=\"" + d + "/secret.txt\"><a href=\"file://" + d
            + "/secret.txt\">link</a>";
}

void ReaderHostile::hostileMessage()
{
    QFETCH(QByteArray, html);
    // The trailing "visible words" paragraph shows the document still opened and kept its own text
    // despite the hostile markup.
    const QByteArray wrapped = "<html><head></head><body>" + html + "<p>visible words</p></body></html>";
    // Once as the body of a message, once as an HTML file that is not MIME.
    for (const QByteArray& bytes :
         {crlf("From: a@example.org\nSubject: s\nContent-Type: text/html\n\n") + wrapped, wrapped}) {
        // A new watch for each form: finish() ends the thread, so one watch cannot cover two
        // reads.
        FifoWatch watch(QFile::encodeName(fifo_));
        const auto doc = open(bytes);
        QVERIFY2(!watch.finish(), "the FIFO was opened");
        // toHtml() keeps style properties, so a stylesheet that was loaded shows there even when
        // the plain text is unchanged.
        const QString all = doc.text->toHtml() + doc.text->toPlainText();
        QVERIFY(all.contains(u"visible words"_qs));
        QVERIFY(!all.contains(u"SECRETMARKER"_qs));
        QVERIFY(!all.contains(u"SecretCssMarker"_qs));
        QVERIFY(!all.contains(u"#123456"_qs));
        // No image resource may exist at all, not even a broken one.
        QVERIFY(imageNames(*doc.text).isEmpty());
        // Laying the document out may not fetch anything either.
        FifoWatch layoutWatch(QFile::encodeName(fifo_));
        // documentSize() forces a full layout, which is where images and other resources can be
        // requested lazily.
        doc.text->documentLayout()->documentSize();
        QVERIFY2(!layoutWatch.finish(), "the FIFO was opened during layout");
        // Processing events lets the server register a connection attempt before
        // hasPendingConnections() is asked.
        QCoreApplication::processEvents();
        QVERIFY(!server_.hasPendingConnections());
    }
}

// A part whose Content-Location is the file URL of secret.png must be what that URL resolves to.
// The document must hold the part's own tiny PNG bytes, not the 7×5 file on disk.
void ReaderHostile::partLocationNamingAFileServesThePart()
{
    const QByteArray own = tinyPng();
    const QByteArray location = "file://" + QFile::encodeName(secretPng_);
    const auto doc = open(crlf("From: a@example.org\nContent-Type: multipart/related; boundary=B\n\n"
                               "--B\nContent-Type: text/html\n\n<img src=\"" + location + "\">\n"
                               "--B\nContent-Type: image/png\nContent-Location: " + location + "\n"
                               "Content-Transfer-Encoding: base64\n\n" + own.toBase64() + "\n--B--\n"));
    QCOMPARE(imageNames(*doc.text), QStringList{QString::fromUtf8(location)});
    QCOMPARE(doc.text->resource(QTextDocument::ImageResource, QUrl(QString::fromUtf8(location))).toByteArray(), own);
}

void ReaderHostile::dataUrls()
{
    const QByteArray png = tinyPng();
    const QByteArray small = "data:image/png;base64," + png.toBase64();
    // Padding with MaxDataUrlLength 'A's makes this URL longer than the limit whatever the PNG's
    // length, while the small one stays under it.
    const QByteArray big = "data:image/png;base64," + png.toBase64()
        + QByteArray(engine::reader::SafeTextDocument::MaxDataUrlLength, 'A');
    const auto doc = open("<html><body><img src=\"" + small + "\"><img src=\"" + big + "\" alt=\"too big\"></body></html>");
    // Only the small data URL becomes an image; the oversized one is shown by its alt text
    // instead.
    QCOMPARE(imageNames(*doc.text).size(), 1);
    QCOMPARE(doc.text->resource(QTextDocument::ImageResource, QUrl(imageNames(*doc.text).first())).toByteArray(), png);
    QVERIFY(plain(doc).contains(u"too big"_qs));
}

void ReaderHostile::pathological_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("word");
    // Each nested row repeats its opening markup 10,000 times. "end tags only" uses 100,000 stray
    // closing tags, and "many tags" uses a million bold elements of about 9 MB.
    const int depth = 10000;
    // nest puts the word between the openings and the closings; an empty close gives markup that
    // is never closed.
    auto nest = [&](const QByteArray& open, const QByteArray& close) {
        return open.repeated(depth) + "deepword" + close.repeated(depth);
    };
    QTest::newRow("tables") << nest("<table><tr><td>", "</td></tr></table>") << u"deepword"_qs;
    QTest::newRow("tables unclosed") << nest("<table><tr><td>", "") << u"deepword"_qs;
    QTest::newRow("lists") << nest("<ul><li>", "</li></ul>") << u"deepword"_qs;
    // Each list item carries an "x", so the nested items are not empty.
    QTest::newRow("ordered lists unclosed") << nest("<ol><li>x", "") << u"deepword"_qs;
    QTest::newRow("blockquotes") << nest("<blockquote>", "</blockquote>") << u"deepword"_qs;
    QTest::newRow("divs") << nest("<div>", "</div>") << u"deepword"_qs;
    QTest::newRow("mixed") << nest("<div><blockquote><ul><li><table><tr><td><font>", "") << u"deepword"_qs;
    QTest::newRow("end tags only") << QByteArray("</div>").repeated(100000) + "deepword" << u"deepword"_qs;
    QTest::newRow("many tags") << QByteArray("<b>x</b> ").repeated(1000000) + "deepword" << u"deepword"_qs;
}

void ReaderHostile::pathological()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, word);
    const auto doc = open(crlf("From: a@example.org\nContent-Type: text/html\n\n") + "<html><body>" + html
                          + "</body></html>");
    QVERIFY(plain(doc).contains(word));
    // What the bounds took away is said in one line: at the end of the HTML, or
    // where its formatting stops.
    const QString last = lines(doc).last();
    // Any of three results is accepted. The flattened-layout notice may be the last line, or
    // exactly one notice that formatting stops may appear anywhere. The row of stray end tags
    // alone is held to neither.
    QVERIFY2(last.startsWith(u"[Part of this message's layout is shown flattened"_qs)
                 || lines(doc).filter(u"[The rest of this message is shown without its formatting"_qs).size() == 1
                 || QTest::currentDataTag() == QByteArrayView("end tags only"),
             qPrintable(last));
    // Layout of the bounded document must also finish. There is no check here, so a hang or a
    // crash is the failure.
    doc.text->documentLayout()->documentSize();
}

// QTEST_MAIN runs the slots in declaration order, after initTestCase.
QTEST_MAIN(ReaderHostile)
#include "tst_reader_hostile.moc"
