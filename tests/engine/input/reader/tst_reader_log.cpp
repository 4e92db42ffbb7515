// The engine's log: quiet unless asked for, and when asked, it says why a
// message rendered the way it did.
#include "ReaderTestSupport.h"

#include "engine/document/EngineLog.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;

namespace {

struct Logged {
    QString category;
    QtMsgType type;
    QString text;
};

QList<Logged>* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (captured)
        captured->append({QString::fromLatin1(context.category ? context.category : ""), type, text});
}

// What opening `bytes` logs under the program's categories.
QList<Logged> logOfOpening(const QByteArray& bytes)
{
    QList<Logged> log;
    captured = &log;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    test::open(bytes);
    qInstallMessageHandler(previous);
    captured = nullptr;
    log.removeIf([](const Logged& l) { return !l.category.startsWith(u"quillmere."); });
    return log;
}

QByteArray nestedMultiparts(int depth)
{
    QByteArray message = "From: a@example.org\nSubject: deep\nMIME-Version: 1.0\n";
    for (int i = 0; i < depth; ++i)
        message += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(i) + "\"\n\n--b"
                   + QByteArray::number(i) + "\n";
    return message + "Content-Type: text/plain\n\ninnermost\n";
}

QByteArray htmlMessage(const QByteArray& html)
{
    return "From: a@example.org\nSubject: page\nMIME-Version: 1.0\nContent-Type: text/html\n\n" + html + "\n";
}

} // namespace

class ReaderLogTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void whyItRenderedSo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no message, text") << QByteArray("just a few words\non two lines\n")
                                          << "Shown as plain text";
        QTest::newRow("no message, a page") << QByteArray("<html><body><p>a page</p></body></html>")
                                            << "Shown as an HTML page";
        QTest::newRow("no known field") << QByteArray("Colour: blue\nShape: round\n\nbody\n")
                                        << "no field a message would have";
        QTest::newRow("header ends at a stray line")
            << QByteArray("From: a@example.org\nSubject: s\nthe body begins here\n")
            << "Inserted an empty line at byte 31";
        QTest::newRow("blank lines before the header")
            << QByteArray("\n\nFrom: a@example.org\nSubject: s\n\nbody\n") << "Skipped 2 blank characters";
        QTest::newRow("alternative")
            << QByteArray("From: a@example.org\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/alternative; boundary=\"x\"\n\n"
                          "--x\nContent-Type: text/plain\n\nplain\n"
                          "--x\nContent-Type: text/html\n\n<p>rich</p>\n--x--\n")
            << "Alternative 2 of 2 chosen: \"text/html\"";
        QTest::newRow("boundary recovered")
            << QByteArray("From: a@example.org\nMIME-Version: 1.0\n"
                          "Content-Type: multipart/mixed; boundary=\"given\"\n\n"
                          "--other\nContent-Type: text/plain\n\nfirst\n--other--\n")
            << "its parts are read with the boundary line";
        QTest::newRow("parts too deep") << nestedMultiparts(70) << "Parts nested deeper than 64 levels";
        QTest::newRow("blocks too deep") << htmlMessage(QByteArray("<div>").repeated(40) + "deep")
                                         << "HTML nests deeper than 32 blocks";
        QTest::newRow("remote image") << htmlMessage("<p>x<img src=\"http://example.org/a.png\"></p>")
                                      << "Resource refused, a remote resource - \"http://example.org/a.png\"";
        QTest::newRow("local image") << htmlMessage("<p>x<img src=\"file:///etc/hostname\"></p>")
                                     << "Resource refused, a local file";
    }

    void whyItRenderedSo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QLoggingCategory::setFilterRules(QStringLiteral("quillmere.engine.debug=true"));
        const QList<Logged> log = logOfOpening(bytes);
        QStringList lines;
        for (const Logged& l : log) {
            QCOMPARE(l.category, QStringLiteral("quillmere.engine"));
            QCOMPARE(l.type, QtDebugMsg);
            lines << l.text;
        }
        QVERIFY2(lines.join(u'\n').contains(expected), qPrintable(lines.join(u'\n')));
    }

    // Without a rule that asks for it, none of the same explanations is printed.
    void quietByDefault_data() { whyItRenderedSo_data(); }

    void quietByDefault()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!lcEngine().isDebugEnabled()); // no rule from outside either
        const QList<Logged> log = logOfOpening(bytes);
        QVERIFY2(log.isEmpty(), qPrintable(log.isEmpty() ? QString() : log.first().text));
    }

    // The rule given in the environment, as a user gives it to the converter.
    void converterLogsWhenAsked_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("logged");
        QTest::newRow("asked") << "quillmere.engine.debug=true" << true;
        QTest::newRow("not asked") << "" << false;
        QTest::newRow("another category") << "quillmere.filelist.debug=true" << false;
    }

    void converterLogsWhenAsked()
    {
        QFETCH(QString, rules);
        QFETCH(bool, logged);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(QStringLiteral("note.eml"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just a few words, no message\n");
        file.close();
        QDir(dir.path()).mkpath(QStringLiteral("tmp"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        if (rules.isEmpty())
            env.remove(QStringLiteral("QT_LOGGING_RULES"));
        else
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(QUILL_CLI_PATH), {input});
        QVERIFY(cli.waitForFinished(300000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("note.rtf"))));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(err.contains(QStringLiteral("quillmere.engine: Shown as plain text")), logged);
        QVERIFY2(logged || !err.contains(QStringLiteral("quillmere.")), qPrintable(err));
    }

    // What a library prints of its own accord (libpng on a broken picture) stays
    // off the terminal, in every format; -v or the logging rules bring it back.
    void librariesQuietUnlessAsked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("shown");
        for (const char* format : {"rtf", "pdf", "odt", "docx"})
            QTest::addRow("%s", format) << QStringList{"--format", format} << QString() << false;
        QTest::newRow("-v") << QStringList{"-v"} << QString() << true;
        QTest::newRow("logging rules") << QStringList{} << QStringLiteral("quillmere.libraries.info=true") << true;
    }
    void librariesQuietUnlessAsked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, rules);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        // A PNG whose header's checksum is wrong.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(30, '\0');
        const QByteArray message = "From: a@example.org\r\nSubject: pic\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n"
                                   "<html><body><p>Picture:</p><img src=\"cid:p1\" alt=\"broken\"></body></html>\r\n--b\r\n"
                                   "Content-Type: image/png\r\nContent-ID: <p1>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                   png.toBase64() + "\r\n--b--\r\n";
        const QString input = dir.filePath(QStringLiteral("pic.eml"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(message);
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!rules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(QUILL_CLI_PATH), arguments + QStringList{"-o", dir.filePath("out"), input});
        QVERIFY(cli.waitForFinished(300000));
        QCOMPARE(cli.exitCode(), 0);
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(err.contains(QStringLiteral("libpng")), shown);
        if (shown)
            QVERIFY2(err.contains(QStringLiteral("quillmere.libraries: libpng error")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("1 converted")), qPrintable(err));
    }
};

QTEST_MAIN(ReaderLogTest)
#include "tst_reader_log.moc"
