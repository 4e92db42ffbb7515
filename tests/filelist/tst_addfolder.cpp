// "Add All EML File(s) In Folder": dialogs, settings, busy pointer, and what the
// scan of a folder tree adds, in which order.

#include "FolderTree.h"

#include "filelist/AddFolder.h"
#include "filelist/FileList.h"
#include "filelist/FolderScan.h"
#include "support/ApplicationTitle.h"
#include "support/FileUtils.h"
#include "support/SettingsStore.h"
#include "support/WindowPointer.h"
#include "tests/common/RecordingMessageBoxes.h"
#include "tests/common/ScriptedFolderBrowser.h"
#include "tests/common/ScriptedInputBoxes.h"

#include <QTest>
#include <sys/resource.h>
#include <QWidget>

using namespace qm;
using namespace qm::test;

namespace {

// Keeps the value last set, which is Default until the first set, and appends every set to history
// in order, so tests can see both the state during a scan and the sequence of changes.
class RecordingPointer : public WindowPointer {
public:
    PointerValue MousePointer() const override { return value; }
    void setMousePointer(PointerValue v) override
    {
        value = v;
        history.append(v);
    }
    PointerValue value = PointerValue::Default;
    QList<PointerValue> history;
};

// Every Harness gets its own settings file in a fresh temporary folder, so one test's saved
// extension or folder never reaches another.
struct Harness {
    Harness() : settings(settingsDir.filePath(QStringLiteral("settings.ini"))) {}

    // Scripts one answer for the extension prompt and one for the folder browser, then runs the
    // button handler once.
    void click(const QString& extension, const QString& folder)
    {
        input.answers = QStringList{extension};
        browser.answers = QStringList{folder};
        PushButton4_Click(context);
    }

    QTemporaryDir settingsDir;
    SettingsStore settings;
    MemoryFileList list;
    RecordingMessageBoxes boxes;
    ScriptedInputBoxes input;
    ScriptedFolderBrowser browser;
    RecordingPointer pointer;
    QWidget owner;
    // Must stay the last member: members are constructed in declaration order, and the context
    // holds references to all the members above.
    AddFolderContext context{list, boxes, input, browser, settings, pointer, &owner};
};

// Takes a copy and sorts it case-sensitively; used where only the set of added paths is checked,
// not the scan order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A tree with every kind of name and attribute the scan has a rule for.
void buildMixedTree(FolderTree& t)
{
    // Both top.eml and UPPER.EML are expected under the "eml" filter, so the extension match
    // ignores case.
    t.file("top.eml");
    t.file("UPPER.EML");
    t.file("note.txt");
    // Left out of every filter's expected list, because file names starting with "~" are skipped.
    t.file("~skip.eml");
    t.file(".dot.eml");            // hidden + archive: 34, skipped
    t.file(".ro.eml", 0444);       // read-only + hidden + archive: 35, added
    t.file("what?.eml");           // only folder names are checked for "?"
    t.file("bad\xfe.eml");         // cannot be named in valid UTF-8
    t.folder(".hid");              // hidden folder: 18, entered
    t.file(".hid/h.eml");
    t.folder("~keep");             // "~" only matters for file names
    t.file("~keep/k.eml");
    t.folder("q?");                // unusable names: not entered
    t.file("q?/q.eml");
    t.folder("bad\xff");
    t.file("bad\xff/b.eml");
    t.folder("\xEF\xBB\xBF" "bom");  // a byte-order mark is lost when decoded
    t.file("\xEF\xBB\xBF" "bom/m.eml");
    t.folder("ctl\x01");
    t.file("ctl\x01/c.eml");
    // Four levels down, d.eml is still expected, so depth alone stops nothing.
    t.folder("deep");
    t.folder("deep/1");
    t.folder("deep/1/2");
    t.folder("deep/1/2/3");
    t.file("deep/1/2/3/d.eml");
}

} // namespace

