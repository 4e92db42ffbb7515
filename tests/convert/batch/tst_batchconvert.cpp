// quillmere-convert as a batch converter, the real program: workers, inputs from
// a folder tree or a list, resuming, the report, shards (also run by GNU
// parallel as the README's recipe does), and outputs that never overwrite each
// other.
#include "tests/common/ConverterRun.h"
#include "tests/common/TestSupport.h"

#include "convert/batch/Sharding.h"
#include "filelist/AddFolder.h"
#include "filelist/EventYield.h"
#include "filelist/FileList.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/RtfReader.h"
#include "tests/engine/input/outlook/OutlookFixtures.h"

#include "engine/input/outlook/Properties.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace Qt::StringLiterals;

namespace {

using Run = test::ConverterRun;


// Builds an HTML message whose words appear both in the Subject and in the single paragraph, so a
// test can find a message's document by its words. The Date is fixed, so nothing in the input
// depends on when the test runs.
QByteArray message(const QString& words)
{
    return "From: Ann <ann@example.org>\r\nSubject: " + words.toUtf8() + "\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n"
           "Content-Type: text/html\r\n\r\n<html><body><p>" + words.toUtf8() + "</p></body></html>\r\n";
}

// A document without its information group, which holds when it was made.
QByteArray withoutInfo(QByteArray rtf)
{
    // Non-greedy, so it matches from "{\info" to the first "}}", where the last member group and
    // the info group close together. For example "{\rtf1{\info{\creatim\yr2024}}\pard x}" becomes
    // "{\rtf1\pard x}". The expression is static, so it is compiled once for every call. The
    // Latin-1 round trip maps each byte to one character and back unchanged.
    static const QRegularExpression info(QStringLiteral("\\{\\\\info.*?\\}\\}"));
    return QString::fromLatin1(rtf).remove(info).toLatin1();
}

// Maps each .rtf file directly in the folder (not its subfolders) to its bytes without the info
// group. Two output folders then compare equal when their documents differ only in the time they
// were made.
QMap<QString, QByteArray> documents(const QString& folder)
{
    QMap<QString, QByteArray> docs;
    for (const QString& name : QDir(folder).entryList({"*.rtf"}, QDir::Files))
        docs.insert(name, withoutInfo(test::readFile(folder + "/" + name)));
    return docs;
}

// Reads a JSON Lines report into objects in file order. Empty pieces are skipped, including the
// one after the final newline. Any other line that is not a JSON object ends the whole test run
// through qFatal rather than failing one comparison.
QList<QJsonObject> reportLines(const QString& path)
{
    QList<QJsonObject> lines;
    for (const QByteArray& line : test::readFile(path).split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qFatal("report line is not a JSON object: %s", line.constData());
        lines << doc.object();
    }
    return lines;
}

} // namespace

// Each test function, and each data row, gets a fresh temporary folder from init(). Every run goes
// through convert(), which points TEMP and XDG_RUNTIME_DIR into that folder, so a test can check
// that the converter left nothing behind there.
class BatchConvertTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Joins with "/" and does no checking, so names may hold subfolders such as "in/m.eml".
    QString path(const QString& name) const { return dir_->path() + "/" + name; }

    // The system environment, with TEMP and XDG_RUNTIME_DIR moved under the test folder. init()
    // makes both folders before any run.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEMP", path("tmp"));
        env.insert("XDG_RUNTIME_DIR", path("runtime"));
        return env;
    }

    // Values in extra are inserted over the base environment, so a test variable replaces a system
    // one of the same name. input is passed to RunConverter for standard input, as used with
    // "--files-from -".
    Run convert(const QStringList& arguments, const QByteArray& input = {},
                const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcessEnvironment env = environment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        return test::RunConverter(QStringLiteral(QUILL_CLI_PATH), arguments, env, input);
    }

    // n messages m01.eml ... in folder (made), with a subfolder holding a few more.
    QStringList makeMessages(const QString& folder, int n)
    {
        QStringList made;
        for (int i = 1; i <= n; ++i) {
            // Every fourth message goes into sub. With n = 24, m04, m08 … m24 (six files) land in
            // folder/sub and 18 stay in folder.
            const QString sub = i % 4 == 0 ? QStringLiteral("/sub") : QString();
            // The number is padded to two digits (7 gives "m07.eml"), so names sort in number
            // order up to 99.
            const QString file = folder + sub + QStringLiteral("/m%1.eml").arg(i, 2, 10, QLatin1Char('0'));
            test::writeFile(file, message(QStringLiteral("message number %1").arg(i)));
            made << file;
        }
        return made;
    }

