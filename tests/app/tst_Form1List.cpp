// The file list on the main window: adding with the file dialog, removing,
// clearing, reordering and drops.

#include "FormFixture.h"

#include "filelist/AddFiles.h"
#include "filelist/DropFiles.h"
#include "app/Twips.h"
#include "support/ApplicationError.h"

#include <QHelpEvent>
#include <QMimeData>
#include <QToolTip>
#include <QPushButton>
#include <QUrl>

using namespace qm;
using namespace qm::test;

class Form1ListTest : public QObject {
    Q_OBJECT
private slots:
    void addFilesDialogConfiguration();
    void addFiles_data();
    void addFiles();
    void tooManyFilesShowsOnlyItsBox();
    void removeSelected_data();
    void removeSelected();
    void otherKeysRemoveNothing();
    void busyWindowRefusesRemovalClearingAndReordering();
    void clearList();
    void reorder_data();
    void reorder();
    void strayPressForgetsTheDraggedEntry();
    void releaseRestoresTheArrow();
    void dragOverRefusesDataWithoutFiles();
    void dropAppendsDroppedFile();
    void openFilesAppendsAsADrop_data();
    void openFilesAppendsAsADrop();
    void addFolderButtonWorksWithTheWindow();
    void tabIntoTheListSelectsItsCurrentRow_data();
    void tabIntoTheListSelectsItsCurrentRow();
    void keys_data();
    void keys();
    void longPathsKeepTheirFileNames_data();
    void longPathsKeepTheirFileNames();
};


// Two answers are queued for the two clicks, so the dialog is shown twice, and every shown request
// is checked. This shows that the name, flags, title, filter and size limit are set again before
// each showing rather than left over from the first choice. The last compare checks how the
// pipe-separated filter converts into Qt name filters: "EML Files (*.eml)|*.eml|" gives the single
// entry "EML Files (*.eml)".
void Form1ListTest::addFilesDialogConfiguration()
{
    FormFixture f;
    f.open();
    f.fileDialogs.answers = {{"/mail/a.eml"}, {"/mail/b.eml"}};
    f.click("PushButton1");
    f.click("PushButton1");
    QCOMPARE(f.fileDialogs.shown.size(), 2);
    for (const OpenFileDialog& d : f.fileDialogs.shown) {
        QCOMPARE(d.FileName, QString()); // cleared, also after the first choice
        QCOMPARE(d.Flags, 2621953);
        QCOMPARE(d.DialogTitle, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        QCOMPARE(d.Filter, QStringLiteral("EML Files (*.eml)|*.eml|"));
        QCOMPARE(d.MaxFileSize, 30000);
    }
    QCOMPARE(FileDialogs::qtNameFilters(f.fileDialogs.shown[0].Filter),
             QStringList{"EML Files (*.eml)"});
}

// Each row gives the entries already in the list, the paths the dialog returns and the whole list
// expected afterwards. An empty choice acts as a cancel and leaves the list as it was. The rows
// show that chosen paths are appended in dialog order, exactly as given: no sorting, no dropping
// of duplicates, no tidying of "//", and no check of the extension.
void Form1ListTest::addFiles_data()
{
    QTest::addColumn<QStringList>("earlier");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("cancel") << QStringList{"/x/old.eml"} << QStringList{}
                            << QStringList{"/x/old.eml"};
    QTest::newRow("one file, unchanged") << QStringList{} << QStringList{"/mail//typed name.txt"}
                                         << QStringList{"/mail//typed name.txt"};
    QTest::newRow("three files, dialog order")
        << QStringList{"/x/old.eml"} << QStringList{"/mail/c.eml", "/mail/a.eml", "/mail/b.eml"}
        << QStringList{"/x/old.eml", "/mail/c.eml", "/mail/a.eml", "/mail/b.eml"};
    QTest::newRow("root folder") << QStringList{} << QStringList{"/a.eml", "/b.eml"}
                                 << QStringList{"/a.eml", "/b.eml"};
    QTest::newRow("duplicates kept") << QStringList{"/mail/a.eml"} << QStringList{"/mail/a.eml"}
                                     << QStringList{"/mail/a.eml", "/mail/a.eml"};
}

void Form1ListTest::addFiles()
{
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    FormFixture f;
    f.open();
    // The list is filled before the click, so the chosen paths must land after these earlier
    // entries.
    f.fillList(earlier);
    f.fileDialogs.answers = {chosen};
    f.click("PushButton1");
    QCOMPARE(f.list()->texts(), expected);
    // No row shows a box; the refusal box only comes up for a very large selection, as the next
    // test shows.
    QCOMPARE(f.boxes.shown.size(), 0);
}

// A selection of 2000 files is refused as a whole: the earlier entry stays alone, and exactly one
// box is shown. That box has no title, no icon and only an OK button, and its text keeps its
// "\r\r" as written.
void Form1ListTest::tooManyFilesShowsOnlyItsBox()
{
    FormFixture f;
    f.open();
    f.fillList({"/x/old.eml"});
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many << QStringLiteral("/mail/message-number-%1.eml").arg(i, 5, 10, QLatin1Char('0'));
    f.fileDialogs.answers = {many};
    f.click("PushButton1");
    QCOMPARE(f.list()->texts(), QStringList{"/x/old.eml"});
    QCOMPARE(f.boxes.shown.size(), 1);
    const BoxRequest& box = f.boxes.shown[0];
    QCOMPARE(box.text, QStringLiteral("You've selected too many files to add.\r\rPlease try "
                                      "adding via the \"Add All\" button."));
    QCOMPARE(box.title, QString());
    QCOMPARE(box.icon, BoxIcon::None);
    QCOMPARE(box.buttons, BoxButtons::Ok);
}

// Positions are 1-based, so 2 is the middle of three and 0 means no selection is made at all.
// Delete, Shift+Delete and a double-click each remove the middle entry and leave "/a", "/c", and
// each does nothing on an empty list. Delete with no selection also removes nothing.
void Form1ListTest::removeSelected_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("expected");
    const QStringList abc{"/a", "/b", "/c"};
    for (const char* how : {"Delete", "Shift+Delete", "double-click"}) {
        QTest::addRow("%s on the middle entry", how) << how << abc << 2 << QStringList{"/a", "/c"};
        QTest::addRow("%s on an empty list", how) << how << QStringList{} << 0 << QStringList{};
    }
    QTest::addRow("Delete without a selection") << "Delete" << abc << 0 << abc;
}

