// Files and folders dropped on the list.

#include "FolderTree.h"

#include "filelist/DropFiles.h"
#include "filelist/FileList.h"
#include "support/Failure.h"
#include "tests/common/RecordingMessageBoxes.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace qm;
using namespace qm::test;

namespace {

// Sorts a copy case-sensitively, for checks on the set of added paths rather than on their order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A list that refuses one given text.
class RefusingList : public MemoryFileList {
public:
    // Raises PermissionDenied for the one refused path and adds every other path to the in-memory
    // list.
    void Append(const QString& path) override
    {
        if (path == refused)
            raise(err::PermissionDenied);
        MemoryFileList::Append(path);
    }
    QString refused;
};

} // namespace

class DropFilesTest : public QObject {
    Q_OBJECT

private slots:
    void dragCarriesFiles_data();
    void dragCarriesFiles();
    void droppedPaths();
    void commandLinePaths_data();
    void commandLinePaths();
    void fileAndFolderInDroppedOrder();
    void twoFoldersEachOnItsOwn();
    void folderFilters();
    void folderFilesSorted_data();
    void folderFilesSorted();
    void failureEndsOnlyThatPath();
};

// Only local file URLs count: a path given as text or a web address does not, while a mix counts
// as soon as one URL is local.
void DropFilesTest::dragCarriesFiles_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("carries");

    QTest::newRow("text only") << QList<QUrl>{} << "C:/mail/a.eml" << false;
    QTest::newRow("web address") << QList<QUrl>{QUrl("https://example.org/a.eml")} << "" << false;
    QTest::newRow("local file") << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.eml")} << "" << true;
    QTest::newRow("web and local")
        << QList<QUrl>{QUrl("https://example.org/"), QUrl::fromLocalFile("/tmp/a.eml")} << "" << true;
}

void DropFilesTest::dragCarriesFiles()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, carries);
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isEmpty())
        data.setText(text);
    QCOMPARE(DragCarriesFiles(&data), carries);
    // When nothing is carried, no paths may come out of the data either.
    if (!carries)
        QVERIFY(DroppedPaths(&data).isEmpty());
    // A null pointer is answered with false.
    QVERIFY(!DragCarriesFiles(nullptr));
}

void DropFilesTest::droppedPaths()
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/b.txt"), QUrl("https://example.org/x"),
                  QUrl::fromLocalFile("/tmp/folder/"), QUrl::fromLocalFile("/"),
                  QUrl::fromLocalFile("/tmp/a.eml")});
    // Web addresses are dropped and the order is kept; a folder loses its trailing separator, but
    // the root stays "/".
    QCOMPARE(DroppedPaths(&data),
             (QStringList{"/tmp/b.txt", "/tmp/folder", "/", "/tmp/a.eml"}));
}

void DropFilesTest::commandLinePaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("none") << QStringList{} << QStringList{};
    QTest::newRow("absolute, in order")
        << QStringList{"/mail/b.eml", "/mail/a.eml"} << QStringList{"/mail/b.eml", "/mail/a.eml"};
    QTest::newRow("relative") << QStringList{"a.eml", "sub/b.eml"}
                              << QStringList{"/home/u/a.eml", "/home/u/sub/b.eml"};
    // Relative paths are resolved against /home/u and normalized, so "../x//b.eml" goes up to
    // /home, then into x, giving /home/x/b.eml.
    QTest::newRow("dots and doubled separators")
        << QStringList{"./a.eml", "../x//b.eml", "/mail/./c.eml"}
        << QStringList{"/home/u/a.eml", "/home/x/b.eml", "/mail/c.eml"};
    // As in droppedPaths, a trailing separator is cut, except for the root.
    QTest::newRow("folders lose the trailing separator, the root keeps it")
        << QStringList{"/mail/", "sub/", "/"} << QStringList{"/mail", "/home/u/sub", "/"};
    // Empty arguments are left out rather than resolved to the base folder.
    QTest::newRow("empty left out") << QStringList{"", "a.eml"} << QStringList{"/home/u/a.eml"};
    // Arguments are taken as plain paths: "-x.eml" is a relative name, not an option, "file:a"
    // stays a name, and #, %, ~ and ü stay as written.
    QTest::newRow("names a drop carries as they are")
        << QStringList{"/m/#1 50% ~ü.eml", "-x.eml", "/m/file:a"}
        << QStringList{"/m/#1 50% ~ü.eml", "/home/u/-x.eml", "/m/file:a"};
}

void DropFilesTest::commandLinePaths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QCOMPARE(CommandLinePaths(arguments, QStringLiteral("/home/u")), paths);
}

