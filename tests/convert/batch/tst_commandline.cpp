// quillmere-convert's logic: arguments, the conversion path per file, output
// naming, one printed line per file, exit status. The document service is the
// recording stand-in here; the corpus test drives the engine itself.
#include "tests/common/RecordingDocumentService.h"
#include "tests/common/TestSupport.h"

#include "convert/batch/CommandLineConverter.h"
#include "convert/common/OutputNaming.h"
#include "support/TemporaryFolder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using test::RecordingDocumentService;

class TestCommandLine : public QObject {
    Q_OBJECT

    struct Result {
        // RunCommandLine's return value: 0 when all files converted, 1 when any failed, 2 for a
        // usage error, as the tests below expect.
        int status;
        // Standard output split into lines, empty lines dropped.
        QStringList out;
        QString err;
    };

    // Calls the converter in the same process, with text streams over strings in place of the real
    // standard output and standard error. The registry decides which document service it can
    // create.
    Result run(const QStringList& arguments, const automation::ClassRegistry& registry)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        Result r;
        r.status = RunCommandLine(arguments, registry, o, e);
        // QTextStream buffers its writes. Without these flushes the strings could still be missing
        // text when they are read.
        o.flush();
        e.flush();
        // SkipEmptyParts also drops the empty piece after the last newline.
        r.out = out.split('\n', Qt::SkipEmptyParts);
        r.err = err;
        return r;
    }