void Form1ListTest::removeSelected()
{
    QFETCH(QString, how);
    QFETCH(QStringList, entries);
    QFETCH(int, selected);
    QFETCH(QStringList, expected);
    FormFixture f;
    f.open();
    f.fillList(entries);
    // With 0 the list is left without a selection, which the empty-list and no-selection rows
    // need.
    if (selected > 0)
        f.list()->SelectPosition(selected);
    if (how == QLatin1String("Delete"))
        QTest::keyClick(f.list(), Qt::Key_Delete);
    else if (how == QLatin1String("Shift+Delete"))
        QTest::keyClick(f.list(), Qt::Key_Delete, Qt::ShiftModifier);
    else
        FormFixture::mouse(f.list()->viewport(), QEvent::MouseButtonDblClick,
                           selected > 0 ? f.row(selected) : QPoint(5, 150), Qt::LeftButton,
                           Qt::LeftButton);
    QCOMPARE(f.list()->texts(), expected);
}

// Backspace, X, Insert and Escape are pressed on a selected middle entry, and all three entries
// must remain. So only Delete, with or without Shift, removes an entry.
void Form1ListTest::otherKeysRemoveNothing()
{
    FormFixture f;
    f.open();
    f.fillList({"/a", "/b", "/c"});
    f.list()->SelectPosition(2);
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_X, Qt::Key_Insert, Qt::Key_Escape})
        QTest::keyClick(f.list(), key);
    QCOMPARE(f.list()->Count(), 3);
}

