// The output destination: option buttons, folder text, folder browser, and the
// values start-up restores.

#include "FormFixture.h"

#include "app/DesktopFolder.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace qm;
using namespace qm::test;

class Form1DestinationTest : public QObject {
    Q_OBJECT
private slots:
    void optionClicksWriteBothOptions();
    void typingWritesText1EachTime();
    void failingWritesLeaveTheControls();
    void browse_data();
    void browse();
    void nextBrowseStartsInTheLastFolder();
    void startUpRestores_data();
    void startUpRestores();
    void unconvertibleOptionIsReported();
    void desktopFolder_data();
    void desktopFolder();
};

namespace {
// Shorthand so that the tests can reach a radio button by its object name without repeating the
// cast.
QRadioButton* option(FormFixture& f, const char* name) { return f.control<QRadioButton>(name); }
// Frame3 holds Text1 and its browse button; the tests expect it to be enabled exactly when Option1
// is checked.
bool frame3Enabled(FormFixture& f) { return f.control<QGroupBox>("Frame3")->isEnabled(); }

// Sets an environment variable while it lives and puts the old value back.
class ScopedEnvironment {
public:
    // Both the presence and the old value are read before qputenv overwrites them, so the
    // destructor can restore what was there before.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A variable that was absent is unset again rather than set to empty, so later code that
    // checks only for presence sees the same state as before.
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // Copying is deleted so that two objects never both restore the same variable, which would let
    // the second restore undo the first.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; every caller here passes a
    // string literal.
    const char* name_;
    // qgetenv returns an empty value both for an unset variable and for one set to empty, so this
    // flag is what tells them apart.
    bool had_;
    QByteArray old_;
};
} // namespace

// A click on either option writes both keys as the strings "True" and "False", switches Frame3 on
// or off, and leaves the folder text as it was.
void Form1DestinationTest::optionClicksWriteBothOptions()
{
    FormFixture f;
    f.open();
    const QString text = f.control<QLineEdit>("Text1")->text();
    QTest::mouseClick(option(f, "Option2"), Qt::LeftButton);
    QVERIFY(option(f, "Option2")->isChecked());
    QVERIFY(!option(f, "Option1")->isChecked());
    QCOMPARE(f.setting("Option1"), QStringLiteral("False"));
    QCOMPARE(f.setting("Option2"), QStringLiteral("True"));
    QVERIFY(!frame3Enabled(f));
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), text);

    QTest::mouseClick(option(f, "Option1"), Qt::LeftButton);
    QCOMPARE(f.setting("Option1"), QStringLiteral("True"));
    QCOMPARE(f.setting("Option2"), QStringLiteral("False"));
    QVERIFY(frame3Enabled(f));
}

void Form1DestinationTest::typingWritesText1EachTime()
{
    FormFixture f;
    // Text1 is stored as empty before opening, so the typed characters start from nothing and each
    // stored value is exactly the keys typed so far.
    f.settings->write(QStringLiteral("Text1"), QString());
    f.open();
    auto* text1 = f.control<QLineEdit>("Text1");
    text1->setFocus();
    QStringList written;
    // A QByteArray built from a literal excludes the terminating zero, so the loop sends three
    // keys, '/', 'a' and 'b', reading the store after each one.
    for (char c : QByteArray("/ab")) {
        QTest::keyClick(text1, c);
        written << f.setting("Text1");
    }
    // One stored value per keystroke shows that the text is written on every change rather than
    // once when editing ends.
    QCOMPARE(written, (QStringList{"/", "/a", "/ab"}));
}

void Form1DestinationTest::failingWritesLeaveTheControls()
{
    FormFixture f;
    // A store whose folder is a file cannot be written.
    writeFile(f.dir.filePath(QStringLiteral("blocker")), "x");
    // The store's folder is the file written just above, so every write through this store fails.
    f.settings = std::make_unique<SettingsStore>(f.dir.filePath(QStringLiteral("blocker/s.ini")));
    f.open();
    // Start-up could not record the samples: one report, then the window as usual.
    QCOMPARE(f.boxes.shown.size(), 1);
    QVERIFY2(f.boxes.shown[0].text.contains(QLatin1String("at line 108")), qPrintable(f.boxes.shown[0].text));
    // The start-up report is cleared so that the final check covers only the clicks and typing
    // that follow.
    f.boxes.shown.clear();
    QTest::mouseClick(option(f, "Option2"), Qt::LeftButton);
    QVERIFY(option(f, "Option2")->isChecked());
    QVERIFY(!frame3Enabled(f));
    QTest::mouseClick(option(f, "Option1"), Qt::LeftButton);
    auto* text1 = f.control<QLineEdit>("Text1");
    text1->setFocus();
    QTest::keyClicks(text1, "xy");
    QVERIFY(text1->text().endsWith(QLatin1String("xy")));
    // Later failing writes raise no report at all, while the controls still react to the clicks
    // and keys as they do when writes succeed.
    QVERIFY(f.boxes.shown.isEmpty());
}

