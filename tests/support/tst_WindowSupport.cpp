// The open-file dialog's returned text and its limit, pointer files, the folder
// browser's result form, and the line breaks of message and input boxes.

#include "support/QtFileDialogs.h"
#include "support/BoxText.h"
#include "support/Failure.h"
#include "support/FileDialogs.h"
#include "support/PointerFile.h"
#include "support/QtFolderBrowser.h"
#include "support/QtInputBoxes.h"
#include "support/QtMessageBoxes.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/TestSupport.h"

#include <QFileDialog>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qm;
using namespace qm::test;

class WindowSupportTest : public QObject {
    Q_OBJECT
private slots:
    void selectionText_data();
    void selectionText();
    void limitCountsUtf8Bytes_data();
    void limitCountsUtf8Bytes();
    void pointerFiles();
    void unreadablePointerFiles();
    void browserPath_data();
    void browserPath();
    void boxDisplayText_data();
    void boxDisplayText();
    void boxesShowLineBreaks();
    void breakChances_data();
    void breakChances();
    void longPathsWrapInsideTheBox();
    void fileDialogAndFolderBrowserAreAnswered();
};

namespace {

// Calls act with the first visible top-level dialog of type D once one is shown,
// from a timer, so that a modal dialog's own event loop can be answered.
template <class D>
void whenShown(QTimer& timer, std::function<void(D*)> act)
{
    // Polling every 5 ms, the timer fires inside the modal dialog's own event loop once the call
    // under test opens it, so the dialog is answered before that call returns.
    timer.setInterval(5);
    // The timer is captured by reference, so it must outlive the dialog; each test declares its
    // QTimer before the call that shows the box.
    QObject::connect(&timer, &QTimer::timeout, [&timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<D*>(w); dialog && dialog->isVisible()) {
                // Stopping before act makes the answer run once, even if act closes the dialog
                // while the timer would fire again.
                timer.stop();
                act(dialog);
                return;
            }
        }
    });
    timer.start();
}

} // namespace

void WindowSupportTest::selectionText_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("text");
    const QChar nul(0);
    // A cancelled dialog gives a null QString and one path comes back whole. Several come back as
    // the folder followed by each bare name, every part split by a NUL character.
    QTest::newRow("cancel") << QStringList{} << QString();
    QTest::newRow("one") << QStringList{"/mail/a.eml"} << "/mail/a.eml";
    QTest::newRow("several") << QStringList{"/mail/a.eml", "/mail/b c.eml"}
                             << QString("/mail") + nul + "a.eml" + nul + "b c.eml";
    // With files at the root the folder part is just "/", with no extra separator before the NUL.
    QTest::newRow("root") << QStringList{"/a.eml", "/b.eml"} << QString("/") + nul + "a.eml" + nul + "b.eml";
}

void WindowSupportTest::selectionText()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, text);
    QCOMPARE(FileDialogs::selectionText(paths), text);
}

void WindowSupportTest::limitCountsUtf8Bytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fits");
    // "/" + name, plus the terminating NUL, against a room of 30000.
    QTest::newRow("29999 bytes fit") << QString(29998, QLatin1Char('a')) << true;
    QTest::newRow("30000 bytes do not") << QString(29999, QLatin1Char('a')) << false;
    // 10000 characters of two bytes each, 20001 bytes in all: fits.
    QTest::newRow("two-byte letters") << QString(10000, QChar(0x00e9)) << true;
    // 10000 characters of three bytes each: 30001 bytes, too many.
    QTest::newRow("three-byte letters") << QString(10000, QChar(0x20ac)) << false;
}

void WindowSupportTest::limitCountsUtf8Bytes()
{
    QFETCH(QString, name);
    QFETCH(bool, fits);
    ScriptedFileDialogs dialogs;
    // The scripted dialog answers with "/" + name, and ShowOpen must count that answer in UTF-8
    // bytes plus one terminating NUL against MaxFileSize. For example 29999 'a' give 1 + 29999 + 1
    // = 30001, more than 30000.
    dialogs.answers = {{QLatin1Char('/') + name}};
    OpenFileDialog dialog;
    dialog.MaxFileSize = 30000;
    try {
        // A text that fits comes back unchanged; one that does not is raised as a Failure rather
        // than cut short, and its number must be 20476.
        const QString text = dialogs.ShowOpen(nullptr, dialog);
        QVERIFY(fits);
        QCOMPARE(text, QLatin1Char('/') + name);
    } catch (const Failure& failure) {
        QVERIFY(!fits);
        QCOMPARE(failure.number, 20476);
    }
}

