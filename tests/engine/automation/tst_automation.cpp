// The automation layer: registry, late-bound calls and their failure numbers,
// the engine's application object, and the table of running instances.
#include "NullDocumentBackend.h"

#include "engine/automation/ClassRegistry.h"
#include "engine/automation/EngineApplication.h"
#include "engine/automation/NamedArgumentBinding.h"
#include "engine/automation/RunningTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qm::automation;

namespace {

// The failure number a call raises, or 0 when it raises none.
template <class F>
int failureOf(F&& f)
{
    // Only qm::Failure is caught, so any other exception the call throws leaves failureOf, and a
    // call that throws something else cannot pass as 0.
    try {
        f();
    } catch (const qm::Failure& failure) {
        return failure.number;
    }
    // Reached only when f returns normally, so comparing the result with 0 checks that the call
    // succeeded.
    return 0;
}

// Eleven named arguments in a fixed order; callFailures_data changes Format through its position,
// index 9, so inserting or reordering entries here breaks those rows.
NamedArguments openArguments(const QString& path)
{
    return {{"Filename", path}, {"ConfirmConversions", false}, {"ReadOnly", false},
            {"AddToRecentFiles", false}, {"PasswordDocument", QString()}, {"PasswordTemplate", QString()},
            {"Revert", false}, {"WritePasswordDocument", QString()}, {"WritePasswordTemplate", QString()},
            {"Format", QVariant::fromValue<qint16>(0)}, {"XMLTransform", QString()}};
}

// FileFormat sits at index 1, where callFailures_data removes it. The format is a QVariant so rows
// can pass an int, a qint16 or a string; the default qint16 6 is the number saveAsFileFormats_data
// labels RTF.
NamedArguments saveArguments(const QString& path, QVariant format = QVariant::fromValue<qint16>(6))
{
    return {{"Filename", path}, {"FileFormat", format}, {"LockComments", false}, {"Password", QString()},
            {"AddToRecentFiles", true}, {"WritePassword", QString()}, {"ReadOnlyRecommended", false},
            {"EmbedTrueTypeFonts", false}, {"SaveNativePictureFormat", false}, {"SaveFormsData", false},
            {"SaveAsAOCELetter", false}};
}

// Answers every member, whatever its arguments, by raising NoSuchMember with the member's name;
// registryFailures only needs createObject to return it.
class DummyObject : public AutomationObject {
public:
    Variant call(QStringView member, const NamedArguments&) override
    {
        raiseAutomation(qm::err::NoSuchMember, member.toString());
    }
};

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created once in initTestCase and shared by every test function, so any entries one test
    // leaves in the folder are still there for the next.
    std::shared_ptr<RunningTable> table_;
    // Replaced in init before each test function, so opened, saved and formats start empty for
    // every test.
    std::shared_ptr<qm::test::NullDocumentBackend> backend_;
    ClassRegistry registry_;