// With the window's pointer set to Hourglass, each of these gestures must change nothing: Delete,
// a double-click on a row, the PushButton6 clear, and a drag from row 1 over rows 2 and 3. No box
// may be shown either.
void Form1ListTest::busyWindowRefusesRemovalClearingAndReordering()
{
    FormFixture f;
    Form1& form = f.open();
    f.fillList({"/a", "/b", "/c"});
    f.list()->SelectPosition(2);
    form.windowPointer().setMousePointer(PointerValue::Hourglass);
    QTest::keyClick(f.list(), Qt::Key_Delete);
    FormFixture::mouse(f.list()->viewport(), QEvent::MouseButtonDblClick, f.row(2), Qt::LeftButton,
                       Qt::LeftButton);
    f.click("PushButton6");
    // The viewport's pointer shape is recorded before the drag, so afterwards the test can check
    // that the refused drag did not switch it.
    const Qt::CursorShape listPointer = f.list()->viewport()->cursor().shape();
    f.drag(1, {2, 3});
    QCOMPARE(f.list()->texts(), (QStringList{"/a", "/b", "/c"}));
    QCOMPARE(f.list()->viewport()->cursor().shape(), listPointer); // no drag pointer either
    QVERIFY(f.boxes.shown.isEmpty());
}

// PushButton6 empties the list; pressed on an empty list it must neither fail nor show a box.
void Form1ListTest::clearList()
{
    FormFixture f;
    f.open();
    f.click("PushButton6"); // an empty list: nothing, no message
    f.fillList({"/a", "/b"});
    f.click("PushButton6");
    QCOMPARE(f.list()->Count(), 0);
    QVERIFY(f.boxes.shown.isEmpty());
}

// Each row gives the entries, the 1-based row where the drag starts and the rows the mouse passes
// over in order. It also gives the order expected and the selected row afterwards. The dragged
// entry swaps with the row under the pointer at each move. For example, A,B,C dragged from 1 over
// 2 gives B,A,C, then over 3 gives B,C,A, with row 3 selected. A straight jump onto E swaps only A
// and E. Equal texts do not swap, but "a.eml" and "A.eml" do, so the comparison heeds letter case.
void Form1ListTest::reorder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("over");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selected");
    QTest::newRow("straight onto E") << QStringList{"A", "B", "C", "D", "E"} << 1 << QList<int>{5}
                                     << QStringList{"E", "B", "C", "D", "A"} << 5;
    QTest::newRow("steadily over B and C") << QStringList{"A", "B", "C"} << 1 << QList<int>{1, 2, 3}
                                           << QStringList{"B", "C", "A"} << 3;
    QTest::newRow("upwards") << QStringList{"A", "B", "C"} << 3 << QList<int>{2, 1}
                             << QStringList{"C", "A", "B"} << 1;
    QTest::newRow("same text stays") << QStringList{"A", "A", "B"} << 1 << QList<int>{2}
                                     << QStringList{"A", "A", "B"} << 1;
    QTest::newRow("letter case differs") << QStringList{"a.eml", "A.eml"} << 1 << QList<int>{2}
                                         << QStringList{"A.eml", "a.eml"} << 2;
}

void Form1ListTest::reorder()
{
    QFETCH(QStringList, entries);
    QFETCH(int, from);
    QFETCH(QList<int>, over);
    QFETCH(QStringList, expected);
    QFETCH(int, selected);
    FormFixture f;
    f.open();
    f.fillList(entries);
    f.drag(from, over);
    QCOMPARE(f.list()->texts(), expected);
    QCOMPARE(f.list()->SelectedPosition(), selected);
}