class AddFolderTest : public QObject {
    Q_OBJECT

private slots:
    void fixtureAttributes();
    void breadthFirstOrder();
    void sortedOrder_data();
    void sortedOrder();
    void filters_data();
    void filters();
    void symlinkCycleEndsAndAddsOnce();
    void unreadableFoldersAreDroppedSilently();
    void unreadableChosenFolder();
    void otherFailureKeepsFolder();
    void cancelExtensionChangesNothing();
    void cancelBrowserKeepsExtension();
    void dialogsAndSettings();
    void sameFolderTwiceAddsTwice();
    void busyPointerDuringScan();
    void folderEntries();
};

// Checks that the fixture really yields the attribute values its comments give, since the filters
// rows depend on them.
void AddFolderTest::fixtureAttributes()
{
    FolderTree t;
    buildMixedTree(t);
    QCOMPARE(FileAttributeSet(t.path(".dot.eml")), 34);
    QCOMPARE(FileAttributeSet(t.path(".ro.eml")), 35);
    // Folder values are asked for with a trailing separator, in the same form the scan's
    // collection holds them.
    QCOMPARE(FolderAttributeSet(t.path(".hid") + QLatin1Char('/')), 18);
    t.link("linked", ".hid");
    // The link to .hid gets a value of its own, not the 18 of the folder it points at.
    QCOMPARE(FolderAttributeSet(t.path("linked") + QLatin1Char('/')), 1024 + 16);
}

// Files of the chosen folder come first, then each level in turn: a/x and b/y come before a/c/z,
// even though c sits inside a and b was created before a.
void AddFolderTest::breadthFirstOrder()
{
    FolderTree t;
    t.file("direct.eml");
    t.folder("b");
    t.folder("a");
    t.folder("a/c");
    t.file("a/x.eml");
    t.file("b/y.eml");
    t.file("a/c/z.eml");

    Harness h;
    h.click(QStringLiteral("eml"), t.path());
    QCOMPARE(h.list.texts(), (QStringList{t.path("direct.eml"), t.path("a/x.eml"), t.path("b/y.eml"),
                                          t.path("a/c/z.eml")}));
    QVERIFY(h.boxes.shown.isEmpty());

    // The collection itself: the chosen folder, then each level.
    QStringList folders{t.path() + QLatin1Char('/')};
    // The collection grows in place, starting from the chosen folder with its trailing separator.
    GetSubDirectories2016(folders, true, h.boxes);
    QCOMPARE(folders, (QStringList{t.path() + QLatin1Char('/'), t.path("a/"), t.path("b/"),
                                   t.path("a/c/")}));
}

// Order within a level ignores both creation order and case, with the upper-case name first when
// two names differ only in case: a, B, b, then m09, M31, m39, m91.
void AddFolderTest::sortedOrder_data()
{
    QTest::addColumn<QByteArrayList>("created"); // in this order; a trailing "/" makes a folder
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("folders"); // the collection, "" for the chosen folder

    QTest::newRow("files of the chosen folder")
        << QByteArrayList{"m39.eml", "M31.eml", "m09.eml", "m91.eml", "b.eml", "B.eml", "a.eml"}
        << QStringList{"a.eml", "B.eml", "b.eml", "m09.eml", "M31.eml", "m39.eml", "m91.eml"}
        << QStringList{""};
    QTest::newRow("subfolders")
        << QByteArrayList{"z/", "z/1.eml", "b/", "b/x.eml", "a/", "a/k.eml", "B/", "B/y.eml", "top.eml"}
        << QStringList{"top.eml", "a/k.eml", "B/y.eml", "b/x.eml", "z/1.eml"}
        << QStringList{"", "a", "B", "b", "z"};
    // At two levels both lists stay level by level: a/M/ and a/n/ come after z/, and M sorts
    // before n despite its case.
    QTest::newRow("two levels")
        << QByteArrayList{"z/", "a/", "z/q/", "z/q/q.eml", "a/n/", "a/n/n.eml", "a/M/", "a/M/m.eml",
                          "z/2.eml", "z/1.eml", "a/k.eml", "a/J.eml", "m.eml"}
        << QStringList{"m.eml", "a/J.eml", "a/k.eml", "z/1.eml", "z/2.eml", "a/M/m.eml", "a/n/n.eml",
                       "z/q/q.eml"}
        << QStringList{"", "a", "z", "a/M", "a/n", "z/q"};
}