    // staleEntryOfDeadProcess writes into this folder and runningInAnotherProcess lists it, so
    // both depend on this exact path.
    QString tableFolder() const { return dir_.path() + "/quillmere-engine"; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        table_ = RunningTable::forFolder(tableFolder());
        QVERIFY(table_->usable());
        // The table folder must exist with owner-only permissions: mode 0700 and no bits for group
        // or others.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(tableFolder()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void init()
    {
        backend_ = std::make_shared<qm::test::NullDocumentBackend>();
        // A fresh registry bound to the shared table and the new backend, so no class registration
        // carries over from an earlier test.
        registry_ = ClassRegistry();
        RegisterEngine(registry_, table_, backend_);
    }

    void registryFailures()
    {
        ClassRegistry registry;
        QCOMPARE(failureOf([&] { registry.createObject("Word.Application"); }), 429);
        QCOMPARE(failureOf([&] { registry.getRunningObject("Word.Application"); }), 429);
        // A factory that returns a null object fails the same way as no factory at all.
        registry.registerClass("Word.Application", [] { return ObjectPtr(); });
        QCOMPARE(failureOf([&] { registry.createObject("Word.Application"); }), 429);
        // No running-object lookup registered: nothing is running.
        QCOMPARE(failureOf([&] { registry.getRunningObject("Word.Application"); }), 429);
        registry.registerClass("Word.Application", [] { return std::make_shared<DummyObject>(); });
        // Lookup ignores case: "word.application" finds the class registered as
        // "Word.Application".
        QVERIFY(registry.createObject("word.application")); // identifiers ignore case
        // A failure raised inside the factory reaches the caller with its own number, 70, instead
        // of being turned into 429.
        registry.registerClass("Word.Application", []() -> ObjectPtr { qm::raise(qm::err::PermissionDenied); });
        QCOMPARE(failureOf([&] { registry.createObject("Word.Application"); }), 70);
        registry.unregisterClass("WORD.APPLICATION");
        QVERIFY(!registry.isRegistered("Word.Application"));
    }

    void applicationMembers()
    {
        // Member names ignore case ("name", "DOCUMENTS"), and the default property gives the same
        // value as Name.
        ObjectPtr app = registry_.createObject("Word.Application");
        QCOMPARE(defaultPropertyOf(app).toString(), QString::fromUtf16(kEngineApplicationName));
        QCOMPARE(invoke(app, u"name").toString(), QString::fromUtf16(kEngineApplicationName));
        ObjectPtr documents = toObject(invoke(app, u"DOCUMENTS"));
        ObjectPtr document = toObject(invoke(documents, u"Open", openArguments("/t/a.mht")));
        QCOMPARE(invoke(documents, u"Count").toInt(), 1);
        invoke(document, u"SaveAs", saveArguments("/o/a.rtf"));
        QCOMPARE(backend_->opened, QStringList{"/t/a.mht"});
        QCOMPARE(backend_->saved, QStringList{"/o/a.rtf"});
        // After Quit, both the application and a document opened through it raise 462, and the
        // backend records no second save.
        invoke(app, u"Quit");
        // A quit instance answers nothing any more.
        QCOMPARE(failureOf([&] { invoke(app, u"Documents"); }), 462);
        QCOMPARE(failureOf([&] { invoke(document, u"SaveAs", saveArguments("/o/b.rtf")); }), 462);
        QCOMPARE(backend_->saved.size(), 1);
    }

    void callFailures_data()
    {
        QTest::addColumn<QString>("target"); // app, documents, document
        QTest::addColumn<QString>("member");
        QTest::addColumn<NamedArguments>("arguments");
        QTest::addColumn<int>("number");

        QTest::newRow("unknown member") << "app" << "Visible" << NamedArguments{} << 438;
        QTest::newRow("unknown document member") << "document" << "Close" << NamedArguments{} << 438;
        QTest::newRow("no default member") << "document" << "" << NamedArguments{} << 438;
        QTest::newRow("argument to a property") << "app" << "Documents" << NamedArguments{{"Index", 1}} << 448;
        QTest::newRow("unknown argument of Quit") << "app" << "Quit" << NamedArguments{{"Force", true}} << 448;
        // Passing every known Open argument plus one unknown name is enough to reject the whole
        // call.
        NamedArguments open = openArguments("/t/a.mht");
        open.append(NamedArgument{"Encoding", 65001});
        QTest::newRow("unknown argument of Open") << "documents" << "Open" << open << 448;
        // "filename" repeats "Filename" when case is ignored, so it raises 5 instead of the 448 of
        // an unknown name.
        NamedArguments twice = openArguments("/t/a.mht");
        twice.append(NamedArgument{"filename", "/t/b.mht"});
        QTest::newRow("argument twice") << "documents" << "Open" << twice << 5;
        QTest::newRow("Open without file name") << "documents" << "Open" << NamedArguments{{"Format", 0}} << 449;
        NamedArguments format = openArguments("/t/a.mht");
        // Index 9 is Format: the nonzero integer 1 raises 5, and the string set below raises 13.
        format[9].value = 1;
        QTest::newRow("Open with a forced format") << "documents" << "Open" << format << 5;
        format[9].value = "text";
        QTest::newRow("Open with a non-number format") << "documents" << "Open" << format << 13;
        // FileFormat 0 and 1 are refused with 5 even though they are plain numbers.
        QTest::newRow("SaveAs as document format") << "document" << "SaveAs" << saveArguments("/o/a.rtf", 0) << 5;
        QTest::newRow("SaveAs as a template") << "document" << "SaveAs" << saveArguments("/o/a.rtf", 1) << 5;
        NamedArguments noFormat = saveArguments("/o/a.rtf");
        noFormat.removeAt(1);
        QTest::newRow("SaveAs without format") << "document" << "SaveAs" << noFormat << 5;
        NamedArguments unknownSave = saveArguments("/o/a.rtf");
        unknownSave.append(NamedArgument{"Encoding", 65001});
        QTest::newRow("unknown argument of SaveAs") << "document" << "SaveAs" << unknownSave << 448;
        // An empty path raises 75, and nothing reaches the backend.
        QTest::newRow("SaveAs without path") << "document" << "SaveAs" << saveArguments("") << 75;
    }

    // SaveAs takes the FileFormat numbers word processors use for the formats the
    // engine writes, whatever integer type they come in; any other is the usual
    // invalid call, and nothing is saved then.
    void saveAsFileFormats_data()
    {
        QTest::addColumn<QVariant>("format");
        QTest::addColumn<int>("number");
        QTest::newRow("RTF") << QVariant::fromValue<qint16>(6) << 0;
        QTest::newRow("text") << QVariant::fromValue<qint16>(2) << 0;
        QTest::newRow("HTML") << QVariant::fromValue<qint16>(8) << 0;
        QTest::newRow("PDF") << QVariant::fromValue<qint16>(17) << 0;
        QTest::newRow("OpenDocument text") << QVariant::fromValue<qint16>(23) << 0;
        QTest::newRow("DOCX") << QVariant::fromValue<qint16>(16) << 0;
        // The same number as a plain 32-bit int is accepted like the qint16 form.
        QTest::newRow("PDF as a 32-bit number") << QVariant(17) << 0;
        QTest::newRow("XPS") << QVariant::fromValue<qint16>(18) << 5;
        QTest::newRow("filtered web page") << QVariant::fromValue<qint16>(10) << 5;
        QTest::newRow("negative") << QVariant::fromValue<qint16>(-1) << 5;
        // 1 << 20 is 1048576, outside every accepted number.
        QTest::newRow("far out") << QVariant(1 << 20) << 5;
        QTest::newRow("a name instead of a number") << QVariant(QStringLiteral("pdf")) << 13;
    }
    void saveAsFileFormats()
    {
        QFETCH(QVariant, format);
        QFETCH(int, number);
        ObjectPtr app = registry_.createObject("Word.Application");
        ObjectPtr documents = toObject(invoke(app, u"Documents"));
        ObjectPtr document = toObject(invoke(documents, u"Open", openArguments("/t/a.mht")));
        // A path without an extension is accepted; the backend receives the FileFormat number
        // itself, so a format of 6 is recorded as 6.
        QCOMPARE(failureOf([&] { invoke(document, u"SaveAs", saveArguments("/o/a", format)); }), number);
        if (number == 0) {
            QCOMPARE(backend_->formats, QList<int>{format.toInt()});
            QCOMPARE(backend_->saved, QStringList{"/o/a"});
        } else {
            QVERIFY(backend_->formats.isEmpty());
            QVERIFY(backend_->saved.isEmpty());
        }
        invoke(app, u"Quit");
    }

    void callFailures()
    {
        QFETCH(QString, target);
        QFETCH(QString, member);
        QFETCH(NamedArguments, arguments);
        QFETCH(int, number);
        ObjectPtr app = registry_.createObject("Word.Application");
        ObjectPtr documents = toObject(invoke(app, u"Documents"));
        ObjectPtr document = toObject(invoke(documents, u"Open", openArguments("/t/a.mht")));
        // Rows name their target as text; any name other than app or documents selects the opened
        // document.
        const ObjectPtr object = target == "app" ? app : target == "documents" ? documents : document;
        const int raised = failureOf([&] {
            // An empty member name means reading the default property, which a document does not
            // have.
            if (member.isEmpty())
                defaultPropertyOf(object);
            else
                invoke(object, member, arguments);
        });
        QCOMPARE(raised, number);
        // No row in the table may save anything, including the rows that fail only on arguments to
        // SaveAs.
        QCOMPARE(backend_->saved, QStringList());
        invoke(app, u"Quit");
    }

    void handleFailures()
    {
        // A null handle raises 91 before any member lookup; converting a non-object or empty
        // variant raises 424.
        QCOMPARE(failureOf([] { invoke(nullptr, u"Quit"); }), 91);
        QCOMPARE(failureOf([] { defaultPropertyOf(nullptr); }), 91);
        QCOMPARE(failureOf([] { toObject(QVariant("text")); }), 424);
        QCOMPARE(failureOf([] { toObject(QVariant()); }), 424);
    }

    void runningInThisProcess()
    {
        QCOMPARE(failureOf([&] { registry_.getRunningObject("Word.Application"); }), 429);
        ObjectPtr first = registry_.createObject("Word.Application");
        ObjectPtr second = registry_.createObject("Word.Application");
        QCOMPARE(table_->localCount("Word.Application"), 2);
        // With several live instances, the lookup gives the one created last, and the earlier one
        // again once that one quits.
        QCOMPARE(registry_.getRunningObject("Word.Application"), second);
        invoke(second, u"Quit");
        QCOMPARE(registry_.getRunningObject("Word.Application"), first);
        // Dropping the last reference ends the instance and removes its entry, just as Quit does,
        // so localCount falls to 0.
        first.reset(); // released without quitting: it ends all the same
        QCOMPARE(table_->localCount("Word.Application"), 0);
        QCOMPARE(failureOf([&] { registry_.getRunningObject("Word.Application"); }), 429);
    }

    void staleEntryOfDeadProcess()
    {
        QProcess dead;
        dead.start("true");
        QVERIFY(dead.waitForFinished());
        // processId can read 0 once the process has finished, so a fixed fallback pid is used
        // then.
        const qint64 pid = dead.processId() ? dead.processId() : 999999;
        // Entry files are named by the class identifier in lower case, a dot and the pid.
        const QString stale = tableFolder() + QString("/word.application.%1").arg(pid);
        QFile f(stale);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The dead pid on the second line is what makes the entry stale: the lookup answers 429
        // and deletes the file.
        f.write("0000000001\n" + QByteArray::number(pid) + "\nQuillmere Document Engine\n");
        f.close();
        QCOMPARE(failureOf([&] { registry_.getRunningObject("Word.Application"); }), 429);
        QVERIFY(!QFile::exists(stale));
    }

    void runningInAnotherProcess()
    {
        // The helper binary has to be built next to this test binary.
        const QString helper = QCoreApplication::applicationDirPath() + "/running_engine_helper";
        QVERIFY(QFile::exists(helper));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child's user table at this test's folder, which the pid check below confirms.
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        child.setProcessEnvironment(env);
        child.start(helper);
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        ObjectPtr running = registry_.getRunningObject("Word.Application");
        QCOMPARE(defaultPropertyOf(running).toString(), QString::fromUtf16(kEngineApplicationName));
        // An instance from another process answers its default property, but Documents raises 438.
        QCOMPARE(failureOf([&] { invoke(running, u"Documents"); }), 438);
        const auto found = table_->findLive("Word.Application");
        QVERIFY(found);
        QCOMPARE(found->pid, child.processId());

        // Told to quit, the instance is no longer live although its process is.
        child.write("quit\n");
        // Waiting for the helper's echo makes sure its Quit has run before the lookup.
        QVERIFY(child.waitForReadyRead(10000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("quit"));
        QCOMPARE(failureOf([&] { registry_.getRunningObject("Word.Application"); }), 429);
        // Closing stdin ends the helper's read loop, and the helper then exits by itself.
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));

        // A process that dies with a live instance leaves a stale entry behind.
        QProcess killed;
        killed.setProcessEnvironment(env);
        killed.start(helper);
        QVERIFY(killed.waitForReadyRead(10000));
        QVERIFY(registry_.getRunningObject("Word.Application"));
        // A killed process never removes its entry, so the next lookup must detect that the pid is
        // dead, answer 429 and remove the entry.
        killed.kill();
        QVERIFY(killed.waitForFinished(10000));
        QCOMPARE(failureOf([&] { registry_.getRunningObject("Word.Application"); }), 429);
        // Only this process's own entry is left.
        QCOMPARE(QDir(tableFolder()).entryList(QDir::Files),
                 QStringList{QString("word.application.%1").arg(::getpid())});
    }
};

// Runs the tests with a QCoreApplication; no GUI application is created.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