void Form1DestinationTest::browse_data()
{
    // An empty answer stands for a cancelled browse; lastFolderDot is the value the store is
    // expected to hold afterwards, and "<absent>" is the expected reading when nothing is
    // recorded.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastFolderDot");
    // The chosen folder gains a trailing slash in Text1 while LastFolderDot keeps it without one;
    // the root "/" stays "/" in both rather than becoming "//".
    QTest::newRow("folder") << "/data/Mail" << "/data/Mail/" << "/data/Mail";
    QTest::newRow("root") << "/" << "/" << "/";
    QTest::newRow("cancel") << "" << "/before/" << "<absent>";
}

// Text1 starts as "/before/", so the cancel row shows that a cancelled browse writes neither Text1
// nor LastFolderDot.
void Form1DestinationTest::browse()
{
    QFETCH(QString, answer);
    QFETCH(QString, text);
    QFETCH(QString, lastFolderDot);
    FormFixture f;
    f.settings->write(QStringLiteral("Text1"), QStringLiteral("/before/"));
    f.open();
    f.browser.answers = {answer};
    QTest::mouseClick(f.control<QPushButton>("PushButton9"), Qt::LeftButton);
    QCOMPARE(f.browser.requests.size(), 1);
    QCOMPARE(f.browser.requests[0].prompt, QStringLiteral("Please select folder:"));
    // On this first browse the store has no LastFolderDot, and the expected start folder is empty.
    QCOMPARE(f.browser.requests[0].startFolder, QString());
    QCOMPARE(f.browser.requests[0].owner, f.form.get());
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), text);
    QCOMPARE(f.setting("Text1"), text);
    QCOMPARE(f.setting("LastFolderDot"), lastFolderDot);
    QVERIFY(f.boxes.shown.isEmpty());
}

void Form1DestinationTest::nextBrowseStartsInTheLastFolder()
{
    FormFixture f;
    f.open();
    f.browser.answers = {"/data/Mail", ""};
    auto* button = f.control<QPushButton>("PushButton9");
    QTest::mouseClick(button, Qt::LeftButton);
    // The store is changed behind the window between the two browses, so the second request can
    // only start in "/elsewhere" if the store is read again.
    f.settings->write(QStringLiteral("LastFolderDot"), QStringLiteral("/elsewhere"));
    QTest::mouseClick(button, Qt::LeftButton); // the store is read again before each browse
    QCOMPARE(f.browser.requests[1].startFolder, QStringLiteral("/elsewhere"));
    // The second answer is empty, a cancel, so Text1 keeps the folder chosen by the first browse.
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), QStringLiteral("/data/Mail/"));
}

void Form1DestinationTest::startUpRestores_data()
{
    // A null QVariant in any of the first three columns means that key is not written to the store
    // at all before start-up.
    QTest::addColumn<QVariant>("text1");   // null: absent
    QTest::addColumn<QVariant>("option1");
    QTest::addColumn<QVariant>("option2");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<bool>("selected1");
    QTest::addColumn<bool>("selected2");
    // The desktop folder is what start-up shows in Text1 whenever Text1 is missing from the store,
    // as the rows below expect.
    const QString desktop = GetDesktopFolder();
    QTest::newRow("first start") << QVariant() << QVariant() << QVariant() << desktop << true << false;
    // Option values are expected to be read without regard to case: "true" selects Option1.
    QTest::newRow("true in small letters") << QVariant("/out/") << QVariant("true") << QVariant("False")
                                           << "/out/" << true << false;
    QTest::newRow("False, True") << QVariant("/out/") << QVariant("False") << QVariant("True")
                                 << "/out/" << false << true;
    // Both options stored as "False" leave neither option checked, and Frame3 disabled, instead of
    // falling back to the design's default.
    QTest::newRow("both False") << QVariant() << QVariant("False") << QVariant("False") << desktop
                                << false << false;
    // Numeric strings are accepted too: "1" checks Option1 and "0" leaves Option2 unchecked.
    QTest::newRow("a number") << QVariant() << QVariant("1") << QVariant("0") << desktop << true << false;
    // A Text1 that is present but empty stays empty; only a missing Text1 is replaced by the
    // desktop folder.
    QTest::newRow("empty text stays empty") << QVariant("") << QVariant() << QVariant() << ""
                                            << true << false;
}

