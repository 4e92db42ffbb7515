// One message through the conversion path (ConvertEntry), with the real engine:
// what it must never do to an input, to another run's copy or to an earlier
// result, and how an input that cannot be read is reported.
#include "tests/common/PermissionChecks.h"
#include "tests/common/RecordingDocumentService.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/RtfReader.h"
#include "tests/common/TestSupport.h"

#include "convert/common/EntryConversion.h"
#include "engine/automation/EngineApplication.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;

namespace {

// The message most tests convert: an HTML body whose words must show up in the result, and a
// Subject that gives the copy a line to look for.
const QByteArray kMessage = "From: Ann <ann@example.org>\r\nSubject: Hello\r\nContent-Type: text/html\r\n\r\n"
                            "<html><body><p>Body words</p></body></html>\r\n";

// What one ConvertEntry call left behind: the step and text of every message box it raised, and
// the path of its temporary copy.
struct Outcome {
    QList<int> steps;     // the step of each report, in order
    QStringList reports;
    QString temporaryPath;
};

// Returns the permission bits of the path itself, masked to 07777, or -1 when lstat fails. lstat
// does not follow a link, so a link planted by a test reports its own mode.
int modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class EntryConversionTest : public QObject {
    Q_OBJECT

    QString path(const QString& name) const { return dir_->path() + '/' + name; }
    QString temp(const QString& name) const { return path("tmp/" + name); }

    // Runs one entry through ConvertEntry, with the engine that init registered or with the given
    // registry, and gathers every message box raised. The step is read from the "at line N" text
    // of each report; a report without that text counts as step 0, since toInt on an empty capture
    // gives 0.
    Outcome convert(const QString& entry, const QString& output,
                    const automation::ClassRegistry* registry = nullptr)
    {
        test::RecordingMessageBoxes boxes;
        GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
        Outcome outcome;
        outcome.temporaryPath =
            ConvertEntry(run, EntrySource{entry, {}, {}, {}}, output,
                         EntryServices{registry ? *registry : engine_, path("tmp"), {}, false, RtfFileFormat(), {}, {}, false});
        static const QRegularExpression line(QStringLiteral("at line (\\d+)"));
        for (const QString& text : boxes.texts()) {
            outcome.reports << text;
            outcome.steps << line.match(text).captured(1).toInt();
        }
        return outcome;
    }

private slots:
    // Each test gets a fresh folder with tmp, in and out, and a registry holding only the engine.
    // No copy, result or registration carries over from the test before.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path("tmp"));
        QDir().mkpath(path("in"));
        QDir().mkpath(path("out"));
        engine_ = automation::ClassRegistry();
        automation::RegisterEngine(engine_, automation::RunningTable::forFolder(path("running")));
    }

    void convertsAndLeavesTheCopy()
    {
        test::writeFile(path("in/a.eml"), kMessage);
        const Outcome o = convert(path("in/a.eml"), path("out/a.rtf"));
        QCOMPARE(o.reports, QStringList());
        // The copy takes the input's base name with .mht, in the tmp folder: in/a.eml gives
        // tmp/a.mht.
        QCOMPARE(o.temporaryPath, temp("a.mht"));
        QVERIFY(test::readFile(path("out/a.rtf")).contains("Body words"));
        QVERIFY(test::readFile(temp("a.mht")).contains("Subject: Hello<br>"));
        // The copy is readable and writable by its owner only: mode 0600.
        QCOMPARE(modeOf(temp("a.mht")), 0600);
        QCOMPARE(test::readFile(path("in/a.eml")), kMessage);

        // A shorter message under the same name: the copy holds it and nothing
        // of the longer one before it.
        test::writeFile(path("in/b/a.eml"), "Subject: s\r\n\r\nshort\r\n");
        // in/b/a.eml has the same base name as in/a.eml, so it is copied to tmp/a.mht again.
        QCOMPARE(convert(path("in/b/a.eml"), path("out/a.rtf")).reports, QStringList());
        QCOMPARE(test::readFile(temp("a.mht")), QByteArray("Subject: s\r\n\r\nshort\r\n"));
    }