void WindowSupportTest::pointerFiles()
{
    QTemporaryDir dir;
    // The 32x32 image is transparent but for one red pixel at the hotspot, so the loaded pointer
    // can be checked for hotspot, colour and alpha.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixelColor(5, 6, Qt::red);
    writeFile(dir.filePath("p.cur"), CursorFileBytes(image, {5, 6}));
    writeFile(dir.filePath("p.ico"), IconFileBytes(image));

    const auto cursor = LoadPointerFile(dir.filePath("p.cur"));
    QVERIFY(cursor);
    QCOMPARE(cursor->hotSpot(), QPoint(5, 6));
    const QImage shown = cursor->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(32, 32));
    QCOMPARE(shown.pixelColor(5, 6), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);

    // IconFileBytes is given no hotspot, so the loaded pointer is expected at the image's centre,
    // (16, 16) for a 32x32 image.
    const auto icon = LoadPointerFile(dir.filePath("p.ico"));
    QVERIFY(icon);
    QCOMPARE(icon->hotSpot(), QPoint(16, 16));
}

void WindowSupportTest::unreadablePointerFiles()
{
    QTemporaryDir dir;
    // Plain text, a four-byte header with nothing after it, a missing file and a folder must each
    // give an empty result instead of a raise.
    writeFile(dir.filePath("text.cur"), "not a cursor at all, just some words");
    writeFile(dir.filePath("short.cur"), QByteArray("\0\0\2\0", 4));
    QVERIFY(!LoadPointerFile(dir.filePath("missing.cur")));
    QVERIFY(!LoadPointerFile(dir.filePath("text.cur")));
    QVERIFY(!LoadPointerFile(dir.filePath("short.cur")));
    QVERIFY(!LoadPointerFile(dir.path()));
}

void WindowSupportTest::browserPath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("result");
    // Cancel gives an empty string and one trailing separator is dropped, except when the path is
    // the root itself.
    QTest::newRow("cancel") << "" << "";
    QTest::newRow("folder") << "/data/Mail" << "/data/Mail";
    QTest::newRow("trailing separator") << "/data/Mail/" << "/data/Mail";
    QTest::newRow("root") << "/" << "/";
}

void WindowSupportTest::browserPath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, result);
    QCOMPARE(QtFolderBrowser::browserPath(chosen), result);
}

void WindowSupportTest::boxDisplayText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Each CR LF pair, each lone CR and each lone LF becomes one LF. "LF CR" counts as two breaks
    // because only a CR followed by an LF is read as a pair.
    QTest::newRow("CR LF") << "a\r\nb" << "a\nb";
    QTest::newRow("CR") << "a\rb" << "a\nb";
    QTest::newRow("LF") << "a\nb" << "a\nb";
    QTest::newRow("two CR LF") << "a\r\n\r\nb" << "a\n\nb";
    QTest::newRow("two CR") << "a\r\rb" << "a\n\nb";
    QTest::newRow("LF CR") << "a\n\rb" << "a\n\nb";
    QTest::newRow("at the ends") << "\r\na\r" << "\na\n";
    QTest::newRow("none") << "ab" << "ab";
}

void WindowSupportTest::boxDisplayText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(BoxDisplayText(text), shown);
}

void WindowSupportTest::boxesShowLineBreaks()
{
    // The same text, with lone CRs and a CR LF pair, goes both into the input box label and into
    // the message box text, so both must convert line breaks as BoxDisplayText does.
    const QString text = QStringLiteral("Enter:\r\r(* for all)\r\nend");
    const QString shown = QStringLiteral("Enter:\n\n(* for all)\nend");

    QTimer inputTimer;
    QString label;
    QString preset;
    whenShown<QInputDialog>(inputTimer, [&](QInputDialog* dialog) {
        label = dialog->labelText();
        preset = dialog->textValue();
        // Setting a value and accepting stands for a user typing "txt" and pressing OK. InputBox
        // must return that value, and its third argument must appear as the preset text.
        dialog->setTextValue(QStringLiteral("txt"));
        dialog->accept();
    });
    QtInputBoxes input;
    QCOMPARE(input.InputBox(text, QStringLiteral("Title"), QStringLiteral("eml")), QStringLiteral("txt"));
    QCOMPARE(label, shown);
    QCOMPARE(preset, QStringLiteral("eml"));

    QTimer boxTimer;
    QString boxText;
    whenShown<QMessageBox>(boxTimer, [&](QMessageBox* box) {
        boxText = box->text();
        box->accept();
    });
    QtMessageBoxes boxes;
    boxes.inform(text);
    QCOMPARE(boxText, shown);
}

void WindowSupportTest::breakChances_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // | stands for a break chance
    // The rows expect no break chance in a run of at most 32 characters. A longer run gets one
    // after each '/' except at its very end, and one after every 32 characters without a
    // separator; 70 'n' split as 32, 32 and 6.
    QTest::newRow("short words stay") << "File not found: /tmp/a.mht" << "File not found: /tmp/a.mht";
    QTest::newRow("after each separator of a long path")
        << "at /home/someone/archive/2024/march/a.eml now" << "at /|home/|someone/|archive/|2024/|march/|a.eml now";
    QTest::newRow("inside a long name")
        << "/t/" + QString(70, 'n') << "/|t/|" + QString(32, 'n') + "|" + QString(32, 'n') + "|nnnnnn";
    QTest::newRow("none at the very end") << "/" + QString(31, 'a') + "/" << "/|" + QString(31, 'a') + "/";
    QTest::newRow("line breaks and spaces kept") << "a\n " + QString(33, 'b') + "\tc"
                                                 << "a\n " + QString(32, 'b') + "|b\tc";
}