void Form1DestinationTest::startUpRestores()
{
    QFETCH(QVariant, text1);
    QFETCH(QVariant, option1);
    QFETCH(QVariant, option2);
    QFETCH(QString, expectedText);
    QFETCH(bool, selected1);
    QFETCH(bool, selected2);
    // The default destination must end with a separator, as stored destinations such as "/out/"
    // do.
    QVERIFY(GetDesktopFolder().endsWith(QLatin1Char('/')));
    FormFixture f;
    if (!text1.isNull())
        f.settings->write(QStringLiteral("Text1"), text1.toString());
    if (!option1.isNull())
        f.settings->write(QStringLiteral("Option1"), option1.toString());
    if (!option2.isNull())
        f.settings->write(QStringLiteral("Option2"), option2.toString());
    f.open();
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), expectedText);
    QCOMPARE(option(f, "Option1")->isChecked(), selected1);
    QCOMPARE(option(f, "Option2")->isChecked(), selected2);
    QCOMPARE(frame3Enabled(f), selected1);
    QVERIFY(f.boxes.shown.isEmpty());
}

// A stored value that cannot be read as true or false produces exactly one error box, and the
// window still opens with its design defaults: Option1 checked and Frame3 enabled.
void Form1DestinationTest::unconvertibleOptionIsReported()
{
    FormFixture f;
    f.settings->write(QStringLiteral("Option1"), QStringLiteral("maybe"));
    f.open();
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].title, QStringLiteral("Application Error"));
    QVERIFY(f.boxes.shown[0].text.contains(
        QLatin1String("in Ferrowin2021/08/31.Form1.Form_Load at line 118\r\r")));
    QVERIFY(option(f, "Option1")->isChecked());
    QVERIFY(frame3Enabled(f));
}

void Form1DestinationTest::desktopFolder_data()
{
    QTest::addColumn<QString>("desktop");  // what "Desktop" in the home folder is
    QTest::addColumn<QString>("homeEnd");  // appended to the home folder's path
    QTest::addColumn<bool>("onDesktop");
    QTest::newRow("a folder") << "folder" << "" << true;
    QTest::newRow("a link to a folder") << "link" << "" << true;
    QTest::newRow("none") << "none" << "" << false;
    QTest::newRow("a file") << "file" << "" << false;
    QTest::newRow("a link that leads nowhere") << "dangling" << "" << false;
    // The expected folder is always the home folder plus exactly one slash, so these rows check
    // that extra trailing separators on HOME are not repeated.
    QTest::newRow("home with a trailing separator") << "none" << "/" << false;
    QTest::newRow("home with a trailing separator, desktop") << "folder" << "//" << true;
}

void Form1DestinationTest::desktopFolder()
{
    QFETCH(QString, desktop);
    QFETCH(QString, homeEnd);
    QFETCH(bool, onDesktop);
    // A home of its own without a user-dirs file, so that the desktop folder is
    // the "Desktop" folder in it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/config")));
    const QString desktopPath = home + QStringLiteral("/Desktop");
    if (desktop == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(desktopPath));
    else if (desktop == QLatin1String("link"))
        QVERIFY(QFile::link(home + QStringLiteral("/config"), desktopPath));
    else if (desktop == QLatin1String("dangling"))
        QVERIFY(QFile::link(home + QStringLiteral("/missing"), desktopPath));
    else if (desktop == QLatin1String("file"))
        writeFile(desktopPath, "x");
    ScopedEnvironment homeVariable("HOME", QFile::encodeName(home + homeEnd));
    // Pointing XDG_CONFIG_HOME at an empty config folder means no user-dirs file is found, leaving
    // "Desktop" under HOME as the only source for the desktop folder.
    ScopedEnvironment configVariable("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));

    const QString expected = (onDesktop ? desktopPath : home) + QLatin1Char('/');
    QCOMPARE(GetDesktopFolder(), expected);

    // What the first start offers as the destination.
    FormFixture f;
    f.open();
    QCOMPARE(f.control<QLineEdit>("Text1")->text(), expected);
    QVERIFY(f.boxes.shown.isEmpty());
}

QTEST_MAIN(Form1DestinationTest)
#include "tst_Form1Destination.moc"
