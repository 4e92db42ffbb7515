// "Start Converting" on the real main window, offscreen, with the real engine
// unless a case puts a stand-in under "Word.Application": what the progress bar
// and the boxes show, where results go, and what the window may do in the middle
// of a run.

#include "FormFixture.h"

#include "convert/run/ConversionRun.h"
#include "engine/automation/EngineApplication.h"
#include "tests/common/RecordingDocumentService.h"
#include "tests/common/RtfReader.h"
#include "tests/engine/input/outlook/OutlookFixtures.h"

#include "engine/input/outlook/Properties.h"

#include "support/QtMessageBoxes.h"

#include <QAccessible>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>

using namespace qm;
using namespace qm::test;

namespace {

struct BarState {
    int position;
    QString text;
    bool hourglass;
    bool operator==(const BarState&) const = default;
};

QByteArray message(const QString& words)
{
    return "From: Ann <ann@example.org>\r\nTo: Bo <bo@example.org>\r\nSubject: " + words.toUtf8() +
           "\r\nContent-Type: text/html\r\n\r\n<html><body><p>" + words.toUtf8() + "</p></body></html>\r\n";
}

QList<int> reportedSteps(const RecordingMessageBoxes& boxes)
{
    static const QRegularExpression line(QStringLiteral("at line (\\d+)"));
    QList<int> steps;
    for (const QString& text : boxes.texts()) {
        const auto m = line.match(text);
        if (m.hasMatch())
            steps << m.captured(1).toInt();
    }
    return steps;
}

} // namespace

class Form1RunTest : public QObject {
    Q_OBJECT

    // A window with messages a.eml, b.eml, ... in "in/", results going to "out/".
    struct Run {
        FormFixture f;
        QList<BarState> seen; // the bar each time an entry reaches the engine
        QStringList described; // the bar's description for screen readers then
        int engines = 0;
        std::shared_ptr<automation::RunningTable> table;

        explicit Run(int messages, MessageBoxes* boxes = nullptr, const QString& temporaryFolder = {},
                     const QString& archiveReader = {})
        {
            f.boxesInUse = boxes;
            f.archiveReaderProgram = archiveReader;
            if (!temporaryFolder.isNull())
                f.temporaryFolder = temporaryFolder;
            QDir().mkpath(in());
            QDir().mkpath(out());
            table = automation::RunningTable::forFolder(f.dir.filePath("running-run"));
            f.registry.registerClass(QStringLiteral("Word.Application"), [this] {
                auto* bar = f.control<QProgressBar>("ProgressBar1");
                seen << BarState{bar->value(), bar->text(), f.form->windowPointer().isBusy()};
                described << QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Description);
                ++engines;
                return automation::CreateEngineApplication(table, automation::engineDocumentBackend());
            });
            f.open();
            seen.clear(); // start-up's own check of the engine
            described.clear();
            engines = 0;
            for (int i = 0; i < messages; ++i) {
                const QString name = QString(QChar('a' + i));
                writeFile(in() + "/" + name + ".eml", message("words of " + name));
                f.list()->Append(in() + "/" + name + ".eml");
            }
            f.control<QRadioButton>("Option1")->setChecked(true);
            f.control<QLineEdit>("Text1")->setText(out());
        }
        QString in() const { return f.dir.filePath("in"); }
        QString out() const { return f.dir.filePath("out"); }
        QString result(const QString& name) const { return QString::fromLatin1(readFile(out() + "/" + name)); }
        void start() { f.click("PushButton2"); }
        QProgressBar* bar() const { return f.control<QProgressBar>("ProgressBar1"); }
    };

