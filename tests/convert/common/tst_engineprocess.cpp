// The window's document engine in a process of its own: documents come out as
// the engine in this process writes them, failures come back as values, and a
// message past the time limit fails with that reason while the next one is
// converted by a new process.
#include "tests/common/TestSupport.h"

#include "convert/common/EngineProcess.h"
#include "engine/input/HeaderBlockMarker.h"
#include "engine/input/OpenDocument.h"
#include "engine/output/Outputs.h"
#include "support/Failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

QByteArray message(const QByteArray& words)
{
    return "From: Ann <ann@example.org>\r\nSubject: " + words + "\r\nContent-Type: text/html\r\n\r\n"
           "<html><body><p>" + words + "</p><table><tr><td>a</td><td>b</td></tr></table></body></html>\r\n";
}

// The failure `work` raises; number 0 when it raises none.
template <typename Work>
Failure failureOf(Work work)
{
    try {
        work();
    } catch (const Failure& failure) {
        return failure;
    }
    return Failure{0, QString()};
}

} // namespace

class EngineProcessTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }
    const engine::OutputFormat& text() const { return *engine::OutputFormatNamed(QStringLiteral("txt")); }

    std::unique_ptr<EngineProcessBackend> backend(int timeoutSeconds)
    {
        return std::make_unique<EngineProcessBackend>(QStringLiteral(QUILL_CLI_PATH),
                                                      QStringList{QString::fromLatin1(kEngineProcessArgument)},
                                                      timeoutSeconds);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        test::writeFile(path("a.eml"), message("first message"));
        test::writeFile(path("b.eml"), message("second message"));
        test::writeFile(path("hold.eml"), message("never converted"));
        // The process holds a message whose path has this in it until it is stopped.
        qputenv("QUILLMERE_CONVERT_HANG_ON", "hold.eml");
    }

    void documentsAsTheEngineWritesThem()
    {
        auto engine = backend(0);
        const engine::PageSetup page = *engine::PageSetupNamed(QStringLiteral("a4"));
        for (const char* name : {"a", "b"}) {
            const QString input = path(QString::fromLatin1(name) + ".eml");
            const QString output = path(QString::fromLatin1(name) + ".txt");
            engine->open(input, page)->saveAs(output, text());
            const engine::EngineDocument here = engine::OpenDocument(input, page);
            QCOMPARE(test::readFile(output), engine::WriteDocument(here, text(), engine::DefaultWriteOptions(here)));
        }
    }

    // The engine in its own process knows the header block this process's
    // preparation writes: a prepared message shows one block, not two.
    void preparedBlockIsRecognised()
    {
        auto engine = backend(0);
        const QByteArray prepared = "From: Ann <ann@example.org>\r\nSubject: s\r\nContent-Type: text/html\r\n\r\n"
                                    "<html><body>" + engine::HeaderBlockMarker() +
                                    "From: Ann [ann@example.org]<br>To: <br>Subject: s<br>Date: <br><br><p>words</p></body></html>\r\n";
        test::writeFile(path("prepared.mht"), prepared);
        engine->open(path("prepared.mht"), engine::PageSetupForLocale(QLocale()))->saveAs(path("prepared.txt"), text());
        const QByteArray written = test::readFile(path("prepared.txt"));
        QCOMPARE(written.count("From: Ann [ann@example.org]"), 1);
        QVERIFY(written.contains("words"));
    }

    void failuresComeBackAsValues()
    {
        auto engine = backend(0);
        const engine::PageSetup page = *engine::PageSetupNamed(QStringLiteral("letter"));
        QCOMPARE(failureOf([&] { engine->open(path("missing.eml"), page); }).number, err::FileNotFound);
        const auto document = engine->open(path("a.eml"), page);
        QCOMPARE(failureOf([&] { document->saveAs(path("no/such/folder/a.txt"), text()); }).number, err::PathNotFound);
        document->saveAs(path("after.txt"), text()); // the process goes on after a failure
        QVERIFY(QFileInfo::exists(path("after.txt")));
    }

    void messagePastTheTimeLimit()
    {
        auto engine = backend(1);
        const engine::PageSetup page = *engine::PageSetupNamed(QStringLiteral("a4"));
        const auto earlier = engine->open(path("a.eml"), page);
        QElapsedTimer clock;
        clock.start();
        const Failure late = failureOf([&] { engine->open(path("hold.eml"), page); });
        QCOMPARE(late.description, QStringLiteral("took longer than 1 s"));
        QVERIFY(clock.elapsed() < 30000);
        // The document of the stopped process is gone with it; the next message
        // gets a new process.
        QCOMPARE(failureOf([&] { earlier->saveAs(path("earlier.txt"), text()); }).description,
                 QStringLiteral("the document is no longer open"));
        engine->open(path("b.eml"), page)->saveAs(path("next.txt"), text());
        QVERIFY(test::readFile(path("next.txt")).contains("second message"));
        QVERIFY(!QFileInfo::exists(path("hold.txt")));
    }
};

QTEST_MAIN(EngineProcessTest)
#include "tst_engineprocess.moc"