private slots:
    // A new QTemporaryDir replaces the last one, whose destructor removes the earlier test's
    // files. The tmp and runtime folders must exist before environment() hands them to a run.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path("tmp"));
        QDir().mkpath(path("runtime"));
    }

    // Workers give the same documents and per-file results as one process, each
    // printed line whole; the converter leaves no temporary copies behind.
    void workersGiveTheSameResults()
    {
        // 24 messages, 6 of them in in/sub, all given by path. Both runs must print 24 result
        // lines.
        const QStringList inputs = makeMessages(path("in"), 24);
        for (const char* folder : {"one", "three"})
            QDir().mkpath(path(folder));
        const Run one = convert(QStringList{"-j", "1", "-o", path("one")} + inputs);
        const Run three = convert(QStringList{"-j", "3", "-o", path("three")} + inputs);
        QCOMPARE(one.status, 0);
        QCOMPARE(three.status, 0);
        QCOMPARE(one.out.size(), 24);
        // Workers finish in any order. The -j 3 lines have their folder renamed to the -j 1 one
        // and both lists are sorted, so only the content of the lines is compared.
        QStringList sorted = three.out;
        sorted.replaceInStrings(path("three"), path("one"));
        sorted.sort();
        QStringList expected = one.out;
        expected.sort();
        QCOMPARE(sorted, expected);
        // Compared without the info groups, since the two runs make their documents at different
        // times.
        QCOMPARE(documents(path("three")), documents(path("one")));
        QVERIFY(!three.err.contains('\r')); // no progress line when standard error is no terminal
        // TEMP pointed here, so any temporary copy the converter failed to remove would show up as
        // a file.
        QCOMPARE(QDir(path("tmp")).entryList(QDir::Files), QStringList());
    }

    // A worker that crashes costs the message it was converting, not the batch.
    void crashedWorkerCostsOneMessage()
    {
        // Six messages plus crash-here.eml, inserted third, so there are messages both before and
        // after the crash.
        QStringList inputs = makeMessages(path("in"), 6);
        test::writeFile(path("in/crash-here.eml"), message("never converted"));
        inputs.insert(2, path("in/crash-here.eml"));
        QDir().mkpath(path("out"));
        QProcessEnvironment crash;
        // The variable names the input the converter crashes on. The run must still end with
        // status 1 and the other six converted.
        crash.insert("QUILLMERE_CONVERT_CRASH_ON", "crash-here");
        const Run r = convert(QStringList{"-j", "2", "-o", path("out"), "--report", path("r.json")} + inputs, {}, crash);
        QCOMPARE(r.status, 1);
        // One printed line per converted message (6), while the report holds a line for every
        // input including the failed one (7).
        QCOMPARE(r.out.size(), 6);
        QVERIFY2(r.err.contains(path("in/crash-here.eml") + ": the converter crashed on this message\n"), qPrintable(r.err));
        QVERIFY(r.err.contains("6 converted, 1 failed, 0 skipped"));
        QCOMPARE(reportLines(path("r.json")).size(), 7);
    }

    // A message that takes longer than the time limit costs that message: its
    // worker is stopped, leaving no result and no half-written file, and a new
    // worker converts the rest.
    void messagePastTheTimeLimitCostsOneMessage()
    {
        // hold.eml is inserted second. With -j 1, the only worker holds it, so the other four
        // after it can only be converted by a new worker started once the 1 s limit stops the held
        // one.
        QStringList inputs = makeMessages(path("in"), 5);
        test::writeFile(path("in/hold.eml"), message("never converted"));
        inputs.insert(1, path("in/hold.eml"));
        QDir().mkpath(path("out"));
        QProcessEnvironment hang;
        hang.insert("QUILLMERE_CONVERT_HANG_ON", "hold.eml");
        const Run r = convert(QStringList{"-j", "1", "--timeout", "1", "-o", path("out"), "--report", path("r.json")} + inputs,
                              {}, hang);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(path("in/hold.eml") + ": took longer than 1 s\n"), qPrintable(r.err));
        QVERIFY(r.err.contains("5 converted, 1 failed, 0 skipped"));
        const QList<QJsonObject> report = reportLines(path("r.json"));
        QCOMPARE(report.size(), 6);
        // Every report line is "converted" except the one for hold.eml, which is "failed".
        for (const QJsonObject& line : report)
            QCOMPARE(line.value("status").toString(),
                     line.value("input").toString().endsWith("hold.eml") ? u"failed"_s : u"converted"_s);
        // Hidden files are counted too, so a half-written hidden file left by the stopped worker
        // would make the count 6 instead of 5.
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), 5);
        QVERIFY(!QFileInfo::exists(path("out/hold.rtf")));
    }

    // A folder tree gives exactly the files the window's "Add All EML File(s) In
    // Folder" would add; a list comes from a file or standard input.
    void inputsFromAFolderTreeOrAList()
    {
        // Nine .eml files (m04 and m08 in sub), which --ext txt must not pick. Of the .txt files,
        // the hidden one and the one starting with "~" are to be left out, so only note.TXT
        // (upper-case extension) and sub/other.txt are added.
        makeMessages(path("tree"), 9);
        test::writeFile(path("tree/note.TXT"), "Subject: note\r\n\r\nnote\r\n");
        test::writeFile(path("tree/sub/other.txt"), "Subject: other\r\n\r\nother\r\n");
        test::writeFile(path("tree/.hidden.txt"), "Subject: hidden\r\n\r\nhidden\r\n");
        test::writeFile(path("tree/~tilde.txt"), "Subject: tilde\r\n\r\ntilde\r\n");
        QDir().mkpath(path("out"));

        MemoryFileList window;
        test::RecordingMessageBoxes boxes;
        EventYield yield;
        // The window's own folder walk serves as the reference. Its list must hold exactly those 2
        // files.
        AddFolderFiles(path("tree"), QStringLiteral("txt"), window, boxes, yield);
        QCOMPARE(window.Count(), 2);

        // -j 1 keeps one worker, and the report's inputs are compared with the window's list as an
        // ordered list, not as a set.
        const Run tree = convert({"-j", "1", "-r", path("tree"), "--ext", "txt", "-o", path("out"), "--report", path("r.json")});
        QCOMPARE(tree.status, 0);
        QStringList reported;
        for (const QJsonObject& o : reportLines(path("r.json")))
            reported << o.value("input").toString();
        QCOMPARE(reported, window.texts());

        // A blank line and a CRLF ending are part of the list. Both runs must still give exactly
        // the two results, in list order.
        const QByteArray list = (path("tree/m01.eml") + "\n\n" + path("tree/m02.eml") + "\r\n").toUtf8();
        test::writeFile(path("list.txt"), list);
        const Run fromFile = convert({"-j", "1", "--files-from", path("list.txt"), "-o", path("out")});
        const Run fromStdin = convert({"-j", "1", "--files-from", "-", "-o", path("out")}, list);
        // The same list bytes are read once from a file and once from standard input, and both
        // must behave the same.
        for (const Run& r : {fromFile, fromStdin}) {
            QCOMPARE(r.status, 0);
            QCOMPARE(r.out, (QStringList{path("out/m01.rtf"), path("out/m02.rtf")}));
        }
    }

    // Outlook messages of a folder tree (-r DIR --ext msg), in every worker:
    // each gives name.rtf with its decoded header block and its words; a .msg
    // that is damaged fails with its reason and the rest go on.
    void outlookMessagesFromAFolderTree()
    {
        using namespace qm::test::outlook;
        namespace pid = engine::outlook::pid;
        // Builds an Outlook message with a sender, an SMTP address, a submit time of 2024-01-01
        // 10:00 UTC and one recipient, followed by the given body properties.
        const auto msg = [](const QString& subject, std::vector<Prop> body) {
            Message m;
            m.props = {Unicode(pid::Subject, subject), Unicode(pid::SenderName, QStringLiteral("Ann")),
                       Unicode(pid::SenderAddressType, QStringLiteral("SMTP")), Unicode(pid::SenderEmailAddress, QStringLiteral("ann@example.org")),
                       Time(pid::ClientSubmitTime, QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC))};
            for (Prop& p : body)
                m.props.push_back(std::move(p));
            m.recipients = {Recipient(QStringLiteral("Bo"), QStringLiteral("bo@example.org"))};
            return m;
        };
        // The en dash in the subject checks that the Unicode subject reaches the header block
        // decoded.
        test::writeFile(path("tree/html.msg"), WriteMsg(msg(QStringLiteral("HTML \u2013 body"), {Binary(pid::Html, "<html><body><p>Words in HTML.</p></body></html>")})));
        test::writeFile(path("tree/sub/plain.msg"), WriteMsg(msg(QStringLiteral("Plain"), {Unicode(pid::Body, QStringLiteral("Words in text."))}), 4096));
        // Only the first 1536 bytes are written, so the .msg is damaged and must fail with its
        // reason.
        test::writeFile(path("tree/sub/cut.msg"), WriteMsg(msg(QStringLiteral("Cut"), {Unicode(pid::Body, QStringLiteral("Lost."))})).left(1536));
        // An .eml in the tree: --ext msg skips it, so there are three inputs and the counts are 2
        // converted, 1 failed.
        test::writeFile(path("tree/mail.eml"), message("not a msg"));
        QDir().mkpath(path("out"));
        const Run r = convert({"-j", "2", "-r", path("tree"), "--ext", "msg", "-o", path("out")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(path("tree/sub/cut.msg") + ": ") && r.err.contains("The Outlook message cannot be read"), qPrintable(r.err));
        QVERIFY(r.err.contains("2 converted, 1 failed, 0 skipped"));
        // Only the two readable messages give results. sub/plain.msg writes plain.rtf directly in
        // out, not in out/sub.
        QCOMPARE(QDir(path("out")).entryList(QDir::Files), (QStringList{"html.rtf", "plain.rtf"}));
        const QString html = test::RtfReader(test::readFile(path("out/html.rtf"))).bodyText();
        // The header block shows addresses in brackets and the date in RFC 2822 form, with
        // two-digit days and +0000.
        for (const QString& line : {QStringLiteral("From: Ann [ann@example.org]"), QStringLiteral("To: Bo [bo@example.org]"),
                                    QStringLiteral("Subject: HTML \u2013 body"), QStringLiteral("Date: Mon, 01 Jan 2024 10:00:00 +0000"),
                                    QStringLiteral("Words in HTML.")})
            QVERIFY2(html.contains(line), qPrintable(html));
        QVERIFY(test::RtfReader(test::readFile(path("out/plain.rtf"))).bodyText().contains(QStringLiteral("Words in text.")));
        QCOMPARE(QDir(path("tmp")).entryList(QDir::Files), QStringList());
    }

    // Resuming: results newer than their inputs are left; a changed input is
    // converted again. The report says which was which.
    void skipExistingResumes()
    {
        const QStringList inputs = makeMessages(path("in"), 5);
        // Without -o, each result is written beside its input with .rtf in place of .eml, as the
        // check on the printed line below shows.
        QCOMPARE(convert(inputs).status, 0);
        QTest::qWait(1100); // file times have one-second steps on some file systems
        // Rewriting the second message makes it newer than its result, so only that input is
        // converted again.
        test::writeFile(inputs[1], message("changed"));
        const Run again = convert(QStringList{"--skip-existing", "--report", path("r.json")} + inputs);
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, QStringList{QString(inputs[1]).replace(".eml", ".rtf")});
        QMap<QString, QString> statuses;
        for (const QJsonObject& o : reportLines(path("r.json"))) {
            statuses.insert(o.value("input").toString(), o.value("status").toString());
            // Each report line carries output, failures and milliseconds, even for skipped inputs.
            QVERIFY(o.contains("output") && o.contains("failures") && o.contains("milliseconds"));
        }
        QCOMPARE(statuses.size(), 5);
        for (const QString& input : inputs)
            QCOMPARE(statuses.value(input), input == inputs[1] ? QStringLiteral("converted") : QStringLiteral("skipped"));
        QVERIFY(test::readFile(QString(inputs[1]).replace(".eml", ".rtf")).contains("changed"));
    }

    // Two inputs that would write one result: the later one fails and the
    // earlier result stays.
    void sameOutputNeverOverwritten()
    {
        // All three inputs map to out/m.rtf. The first named, in/m.eml, writes it. Both later ones
        // fail with "would overwrite", even with two workers.
        test::writeFile(path("in/m.eml"), message("the eml one"));
        test::writeFile(path("in/m.txt"), message("the txt one"));
        test::writeFile(path("other/m.eml"), message("the other folder"));
        QDir().mkpath(path("out"));
        const Run r = convert({"-j", "2", "-o", path("out"), path("in/m.eml"), path("in/m.txt"), path("other/m.eml")});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QStringList{path("out/m.rtf")});
        QVERIFY2(r.err.contains(path("in/m.txt") + ": would overwrite " + path("out/m.rtf") + ", the result of " +
                                path("in/m.eml")),
                 qPrintable(r.err));
        QVERIFY(r.err.contains(path("other/m.eml") + ": would overwrite"));
        // The first result stays as it was.
        QVERIFY(test::readFile(path("out/m.rtf")).contains("the eml one"));
    }

    // An mbox file and a Maildir folder give one document per message, named by
    // place and subject in a folder named after the mailbox; an escaped "From "
    // line reads as it was written; a broken message costs nothing else; the
    // report names each message; shards split a mailbox's messages.
    // Workers write the format and paper asked for, for files and mailbox
    // messages; resuming looks for results of that format.
    void workersWriteTheFormatAndPaperAsked()
    {
        test::writeFile(path("in/a.eml"), message("alpha words"));
        // A single-message .mbox still gives a folder named after the mailbox
        // (box/00001-boxed.pdf) rather than box.pdf.
        test::writeFile(path("in/box.mbox"), "From ann@example.org Mon Jan  1 10:00:00 2024\nSubject: boxed\n\nin the box\n");
        QDir().mkpath(path("out"));
        const Run r = convert({"-j", "2", "--format", "pdf", "--page", "letter", "-o", path("out"), path("in/a.eml"),
                               path("in/box.mbox")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QStringList out = r.out;
        out.sort();
        QCOMPARE(out, (QStringList{path("out/a.pdf"), path("out/box/00001-boxed.pdf")}));
        for (const QString& pdf : out) {
            const QByteArray bytes = test::readFile(pdf);
            QVERIFY(bytes.startsWith("%PDF-"));
            // Each result is checked for letter-size paper.
            QVERIFY2(bytes.contains("/MediaBox [0 0 612"), qPrintable(pdf)); // Letter: 612 x 792 points
        }
        // a.pdf already exists, but --skip-existing looks for a result in the format asked (txt).
        // So a.eml is converted again and a.txt is printed.
        const Run again = convert({"-j", "2", "--format", "txt", "--skip-existing", "--report", path("r.json"), "-o",
                                   path("out"), path("in/a.eml")});
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out, QStringList{path("out/a.txt")});
        QVERIFY(test::readFile(path("out/a.txt")).contains("alpha words\n"));
    }

    void mailboxesGiveOneDocumentPerMessage()
    {
        // Four messages. The first has ">From" lines escaped once and twice, plus an unescaped
        // "From " line that does not start a new message. The second is garbage without headers.
        // The third has a subject with ":" and a PDF attachment. The fourth uses CRLF lines, an
        // empty Subject and no final newline.
        const QByteArray mbox =
            "From ann@example.org Mon Jan  1 10:00:00 2024\n"
            "From: Ann <ann@example.org>\nSubject: First / one\nMessage-ID: <m1@example.org>\n\n"
            "Hello.\n>From the start, escaped.\n>>From twice.\n\n"
            "From here on, an unescaped line in 2 places.\nIt stays in the message.\n\n"
            "From bob@example.org Mon Jan  1 11:00:00 2024\n"
            "\x01\x02\xff garbage that is no header\n\x7f\x7f more\n\n"
            "From carl@example.org Mon Jan  1 12:00:00 2024\n"
            "From: Carl <carl@example.org>\nSubject: Report: Q1\nMessage-ID: <m3@example.org>\n"
            "Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nSee the report.\n"
            "--b\nContent-Type: application/pdf; name=q1.pdf\nContent-Disposition: attachment; filename=q1.pdf\n"
            "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQK\n--b--\n\n"
            "From dora@example.org Mon Jan  1 13:00:00 2024\r\n"
            "From: Dora <dora@example.org>\r\nSubject:\r\n\r\nNo subject, CRLF lines, no final newline";
        test::writeFile(path("in/box.mbox"), mbox);
        // A Maildir with one message in cur (with flags) and one in new. An empty tmp is made so
        // md has all three subfolders.
        test::writeFile(path("in/md/cur/1700000000.1.host:2,S"), message("maildir one"));
        test::writeFile(path("in/md/new/1700000001.2.host"), message("maildir two"));
        QDir().mkpath(path("in/md/tmp"));
        QDir().mkpath(path("out"));

        const Run r = convert({"-o", path("out"), "--report", path("r.json"), path("in/box.mbox"), path("in/md")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // The "/" and ":" are dropped from subjects, and messages without a subject are named
        // "no-subject". The mbox's folder is "box", while the Maildir's folder is "md-documents".
        const QStringList expected{path("out/box/00001-First one.rtf"), path("out/box/00002-no-subject.rtf"),
                                   path("out/box/00003-Report Q1.rtf"), path("out/box/00004-no-subject.rtf"),
                                   path("out/md-documents/00001-maildir one.rtf"),
                                   path("out/md-documents/00002-maildir two.rtf")};
        QStringList out = r.out;
        out.sort();
        QCOMPARE(out, expected);

        // ">From the start" must read with one ">" removed, and ">>From twice" as ">From twice".
        // The unescaped "From here on" line must stay inside the first message.
        const QString first = test::RtfReader(test::readFile(expected[0])).bodyText();
        QVERIFY2(first.contains("From the start, escaped.") && first.contains(">From twice.") &&
                     !first.contains(">From the start") && first.contains("It stays in the message."),
                 qPrintable(first));
        QVERIFY(test::RtfReader(test::readFile(expected[2])).bodyText().contains("q1.pdf"));
        QVERIFY(test::RtfReader(test::readFile(expected[3])).bodyText().contains("no final newline"));

        // Report lines for box.mbox, keyed by the message's position in the mailbox (1 to 4) with
        // its Message-ID.
        QMap<int, QString> ids;
        for (const QJsonObject& o : reportLines(path("r.json")))
            if (o.value("input").toString() == path("in/box.mbox"))
                ids.insert(o.value("position").toInt(), o.value("message_id").toString());
        QCOMPARE(ids.keys(), (QList<int>{1, 2, 3, 4}));
        QCOMPARE(ids.value(1), QStringLiteral("m1@example.org"));
        QCOMPARE(ids.value(3), QStringLiteral("m3@example.org"));

        // Shards split the messages of one mailbox; resuming skips what is done.
        QSet<int> seen;
        // Run after the full conversion, so every message is skipped. Each position must turn up
        // in exactly one of the two shards, 4 in all.
        for (int k = 1; k <= 2; ++k) {
            const QString report = path(QStringLiteral("s%1.json").arg(k));
            QCOMPARE(convert({"-o", path("out"), "--skip-existing", "--shard", QStringLiteral("%1/2").arg(k),
                              "--report", report, path("in/box.mbox")}).status, 0);
            for (const QJsonObject& o : reportLines(report)) {
                QCOMPARE(o.value("status").toString(), QStringLiteral("skipped"));
                QVERIFY(!seen.contains(o.value("position").toInt()));
                seen.insert(o.value("position").toInt());
            }
        }
        QCOMPARE(seen.size(), 4);
    }

    // What an input is decides what it gives, the same way as in the window: a
    // message (with or without its envelope line) gives name.rtf, a mailbox a
    // folder of documents, a file that is no message a failure with what it is.
    void inputsAndTheirResults_data()
    {
        // Each row writes one input and lists the results it must give under out/new/folder, or
        // the words its failure must contain. An empty failure means the run must end with 0.
        const QByteArray envelope = "From ann@example.org Mon Jan  1 10:00:00 2024\n";
        const QByteArray one = message("one"), two = message("two");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("results"); // relative to out/
        QTest::addColumn<QString>("failure");
        QTest::newRow("message") << "m.eml" << one << QStringList{"m.rtf"} << "";
        QTest::newRow("message with its envelope line") << "m.eml" << envelope + one << QStringList{"m.rtf"} << "";
        // A mailbox named "Inbox" with no extension and one message gives a single Inbox.rtf. With
        // two messages it gives an Inbox-documents folder.
        QTest::newRow("mbox of one message") << "Inbox" << envelope + one << QStringList{"Inbox.rtf"} << "";
        QTest::newRow("mbox of two messages") << "Inbox" << envelope + one + "\n" + envelope + two
                                              << QStringList{"Inbox-documents/00001-one.rtf", "Inbox-documents/00002-two.rtf"}
                                              << "";
        // A .mbox file gives a folder even for one message.
        QTest::newRow(".mbox file of one message") << "Sent.mbox" << envelope + one
                                                   << QStringList{"Sent/00001-one.rtf"} << "";
        // An empty file is still a message and gives a document.
        QTest::newRow("empty file") << "e.eml" << QByteArray() << QStringList{"e.rtf"} << "";
        QTest::newRow("binary data") << "b.eml" << QByteArray("x\0y", 3) << QStringList{} << "binary data";
        QTest::newRow("Outlook or compound file") << "m.msg" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)
                                                  << QStringList{} << "compound file";
        QTest::newRow("ZIP") << "a.zip" << QByteArray("PK\x03\x04") << QStringList{} << "ZIP";
        QTest::newRow("PDF") << "a.pdf" << QByteArray("%PDF-1.7\n") << QStringList{} << "PDF document";
        QTest::newRow("RTF result of an earlier run") << "a.rtf" << QByteArray("{\\rtf1 x}") << QStringList{}
                                                      << "RTF document";
    }
    void inputsAndTheirResults()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, results);
        QFETCH(QString, failure);
        test::writeFile(path("in/") + name, bytes);
        // The output folder and its parent do not exist yet, so the run must make them.
        const Run r = convert({"-o", path("out/new/folder"), path("in/") + name});
        // An empty failure string is contained in any text, so rows without a failure only check
        // the status and the results.
        QCOMPARE(r.status, failure.isEmpty() ? 0 : 1);
        QVERIFY2(r.err.contains(failure), qPrintable(r.err));
        QStringList found;
        // The results under out/new/folder, including any in subfolders, as relative paths.
        for (QDirIterator it(path("out/new/folder"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            found << QDir(path("out/new/folder")).relativeFilePath(it.next());
        found.sort();
        QCOMPARE(found, results);
    }

    // Stopping the converter (a scheduler's SIGTERM, Ctrl+C, or even SIGKILL)
    // ends its workers too: none goes on with its message after the command has
    // ended, and the message in progress leaves no result.
    void stoppingEndsTheWorkers_data()
    {
        // The expected exit status for each signal. SIGTERM gives 143 and SIGINT gives 130, that
        // is 128 plus the signal number. SIGKILL cannot be handled, so no status is checked for
        // it.
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("status"); // -1: killed itself
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGKILL") << int(SIGKILL) << -1;
    }
    void stoppingEndsTheWorkers()
    {
        QFETCH(int, signal);
        QFETCH(int, status);
        makeMessages(path("in"), 4);
        test::writeFile(path("in/hold.eml"), message("held"));
        QDir().mkpath(path("out"));
        QProcess cli;
        QProcessEnvironment env = environment();
        env.insert("QUILLMERE_CONVERT_HANG_ON", "hold.eml");
        cli.setProcessEnvironment(env);
        // The converter is started directly rather than through convert(), so the test can signal
        // it while it runs. hold.eml hangs one of the two workers.
        cli.start(QStringLiteral(QUILL_CLI_PATH), {"-j", "2", "-o", path("out"), "--report", path("r.json"), "-r", path("in")});
        QVERIFY(cli.waitForStarted());
        // Wait until everything but the held message is done.
        QTRY_COMPARE_WITH_TIMEOUT(reportLines(path("r.json")).size(), 4, 60000);
        QList<int> workers;
        // Finds the converter's child processes through /proc. The fields are read after the last
        // ")", because the command name in parentheses may hold spaces. For "1234 (quill) S 1200
        // …", the fields are ["S", "1200", …], so fields[1] is the parent pid.
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            const QByteArray stat = test::readFile("/proc/" + pid + "/stat");
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toLongLong() == cli.processId())
                workers << pid.toInt();
        }
        QVERIFY(!workers.isEmpty()); // the one holding its message, perhaps an idle one

        ::kill(pid_t(cli.processId()), signal);
        QVERIFY(cli.waitForFinished(30000));
        // On SIGTERM or SIGINT the converter ends normally with that status. It must first finish
        // the report with a fifth, "failed" line for hold.eml and print "1 failed".
        if (status >= 0) {
            QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
            QCOMPARE(cli.exitCode(), status);
            const QList<QJsonObject> lines = reportLines(path("r.json"));
            QCOMPARE(lines.size(), 5);
            QVERIFY(lines.last().value("input").toString().endsWith("hold.eml"));
            QCOMPARE(lines.last().value("status").toString(), QStringLiteral("failed"));
            QVERIFY(QString::fromUtf8(cli.readAllStandardError()).contains("1 failed"));
        }
        // A worker counts as gone when it no longer exists or is a zombie (state "Z" in its stat
        // line). After SIGKILL of the parent, the test waits up to 10 s.
        for (const int worker : workers) // gone at once, or within moments when the parent was killed
            QTRY_VERIFY_WITH_TIMEOUT(::kill(worker, 0) != 0 || test::readFile(QStringLiteral("/proc/%1/stat").arg(worker)).contains(") Z "), 10000);
        QVERIFY(!QFileInfo::exists(path("out/hold.rtf")));
        // Only the four converted results remain, and no hidden partial file is left.
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    // The same input and options give the same bytes on every run, whatever the
    // time zone and the time of the run: a re-run can be checked by checksum.
    void sameInputSameBytes_data()
    {
        QTest::addColumn<QString>("format");
        // One row for each output format.
        for (const char* format : {"rtf", "pdf", "pdfa", "odt", "html", "txt"})
            QTest::newRow(format) << QString::fromLatin1(format);
    }
    void sameInputSameBytes()
    {
        QFETCH(QString, format);
        makeMessages(path("in"), 3);
        // A message without a Date header, so any date written for it cannot come from the message
        // itself.
        test::writeFile(path("in/undated.eml"), "From: a@example.org\r\nSubject: no date\r\n\r\nbody\r\n");
        QByteArray first;
        // The same inputs are converted under two time zones, one run after the other, into
        // out-New_York and out-Tokyo.
        for (const char* zone : {"America/New_York", "Asia/Tokyo"}) {
            QProcessEnvironment env;
            env.insert("TZ", QString::fromLatin1(zone));
            const QString out = path(QStringLiteral("out-%1").arg(QString::fromLatin1(zone).section('/', 1)));
            QCOMPARE(convert({"--format", format, "-r", path("in"), "-o", out}, {}, env).status, 0);
            QByteArray all;
            QStringList names = QDir(out).entryList(QDir::Files);
            names.sort();
            for (const QString& name : names)
                all += name.toUtf8() + ':' + test::readFile(out + "/" + name) + '\n';
            // The first zone's bytes become the reference, and the second zone's run must match
            // them exactly.
            if (first.isEmpty())
                first = all;
            else
                QVERIFY2(all == first, "the second run wrote other bytes");
            QTest::qWait(1100); // a second later, as a re-run would be
        }
    }

    // The report never takes the place of an input or a result: that is a usage
    // error before anything is written. Any other existing file is replaced.
    void reportPathIsChecked_data()
    {
        // Each row gives the arguments, the report path and the words of the usage error. An empty
        // reason means the report must be written.
        QTest::addColumn<QStringList>("arguments"); // "@" stands for the temporary folder
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("reason");       // empty: the report is written
        const QStringList both{"-o", "@/out", "@/in/a.eml", "@/in/b.eml"};
        QTest::newRow("an input") << both << "@/in/a.eml" << "is one of the inputs";
        // Only b.eml is converted, and the report would replace a.eml, an existing file holding a
        // message. That is refused as "not a report".
        QTest::newRow("a shell glob's first file") << QStringList{"-o", "@/out", "@/in/b.eml"} << "@/in/a.eml"
                                                   << "not a report";
        QTest::newRow("a file of the folder tree") << QStringList{"-o", "@/out", "-r", "@/in"} << "@/in/b.eml"
                                                   << "is one of the inputs";
        // hard.eml and soft.eml are links to b.eml and a.eml, made in the test body before the
        // run.
        QTest::newRow("a hard link to an input") << both << "@/hard.eml" << "is one of the inputs";
        QTest::newRow("a symbolic link to an input") << both << "@/soft.eml" << "is one of the inputs";
        QTest::newRow("a result") << both << "@/out/a.rtf" << "would be the result of";
        // The same result, out/b.rtf, spelled with ".." and ".". The check must see through the
        // spelling.
        QTest::newRow("a result through another spelling") << both << "@/in/../out/./b.rtf" << "would be the result of";
        QTest::newRow("a result beside its input") << QStringList{"@/in/a.eml"} << "@/in/a.rtf" << "would be the result of";
        QTest::newRow("a result of another format") << QStringList{"--format", "txt", "@/in/a.eml"} << "@/in/a.txt"
                                                    << "would be the result of";
        QTest::newRow("a mailbox's document") << QStringList{"-o", "@/out", "@/in/box.mbox"} << "@/out/box/00001-hi.rtf"
                                              << "documents of";
        // "1:2," is the Maildir entry itself, an input of the run.
        QTest::newRow("a Maildir's message") << QStringList{"-o", "@/out", "@/in/md"} << "@/in/md/cur/1:2,"
                                             << "is one of the inputs";
        QTest::newRow("the list of inputs") << QStringList{"-o", "@/out", "--files-from", "@/list"} << "@/list"
                                            << "list of inputs";
        // An earlier report, an empty file, a new name, and a result's name in a folder the run
        // does not write may all be replaced.
        QTest::newRow("an earlier report") << both << "@/old-report.json" << "";
        QTest::newRow("an empty file") << both << "@/empty" << "";
        QTest::newRow("a new file") << both << "@/new.json" << "";
        QTest::newRow("a result's name in another folder") << both << "@/elsewhere/a.rtf" << "";
    }
    void reportPathIsChecked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, report);
        QFETCH(QString, reason);
        test::writeFile(path("in/a.eml"), message("alpha"));
        test::writeFile(path("in/b.eml"), message("beta"));
        test::writeFile(path("in/box.mbox"), "From a@example.org Mon Jan  1 10:00:00 2024\nSubject: hi\n\none\n\n"
                                             "From a@example.org Mon Jan  1 10:00:00 2024\nSubject: two\n\ntwo\n");
        test::writeFile(path("in/md/cur/1:2,"), message("maildir"));
        QDir().mkpath(path("in/md/new"));
        test::writeFile(path("list"), path("in/a.eml").toUtf8() + "\n");
        test::writeFile(path("old-report.json"), "{\"input\":\"x\"}\n");
        test::writeFile(path("empty"), "");
        QDir().mkpath(path("out"));
        QDir().mkpath(path("elsewhere"));
        // QFile::link only makes symbolic links, so the hard link is made with ::link.
        QCOMPARE(::link(QFile::encodeName(path("in/b.eml")).constData(), QFile::encodeName(path("hard.eml")).constData()), 0);
        QVERIFY(QFile::link(path("in/a.eml"), path("soft.eml")));
        // A copy of every input and of the list, taken before the run. They must be unchanged
        // whether the run fails or writes its report.
        const QMap<QString, QByteArray> before{{"a", test::readFile(path("in/a.eml"))},
                                               {"b", test::readFile(path("in/b.eml"))},
                                               {"md", test::readFile(path("in/md/cur/1:2,"))},
                                               {"list", test::readFile(path("list"))}};

        // "@" in the row stands for the temporary folder.
        report.replace("@", dir_->path());
        for (QString& a : arguments)
            a.replace("@", dir_->path());
        const Run r = convert(QStringList{"--report", report} + arguments);
        if (reason.isEmpty()) {
            QVERIFY2(r.status == 0, qPrintable(r.err));
            QVERIFY(!reportLines(report).isEmpty());
        } else {
            // A usage error ends with 2 before anything is converted. Nothing is printed and no
            // result of a.eml or the mailbox exists.
            QCOMPARE(r.status, 2);
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
            QVERIFY(r.out.isEmpty());
            QVERIFY(!QFileInfo::exists(path("out/a.rtf")) && !QFileInfo::exists(path("out/box")));
        }
        QCOMPARE(test::readFile(path("in/a.eml")), before["a"]);
        QCOMPARE(test::readFile(path("in/b.eml")), before["b"]);
        QCOMPARE(test::readFile(path("in/md/cur/1:2,")), before["md"]);
        QCOMPARE(test::readFile(path("list")), before["list"]);
    }

    // A Maildir's entries: links are never followed (whatever they point at),
    // a name that is not UTF-8 is converted from its exact bytes, and each entry
    // not converted is reported with its reason.
    void maildirEntries_data()
    {
        // Each row makes one entry in md/cur, next to a neighbour message that is always
        // converted. The row gives the status and reason the entry must get in the report.
        QTest::addColumn<QByteArray>("name");   // in md/cur, as bytes
        QTest::addColumn<QString>("kind");      // message, link to a file elsewhere, link to a message, fifo
        QTest::addColumn<QString>("status");    // in the report
        QTest::addColumn<QString>("reason");
        QTest::newRow("message") << QByteArray("1:2,S") << "message" << "converted" << "";
        QTest::newRow("name not UTF-8") << QByteArray("2\xff\xfe:2,") << "message" << "converted" << "";
        QTest::newRow("name in Latin-1") << QByteArray("3-caf\xe9:2,") << "message" << "converted" << "";
        QTest::newRow("link to a file elsewhere") << QByteArray("4:2,") << "outside" << "failed" << "symbolic link";
        QTest::newRow("link to a message") << QByteArray("5:2,") << "inside" << "failed" << "symbolic link";
        QTest::newRow("pipe") << QByteArray("6:2,") << "fifo" << "failed" << "not a regular file";
    }
    void maildirEntries()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        QDir().mkpath(path("md/new"));
        QDir().mkpath(path("md/cur"));
        QDir().mkpath(path("out"));
        // A message outside the Maildir. Its words must never reach a document, whichever way the
        // entry points.
        test::writeFile(path("secret.txt"), "From: x@example.org\r\nSubject: secret\r\n\r\nprivate words\r\n");
        // The neighbour "0:2,". It is also the target of the "inside" link, so even a link to a
        // real message of the same Maildir must not be followed.
        test::writeFile(path("md/cur/0:2,"), message("neighbour"));
        // The entry's path as bytes, so a name that is not UTF-8 keeps its exact bytes.
        const QByteArray entry = QFile::encodeName(path("md/cur/")) + name;
        if (kind == u"message") {
            // POSIX open with the raw bytes creates the file under exactly that name, without any
            // conversion from QString.
            const int fd = ::open(entry.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            const QByteArray bytes = message("entry words");
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        } else if (kind == u"outside") {
            QCOMPARE(::symlink(QFile::encodeName(path("secret.txt")).constData(), entry.constData()), 0);
        } else if (kind == u"inside") {
            // A relative link, resolved in md/cur, to the neighbour.
            QCOMPARE(::symlink("0:2,", entry.constData()), 0);
        } else {
            QCOMPARE(::mkfifo(entry.constData(), 0600), 0);
        }

        const Run r = convert({"-o", path("out"), "--format", "txt", "--report", path("r.json"), path("md")});
        QCOMPARE(r.status, status == u"converted" ? 0 : 1);
        QList<QJsonObject> lines = reportLines(path("r.json"));
        // One line for the neighbour and one for the entry under test.
        QCOMPARE(lines.size(), 2);
        // Sorted by position. lines[0] is expected to be the neighbour, and lines[1] the entry the
        // row describes.
        std::sort(lines.begin(), lines.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value("position").toInt() < b.value("position").toInt();
        });
        QCOMPARE(lines[0].value("status").toString(), QStringLiteral("converted"));
        QCOMPARE(lines[1].value("status").toString(), status);
        // A failed entry carries exactly one failure containing the reason. A converted entry
        // carries none.
        QVERIFY2(lines[1].value("failures").toArray().count() == (reason.isEmpty() ? 0 : 1) &&
                     lines[1].value("failures").toArray().first().toString().contains(reason),
                 qPrintable(r.err));
        if (!reason.isEmpty())
            QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        // Concatenates the text of every document the Maildir gave.
        QString documents;
        for (const QString& file : QDir(path("out/md-documents")).entryList(QDir::Files))
            documents += QString::fromUtf8(test::readFile(path("out/md-documents/") + file));
        QVERIFY(!documents.contains(u"private words"_s));
        QCOMPARE(documents.contains(u"entry words"_s), status == u"converted");
    }

    // A file named on the command line whose name is not UTF-8 is not "missing".
    void fileNameNotUtf8IsNamedAsTheReason()
    {
        // The name ends in the single byte 0xE9, which is not valid UTF-8 on its own.
        const QByteArray entry = QFile::encodeName(dir_->path()) + "/caf\xe9.eml";
        const int fd = ::open(entry.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QProcess cli;
        cli.setProcessEnvironment(environment());
        // The name's bytes as they are: through a shell, as a user types them.
        cli.start("/bin/sh", {"-c", "\"$0\" \"$1\"/caf$(printf '\\351').eml", QStringLiteral(QUILL_CLI_PATH),
                              dir_->path()});
        QVERIFY(cli.waitForFinished(60000));
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        // The reason must name the encoding, not claim the file is missing.
        QVERIFY2(err.contains(u"not valid UTF-8"_s) && !err.contains(u"no such file"_s), qPrintable(err));
    }

    // A shard from the job scheduler's environment: every message of the job
    // lands in exactly one task's report, the summary over the tasks' reports
    // finds nothing missing or done twice, and one that is left out is named.
    void shardsFromTheSchedulerAndTheirSummary_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("Slurm array 5-7") << "slurm";
        QTest::newRow("Kubernetes indexed job") << "kubernetes";
    }
    void shardsFromTheSchedulerAndTheirSummary()
    {
        QFETCH(QString, engine);
        // Six messages plus a mailbox of nine, so the job has 15 work items.
        makeMessages(path("in"), 6);
        QByteArray mbox;
        for (int i = 1; i <= 9; ++i)
            mbox += "From a@example.org Mon Jan  1 10:00:00 2024\n" + message(QStringLiteral("boxed %1").arg(i)) + "\n";
        test::writeFile(path("in/box.mbox"), mbox);
        // --ext "*" takes every file, so the .mbox is found by the folder walk along with the .eml
        // files.
        const QStringList job{"-o", path("out"), "-r", path("in"), "--ext", "*"};
        const Run list = convert(QStringList{"--list"} + job);
        QCOMPARE(list.status, 0);
        QCOMPARE(list.out.size(), 6 + 9);
        // The --list output saved as JSON Lines, used by --summarize as the expected items.
        test::writeFile(path("list.jsonl"), list.out.join('\n').toUtf8() + '\n');
        QVERIFY(!QFileInfo::exists(path("out"))); // --list converts and makes nothing

        QStringList reports;
        for (int task = 0; task < 3; ++task) {
            QProcessEnvironment env;
            // Three tasks. Slurm array IDs 5, 6 and 7 have minimum 5 and count 3. Kubernetes
            // indexes 0, 1 and 2 take the count from QUILLMERE_SHARD_COUNT.
            if (engine == u"slurm") {
                env.insert("SLURM_ARRAY_TASK_ID", QString::number(5 + task));
                env.insert("SLURM_ARRAY_TASK_MIN", "5");
                env.insert("SLURM_ARRAY_TASK_COUNT", "3");
            } else {
                env.insert("JOB_COMPLETION_INDEX", QString::number(task));
                env.insert("QUILLMERE_SHARD_COUNT", "3");
            }
            reports << path(QStringLiteral("r%1.jsonl").arg(task));
            QCOMPARE(convert(QStringList{"--shard", "auto", "--report", reports.last()} + job, {}, env).status, 0);
        }
        // The summary over all three reports must find the 15 items converted, none missing and
        // none twice.
        const Run summary = convert(QStringList{"--summarize", "--expected", path("list.jsonl")} + reports);
        QVERIFY2(summary.status == 0, qPrintable(summary.out.join('\n') + summary.err));
        QVERIFY(summary.out.contains("converted 15") && summary.out.contains("missing 0") &&
                summary.out.contains("duplicated 0"));

        // A task left out, and one run twice into a second report.
        const Run partial = convert(QStringList{"--summarize", "--expected", path("list.jsonl"), reports[0], reports[1],
                                                reports[1]});
        QCOMPARE(partial.status, 1);
        QVERIFY(partial.out.contains(QStringLiteral("missing %1").arg(reportLines(reports[2]).size())));
        QVERIFY(partial.out.contains(QStringLiteral("duplicated %1").arg(reportLines(reports[1]).size())));
    }

    void shardFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<int>("k");                   // 0: a usage error
        QTest::addColumn<int>("n");
        // k is the 1-based shard. "Slurm, array from 10" gives ID 12 − MIN 10 + 1 = 3 of 4. A k of
        // 0 means a usage error with a message.
        QTest::newRow("Slurm, first task") << "auto" << QStringList{"SLURM_ARRAY_TASK_ID=0", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=4"} << 1 << 4;
        QTest::newRow("Slurm, array from 10") << "auto" << QStringList{"SLURM_ARRAY_TASK_ID=12", "SLURM_ARRAY_TASK_MIN=10", "SLURM_ARRAY_TASK_COUNT=4"} << 3 << 4;
        QTest::newRow("Slurm, count given") << "auto/8" << QStringList{"SLURM_ARRAY_TASK_ID=7", "SLURM_ARRAY_TASK_MIN=0"} << 8 << 8;
        // A single task submitted again has MIN 2 and COUNT 1, but the count in the spec keeps it
        // as shard 3 of 4.
        QTest::newRow("Slurm, one task submitted again") << "auto/4" << QStringList{"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_MIN=2", "SLURM_ARRAY_TASK_COUNT=1"} << 3 << 4;
        QTest::newRow("Slurm, task beyond the count") << "auto" << QStringList{"SLURM_ARRAY_TASK_ID=9", "SLURM_ARRAY_TASK_MIN=0", "SLURM_ARRAY_TASK_COUNT=4"} << 0 << 0;
        QTest::newRow("Kubernetes, count in the environment") << "auto" << QStringList{"JOB_COMPLETION_INDEX=2", "QUILLMERE_SHARD_COUNT=5"} << 3 << 5;
        QTest::newRow("Kubernetes, count given") << "auto/5" << QStringList{"JOB_COMPLETION_INDEX=4"} << 5 << 5;
        QTest::newRow("Kubernetes without a count") << "auto" << QStringList{"JOB_COMPLETION_INDEX=1"} << 0 << 0;
        QTest::newRow("no scheduler") << "auto" << QStringList{} << 0 << 0;
        QTest::newRow("a count that is no number") << "auto/x" << QStringList{"JOB_COMPLETION_INDEX=1"} << 0 << 0;
    }
    void shardFromTheEnvironment()
    {
        QFETCH(QString, spec);
        QFETCH(QStringList, environment);
        QFETCH(int, k);
        QFETCH(int, n);
        // Split at the first "=": the name is the part before it and the value everything after,
        // so a value may itself contain "=".
        QHash<QString, QString> env;
        for (const QString& pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        int gotK = 0, gotN = 0;
        QString error;
        // The call must succeed exactly for the rows with k > 0. Failing rows must leave an error
        // message.
        QCOMPARE(ShardFromEnvironment(spec, env, gotK, gotN, error), k > 0);
        if (k > 0)
            QCOMPARE((QList<int>{gotK, gotN}), (QList<int>{k, n}));
        else
            QVERIFY(!error.isEmpty());
    }

    // --max-size leaves the larger messages, files and a mailbox's alike, with the reason.
    void largerMessagesAreSkipped()
    {
        test::writeFile(path("in/small.eml"), message("small"));
        // The body of 5000 characters, plus headers, is over the 4K limit. The small message is
        // under it.
        test::writeFile(path("in/large.eml"), message(QString(5000, u'x')));
        // A mailbox with one small and one large message, so a mailbox's message is skipped the
        // same way as a file.
        test::writeFile(path("in/box.mbox"), "From a@example.org Mon Jan  1 10:00:00 2024\n" + message("small") +
                                                 "\nFrom a@example.org Mon Jan  1 10:00:00 2024\n" +
                                                 message(QString(5000, u'y')));
        const Run r = convert({"--max-size", "4K", "-o", path("out"), "--report", path("r.json"), path("in/small.eml"),
                               path("in/large.eml"), path("in/box.mbox")});
        QCOMPARE(r.status, 0);
        QStringList skipped;
        // Counts report lines skipped for --max-size, naming each by its output file. That gives
        // the large file and the mailbox's second message.
        for (const QJsonObject& o : reportLines(path("r.json")))
            if (o.value("status").toString() == u"skipped" && o.value("reason").toString().contains(u"--max-size"))
                skipped << QFileInfo(o.value("output").toString()).fileName();
        skipped.sort();
        QCOMPARE(skipped.size(), 2);
        QVERIFY(skipped.contains("large.rtf"));
        QVERIFY(QFileInfo::exists(path("out/small.rtf")) && !QFileInfo::exists(path("out/large.rtf")));
    }

    // Shards split a batch with no input in two shards and none left out, the
    // same way every time; GNU parallel running the shards as the README's
    // recipe does gives what one run gives.
    void shardsSplitTheBatch()
    {
        // Thirty messages (seven in sub). The three shard runs have no -o, so they write beside
        // the inputs.
        makeMessages(path("in"), 30);
        QSet<QString> seen;
        int total = 0;
        for (int k = 1; k <= 3; ++k) {
            const QString report = path(QStringLiteral("shard%1.json").arg(k));
            const Run r = convert({"-r", path("in"), "--shard", QStringLiteral("%1/3").arg(k), "--report", report});
            QCOMPARE(r.status, 0);
            for (const QJsonObject& o : reportLines(report)) {
                ++total;
                seen.insert(o.value("input").toString());
            }
        }
        // Thirty lines across the shards and thirty distinct inputs: every input lands in exactly
        // one shard.
        QCOMPARE(total, 30);
        QCOMPARE(seen.size(), 30);

        const QString parallel = QStandardPaths::findExecutable("parallel");
        // A missing GNU parallel fails the test rather than skipping it.
        QVERIFY2(!parallel.isEmpty(), "GNU parallel is not installed (tools/setup.sh installs it)");
        QDir().mkpath(path("single"));
        QDir().mkpath(path("sharded"));
        QCOMPARE(convert({"-j", "1", "-r", path("in"), "-o", path("single")}).status, 0);
        QProcess recipe;
        recipe.setProcessEnvironment(environment());
        // parallel runs the program once for each of 1, 2 and 3 after ":::", three at a time. It
        // puts the value in place of "{}" in both the shard and the report name. --will-cite keeps
        // its notice out of the output.
        recipe.start(parallel, {"--will-cite", "-j", "3", QStringLiteral(QUILL_CLI_PATH), "--shard", "{}/3",
                                "--skip-existing", "--report", path("recipe{}.json"), "-r", path("in"), "-o",
                                path("sharded"), ":::", "1", "2", "3"});
        QVERIFY(recipe.waitForFinished(300000));
        QCOMPARE(recipe.exitCode(), 0);
        // The sharded folder must hold the same documents as the single run, apart from their info
        // groups.
        QCOMPARE(documents(path("sharded")), documents(path("single")));
        QStringList converted;
        for (int k = 1; k <= 3; ++k)
            for (const QJsonObject& o : reportLines(path(QStringLiteral("recipe%1.json").arg(k))))
                converted << o.value("input").toString();
        QCOMPARE(converted.size(), 30);
        QCOMPARE(QSet<QString>(converted.begin(), converted.end()).size(), 30);
    }
};

// Builds main() for the test without a GUI application object.
QTEST_GUILESS_MAIN(BatchConvertTest)
#include "tst_batchconvert.moc"