void DropFilesTest::fileAndFolderInDroppedOrder()
{
    FolderTree t;
    t.file("one.txt");
    t.folder("dir");
    t.file("dir/d.doc");
    t.folder("dir/sub");
    t.file("dir/sub/s.eml");
    t.link("dirlink", "dir");

    // Dropped files go in untouched: any extension, missing, doubled separators.
    const QString missing = t.path("gone//~x.eml");
    MemoryFileList list;
    RecordingMessageBoxes boxes;
    // Each path is handled in the order it was dropped: a file goes in as given, while a folder,
    // or a link to one, is expanded in place into its files.
    DropFiles({t.path("one.txt"), t.path("dir"), missing, t.path("dirlink")}, list, boxes);

    // The link's files are listed under the link's own path, and a folder's own files come before
    // its subfolder's.
    QCOMPARE(list.texts(), (QStringList{t.path("one.txt"), t.path("dir/d.doc"),
                                        t.path("dir/sub/s.eml"), missing,
                                        t.path("dirlink/d.doc"), t.path("dirlink/sub/s.eml")}));
    QVERIFY(boxes.shown.isEmpty());
}

void DropFilesTest::twoFoldersEachOnItsOwn()
{
    FolderTree t;
    t.folder("A");
    t.file("A/a.eml");
    t.folder("A/B");
    t.file("A/B/b.eml");

    MemoryFileList list;
    RecordingMessageBoxes boxes;
    // Each dropped folder is scanned on its own, with no de-duplication, so b.eml from A/B appears
    // twice.
    DropFiles({t.path("A"), t.path("A/B")}, list, boxes);
    QCOMPARE(list.texts(),
             (QStringList{t.path("A/a.eml"), t.path("A/B/b.eml"), t.path("A/B/b.eml")}));
}

void DropFilesTest::folderFilters()
{
    FolderTree t;
    t.folder("f");
    t.file("f/a.eml");
    t.file("f/b.TXT");
    t.file("f/noextension");
    t.file("f/~temp.doc");
    t.file("f/.dot");           // 34: skipped
    t.file("f/.ro", 0444);      // 35: added
    t.folder("f/.hid");
    t.file("f/.hid/h");
    t.folder("f/q?");
    t.file("f/q?/q");
    t.link("f/loop", "..");

    MemoryFileList list;
    RecordingMessageBoxes boxes;
    // A dropped folder takes files of any extension, or none, but still skips "~" names, .dot and
    // the folder with an unusable name; the link back to the parent adds nothing more.
    DropFiles({t.path("f")}, list, boxes);
    QCOMPARE(sorted(list.texts()),
             sorted({t.path("f/a.eml"), t.path("f/b.TXT"), t.path("f/noextension"),
                     t.path("f/.ro"), t.path("f/.hid/h")}));
    QVERIFY(boxes.shown.isEmpty());
}

void DropFilesTest::folderFilesSorted_data()
{
    QTest::addColumn<QByteArrayList>("created"); // in f, in this order; a trailing "/" makes a folder
    QTest::addColumn<QStringList>("added");      // below f

    // The order is the same as in the button's folder scan: case is ignored, with the upper-case
    // name first on ties, so a, B, b.
    QTest::newRow("files")
        << QByteArrayList{"m39.eml", "M31.txt", "m09", "m91.doc", "b", "B", "a"}
        << QStringList{"a", "B", "b", "m09", "M31.txt", "m39.eml", "m91.doc"};
    // The folder's own files come first, then each subfolder's: X before x, and both before y.
    QTest::newRow("files before subfolders")
        << QByteArrayList{"y/", "y/2", "y/1", "X/", "X/x", "x/", "x/x", "top"}
        << QStringList{"top", "X/x", "x/x", "y/1", "y/2"};
}

void DropFilesTest::folderFilesSorted()
{
    QFETCH(QByteArrayList, created);
    QFETCH(QStringList, added);
    FolderTree t;
    t.folder("f");
    for (const QByteArray& entry : created) {
        // Everything is created inside f, and a trailing "/" makes a folder.
        if (entry.endsWith('/'))
            t.folder("f/" + entry.chopped(1));
        else
            t.file("f/" + entry);
    }

    MemoryFileList list;
    RecordingMessageBoxes boxes;
    DropFiles({t.path("f")}, list, boxes);
    QStringList expected;
    for (const QString& rel : added)
        expected << t.path("f/" + rel.toUtf8());
    QCOMPARE(list.texts(), expected);
    QVERIFY(boxes.shown.isEmpty());
}

void DropFilesTest::failureEndsOnlyThatPath()
{
    FolderTree t;
    t.folder("f");
    t.file("f/a.eml");
    t.folder("f/s");
    t.file("f/s/b.eml");

    RefusingList list;
    list.refused = t.path("f/a.eml");
    RecordingMessageBoxes boxes;
    // The refused file ends the whole dropped folder, so f/s/b.eml is not added; x.txt, which does
    // not exist, is still added as given.
    DropFiles({t.path("f"), t.path("x.txt")}, list, boxes);

    // The rest of the folder is given up; the next dropped path is still added.
    QCOMPARE(list.texts(), QStringList{t.path("x.txt")});
    // Exactly one box is shown, titled "Application Error", and its text carries the location of
    // the drop handler.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Application Error"));
    QVERIFY2(boxes.shown[0].text.contains(
                 QStringLiteral("\r\nin Ferrowin2021/08/31.Form1.ListView1_OLEDragDrop at line 122\r\r")),
             qPrintable(boxes.shown[0].text));
}

QTEST_MAIN(DropFilesTest)
#include "tst_dropfiles.moc"
