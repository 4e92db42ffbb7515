// "Start Converting" on the real main window, offscreen, with the real engine
// unless a case puts a stand-in under "Word.Application": what the progress bar
// and the boxes show, where results go, and what the window may do in the middle
// of a run.

#include "FormFixture.h"

#include "convert/ConversionRun.h"
#include "engine/automation/EngineApplication.h"
#include "tests/common/RecordingDocumentService.h"
#include "tests/common/RtfReader.h"
#include "tests/engine/outlook/OutlookFixtures.h"

#include "engine/input/outlook/Properties.h"

#include <QLineEdit>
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
        int engines = 0;
        std::shared_ptr<automation::RunningTable> table;

        explicit Run(int messages)
        {
            QDir().mkpath(in());
            QDir().mkpath(out());
            table = automation::RunningTable::forFolder(f.dir.filePath("running-run"));
            f.registry.registerClass(QStringLiteral("Word.Application"), [this] {
                auto* bar = f.control<QProgressBar>("ProgressBar1");
                seen << BarState{bar->value(), bar->format(), f.form->windowPointer().isBusy()};
                ++engines;
                return automation::CreateEngineApplication(table, automation::engineDocumentBackend());
            });
            f.open();
            seen.clear(); // start-up's own check of the engine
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
        QCOMPARE(r.bar()->format(), QStringLiteral("Progress Bar"));
        QCOMPARE(r.f.form->windowPointer().MousePointer(), PointerValue::Default);
        QVERIFY(!r.f.form->ConversionBusy());
        for (const char* name : {"a", "b", "c", "d"}) {
            const QString rtf = r.result(QStringLiteral("%1.rtf").arg(name));
            QVERIFY2(rtf.contains(QStringLiteral("words of %1").arg(name)), name);
            QVERIFY(rtf.contains("From: Ann [ann@example.org]"));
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

    // Entries added and reordered during a run: the number of entries converted
    // stays as read when the loop began, each entry is read when its turn comes,
    // and the bar's share uses the count of that moment.
    void listChangesDuringTheRun()
    {
        Run r(3);
        writeFile(r.in() + "/late.eml", message("added late"));
        bool changed = false;
        r.f.onYield = [&](int) {
            if (!changed && r.engines == 1) { // entry 1 is done, entry 2 not yet read
                changed = true;
                r.f.list()->Append(r.in() + "/late.eml");
                r.f.drag(3, {2}); // c moves before b: a, c, b, late
            }
        };
        r.start();
        QVERIFY(changed);
        QCOMPARE(r.f.list()->texts(), (QStringList{r.in() + "/a.eml", r.in() + "/c.eml", r.in() + "/b.eml",
                                                    r.in() + "/late.eml"}));
        QCOMPARE(r.seen.size(), 3); // the late entry is not converted in this run
        QCOMPARE(r.seen[1], (BarState{50, "Processing: c.eml", true}));
        QCOMPARE(r.seen[2], (BarState{75, "Processing: b.eml", true}));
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

QTEST_MAIN(Form1RunTest)
#include "tst_Form1Run.moc"