void AddFolderTest::sortedOrder()
{
    QFETCH(QByteArrayList, created);
    QFETCH(QStringList, added);
    QFETCH(QStringList, folders);
    FolderTree t;
    for (const QByteArray& entry : created) {
        // A trailing "/" makes a folder, and chopped(1) drops it before the name is made.
        if (entry.endsWith('/'))
            t.folder(entry.chopped(1));
        else
            t.file(entry);
    }

    Harness h;
    h.click(QStringLiteral("eml"), t.path());
    QStringList expected;
    for (const QString& rel : added)
        expected << t.path(rel.toUtf8());
    QCOMPARE(h.list.texts(), expected);
    QVERIFY(h.boxes.shown.isEmpty());

    QStringList collected{t.path() + QLatin1Char('/')};
    GetSubDirectories2016(collected, true, h.boxes);
    QStringList expectedFolders;
    for (const QString& rel : folders)
        expectedFolders << (rel.isEmpty() ? t.path() + QLatin1Char('/') : t.path(rel.toUtf8()) + QLatin1Char('/'));
    QCOMPARE(collected, expectedFolders);
}

void AddFolderTest::filters_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("added");

    // Left out here: note.txt by its extension, ~skip.eml, .dot.eml, the file name that is not
    // valid UTF-8, and every file inside the folders with unusable names.
    const QStringList eml{"top.eml",  "UPPER.EML", ".ro.eml",         "what?.eml",
                          ".hid/h.eml", "~keep/k.eml", "deep/1/2/3/d.eml"};
    QTest::newRow("eml") << "eml" << eml;
    QTest::newRow("upper-case extension") << "EML" << eml;
    // "*" widens only the extension match: note.txt joins, while the name and attribute rules
    // still keep the other files out.
    QTest::newRow("every file") << "*" << (eml + QStringList{"note.txt"});
    QTest::newRow("txt") << "txt" << QStringList{"note.txt"};
    QTest::newRow("no match") << "doc" << QStringList{};
}

void AddFolderTest::filters()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, added);
    FolderTree t;
    buildMixedTree(t);

    Harness h;
    h.click(extension, t.path());

    QStringList expected;
    for (const QString& rel : added)
        expected << t.path(rel.toUtf8());
    // Compared sorted, since only what is added matters here.
    QCOMPARE(sorted(h.list.texts()), sorted(expected));
    QVERIFY(h.boxes.shown.isEmpty());
}

// The tree has links back to the chosen folder, to a itself, into a a second way, by absolute
// path, and to nothing; the scan still ends and each file is added once.
void AddFolderTest::symlinkCycleEndsAndAddsOnce()
{
    FolderTree t;
    t.file("top.eml");
    t.folder("a");
    t.file("a/x.eml");
    t.link("a/up", "..");      // back to the chosen folder
    t.link("a/self", ".");
    t.folder("b");
    t.file("b/y.eml");
    t.link("b/toA", "../a");   // a second way into a
    t.link("b/absolute", t.path().toUtf8().constData());
    t.link("nowhere", "missing");

    Harness h;
    h.click(QStringLiteral("eml"), t.path());

    QStringList names;
    for (const QString& p : h.list.texts())
        names << p.section(QLatin1Char('/'), -1);
    // Only the last path components are compared, so the test passes whichever path a file is
    // first reached by.
    QCOMPARE(sorted(names), (QStringList{"top.eml", "x.eml", "y.eml"}));
    QVERIFY(h.boxes.shown.isEmpty());
}

void AddFolderTest::unreadableFoldersAreDroppedSilently()
{
    FolderTree t;
    t.folder("ok");
    t.file("ok/o.eml");
    t.folder("locked");
    t.file("locked/l.eml");
    t.folder("locked/inner");
    t.file("locked/inner/i.eml");
    // Locking locked also hides locked/inner, so neither l.eml nor i.eml may be added.
    t.lock("locked");
    PermissionChecks checks;
    // Skipped when PermissionChecks cannot make the lock take effect for this process.
    if (!checks.apply())
        QSKIP("permission checks cannot be made to apply to this process");

    Harness h;
    h.click(QStringLiteral("eml"), t.path());
    QCOMPARE(h.list.texts(), QStringList{t.path("ok/o.eml")});
    QVERIFY(h.boxes.shown.isEmpty());

    // The unreadable folder is taken out of the collection.
    QStringList folders{t.path() + QLatin1Char('/')};
    GetSubDirectories2016(folders, true, h.boxes);
    // The locked folder is removed from the collection, and no message box is shown.
    QCOMPARE(folders, (QStringList{t.path() + QLatin1Char('/'), t.path("ok/")}));
    QVERIFY(h.boxes.shown.isEmpty());
}

