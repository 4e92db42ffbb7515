// The calls into the document service: start-up check, the check before a run,
// and the four per-entry calls with their named arguments, through a recording
// stand-in and the engine itself.
#include "tests/common/RecordingDocumentService.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/engine/automation/NullDocumentBackend.h"

#include "convert/common/WordService.h"
#include "engine/automation/EngineApplication.h"
#include "support/ApplicationError.h"
#include "support/GuardedSteps.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qm;
using automation::NamedArguments;
using test::RecordingDocumentService;

namespace {

// One expected named argument. The type is checked apart from the value, so that the right content
// in the wrong type still fails, for example an int where a short is wanted.
struct ExpectedArgument {
    const char* name;
    QMetaType::Type type;
    QVariant value;
};

// Compares the arguments position by position, so their order matters. The sizes are compared
// first so that indexing into expected stays in range.
void compareArguments(const NamedArguments& actual, const QList<ExpectedArgument>& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].name, QString::fromLatin1(expected[i].name));
        QCOMPARE(actual[i].value.typeId(), int(expected[i].type));
        QCOMPARE(actual[i].value, expected[i].value);
    }
}

// The step numbers of the failure reports shown, in order.
QList<int> reportedSteps(const test::RecordingMessageBoxes& boxes)
{
    QList<int> steps;
    // A box counts only if its title is the application error title and its text has digits after
    // "at line " followed by two carriage returns. Other boxes are skipped. The expression is
    // static so that it is built only once.
    static const QRegularExpression re(QStringLiteral("at line (\\d+)\r\r"));
    for (const auto& box : boxes.shown) {
        const auto m = re.match(box.text);
        if (box.title == QString::fromUtf16(kApplicationErrorTitle) && m.hasMatch())
            steps << m.captured(1).toInt();
    }
    return steps;
}

// Steps 192 to 198 of one entry, as the conversion run takes them.
void runEntry(GuardedSteps& run, const automation::ClassRegistry& registry, WordEntry& word)
{
    // Each call goes through its own run.step. As entryFailures shows, a failing step is reported
    // and the later steps still run and may report in turn.
    run.step(192, [&] { CreateWordInstance(registry, word); });
    run.step(194, [&] { OpenInWord(word, QStringLiteral("/tmp/q/a.mht")); });
    run.step(196, [&] { SaveAsRtfInWord(word, QStringLiteral("/out/a.rtf")); });
    run.step(198, [&] { QuitWord(word); });
}

} // namespace

class TestWordService : public QObject {
    Q_OBJECT

private slots:
    // A working service is created and then quit, which leaves no live instance. The check then
    // shows no box and never calls the terminate callback.
    void startupCheckCreatesAndQuits()
    {
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        test::RecordingMessageBoxes boxes;
        int terminated = 0;
        QVERIFY(WordStartupCheck(registry, boxes, [&] { ++terminated; }));
        QCOMPARE(service->members(), (QStringList{"Application.create", "Application.Quit"}));
        QCOMPARE(service->live, 0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(terminated, 0);

        // A failing quit is passed over.
        service->quitFailure = 462;
        QVERIFY(WordStartupCheck(registry, boxes, [&] { ++terminated; }));
        QVERIFY(boxes.shown.isEmpty());
    }

    void startupCheckWithoutService_data()
    {
        QTest::addColumn<int>("mode"); // 0 unregistered, 1 creation raises 429, 2 raises 70, 3 gives nothing
        QTest::newRow("class not registered") << 0;
        QTest::newRow("cannot be created") << 1;
        QTest::newRow("creation fails otherwise") << 2;
        QTest::newRow("creation gives nothing") << 3;
    }

    // Every mode makes the check return false, call the terminate callback exactly once and show
    // one fixed box. Quit is never called, because no instance exists.
    void startupCheckWithoutService()
    {
        QFETCH(int, mode);
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        if (mode) {
            service.registerIn(registry);
            // In mode 3 no failure code is set. Instead creation succeeds but yields no object,
            // which must still count as having no service.
            service->createFailure = mode == 1 ? 429 : mode == 2 ? 70 : 0;
            service->createGivesNothing = mode == 3;
        }
        test::RecordingMessageBoxes boxes;
        int terminated = 0;
        QVERIFY(!WordStartupCheck(registry, boxes, [&] { ++terminated; }));
        QCOMPARE(terminated, 1);
        QCOMPARE(boxes.shown.size(), 1);
        const BoxRequest& box = boxes.shown.first();
        QCOMPARE(box.text,
                 QString("Error 842001. A normal instance of Word could not be created.\r\n\r\n"
                         "1. Please make sure Word is installed on this computer.\r\n\r\n"
                         "2. Please open Word normally and make sure a blank document opens immediately "
                         "without any interrupting window (such as an Word file recovery window).\r\n\r\n"
                         "3. Please make sure that when you double-click on a DOC or DOCX file that Word "
                         "opens normally without any interrupting messages.\r\n\r\n"
                         "4. All versions of Word are supported by this software except for the rare Word "
                         "Starter and Student editions."));
        QCOMPARE(box.title, QString()); // the application title
        QCOMPARE(box.icon, BoxIcon::None);
        QCOMPARE(box.buttons, BoxButtons::Ok);
        QVERIFY(!service->members().contains("Application.Quit"));
    }

    // Only a registered class whose running instance has a name exactly equal to the engine name
    // counts. Another name, the same name in upper case, or a value that is not text all give
    // false.
    void isWordRunning_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QVariant>("runningName"); // invalid: nothing running
        QTest::addColumn<bool>("expected");
        const QString engine = QString::fromUtf16(automation::kEngineApplicationName);
        QTest::newRow("nothing running") << true << QVariant() << false;
        QTest::newRow("class unknown") << false << QVariant(engine) << false;
        QTest::newRow("the engine") << true << QVariant(engine) << true;
        QTest::newRow("another name") << true << QVariant("Microsoft Word") << false;
        QTest::newRow("name in other case") << true << QVariant(engine.toUpper()) << false;
        QTest::newRow("not a text") << true << QVariant(7) << false;
    }