private slots:
    void realBoxesDuringAFailingRun();
    // Outlook messages come in as .eml files do: dropped on the list and by
    // "Add All ... In Folder" with the extension msg; each gives its document
    // with the decoded header block, and a damaged one its reason.
    void outlookMessagesDroppedAndFromAFolder()
    {
        using namespace qm::test::outlook;
        namespace pid = engine::outlook::pid;
        Run r(0);
        const auto msg = [](const QString& subject, const QString& body) {
            Message m;
            m.props = {Unicode(pid::Subject, subject), Unicode(pid::Body, body),
                       Unicode(pid::SenderName, QStringLiteral("S\u00F8ren")), Unicode(pid::SenderAddressType, QStringLiteral("SMTP")),
                       Unicode(pid::SenderEmailAddress, QStringLiteral("soren@example.org")),
                       Time(pid::ClientSubmitTime, QDateTime(QDate(2024, 2, 3), QTime(8, 0), Qt::UTC))};
            m.recipients = {Recipient(QStringLiteral("Bo"), QStringLiteral("bo@example.org"))};
            return WriteMsg(m);
        };
        writeFile(r.in() + "/dropped.msg", msg(QStringLiteral("Dropped \u00E9t\u00E9"), QStringLiteral("Words of the dropped message.")));
        writeFile(r.in() + "/folder/inside.msg", msg(QStringLiteral("Inside"), QStringLiteral("Words from the folder.")));
        writeFile(r.in() + "/folder/cut.msg", msg(QStringLiteral("Cut"), QStringLiteral("Never shown.")).left(1536));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(r.in() + "/dropped.msg")});
        QWidget* viewport = r.f.list()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        r.f.input.answers << "msg";
        r.f.browser.answers << r.in() + "/folder";
        r.f.click("PushButton4");
        QCOMPARE(r.f.list()->texts(), (QStringList{r.in() + "/dropped.msg", r.in() + "/folder/cut.msg", r.in() + "/folder/inside.msg"}));
        r.f.boxes.shown.clear();
        r.start();
        const QString dropped = RtfReader(readFile(r.out() + "/dropped.rtf")).bodyText();
        for (const QString& line : {QStringLiteral("From: S\u00F8ren [soren@example.org]"), QStringLiteral("To: Bo [bo@example.org]"),
                                    QStringLiteral("Subject: Dropped \u00E9t\u00E9"), QStringLiteral("Date: Sat, 03 Feb 2024 08:00:00 +0000"),
                                    QStringLiteral("Words of the dropped message.")})
            QVERIFY2(dropped.contains(line), qPrintable(dropped));
        QVERIFY(RtfReader(readFile(r.out() + "/inside.rtf")).bodyText().contains(QStringLiteral("Words from the folder.")));
        QVERIFY(!QFile::exists(r.out() + "/cut.rtf"));
        const QStringList boxes = r.f.boxes.texts();
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[0].contains(QStringLiteral("The Outlook message cannot be read")) && boxes[0].contains("cut.msg"), qPrintable(boxes[0]));
        QCOMPARE(boxes[1], QStringLiteral("Done."));
    }

    void fourEntriesIntoAChosenFolder()
    {
        Run r(4);
        r.start();
        QCOMPARE(r.seen, (QList<BarState>{{25, "Processing: a.eml", true},
                                          {50, "Processing: b.eml", true},
                                          {75, "Processing: c.eml", true},
                                          {100, "Processing: d.eml", true}}));
        QCOMPARE(r.f.boxes.texts(), QStringList{"Done."});
        QCOMPARE(r.bar()->value(), 0);
        QCOMPARE(r.bar()->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(r.f.form->windowPointer().MousePointer(), PointerValue::Default);
        QVERIFY(!r.f.form->ConversionBusy());
        for (const char* name : {"a", "b", "c", "d"}) {
            const QString rtf = r.result(QStringLiteral("%1.rtf").arg(name));
            QVERIFY2(rtf.contains(QStringLiteral("words of %1").arg(name)), name);
            QCOMPARE(rtf.count("From: Ann [ann@example.org]"), 1); // one header block, the preparation's
        }
    }

    // Beside each input, the temporary copy left in the temporary folder; an
    // existing result replaced without a question; of two entries with one base
    // name going to one folder, the later one fails with a report that names the
    // earlier, whose result stays.
    void whereResultsGo()
    {
        Run r(1);
        writeFile(r.in() + "/a.rtf", "earlier result");
        r.f.control<QRadioButton>("Option2")->setChecked(true);
        r.f.control<QLineEdit>("Text1")->clear(); // the folder text does not matter then
        r.start();
        QCOMPARE(r.f.boxes.texts(), QStringList{"Done."});
        QVERIFY(QString::fromLatin1(readFile(r.in() + "/a.rtf")).contains("words of a"));
        QVERIFY(readFile(r.f.temporaryFolder + "/a.mht").contains("Subject: words of a<br>"));

        Run same(0);
        QDir().mkpath(same.in() + "/x");
        QDir().mkpath(same.in() + "/y");
        writeFile(same.in() + "/x/m.eml", message("first of two"));
        writeFile(same.in() + "/y/m.eml", message("second of two"));
        same.f.fillList({same.in() + "/x/m.eml", same.in() + "/y/m.eml"});
        same.start();
        QCOMPARE(same.f.boxes.texts().size(), 2);
        QVERIFY2(same.f.boxes.texts().first().contains("would overwrite " + same.out() + "/m.rtf, the result of " +
                                                       same.in() + "/x/m.eml") &&
                     same.f.boxes.texts().first().contains("at line 140"),
                 qPrintable(same.f.boxes.texts().first()));
        QCOMPARE(same.f.boxes.texts().last(), QStringLiteral("Done."));
        QVERIFY(same.result("m.rtf").contains("first of two"));
        QCOMPARE(QDir(same.out()).entryList(QDir::Files | QDir::Hidden), QStringList{"m.rtf"});
    }

    // The window reads and names its entries as quillmere-convert does: a
    // mailbox gives a folder of documents, one per message, with the mailbox
    // named on the bar; a message saved with its envelope line gives name.rtf;
    // a file that is no message fails with what it is, and the run goes on.
    void entriesReadAsTheConverterReadsThem()
    {
        Run r(0);
        const QByteArray envelope = "From ann@example.org Mon Jan  1 10:00:00 2024\r\n";
        writeFile(r.in() + "/Inbox", envelope + message("first") + "\r\n" + envelope + message("second / part") +
                                         "\r\n" + envelope + message("third"));
        writeFile(r.in() + "/saved.eml", envelope + message("saved from a list archive"));
        writeFile(r.in() + "/report.pdf", "%PDF-1.4\n%\xe2\xe3\n");
        r.f.fillList({r.in() + "/Inbox", r.in() + "/report.pdf", r.in() + "/saved.eml"});
        r.start();
        QCOMPARE(r.f.boxes.texts().size(), 2);
        QVERIFY2(r.f.boxes.texts().first().contains("not an e-mail message: a PDF document") &&
                     r.f.boxes.texts().first().contains("at line 142"),
                 qPrintable(r.f.boxes.texts().first()));
        QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
        QCOMPARE(QDir(r.out() + "/Inbox-documents").entryList(QDir::Files),
                 (QStringList{"00001-first.rtf", "00002-second part.rtf", "00003-third.rtf"}));
        for (const char* words : {"first", "second / part", "third"}) {
            const QString name = QDir(r.out() + "/Inbox-documents").entryList({QStringLiteral("*%1*").arg(QString::fromUtf8(words).left(5))}).value(0);
            const QString rtf = QString::fromLatin1(readFile(r.out() + "/Inbox-documents/" + name));
            QVERIFY2(rtf.contains(QStringLiteral("From: Ann [ann@example.org]")) && rtf.contains(QString::fromUtf8(words)), words);
        }
        QVERIFY(r.result("saved.rtf").contains("saved from a list archive"));
        QCOMPARE(QDir(r.out()).entryList(QDir::Files), QStringList{"saved.rtf"});
        QCOMPARE(r.seen.first().text, QStringLiteral("Processing: Inbox"));
        QCOMPARE(r.seen.size(), 4); // three messages of the mailbox, and the saved one
    }

    // An Outlook archive on the list gives its folder tree of documents; the bar
    // names it and counts its items. Read by the program's own reader
    // processes, an item that crashes the reader fails with the reason and the
    // archive goes on.
    void outlookArchiveGivesItsFolderTree_data()
    {
        QTest::addColumn<bool>("isolated");
        QTest::newRow("read in this process") << false;
        QTest::newRow("read in processes of its own") << true;
    }
    void outlookArchiveGivesItsFolderTree()
    {
        QFETCH(bool, isolated);
        Run r(0, nullptr, {}, isolated ? QStringLiteral(QUILL_CLI_PATH) : QString());
        if (isolated)
            qputenv("QUILLMERE_ARCHIVE_CRASH_AT", "5/i0"); // the contact group
        const QString archive = qEnvironmentVariable("QUILL_SOURCE_DIR") + "/tests/engine/input/pst/fixtures/dist-list.pst";
        r.f.fillList({archive});
        r.start();
        qunsetenv("QUILLMERE_ARCHIVE_CRASH_AT");
        QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
        const QString documents = r.out() + "/dist-list-documents";
        QVERIFY(QFile::exists(documents + "/Calendar/00001-Test appointment.rtf"));
        QVERIFY(QFile::exists(documents + "/Contacts/00002-contact name 1.rtf"));
        QCOMPARE(QFile::exists(documents + "/Contacts/00001-test dist list.rtf"), !isolated);
        QCOMPARE(r.seen.first().text, QStringLiteral("Processing: dist-list.pst (item 1 of 3)"));
        QCOMPARE(r.seen.last().text, QStringLiteral("Processing: dist-list.pst (item 3 of 3)"));
        if (isolated) {
            QCOMPARE(r.f.boxes.texts().size(), 2);
            QVERIFY2(r.f.boxes.texts().first().contains("the archive's reader crashed on this item"),
                     qPrintable(r.f.boxes.texts().first()));
        }
    }

    void preconditions_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("folderText");
        QTest::addColumn<bool>("option2");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("empty list") << 0 << "out" << false << QStringList{"No files added."};
        QTest::newRow("folder missing")
            << 1 << "missing" << false << QStringList{"Folder does not exist. Please select another folder."};
        QTest::newRow("folder text names a file")
            << 1 << "in/a.eml" << false << QStringList{"Folder does not exist. Please select another folder."};
        QTest::newRow("folder of the input: text does not matter") << 1 << "" << true << QStringList{"Done."};
    }

    void preconditions()
    {
        QFETCH(int, entries);
        QFETCH(QString, folderText);
        QFETCH(bool, option2);
        QFETCH(QStringList, boxes);
        Run r(entries);
        r.f.control<QLineEdit>("Text1")->setText(folderText.isEmpty() ? QString() : r.f.dir.filePath(folderText));
        if (option2)
            r.f.control<QRadioButton>("Option2")->setChecked(true);
        r.start();
        QCOMPARE(r.f.boxes.texts(), boxes);
        QCOMPARE(r.engines, boxes == QStringList{"Done."} ? entries : 0);
        QVERIFY(!r.f.form->ConversionBusy());
        // A second press after fixing the cause starts a normal run.
        if (entries == 0) {
            writeFile(r.in() + "/a.eml", message("late"));
            r.f.list()->Append(r.in() + "/a.eml");
            r.start();
            QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
            QVERIFY(r.result("a.rtf").contains("late"));
        }
    }

    // A temporary folder that is missing or not a folder: one message naming it
    // before any entry, instead of two failures per entry about a file the user
    // never heard of.
    void unusableTemporaryFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << "nonexistent";
        QTest::newRow("a file") << "plain-file";
    }

    void unusableTemporaryFolder()
    {
        QFETCH(QString, folder);
        QTemporaryDir place;
        writeFile(place.filePath("plain-file"), "x");
        const QString path = place.filePath(folder);
        Run r(3, nullptr, path);
        r.start();
        QCOMPARE(r.f.boxes.texts(), QStringList{QString::fromUtf16(kTemporaryFolderUnusable).arg(path)});
        QVERIFY(r.f.boxes.texts().first().contains(path));
        QCOMPARE(r.engines, 0);
        QVERIFY(!r.f.form->ConversionBusy());
        QCOMPARE(r.f.form->windowPointer().MousePointer(), PointerValue::Default);
    }

    // A name whose copy and result would be longer than a file name may be:
    // one box for the entry, at the copy, saying so; taking the copy's name
    // (138) reports nothing, and the run goes on with the next entry.
    void nameTooLong()
    {
        Run r(1);
        const QString longBase(252, QLatin1Char('n')); // + ".mht" is 256 bytes
        const QString input = r.in() + "/" + longBase + ".e";
        writeFile(input, message("long name"));
        r.f.list()->Append(input);
        r.start();
        QCOMPARE(reportedSteps(r.f.boxes), QList<int>{142});
        QVERIFY(r.f.boxes.texts().first().startsWith("File name too long: " + r.f.temporaryFolder + "/" + longBase));
        QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
        QCOMPARE(r.engines, 1); // a.eml; the long one never reaches the engine
        QVERIFY(r.result("a.rtf").contains("words of a"));
    }

    // The status text names the file literally, and a long name loses its
    // middle rather than running out of the bar.
    void progressTextShowsTheNameAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("percent sign") << "big%p.eml";
        QTest::newRow("placeholders and a double percent") << "%v of %m, 100%%.eml";
        QTest::newRow("long name") << QString(200, QLatin1Char('x')) + "-end.eml";
    }

    void progressTextShowsTheNameAsItIs()
    {
        QFETCH(QString, name);
        Run r(0);
        writeFile(r.in() + "/" + name, message("named"));
        r.f.list()->Append(r.in() + "/" + name);
        r.start();
        QCOMPARE(r.seen.size(), 1);
        const QString shown = r.seen[0].text;
        const QString full = "Processing: " + name;
        QCOMPARE(r.described, QStringList{full}); // a screen reader hears all of it
        if (r.bar()->fontMetrics().horizontalAdvance(full) < r.bar()->width() - 16) {
            QCOMPARE(shown, full);
        } else {
            QVERIFY2(shown.startsWith("Processing: xxx") && shown.endsWith("xx-end.eml") &&
                         shown.contains(QChar(0x2026)),
                     qPrintable(shown));
            QVERIFY(r.bar()->fontMetrics().horizontalAdvance(shown) <= r.bar()->width() - 16);
        }
    }

    // An engine of this user is running already and the user answers No.
    void runningEngineAnsweredNo()
    {
        Run r(2);
        RecordingDocumentService service;
        service->runningName = automation::Variant(QString::fromUtf16(automation::kEngineApplicationName));
        service.registerIn(r.f.registry);
        r.f.boxes.answers = {BoxAnswer::No};
        r.start();
        QCOMPARE(r.f.boxes.shown.size(), 1);
        QCOMPARE(r.f.boxes.shown[0].buttons, BoxButtons::YesNo);
        QCOMPARE(service->created, 0);
        QVERIFY(!r.f.form->ConversionBusy());
        QCOMPARE(QDir(r.out()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // SaveAs fails for every entry: one box naming step 196 each, and the run
    // still ends with "Done.".
    void saveAsFailsAndTheRunGoesOn()
    {
        Run r(2);
        RecordingDocumentService service;
        service->saveFailure = err::PermissionDenied;
        service.registerIn(r.f.registry);
        r.start();
        QCOMPARE(reportedSteps(r.f.boxes), (QList<int>{196, 196}));
        QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
        QCOMPARE(r.f.boxes.shown.size(), 3);
        QCOMPARE(service->live, 0); // every instance was told to quit
    }

    // A click on "Start Converting" during the run changes nothing.
    void secondClickDuringTheRun()
    {
        Run r(3);
        bool clicked = false;
        r.f.onYield = [&](int) {
            if (!clicked && r.f.form->windowPointer().isBusy()) {
                clicked = true;
                r.start();
            }
        };
        r.start();
        QVERIFY(clicked);
        QCOMPARE(r.engines, 3);
        QCOMPARE(r.f.boxes.texts(), QStringList{"Done."});
    }

    // Entries added during a run: the number of entries converted stays as read
    // when the loop began, and the bar's share uses the count of that moment.
    // Reordering is refused while the run goes on: a drag of an entry already
    // converted down past the current one, in jumps as mouse moves arrive
    // between messages, would have converted that entry twice and another never.
    void listChangesDuringTheRun()
    {
        Run r(8);
        writeFile(r.in() + "/late.eml", message("added late"));
        const QStringList before = r.f.list()->texts();
        bool changed = false;
        r.f.onYield = [&](int) {
            if (!changed && r.engines == 3) { // entries 1 to 3 are done, 4 not yet read
                changed = true;
                r.f.list()->Append(r.in() + "/late.eml");
                r.f.drag(1, {2, 5, 8});
            }
        };
        r.start();
        QVERIFY(changed);
        QCOMPARE(r.f.list()->texts(), before + QStringList{r.in() + "/late.eml"});
        QStringList converted;
        for (const BarState& state : r.seen)
            converted << state.text;
        QCOMPARE(converted, (QStringList{"Processing: a.eml", "Processing: b.eml", "Processing: c.eml",
                                         "Processing: d.eml", "Processing: e.eml", "Processing: f.eml",
                                         "Processing: g.eml", "Processing: h.eml"}));
        QCOMPARE(r.seen[3].position, 44); // 4 of the 9 entries the list holds then
        QCOMPARE(r.f.boxes.texts(), QStringList{"Done."});
        QVERIFY(!QFile::exists(r.out() + "/late.rtf"));
    }

    // The list shortened at the first yield of the loop, before the hourglass
    // shows: the last position no longer exists, which is reported at step 122;
    // while the hourglass shows, removing is refused.
    void listShortenedBeforeTheHourglass()
    {
        Run r(3);
        bool removed = false;
        int refusedAt = -1;
        r.f.onYield = [&](int) {
            QWidget* list = r.f.list();
            if (!removed && r.engines == 0 && !r.f.form->windowPointer().isBusy() &&
                r.f.yields >= 3) { // the loop has begun: its count is read already
                removed = true;
                r.f.list()->setCurrentItem(r.f.list()->topLevelItem(2));
                QTest::keyClick(list, Qt::Key_Delete);
            } else if (refusedAt < 0 && r.engines == 1) {
                r.f.list()->setCurrentItem(r.f.list()->topLevelItem(0));
                QTest::keyClick(list, Qt::Key_Delete);
                refusedAt = r.f.list()->Count();
            }
        };
        r.start();
        QVERIFY(removed);
        QCOMPARE(refusedAt, 2);
        QCOMPARE(reportedSteps(r.f.boxes), QList<int>{122});
        QCOMPARE(r.f.boxes.texts().last(), QStringLiteral("Done."));
        QCOMPARE(r.engines, 2);
        QCOMPARE(QDir(r.out()).entryList(QDir::Files), (QStringList{"a.rtf", "b.rtf"}));
    }

    // Closing the window during a run ends the program at once: no further
    // entry, no "Done.", and only whole results in the output folder.
    void closingTheWindowDuringTheRun()
    {
        Run r(3);
        bool closed = false;
        r.f.onYield = [&](int) {
            if (!closed && r.engines == 1) {
                closed = true;
                r.f.form->close();
            }
        };
        r.start();
        QVERIFY(closed);
        QCOMPARE(r.f.programEnds, 1);
        QCOMPARE(r.engines, 1);
        QCOMPARE(r.f.boxes.texts(), QStringList());
        QCOMPARE(QDir(r.out()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.rtf"});
        QVERIFY(r.result("a.rtf").endsWith("}\n"));
    }
};

// Answers the real boxes of a run as a user would: each new box that comes up
// gets the next action of the script.
class BoxAnswerer : public QObject {
public:
    enum class Action { Escape, ClickOk, CloseWindow };
    BoxAnswerer(QWidget* window, QList<Action> script) : window_(window), script_(std::move(script))
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    QStringList texts; // of every box that came up
    std::function<void()> whileFirstBoxIsUp;

private:
    void look()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || seen_.contains(box))
                continue;
            seen_.append(box);
            texts << box->text();
            if (texts.size() == 1 && whileFirstBoxIsUp)
                whileFirstBoxIsUp();
            const Action action = script_.isEmpty() ? Action::ClickOk : script_.takeFirst();
            switch (action) {
            case Action::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
            case Action::ClickOk: QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton); break;
            case Action::CloseWindow:
                // What the window's close box sends: the window system's request.
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                    window_->windowHandle());
                break;
            }
            return;
        }
    }
    QWidget* window_;
    QList<Action> script_;
    QList<QPointer<QMessageBox>> seen_;
    QTimer timer_;
};