void AddFolderTest::unreadableChosenFolder()
{
    FolderTree t;
    t.folder("locked");
    t.file("locked/l.eml");
    t.lock("locked");
    PermissionChecks checks;
    if (!checks.apply())
        QSKIP("permission checks cannot be made to apply to this process");

    Harness h;
    // The chosen folder itself cannot be read: nothing is added, no box shows and the pointer ends
    // as Default.
    h.click(QStringLiteral("eml"), t.path("locked"));
    QCOMPARE(h.list.Count(), 0);
    QVERIFY(h.boxes.shown.isEmpty());
    QCOMPARE(h.pointer.value, PointerValue::Default);
}

void AddFolderTest::otherFailureKeepsFolder()
{
    FolderTree t;
    t.folder("a");
    RecordingMessageBoxes boxes;
    QStringList folders{t.path() + QLatin1Char('/')};
    {
        // No descriptor left: listing the subfolders fails with an error other
        // than 70 or 76, which ends the look at the folder but keeps it listed.
        rlimit saved{};
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // dup returns the lowest free descriptor, so closing it and capping the soft limit at that
        // number leaves none free. For example, with 0 to 5 open, dup gives 6, and a limit of 6
        // allows only those six, all of them in use.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit none = saved;
        none.rlim_cur = rlim_t(lowestFree);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
        // Runs under the capped limit; the saved limit is put back right after, before any check
        // can end the test, so later tests can open files again.
        GetSubDirectories2016(folders, true, boxes);
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    // The chosen folder stays listed even though its subfolders could not be read.
    QCOMPARE(folders, QStringList{t.path() + QLatin1Char('/')});
    QVERIFY(boxes.shown.isEmpty());
}

void AddFolderTest::cancelExtensionChangesNothing()
{
    FolderTree t;
    t.file("a.eml");
    Harness h;
    h.settings.write(QStringLiteral("LastFolder"), QStringLiteral("/old"));
    // With an empty extension answer, the browser is never shown, no Extension is written,
    // LastFolder stays as it was and the pointer is never set.
    h.click(QString(), t.path());

    QCOMPARE(h.input.requests.size(), 1);
    QVERIFY(h.browser.requests.isEmpty());
    QCOMPARE(h.settings.read(QStringLiteral("Extension"), QStringLiteral("absent")),
             QStringLiteral("absent"));
    QCOMPARE(h.settings.read(QStringLiteral("LastFolder"), QString()), QStringLiteral("/old"));
    QCOMPARE(h.list.Count(), 0);
    QVERIFY(h.pointer.history.isEmpty());
}

void AddFolderTest::cancelBrowserKeepsExtension()
{
    Harness h;
    h.settings.write(QStringLiteral("LastFolder"), QStringLiteral("/old"));
    // The extension is saved even when the folder answer is empty, so Extension becomes "txt"
    // while LastFolder stays "/old".
    h.click(QStringLiteral("txt"), QString());

    QCOMPARE(h.browser.requests.size(), 1);
    QCOMPARE(h.settings.read(QStringLiteral("Extension"), QString()), QStringLiteral("txt"));
    QCOMPARE(h.settings.read(QStringLiteral("LastFolder"), QString()), QStringLiteral("/old"));
    QCOMPARE(h.list.Count(), 0);
    QVERIFY(h.pointer.history.isEmpty());
    QVERIFY(h.boxes.shown.isEmpty());
}

void AddFolderTest::dialogsAndSettings()
{
    FolderTree t;
    t.file("a.txt");
    Harness h;
    // Two runs: the first prompt defaults to "eml" with an empty start folder, and the second
    // offers the extension and folder saved by the first.
    h.click(QStringLiteral("txt"), t.path());
    h.click(QStringLiteral("eml"), t.path());

    // The prompt separates its lines with two carriage returns, not newlines.
    const QString prompt = QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for "
                                          "all txt files, doc for all doc files, etc.)");
    QCOMPARE(h.input.requests.size(), 2);
    QCOMPARE(h.input.requests[0].prompt, prompt);
    QCOMPARE(h.input.requests[0].title, ApplicationTitle());
    QCOMPARE(h.input.requests[0].defaultText, QStringLiteral("eml"));
    QCOMPARE(h.input.requests[1].defaultText, QStringLiteral("txt"));

    QCOMPARE(h.browser.requests.size(), 2);
    QCOMPARE(h.browser.requests[0].prompt, QStringLiteral("Please select folder:"));
    QCOMPARE(h.browser.requests[0].owner, &h.owner);
    QCOMPARE(h.browser.requests[0].startFolder, QString());
    QCOMPARE(h.browser.requests[1].startFolder, t.path());

    QCOMPARE(h.settings.read(QStringLiteral("Extension"), QString()), QStringLiteral("eml"));
    QCOMPARE(h.settings.read(QStringLiteral("LastFolder"), QString()), t.path());
    QCOMPARE(h.list.texts(), QStringList{t.path("a.txt")});
}