    void isWordRunning()
    {
        QFETCH(bool, registered);
        QFETCH(QVariant, runningName);
        QFETCH(bool, expected);
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        if (registered)
            service.registerIn(registry);
        if (runningName.isValid())
            service->runningName = runningName;
        QCOMPARE(IsWordRunning(registry), expected);
        // The user's instance is looked at, never told to quit.
        QVERIFY(!service->members().contains("Running.Quit"));
        // Looking for a running instance must not create a new one.
        QCOMPARE(service->created, 0);
    }

    // The run is cancelled only when an instance is running and the user answers No. With nothing
    // running, no question is asked.
    void wordOpenCancelsRun_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("answer"); // BoxAnswer
        QTest::addColumn<bool>("cancels");
        QTest::newRow("not running") << false << int(BoxAnswer::No) << false;
        QTest::newRow("running, Yes") << true << int(BoxAnswer::Yes) << false;
        QTest::newRow("running, No") << true << int(BoxAnswer::No) << true;
    }

    void wordOpenCancelsRun()
    {
        QFETCH(bool, running);
        QFETCH(int, answer);
        QFETCH(bool, cancels);
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        if (running)
            service->runningName = QString::fromUtf16(automation::kEngineApplicationName);
        test::RecordingMessageBoxes boxes;
        // The recording boxes hand this queued answer back to the question the check asks.
        boxes.answers << BoxAnswer(answer);
        QCOMPARE(WordOpenCancelsRun(registry, boxes), cancels);
        if (!running) {
            QVERIFY(boxes.shown.isEmpty());
            return;
        }
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QString("Word may be open. It is recommended that you close Word first. Use "
                         "Ctrl+Alt+Del > Task Manager > WINWORD.EXE if necessary.\r\n\r\n"
                         "Would you like to proceed anyway?"));
        QCOMPARE(boxes.shown[0].buttons, BoxButtons::YesNo);
        QCOMPARE(boxes.shown[0].icon, BoxIcon::None);
        QCOMPARE(boxes.shown[0].title, QString());
        QVERIFY(!service->members().contains("Running.Quit"));
    }

    // A full entry records five calls in order: create, Documents, Open, SaveAs and Quit. Calls 1
    // and 4 take no arguments. Calls 2 and 3 each take eleven named arguments, checked by name,
    // type and value.
    void entryCallsAndArguments()
    {
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        test::RecordingMessageBoxes boxes;
        GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
        WordEntry word;
        runEntry(run, registry, word);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(service->members(), (QStringList{"Application.create", "Application.Documents",
                                                  "Documents.Open", "Document.SaveAs", "Application.Quit"}));
        QCOMPARE(service->calls[1].arguments, NamedArguments());
        QCOMPARE(service->calls[4].arguments, NamedArguments());
        // Format and FileFormat are shorts, so the expected values are built as qint16. An int
        // value would fail the type check in compareArguments.
        const auto B = QMetaType::Bool, S = QMetaType::QString, I = QMetaType::Short;
        compareArguments(service->calls[2].arguments,
                         {{"Filename", S, "/tmp/q/a.mht"}, {"ConfirmConversions", B, false},
                          {"ReadOnly", B, false}, {"AddToRecentFiles", B, false},
                          {"PasswordDocument", S, ""}, {"PasswordTemplate", S, ""}, {"Revert", B, false},
                          {"WritePasswordDocument", S, ""}, {"WritePasswordTemplate", S, ""},
                          {"Format", I, QVariant::fromValue<qint16>(0)}, {"XMLTransform", S, ""}});
        // AddToRecentFiles is true for SaveAs, whereas it is false for Open.
        compareArguments(service->calls[3].arguments,
                         {{"Filename", S, "/out/a.rtf"}, {"FileFormat", I, QVariant::fromValue<qint16>(6)},
                          {"LockComments", B, false}, {"Password", S, ""}, {"AddToRecentFiles", B, true},
                          {"WritePassword", S, ""}, {"ReadOnlyRecommended", B, false},
                          {"EmbedTrueTypeFonts", B, false}, {"SaveNativePictureFormat", B, false},
                          {"SaveFormsData", B, false}, {"SaveAsAOCELetter", B, false}});
        // The quit releases the instance, so none stays live after the entry.
        QCOMPARE(service->live, 0);
    }

    // Each row gives one failure code per call, where 0 means the call succeeds. It also gives the
    // steps expected to report and the calls expected to be recorded. If creation fails, all four
    // steps report and only create is recorded. If Open fails, SaveAs reports as well, yet Quit
    // still runs cleanly. A failing SaveAs or Quit reports only its own step.
    void entryFailures_data()
    {
        QTest::addColumn<int>("createFailure");
        QTest::addColumn<int>("openFailure");
        QTest::addColumn<int>("saveFailure");
        QTest::addColumn<int>("quitFailure");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("cannot be created") << 429 << 0 << 0 << 0 << QList<int>{192, 194, 196, 198}
                                           << QStringList{"Application.create"};
        QTest::newRow("Open fails") << 0 << 53 << 0 << 0 << QList<int>{194, 196}
                                    << QStringList{"Application.create", "Application.Documents",
                                                   "Documents.Open", "Application.Quit"};
        QTest::newRow("SaveAs fails") << 0 << 0 << 70 << 0 << QList<int>{196}
                                      << QStringList{"Application.create", "Application.Documents",
                                                     "Documents.Open", "Document.SaveAs", "Application.Quit"};
        QTest::newRow("Quit fails") << 0 << 0 << 0 << 462 << QList<int>{198}
                                    << QStringList{"Application.create", "Application.Documents",
                                                   "Documents.Open", "Document.SaveAs", "Application.Quit"};
    }

    void entryFailures()
    {
        QFETCH(int, createFailure);
        QFETCH(int, openFailure);
        QFETCH(int, saveFailure);
        QFETCH(int, quitFailure);
        QFETCH(QList<int>, steps);
        QFETCH(QStringList, members);
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        service->createFailure = createFailure;
        service->openFailure = openFailure;
        service->saveFailure = saveFailure;
        service->quitFailure = quitFailure;
        test::RecordingMessageBoxes boxes;
        GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
        WordEntry word;
        runEntry(run, registry, word);
        QCOMPARE(reportedSteps(boxes), steps);
        QCOMPARE(service->members(), members);
    }

    // A failing entry leaves no handle behind that the next entry could use.
    void failedEntryDropsEarlierHandles()
    {
        automation::ClassRegistry registry;
        RecordingDocumentService service;
        service.registerIn(registry);
        test::RecordingMessageBoxes boxes;
        GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
        WordEntry word;
        runEntry(run, registry, word);
        // The first entry succeeds. The second entry's creation then fails, and clearing the calls
        // leaves only the second entry's calls to compare.
        service->createFailure = 429;
        service->calls.clear();
        runEntry(run, registry, word);
        // All four steps report. This shows that the later steps found no handle left over from
        // the first entry.
        QCOMPARE(reportedSteps(boxes), (QList<int>{192, 194, 196, 198}));
        QCOMPARE(service->members(), QStringList{"Application.create"});
        // The second box, from the Open step, reports the missing object itself rather than a
        // failure inside the service.
        QVERIFY(boxes.shown[1].text.startsWith("Object variable or With block variable not set\r\n"));
    }

    // Runs against the real engine, with a running table kept in a temporary folder and a backend
    // that only records paths. An instance shows as running between create and quit but not before
    // or after. The backend sees exactly the one opened path and the one saved path.
    void throughTheEngine()
    {
        QTemporaryDir dir;
        auto table = automation::RunningTable::forFolder(dir.path());
        auto backend = std::make_shared<test::NullDocumentBackend>();
        automation::ClassRegistry registry;
        automation::RegisterEngine(registry, table, backend);
        test::RecordingMessageBoxes boxes;
        // The empty terminate callback is never called, because the check succeeds.
        QVERIFY(WordStartupCheck(registry, boxes, {}));
        QVERIFY(!IsWordRunning(registry));
        GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
        WordEntry word;
        run.step(192, [&] { CreateWordInstance(registry, word); });
        QVERIFY(IsWordRunning(registry));
        run.step(194, [&] { OpenInWord(word, QStringLiteral("/tmp/q/a.mht")); });
        run.step(196, [&] { SaveAsRtfInWord(word, QStringLiteral("/out/a.rtf")); });
        run.step(198, [&] { QuitWord(word); });
        QVERIFY(boxes.shown.isEmpty());
        QVERIFY(!IsWordRunning(registry));
        QCOMPARE(backend->opened, QStringList{"/tmp/q/a.mht"});
        QCOMPARE(backend->saved, QStringList{"/out/a.rtf"});
    }
};

QTEST_GUILESS_MAIN(TestWordService)
#include "tst_wordservice.moc"