void WindowSupportTest::breakChances()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The break-chance character is replaced by '|' so the expected strings can mark each chance
    // visibly.
    QCOMPARE(WithBreakChances(text).replace(kBreakChance, QLatin1Char('|')), expected);
}

// A failure naming a path of 300 characters, one name of them 200 long: the box
// shows all of it wrapped, within the screen, and copies it without the break
// chances.
void WindowSupportTest::longPathsWrapInsideTheBox()
{
    const QString path = QStringLiteral("/home/someone/archive/") + QString(200, QLatin1Char('x')) +
                         QStringLiteral("/a.mht");
    const QString text = QStringLiteral("File name too long: ") + path + QStringLiteral("\r\nin X at line 142");
    QTimer timer;
    bool fits = false;
    bool onScreen = false;
    QString copied;
    whenShown<QMessageBox>(timer, [&](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // Measuring with the label's width and a height of 100000 gives the size the wrapped text
        // needs. The text fits only if that width and height stay within the label, so no part of
        // the path is clipped.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, label->text());
        fits = needed.width() <= label->width() && needed.height() <= label->height();
        // The box frame must stay no wider than the screen's usable area, which an unbroken
        // 200-character name could otherwise exceed.
        onScreen = box->frameGeometry().width() <= box->screen()->availableGeometry().width();
        // Ctrl+C in a QMessageBox copies its text to the clipboard. The copy must hold the path
        // unbroken and no break-chance character.
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        copied = QGuiApplication::clipboard()->text();
        box->accept();
    });
    QtMessageBoxes boxes;
    boxes.inform(text);
    QVERIFY(fits);
    QVERIFY(onScreen);
    QVERIFY2(copied.contains(path), qPrintable(copied));
    QVERIFY(!copied.contains(kBreakChance));
}

// The real file dialog and folder browser, answered as a user would.
void WindowSupportTest::fileDialogAndFolderBrowserAreAnswered()
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath("a.eml"), "x");
    test::writeFile(dir.filePath("b.txt"), "x");
    QDir().mkpath(dir.filePath("sub"));

    QTimer fileTimer;
    QString title;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    whenShown<QFileDialog>(fileTimer, [&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        mode = dialog->fileMode();
        dialog->selectFile(dir.filePath("a.eml"));
        static_cast<QDialog*>(dialog)->accept(); // the file dialog checks the choice as for a click
    });
    QtFileDialogs files;
    OpenFileDialog open;
    open.DialogTitle = QStringLiteral("Select files");
    // The program's "name|pattern|" filter string must become the single Qt name filter "EML Files
    // (*.eml)", listed first and chosen, ahead of three fixed filters.
    open.Filter = QStringLiteral("EML Files (*.eml)|*.eml|");
    // AllowMultiSelect must give ExistingFiles mode, checked below, so several existing files can
    // be picked at once.
    open.Flags = ofn::AllowMultiSelect | ofn::Explorer;
    open.FileName = dir.path() + QStringLiteral("/");
    open.MaxFileSize = 30000;
    // With one file selected, ShowOpen returns its full path, as selectionText does for a single
    // path.
    QCOMPARE(files.ShowOpen(nullptr, open), dir.filePath("a.eml"));
    QCOMPARE(title, QStringLiteral("Select files"));
    // The program's filter comes first and is chosen; the others let a user pick what else the list takes.
    QCOMPARE(filters, (QStringList{"EML Files (*.eml)", "Outlook messages and archives (*.msg *.pst *.ost)",
                                   "Mailboxes (*.mbox)", "All files (*)"}));
    QCOMPARE(mode, QFileDialog::ExistingFiles);

    QTimer folderTimer;
    QString prompt;
    bool onlyFolders = false;
    whenShown<QFileDialog>(folderTimer, [&](QFileDialog* dialog) {
        prompt = dialog->windowTitle();
        // The folder browser must use a QFileDialog that lists only folders, and return the chosen
        // folder's path without a trailing separator.
        onlyFolders = dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly);
        dialog->selectFile(dir.filePath("sub"));
        static_cast<QDialog*>(dialog)->accept();
    });
    QtFolderBrowser browser;
    QCOMPARE(browser.BrowseForFolder(nullptr, QStringLiteral("Please select folder:"), dir.path()), dir.filePath("sub"));
    QCOMPARE(prompt, QStringLiteral("Please select folder:"));
    QVERIFY(onlyFolders);
}

QTEST_MAIN(WindowSupportTest)
#include "tst_WindowSupport.moc"