void AddFolderTest::sameFolderTwiceAddsTwice()
{
    FolderTree t;
    t.file("a.eml");
    t.folder("s");
    t.file("s/b.eml");
    Harness h;
    h.click(QStringLiteral("eml"), t.path());
    const QStringList once = h.list.texts();
    QCOMPARE(once.size(), 2);
    h.click(QStringLiteral("eml"), t.path());
    // Nothing is de-duplicated across runs: the second click appends the same two paths again, in
    // the same order.
    QCOMPARE(h.list.texts(), once + once);
}

void AddFolderTest::busyPointerDuringScan()
{
    FolderTree t;
    t.file("a.eml");
    Harness h;
    QList<PointerValue> seenWhileYielding;
    // Queued, so it runs only when events are processed during the click; since it sees Hourglass,
    // the scan yields to the event loop while the hourglass shows.
    QMetaObject::invokeMethod(
        this, [&] { seenWhileYielding.append(h.pointer.MousePointer()); }, Qt::QueuedConnection);
    h.click(QStringLiteral("eml"), t.path());

    QCOMPARE(seenWhileYielding, QList<PointerValue>{PointerValue::Hourglass});
    // The pointer is set exactly twice: to Hourglass for the scan, then back to Default.
    QCOMPARE(h.pointer.history, (QList<PointerValue>{PointerValue::Hourglass, PointerValue::Default}));
    QCOMPARE(h.list.Count(), 1);
}

void AddFolderTest::folderEntries()
{
    // The root already ends in the separator; its files come out as "/name".
    QCOMPARE(FolderEntry(QStringLiteral("/")), QStringLiteral("/"));
    // Any other folder gets one trailing separator.
    QCOMPARE(FolderEntry(QStringLiteral("/home/u")), QStringLiteral("/home/u/"));
    QVERIFY(IsRootFolder(QStringLiteral("/")));
    // A doubled root still counts as the root, while an empty path does not.
    QVERIFY(IsRootFolder(QStringLiteral("//")));
    QVERIFY(!IsRootFolder(QStringLiteral("/home/")));
    QVERIFY(!IsRootFolder(QString()));

    // The root is entered and its subfolders are collected with one separator.
    RecordingMessageBoxes boxes;
    QStringList folders{FolderEntry(QStringLiteral("/"))};
    // Collects the real root's subfolders; each one must start with a single separator, not "//".
    GetSubDirectories2016(folders, false, boxes);
    QVERIFY(folders.size() > 1);
    QCOMPARE(folders.first(), QStringLiteral("/"));
    for (const QString& f : folders.mid(1))
        QVERIFY2(f.startsWith(QLatin1Char('/')) && !f.startsWith(QStringLiteral("//")), qPrintable(f));
}

QTEST_MAIN(AddFolderTest)
#include "tst_addfolder.moc"