// The real window with the real boxes, SaveAs failing for every entry (an output
// folder the user cannot write, a full disk). Escape and OK dismiss a failure
// box and the run goes on; the window takes no input while a box is up; and
// the close box of the window, used while a failure box is up, ends the run and
// the program instead of being ignored.
void Form1RunTest::realBoxesDuringAFailingRun()
{
    using Action = BoxAnswerer::Action;
    {
        QtMessageBoxes boxes;
        Run r(2, &boxes);
        boxes.setParent(r.f.form.get());
        RecordingDocumentService service;
        service->saveFailure = err::PermissionDenied;
        service.registerIn(r.f.registry);
        BoxAnswerer answerer(r.f.form.get(), {Action::Escape, Action::ClickOk, Action::ClickOk});
        answerer.whileFirstBoxIsUp = [&] { r.f.click("PushButton1"); };
        r.start();
        QCOMPARE(answerer.texts.size(), 3);
        QVERIFY(answerer.texts[0].contains("at line 196"));
        QVERIFY(answerer.texts[1].contains("at line 196"));
        QCOMPARE(answerer.texts[2], QStringLiteral("Done."));
        QVERIFY(r.f.fileDialogs.shown.isEmpty()); // the click on "Add EML File(s)" did nothing
        QCOMPARE(r.f.programEnds, 0);
        QVERIFY(!r.f.form->ConversionBusy());
    }
    {
        QtMessageBoxes boxes;
        Run r(3, &boxes);
        boxes.setParent(r.f.form.get());
        RecordingDocumentService service;
        service->saveFailure = err::PermissionDenied;
        service.registerIn(r.f.registry);
        BoxAnswerer answerer(r.f.form.get(), {Action::CloseWindow});
        r.start(); // returns: the run is abandoned
        QCOMPARE(r.f.programEnds, 1);
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY(answerer.texts[0].contains("at line 196"));
        QVERIFY(!r.f.form->isVisible());
        QCOMPARE(service->created, 1); // no further entry
        QVERIFY(boxes.ownerClosed());
    }
}

QTEST_MAIN(Form1RunTest)
#include "tst_Form1Run.moc"