    // Every document shows the header block exactly once, at its top, whichever
    // of the preparation and the engine writes it.
    void headerBlockExactlyOnce_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("from"); // the first line, the same whichever wrote it
        const QByteArray head = "From: Ann <ann@example.org>\r\nTo: bo@example.org\r\nSubject: s\r\n";
        QTest::newRow("HTML with its body tag in sight")
            << head + "Content-Type: text/html\r\n\r\n<html><body><p>Body</p></body></html>\r\n"
            << "From: Ann [ann@example.org]";
        // The quoted-printable soft break "=\r\n" cuts the tag in the raw bytes, so only the
        // decoded HTML shows a body tag.
        QTest::newRow("body tag split by a soft line break")
            << head + "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                      "<html><bo=\r\ndy><p>Body</p></body></html>\r\n"
            << "From: Ann [ann@example.org]";
        QTest::newRow("HTML in base64")
            << head + "Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                   QByteArray("<html><body><p>Body</p></body></html>").toBase64() + "\r\n"
            << "From: Ann [ann@example.org]";
        // Only the HTML part is HTML; the plain part's mention of a body tag must not draw a
        // second block.
        QTest::newRow("plain alternative mentions a body tag")
            << head + "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
                      "--b\r\nContent-Type: text/plain\r\n\r\nWrite <body> first.\r\n"
                      "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>Body</p></body></html>\r\n--b--\r\n"
            << "From: Ann [ann@example.org]";
        QTest::newRow("plain text") << head + "\r\nBody\r\n" << "From: Ann [ann@example.org]";
        QTest::newRow("plain text that mentions a body tag")
            << head + "\r\nBody: put <body> after <head>.\r\n" << "From: Ann [ann@example.org]";
        // A Content-Type of bare "text", with no subtype.
        QTest::newRow("plain text without a type that mentions a body tag")
            << head + "Content-Type: text\r\n\r\nBody: put <body> after <head>.\r\n" << "From: Ann [ann@example.org]";
    }

    void headerBlockExactlyOnce()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, from);
        test::writeFile(path("in/m.eml"), message);
        QCOMPARE(convert(path("in/m.eml"), path("out/m.rtf")).reports, QStringList());
        // The RTF result is read back as text: it must start with the From line and hold exactly
        // one "From:" and one "Subject: s".
        const QString text = test::RtfReader(test::readFile(path("out/m.rtf"))).bodyText();
        QVERIFY2(text.startsWith(from), qPrintable(text));
        QCOMPARE(text.count(QLatin1String("From:")), 1);
        QCOMPARE(text.count(QLatin1String("Subject: s")), 1);
        QVERIFY2(text.contains(QLatin1String("Body")), qPrintable(text));
    }

    // The input is never deleted, emptied or replaced, whatever the paths are.
    void neverChangesTheInput_data()
    {
        QTest::addColumn<QString>("entry");     // relative to the test folder
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("link");      // "hard" or "soft": output made a link to the entry
        QTest::addColumn<QString>("tempLink");  // "hard": tmp/a.mht made a hard link to the entry
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("temporary"); // the copy's name, "" when none was written
        // The output path is the input path itself.
        QTest::newRow("rtf converted next to itself") << "in/x.rtf" << "in/x.rtf" << "" << "" << QList<int>{140} << "";
        // "in//x.rtf" names the same file as "in/x.rtf" through a different string, so comparing
        // the two strings would not catch it.
        QTest::newRow("output folder written with a doubled separator")
            << "in/x.rtf" << "in//x.rtf" << "" << "" << QList<int>{140} << "";
        // A hard link gives the output a different name for the same file as the input.
        QTest::newRow("output a hard link to the input") << "in/a.eml" << "out/a.rtf" << "hard" << "" << QList<int>{140} << "";
        QTest::newRow("output a symbolic link to the input") << "in/a.eml" << "out/a.rtf" << "soft" << "" << QList<int>{140} << "";
        // The input already sits at the copy's name, so the copy goes to a~2.mht and the input
        // stays whole.
        QTest::newRow("input is the temporary copy") << "tmp/a.mht" << "out/a.rtf" << "" << "" << QList<int>{} << "a~2.mht";
        // tmp/a.mht is linked to the input, so writing the copy there would rewrite the input; the
        // copy must go to a~2.mht instead.
        QTest::newRow("temporary name a hard link to the input")
            << "in/a.eml" << "out/a.rtf" << "" << "hard" << QList<int>{} << "a~2.mht";
    }

    void neverChangesTheInput()
    {
        QFETCH(QString, entry);
        QFETCH(QString, output);
        QFETCH(QString, link);
        QFETCH(QString, tempLink);
        QFETCH(QList<int>, steps);
        QFETCH(QString, temporary);
        test::writeFile(path(entry), kMessage);
        ::chmod(QFile::encodeName(path(entry)).constData(), 0640);
        if (link == "hard")
            QCOMPARE(::link(QFile::encodeName(path(entry)).constData(), QFile::encodeName(path(output)).constData()), 0);
        if (link == "soft")
            QVERIFY(QFile::link(path(entry), path(output)));
        if (tempLink == "hard")
            QCOMPARE(::link(QFile::encodeName(path(entry)).constData(), QFile::encodeName(temp("a.mht")).constData()), 0);

        const Outcome o = convert(path(entry), path(output));
        QCOMPARE(o.steps, steps);
        // Rows with step 140 expect the refusal to say why; the other rows expect no report at
        // all.
        if (steps == QList<int>{140})
            QVERIFY2(o.reports[0].contains("The result would replace the input file"), qPrintable(o.reports[0]));
        QCOMPARE(test::readFile(path(entry)), kMessage);
        QCOMPARE(modeOf(path(entry)), 0640);
        // When a copy was written, the conversion went on, and the output must hold the message.
        if (!temporary.isEmpty()) {
            QCOMPARE(o.temporaryPath, temp(temporary));
            QVERIFY(test::readFile(path(output)).contains("Body words"));
        }
    }

    // An input that cannot be read: one report at the copy, naming the reason,
    // no document, and an earlier result left as it was.
    void unreadableInputIsAFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "File not found";
        QTest::newRow("a folder") << "folder" << "is a folder";
        QTest::newRow("a pipe") << "fifo" << "not a regular file";
        // The link points at a device that never ends; the size check at the end shows that no
        // copy ran on with it.
        QTest::newRow("a link to an endless device") << "zero" << "not a regular file";
        QTest::newRow("no read permission") << "unreadable" << "Permission denied";
    }

    void unreadableInputIsAFailure()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString entry = path("in/m.eml");
        const QByteArray native = QFile::encodeName(entry);
        if (kind == "folder")
            QVERIFY(QDir().mkpath(entry));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", entry));
        const test::PermissionChecks checks; // also for root: its override is set aside
        if (kind == "unreadable") {
            QVERIFY(checks.apply());
            test::writeFile(entry, kMessage);
            ::chmod(native.constData(), 0);
        }
        // An earlier result sits at the output path, and the failed conversion must leave it byte
        // for byte.
        test::writeFile(path("out/m.rtf"), "earlier result");
        // A recording service stands in for the engine, in a registry of its own, so the test can
        // see whether any call reached it.
        test::RecordingDocumentService service;
        automation::ClassRegistry registry;
        service.registerIn(registry);

        const Outcome o = convert(entry, path("out/m.rtf"), &registry);
        // There is exactly one report, and it is at step 142, whichever way the input cannot be
        // read.
        QCOMPARE(o.steps, QList<int>{142});
        QVERIFY2(o.reports[0].contains(reason, Qt::CaseInsensitive), qPrintable(o.reports[0]));
        QVERIFY(service->calls.isEmpty()); // the document service never saw this entry
        QCOMPARE(test::readFile(path("out/m.rtf")), QByteArray("earlier result"));
        QVERIFY(QFileInfo(temp("m.mht")).size() < 1024); // nothing endless was copied
    }

    // The earlier result stays whole until the complete new one replaces it.
    void earlierResultStaysUntilReplaced()
    {
        test::writeFile(path("in/a.eml"), kMessage);
        test::writeFile(path("out/a.rtf"), "earlier result");
        test::RecordingDocumentService failing;
        // The service fails its save with PermissionDenied, which the conversion reports at step
        // 196.
        failing->saveFailure = err::PermissionDenied;
        automation::ClassRegistry registry;
        failing.registerIn(registry);
        Outcome o = convert(path("in/a.eml"), path("out/a.rtf"), &registry);
        QCOMPARE(o.steps, QList<int>{196});
        // The failed save left the earlier result exactly as it was.
        QCOMPARE(test::readFile(path("out/a.rtf")), QByteArray("earlier result"));

        // A read-only result is replaced without asking and stays read-only.
        ::chmod(QFile::encodeName(path("out/a.rtf")).constData(), 0444);
        o = convert(path("in/a.eml"), path("out/a.rtf"));
        QCOMPARE(o.reports, QStringList());
        QVERIFY(test::readFile(path("out/a.rtf")).contains("Body words"));
        QCOMPARE(modeOf(path("out/a.rtf")), 0444);
        // Only a.rtf is left in out, hidden files included, so no temporary file from the
        // replacement stays beside it.
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.rtf"});
    }

    // Another live run holds tmp/a.mht: this one takes another name and leaves
    // that copy alone; once it is free again, the usual name is used.
    void anotherRunsCopyIsNeverTouched()
    {
        test::writeFile(path("in/a.eml"), kMessage);
        test::writeFile(temp("a.mht"), "the other run's copy");
        // This descriptor stands for the other run. It takes an exclusive flock on tmp/a.mht
        // without waiting and holds it until it is closed below.
        const int other = ::open(QFile::encodeName(temp("a.mht")).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);

        Outcome o = convert(path("in/a.eml"), path("out/a.rtf"));
        QCOMPARE(o.reports, QStringList());
        // The held name is passed over for a~2.mht, and no report is raised.
        QCOMPARE(o.temporaryPath, temp("a~2.mht"));
        QCOMPARE(test::readFile(temp("a.mht")), QByteArray("the other run's copy"));
        QVERIFY(test::readFile(path("out/a.rtf")).contains("Body words"));

        ::close(other);
        o = convert(path("in/a.eml"), path("out/a.rtf"));
        QCOMPARE(o.temporaryPath, temp("a.mht"));
    }

    // Links planted at the temporary name are removed, never written through.
    void temporaryNameNeverFollowsALink()
    {
        test::writeFile(path("in/a.eml"), kMessage);
        test::writeFile(path("private"), "private");
        ::chmod(QFile::encodeName(path("private")).constData(), 0600);
        // A symbolic link at tmp/a.mht points at a private file; writing the copy through it would
        // overwrite that file and its mode.
        QVERIFY(QFile::link(path("private"), temp("a.mht")));
        const Outcome o = convert(path("in/a.eml"), path("out/a.rtf"));
        QCOMPARE(o.reports, QStringList());
        QCOMPARE(test::readFile(path("private")), QByteArray("private"));
        QCOMPARE(modeOf(path("private")), 0600);
        QVERIFY(!QFileInfo(temp("a.mht")).isSymLink());
        QVERIFY(test::readFile(path("out/a.rtf")).contains("Body words"));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    automation::ClassRegistry engine_;
};

QTEST_MAIN(EntryConversionTest)
#include "tst_entryconversion.moc"