// After the first drag, A sits at row 2 as the dragged entry. A press on empty space must clear
// that, so the later move over row 3 with the button held must not swap anything.
void Form1ListTest::strayPressForgetsTheDraggedEntry()
{
    FormFixture f;
    f.open();
    f.fillList({"A", "B", "C"});
    f.drag(1, {2}); // B, A, C; A is the dragged entry
    QCOMPARE(f.list()->texts(), (QStringList{"B", "A", "C"}));
    QWidget* viewport = f.list()->viewport();
    // Five pixels above the viewport's bottom is taken as lying below the last of three rows; the
    // HitTest of 0 confirms that no row is there.
    const QPoint empty(20, viewport->height() - 5); // below the last row
    QCOMPARE(f.list()->HitTest(empty), 0);
    FormFixture::mouse(viewport, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    FormFixture::mouse(viewport, QEvent::MouseMove, f.row(3), Qt::NoButton, Qt::LeftButton);
    FormFixture::mouse(viewport, QEvent::MouseButtonRelease, f.row(3), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(f.list()->texts(), (QStringList{"B", "A", "C"}));
}

// With drag.ico available, a press on a row sets a bitmap pointer and the release restores the
// arrow. A fixture built with false lacks the icon, so the press keeps whatever pointer the
// viewport had, here the I-beam. Dragging still works, though: moving over row 2 swaps A and B.
void Form1ListTest::releaseRestoresTheArrow()
{
    FormFixture f;
    f.open();
    f.fillList({"A", "B"});
    QWidget* viewport = f.list()->viewport();
    FormFixture::mouse(viewport, QEvent::MouseButtonPress, f.row(1), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(viewport->cursor().shape(), Qt::BitmapCursor); // drag.ico
    FormFixture::mouse(viewport, QEvent::MouseButtonRelease, f.row(1), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(viewport->cursor().shape(), Qt::ArrowCursor);

    FormFixture without(false); // no drag.ico: the list keeps its pointer
    without.open();
    without.fillList({"A", "B"});
    QWidget* plain = without.list()->viewport();
    plain->setCursor(Qt::IBeamCursor);
    FormFixture::mouse(plain, QEvent::MouseButtonPress, without.row(1), Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(plain->cursor().shape(), Qt::IBeamCursor);
    FormFixture::mouse(plain, QEvent::MouseMove, without.row(2), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(without.list()->texts(), (QStringList{"B", "A"}));
}

// A drag carrying only text is refused on entry, while one carrying a file URL is accepted.
void Form1ListTest::dragOverRefusesDataWithoutFiles()
{
    FormFixture f;
    f.open();
    QWidget* viewport = f.list()->viewport();
    QMimeData text;
    text.setText(QStringLiteral("just words"));
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    // a.txt is never written, so the drag is accepted for a path that does not exist yet.
    files.setUrls({QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("a.txt")))});
    QDragEnterEvent accepted(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &accepted);
    QVERIFY(accepted.isAccepted());
}

void Form1ListTest::dropAppendsDroppedFile()
{
    FormFixture f;
    f.open();
    const QString path = f.dir.filePath(QStringLiteral("note.txt"));
    writeFile(path, "x");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    // For a single local file URL, DroppedPaths gives back the same local path.
    QCOMPARE(DroppedPaths(&files), QStringList{path});
    // A drop goes to the widget that accepted the drag when it entered.
    QWidget* viewport = f.list()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(f.list()->texts(), QStringList{path});
}

// The arguments and the added names are relative to a temporary folder; added names are joined to
// it to build the expected tail. For example, "mail/" brings in mail/a.eml, mail/b.eml and
// mail/sub/c.eml but leaves out mail/~lock.eml. In the last row, "./mail/a.eml" comes back as
// "mail/a.eml", the doubled entry stays, and the missing gone.eml is still listed.
void Form1ListTest::openFilesAppendsAsADrop_data()
{
    QTest::addColumn<QStringList>("earlier");   // already in the list
    QTest::addColumn<QStringList>("arguments"); // relative to the temporary folder
    QTest::addColumn<QStringList>("added");     // below the temporary folder

    QTest::newRow("nothing changes the list")
        << QStringList{"/mail/kept.eml"} << QStringList{} << QStringList{};
    QTest::newRow("files in the given order, whatever their extension")
        << QStringList{} << QStringList{"mail/b.eml", "note.txt", "mail/a.eml"}
        << QStringList{"mail/b.eml", "note.txt", "mail/a.eml"};
    QTest::newRow("a folder brings its tree, without ~ names")
        << QStringList{} << QStringList{"mail/"}
        << QStringList{"mail/a.eml", "mail/b.eml", "mail/sub/c.eml"};
    QTest::newRow("after earlier entries, doubles and missing files kept")
        << QStringList{"/mail/kept.eml"} << QStringList{"./mail/a.eml", "mail/a.eml", "gone.eml"}
        << QStringList{"mail/a.eml", "mail/a.eml", "gone.eml"};
}

void Form1ListTest::openFilesAppendsAsADrop()
{
    QFETCH(QStringList, earlier);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, added);
    // This tree gives the folder row a nested file and a "~" name to leave out, and gives the
    // other rows a non-.eml file.
    QTemporaryDir files;
    for (const char* name : {"note.txt", "mail/a.eml", "mail/b.eml", "mail/~lock.eml", "mail/sub/c.eml"})
        writeFile(files.filePath(QLatin1String(name)), "x");

    FormFixture opened;
    opened.open();
    opened.fillList(earlier);
    // OpenFiles takes the arguments together with the folder they are relative to.
    opened.form->OpenFiles(arguments, files.path());
    QStringList expected = earlier;
    for (const QString& name : added)
        expected << files.filePath(name);
    QCOMPARE(opened.list()->texts(), expected);
    // No box is expected, not even for the missing gone.eml.
    QCOMPARE(opened.boxes.texts(), QStringList());

    // The same files dropped on the list of another window give the same list.
    FormFixture dropped;
    dropped.open();
    dropped.fillList(earlier);
    QList<QUrl> urls;
    for (const QString& argument : arguments)
        urls << QUrl::fromLocalFile(QDir::cleanPath(files.filePath(argument)));
    QMimeData data;
    data.setUrls(urls);
    QWidget* viewport = dropped.list()->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(dropped.list()->texts(), opened.list()->texts());
}

// PushButton4 asks once for an extension, answered "eml", and then for a folder, answered with a
// folder holding a.eml. The file is appended, "eml" is stored under "Extension", and the folder
// browser is owned by the window. The pointer is back to Default afterwards.
void Form1ListTest::addFolderButtonWorksWithTheWindow()
{
    FormFixture f;
    f.open();
    const QString folder = f.dir.filePath(QStringLiteral("mail"));
    writeFile(folder + QStringLiteral("/a.eml"), "x");
    f.input.answers = {QStringLiteral("eml")};
    f.browser.answers = {folder};
    f.click("PushButton4");
    QCOMPARE(f.input.requests.size(), 1);
    QCOMPARE(f.list()->texts(), QStringList{folder + QStringLiteral("/a.eml")});
    QCOMPARE(f.setting(QStringLiteral("Extension")), QStringLiteral("eml"));
    QCOMPARE(f.browser.requests.value(0).owner, f.form.get());
    QCOMPARE(f.form->windowPointer().MousePointer(), PointerValue::Default);
}

// Reached by the keyboard, the list selects its current row, so Delete removes
// it at once; reached by the mouse, the click selects as before.
void Form1ListTest::tabIntoTheListSelectsItsCurrentRow_data()
{
    // current is 1-based, with 0 meaning no current row. left is the list after one Delete press
    // once the list has focus. With no current row the first row gets selected, so "/a" goes; with
    // current 3, "/c" goes.
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current"); // 0: none yet
    QTest::addColumn<QStringList>("left");
    QTest::newRow("Tab from the last control") << "Option2" << int(Qt::Key_Tab) << 0 << QStringList{"/b", "/c"};
    QTest::newRow("Shift+Tab from the first button") << "PushButton1" << int(Qt::Key_Backtab) << 0
                                                     << QStringList{"/b", "/c"};
    QTest::newRow("the current row, not the first") << "Option2" << int(Qt::Key_Tab) << 3
                                                    << QStringList{"/a", "/b"};
}

void Form1ListTest::tabIntoTheListSelectsItsCurrentRow()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(QStringList, left);
    FormFixture f;
    f.open();
    // The window must be active for Tab to move focus and for QApplication::focusWidget to report
    // the list.
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    f.fillList({"/a", "/b", "/c"});
    if (current > 0) {
        // NoUpdate followed by clearSelection makes the row current but unselected, so only
        // entering the list by keyboard can select it.
        f.list()->setCurrentItem(f.list()->topLevelItem(current - 1), 0, QItemSelectionModel::NoUpdate);
        f.list()->clearSelection();
    }
    QWidget* start = f.control<QWidget>(qPrintable(from));
    start->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(start, Qt::Key(key));
    // Tab from Option2 and Shift+Tab from PushButton1 must both land on the list.
    QCOMPARE(QApplication::focusWidget(), f.list());
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.list()->texts(), left);
}

// Keys that change no caption: Ctrl+O adds files as "Add EML File(s)" does,
// Ctrl+Q and Ctrl+W close the window as its close box does (the program ends),
// F1 opens the help page when there is one.
void Form1ListTest::keys_data()
{
    // withPage decides whether README.html is written into the program folder. effect names the
    // single expected outcome, and every other outcome is checked to be absent.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("withPage");
    QTest::addColumn<QString>("effect");
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << true << "files added";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << true << "program ended";
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << true << "program ended";
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << true << "help page";
    QTest::newRow("F1 without a help page") << int(Qt::Key_F1) << int(Qt::NoModifier) << false << "nothing";
    QTest::newRow("O alone") << int(Qt::Key_O) << int(Qt::NoModifier) << true << "nothing";
}

void Form1ListTest::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, withPage);
    QFETCH(QString, effect);
    FormFixture f;
    // The help page is looked for as README.html in the program folder; F1 opens it as a local
    // file URL, which shows up in f.opened.
    const QString page = f.programFolder + "/README.html";
    if (withPage)
        writeFile(page, "<title>Quillmere</title>");
    f.open();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    // An answer is queued for every row, but only Ctrl+O may use it; the other rows expect no
    // dialog at all.
    f.fileDialogs.answers = {{"/mail/a.eml", "/mail/b.eml"}};
    QTest::keyClick(f.list(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const QStringList added{"/mail/a.eml", "/mail/b.eml"};
    // The effect string sets the expected value of each check. "nothing" expects an empty list, no
    // dialog, no program end, a visible window and nothing opened.
    QCOMPARE(f.list()->texts(), effect == "files added" ? added : QStringList());
    QCOMPARE(f.fileDialogs.shown.size(), effect == "files added" ? 1 : 0);
    QCOMPARE(f.programEnds, effect == "program ended" ? 1 : 0);
    QCOMPARE(f.form->isVisible(), effect != "program ended");
    QCOMPARE(f.opened, effect == "help page" ? QList<QUrl>{QUrl::fromLocalFile(page)} : QList<QUrl>());
}

// Paths longer than the column: two entries that differ only near the end
// still look different, and each row's tooltip shows its whole path, also
// after a drag has moved it. The column keeps its width.
void Form1ListTest::longPathsKeepTheirFileNames_data()
{
    // Both paths share one long folder prefix, so they differ only near the end: in the file name,
    // or only in its extension.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QString deep =
        "/home/someone/mail/archive/2024/projects/the long running one/replies/from the customer/kept/";
    QTest::newRow("one deep folder") << deep + "first message.eml" << deep + "second message.eml";
    QTest::newRow("another extension") << deep + "meeting notes.eml" << deep + "meeting notes.txt";
}

void Form1ListTest::longPathsKeepTheirFileNames()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    FormFixture f;
    f.open();
    f.fillList({first, second});
    FileListView* list = f.list();
    // The column must be Twips(7000) wide, and the first path must be wider than it. Otherwise the
    // text would not be cut and the image comparison would prove nothing.
    QCOMPARE(list->columnWidth(0), Twips(7000));
    QVERIFY(list->fontMetrics().horizontalAdvance(first) > list->columnWidth(0)); // it must be cut
    // Clearing the selection and the current item keeps a highlight from making the two rows look
    // different on its own.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    // Grabs the viewport image of a 1-based row; two different images mean the visible cut text
    // still tells the two paths apart.
    const auto row = [&](int position) {
        return list->viewport()->grab(list->visualItemRect(list->topLevelItem(position - 1))).toImage();
    };
    QVERIFY(row(1) != row(2));

    // Sends a tooltip help event at a 1-based row and returns the text shown, or an empty string
    // if no tooltip came up.
    const auto tip = [&](int position) {
        QHelpEvent help(QEvent::ToolTip, f.row(position), list->viewport()->mapToGlobal(f.row(position)));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tip(1), first);
    // Dragging row 1 over row 2 swaps the entries, and each tooltip must follow its entry to its
    // new row.
    f.drag(1, {2});
    QCOMPARE(tip(1), second);
    QCOMPARE(tip(2), first);
    // The tooltip is hidden so it does not stay visible after this test.
    QToolTip::hideText();
}

// QTEST_MAIN supplies main() for this test class. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file rather than in a header.
QTEST_MAIN(Form1ListTest)
#include "tst_Form1List.moc"