private slots:
    void usageErrors_data()
    {
        // Each row must fail as a usage error, before any document service call.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no files") << QStringList{};
        // An output folder alone, with no file to convert.
        QTest::newRow("only a folder") << QStringList{"-o", "/"};
        QTest::newRow("folder missing") << QStringList{"a.eml", "-o"};
        QTest::newRow("unknown option") << QStringList{"-x", "a.eml"};
        // /proc/version is a file, so no folder can be made beneath it.
        QTest::newRow("output folder that cannot be made") << QStringList{"-o", "/proc/version/q", "a.eml"};
        QTest::newRow("no workers") << QStringList{"-j", "0", "a.eml"};
        QTest::newRow("workers not a number") << QStringList{"--jobs", "many", "a.eml"};
        QTest::newRow("time limit not a number") << QStringList{"--timeout", "soon", "a.eml"};
        QTest::newRow("negative time limit") << QStringList{"--timeout", "-1", "a.eml"};
        // The shard is written as index/count, and the index may not exceed the count.
        QTest::newRow("shard beyond its count") << QStringList{"--shard", "3/2", "a.eml"};
        QTest::newRow("shard without a count") << QStringList{"--shard", "1", "a.eml"};
        QTest::newRow("no such folder tree") << QStringList{"-r", "/nonexistent/q"};
        QTest::newRow("unreadable list") << QStringList{"--files-from", "/nonexistent/list"};
        QTest::newRow("unknown format") << QStringList{"--format", "doc", "a.eml"};
        QTest::newRow("format without a name") << QStringList{"a.eml", "--format"};
        // "letter" is accepted (see the format rows below); "a3" is not.
        QTest::newRow("unknown paper") << QStringList{"--page", "a3", "a.eml"};
        QTest::newRow("verbose and quiet") << QStringList{"-v", "--quiet", "a.eml"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        const Result r = run(arguments, registry);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
        // No call reached the document service, so the arguments were rejected before any
        // conversion began.
        QVERIFY(service->calls.isEmpty());
    }

    void outputNaming_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("output");
        // Each row gives input, output folder, extension and expected result. An empty folder puts
        // the result next to the input.
        QTest::newRow("next to input") << "/m/a.eml" << "" << "rtf" << "/m/a.rtf";
        // Only the last extension is replaced.
        QTest::newRow("two dots") << "/m/a.b.eml" << "" << "rtf" << "/m/a.b.rtf";
        QTest::newRow("no extension") << "/m/note" << "" << "rtf" << "/m/note.rtf";
        // A name that starts with its only dot counts as having no extension, so ".rtf" is added
        // to the whole name.
        QTest::newRow("dot file") << "/m/.eml" << "" << "rtf" << "/m/.eml.rtf";
        QTest::newRow("into folder") << "/m/a.eml" << "/out" << "rtf" << "/out/a.rtf";
        // A trailing separator on the folder is not doubled.
        QTest::newRow("folder with separator") << "/m/a.eml" << "/out/" << "rtf" << "/out/a.rtf";
        QTest::newRow("root folder") << "/m/a.eml" << "/" << "rtf" << "/a.rtf";
        QTest::newRow("PDF next to input") << "/m/a.b.eml" << "" << "pdf" << "/m/a.b.pdf";
        QTest::newRow("HTML into root folder") << "/m/a.eml" << "/" << "html" << "/a.html";
        QTest::newRow("text of a file without extension") << "/m/note" << "/out" << "txt" << "/out/note.txt";
    }

    void outputNaming()
    {
        QFETCH(QString, input);
        QFETCH(QString, folder);
        QFETCH(QString, extension);
        QFETCH(QString, output);
        // ResultPath keeps the input's base name and places it in the folder.
        QCOMPARE(ResultPath(input, folder, extension), output);
    }

    // --format decides SaveAs's FileFormat and the results' extension, for files
    // and for the messages of a mailbox alike; letter case of the name is free.
    void formatChoosesFileFormatAndExtension_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("fileFormat");
        QTest::addColumn<QString>("extension");
        // Each row gives the options, the FileFormat value SaveAs must receive and the extension
        // of the results. Without --format, rtf is used.
        QTest::newRow("default") << QStringList{} << 6 << "rtf";
        QTest::newRow("rtf") << QStringList{"--format", "rtf"} << 6 << "rtf";
        QTest::newRow("pdf") << QStringList{"--format", "pdf"} << 17 << "pdf";
        QTest::newRow("odt") << QStringList{"--format", "odt"} << 23 << "odt";
        QTest::newRow("docx") << QStringList{"--format", "docx"} << 16 << "docx";
        QTest::newRow("html") << QStringList{"--format", "html"} << 8 << "html";
        QTest::newRow("txt") << QStringList{"--format", "txt"} << 2 << "txt";
        // The "--format=VALUE" form is also accepted, and PDF in upper case selects pdf.
        QTest::newRow("upper case, with paper") << QStringList{"--format=PDF", "--page", "letter"} << 17 << "pdf";
    }
    void formatChoosesFileFormatAndExtension()
    {
        QFETCH(QStringList, options);
        QFETCH(int, fileFormat);
        QFETCH(QString, extension);
        QTemporaryDir dir;
        const QString out = dir.path() + "/out";
        QDir().mkpath(out);
        test::writeFile(dir.path() + "/a.eml", "Subject: Hi\r\n\r\nHello\r\n");
        // One message in mbox form, with LF endings, alongside a CRLF .eml. Both must use the same
        // format.
        test::writeFile(dir.path() + "/box.mbox", "From ann@example.org Mon Jan  1 10:00:00 2024\n"
                                                  "Subject: In a box\n\nboxed\n");
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        // Options come first, then the folder and both inputs, in the order the outputs are
        // expected.
        const Result r = run(options + QStringList{"-o", out, dir.path() + "/a.eml", dir.path() + "/box.mbox"}, registry);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The mailbox's message goes into a folder named after the mailbox without its extension,
        // as a five-digit number, a hyphen and the subject.
        const QStringList outputs{out + "/a." + extension, out + "/box/00001-In a box." + extension};
        QCOMPARE(r.out, outputs);
        QStringList saved;
        for (const test::ServiceCall& call : service->calls) {
            // Only SaveAs calls matter here. Other recorded members are skipped.
            if (call.member != "SaveAs")
                continue;
            saved << call.arguments[0].value.toString();
            QCOMPARE(call.arguments[1].name, QStringLiteral("FileFormat"));
            // The value must be a qint16 QVariant holding the code from the row.
            QCOMPARE(call.arguments[1].value, QVariant::fromValue<qint16>(qint16(fileFormat)));
        }
        // SaveAs receives the same paths, in the same order, as the printed lines.
        QCOMPARE(saved, outputs);
    }

    void convertsEachFileAlongTheRunsPath()
    {
        QTemporaryDir dir;
        const QString in = dir.path() + "/in";
        const QString out = dir.path() + "/out";
        QDir().mkpath(out);
        // The first file has an HTML body; the second, whose name has two dots, is plain text.
        test::writeFile(in + "/a.eml", "From: Ann <ann@example.org>\r\nSubject: Hi\r\n\r\n"
                                       "<html><body>Hello</body></html>\r\n");
        test::writeFile(in + "/b.x.eml", "Subject: plain\r\n\r\nplain text\r\n");
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);

        // A missing file and the folder itself are mixed in with the good files, and -o comes
        // after some inputs; the bad entries fail while the others are still converted.
        const Result r = run({in + "/a.eml", in + "/missing.eml", "-o", out, in + "/b.x.eml", in}, registry);
        // Any failed file makes the status 1 rather than 0.
        QCOMPARE(r.status, 1);
        // Only successful files print a line, in argument order.
        QCOMPARE(r.out, (QStringList{out + "/a.rtf", out + "/b.x.rtf"}));
        // Failures in the converter's own words: no step line, no address.
        QVERIFY2(r.err.contains(in + "/missing.eml: no such file\n"), qPrintable(r.err));
        QVERIFY2(r.err.contains(in + ": is a folder, not a message file or a Maildir\n"), qPrintable(r.err));
        // The closing summary counts converted, failed and skipped files, followed by the elapsed
        // time.
        QVERIFY2(r.err.contains("quillmere-convert: 2 converted, 2 failed, 0 skipped in "), qPrintable(r.err));

        // Open got the prepared temporary copy, SaveAs the output path; every
        // instance was told to quit, and the converter removed its copies.
        const QString temporary = TemporaryFolder() + "/a.mht";
        QCOMPARE(service->members().count("Documents.Open"), 2);
        // The third and fourth recorded calls are the first file's Open, on the temporary copy,
        // and its SaveAs, on the output path.
        QCOMPARE(service->calls[2].arguments[0].value.toString(), temporary);
        QCOMPARE(service->calls[3].arguments[0].value.toString(), out + "/a.rtf");
        QCOMPARE(service->live, 0);
        QVERIFY(!QFile::exists(temporary));
        QVERIFY(!QFile::exists(TemporaryFolder() + "/b.x.mht"));
    }

    void failureOfTheServiceIsPrinted()
    {
        QTemporaryDir dir;
        test::writeFile(dir.path() + "/a.eml", "Subject: s\r\n\r\nbody\r\n");
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        // Makes the recording service's SaveAs fail, so the file fails and its error text is
        // reported.
        service->saveFailure = 70;
        const Result r = run({dir.path() + "/a.eml"}, registry);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QStringList());
        // The error line is the input path followed by the failure text.
        QVERIFY2(r.err.startsWith(dir.path() + "/a.eml: Permission denied\n"), qPrintable(r.err));
        QVERIFY(!r.err.contains("at line") && !r.err.contains("@"));
        // The document instance is released even though saving failed.
        QCOMPARE(service->live, 0);

        // No service at all: every document step fails, each is reported.
        automation::ClassRegistry empty;
        const Result none = run({dir.path() + "/a.eml"}, empty);
        QCOMPARE(none.status, 1);
        QVERIFY2(none.err.startsWith(dir.path() + "/a.eml: Can't create object"), qPrintable(none.err));
    }

    // Two runs of one user share the temporary folder and the names in it; each
    // run's documents hold its own messages, and every file is converted.
    void concurrentRunsNeverMixMessages()
    {
        QTemporaryDir dir;
        // 150 files in each batch, with three rounds below, make it likely that the two runs
        // overlap while they use the shared temporary folder.
        constexpr int kMessages = 150;
        const QStringList batches{"alpha", "beta"};
        for (const QString& batch : batches) {
            QDir().mkpath(dir.path() + "/out-" + batch);
            for (int i = 1; i <= kMessages; ++i) {
                const QString name = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
                // Each body names its batch and file, so text from the other batch in an output
                // shows a mix-up.
                test::writeFile(dir.path() + "/" + batch + "/" + name + ".eml",
                                "Subject: " + (batch + "-" + name).toUtf8() +
                                    "\r\nContent-Type: text/html\r\n\r\n<html><body><p>" +
                                    (batch + "-" + name + "-body").toUtf8() + "</p></body></html>\r\n");
            }
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both processes get one TEMP, so they share the temporary folder and the names of the
        // copies in it.
        env.insert("TEMP", dir.path() + "/shared-temp");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        QDir().mkpath(dir.path() + "/shared-temp");
        for (int pair = 0; pair < 3; ++pair) {
            // Both processes are started before either is waited on, so they run at the same time.
            QProcess runs[2];
            for (int b = 0; b < 2; ++b) {
                QStringList arguments{"-o", dir.path() + "/out-" + batches[b]};
                for (int i = 1; i <= kMessages; ++i)
                    arguments << dir.path() + "/" + batches[b] + QStringLiteral("/m%1.eml").arg(i, 3, 10, QLatin1Char('0'));
                runs[b].setProcessEnvironment(env);
                runs[b].start(QStringLiteral(QUILL_CLI_PATH), arguments);
            }
            for (QProcess& run : runs) {
                QVERIFY(run.waitForFinished(120000));
                QCOMPARE(run.exitCode(), 0);
            }
            for (const QString& batch : batches) {
                // Any mention of the other batch's name in an output counts as a mix-up.
                const QString other = batch == "alpha" ? "beta" : "alpha";
                for (int i = 1; i <= kMessages; ++i) {
                    const QString name = QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
                    const QByteArray rtf = test::readFile(dir.path() + "/out-" + batch + "/" + name + ".rtf");
                    QVERIFY2(rtf.contains((batch + "-" + name + "-body").toUtf8()), qPrintable(batch + "/" + name));
                    QVERIFY2(!rtf.contains(other.toUtf8()), qPrintable(batch + "/" + name));
                }
                // The outputs are deleted and the folder made again, so the next round is checked
                // on its own files and not on ones left from this round.
                QVERIFY(QDir(dir.path() + "/out-" + batch).removeRecursively());
                QDir().mkpath(dir.path() + "/out-" + batch);
            }
        }
    }

    // The program itself: no display needed, one line per file, exit status.
    // A temporary folder that is not there, or cannot be written: one message
    // that names it, before any message, and nothing converted.
    void temporaryFolderMissing_data()
    {
        QTest::addColumn<QString>("folder");
        // Each row gives a TEMP value: a path that does not exist, and a path that is a file.
        QTest::newRow("missing") << "/nonexistent/quillmere-temp";
        QTest::newRow("a file") << "/proc/version";
    }
    void temporaryFolderMissing()
    {
        QFETCH(QString, folder);
        QTemporaryDir dir;
        test::writeFile(dir.path() + "/m1.eml", "From: a@example.org\r\nSubject: one\r\n\r\nBody.\r\n");
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        // run() calls the converter in this process, so changing TEMP here changes what it reads.
        // The old value is put back afterwards.
        const QByteArray saved = qgetenv("TEMP");
        qputenv("TEMP", folder.toUtf8());
        const Result r = run({dir.path() + "/m1.eml"}, registry);
        qputenv("TEMP", saved);
        // An unusable temporary folder is a usage error (status 2), raised before any file is
        // tried.
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains("the folder for temporary copies does not exist or cannot be written: " + folder), qPrintable(r.err));
        // Exactly one line on standard error: the message, with no summary after it.
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY(service->calls.isEmpty());
    }

    void theProgram()
    {
        QTemporaryDir dir;
        test::writeFile(dir.path() + "/a.eml", "From: Ann <ann@example.org>\r\nSubject: Hi\r\n"
                                               "Content-Type: text/html\r\n\r\n<html><body><p>Hello there</p></body></html>\r\n");
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables there is no display, and the program still has to run.
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        cli.setProcessEnvironment(env);
        // No -o is given, so the result is written next to the input. none.eml does not exist.
        cli.start(QStringLiteral(QUILL_CLI_PATH), {dir.path() + "/a.eml", dir.path() + "/none.eml"});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // One of the two files failed, so the status is 1 even though a.rtf was written.
        QCOMPARE(cli.exitCode(), 1);
        const QList<QByteArray> lines = cli.readAllStandardOutput().split('\n');
        // Printed paths are in the file-system encoding, so the expected path is encoded the same
        // way.
        QCOMPARE(lines.value(0), QFile::encodeName(dir.path() + "/a.rtf"));
        QVERIFY(cli.readAllStandardError().startsWith(QFile::encodeName(dir.path() + "/none.eml: no such file\n")));
        const QByteArray rtf = test::readFile(dir.path() + "/a.rtf");
        QVERIFY(rtf.startsWith("{\\rtf1"));
        QVERIFY(rtf.contains("Hello there"));
        // The sender's angle brackets are shown as square brackets in the RTF.
        QVERIFY(rtf.contains("From: Ann [ann@example.org]"));
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
