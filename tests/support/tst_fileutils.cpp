// File and folder routines on a real temporary folder.
#include "support/Failure.h"
#include "support/FileUtils.h"
#include "support/NameOrder.h"
#include "support/RemoveIfKilled.h"
#include "tests/common/PermissionChecks.h"
#include "tests/common/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qm;

class FileUtilsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void existenceQueries();
    void deleteFileForced();
    void deleteNeverChangesPermissionsThroughLink();
    void copyFileChecked();
    void copyNeverWritesThroughLink();
    void writeStringToFile();
    void writeNeverFollowsLink();
    void writeFailuresAreRaised();
    void listFiles();
    void listFilesSorted_data();
    void listFilesSorted();
    void nameOrder_data();
    void nameOrder();
    void attributeSets_data();
    void attributeSets();
    void halfWrittenFilesGoWhenStopped_data();
    void halfWrittenFilesGoWhenStopped();

private:
    // Every test builds its paths under the temporary folder of the current test function.
    QString path(const QString& name) const { return dir_->path() + '/' + name; }
    std::unique_ptr<QTemporaryDir> dir_;
};

void FileUtilsTest::init()
{
    // Qt calls init before each test function, so each gets a fresh temporary folder. Replacing
    // the old QTemporaryDir destroys it, and with the default auto-remove its contents go too.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void FileUtilsTest::existenceQueries()
{
    test::writeFile(path("a.eml"), "x");
    QDir().mkdir(path("sub"));
    test::writeFile(path("locked.eml"), "x");
    ::chmod(QFile::encodeName(path("locked.eml")), 0);

    // FolderExists accepts a trailing separator, and is false for a file, a missing path and the
    // empty string.
    QVERIFY(FolderExists(path("sub")));
    QVERIFY(FolderExists(dir_->path() + "/sub/"));
    QVERIFY(!FolderExists(path("a.eml")));
    QVERIFY(!FolderExists(path("none")));
    QVERIFY(!FolderExists(""));

    QVERIFY(FileExists(path("a.eml")));
    // FileExists is also true for a folder. FileExistsOnDisk below is true only for files and, as
    // locked.eml with mode 0 shows, needs no read access.
    QVERIFY(FileExists(path("sub")));
    QVERIFY(!FileExists(path("none")));
    QVERIFY(!FileExists(""));

    QVERIFY(FileExistsOnDisk(path("a.eml")));
    QVERIFY(FileExistsOnDisk(path("locked.eml"))); // a query needs no read access
    QVERIFY(!FileExistsOnDisk(path("sub")));
    QVERIFY(!FileExistsOnDisk(path("none")));
    QVERIFY(!FileExistsOnDisk(""));
}

void FileUtilsTest::deleteFileForced()
{
    test::writeFile(path("ro.rtf"), "x");
    ::chmod(QFile::encodeName(path("ro.rtf")), 0444);
    // A file with mode 0444 is still deleted; a missing path and an empty string return without
    // raising, and a folder is left in place.
    DeleteFileForced(path("ro.rtf"));
    QVERIFY(!FileExists(path("ro.rtf")));

    DeleteFileForced(path("missing.rtf")); // nothing to do, nothing raised
    DeleteFileForced("");

    QDir().mkdir(path("keep"));
    DeleteFileForced(path("keep"));
    QVERIFY(FolderExists(path("keep")));
}

// Deleting a link removes the link: the file it points to keeps its content and
// its permissions (a private file stays private, a read-only one read-only).
// Deleting a link removes the link: the file it points to keeps its content and
// its permissions (a private file stays private, a read-only one read-only), also
// when the link cannot be removed because its folder is read-only.
void FileUtilsTest::deleteNeverChangesPermissionsThroughLink()
{
    const test::PermissionChecks checks; // the locked folder holds also for root
    QVERIFY(checks.apply());
    QDir().mkdir(path("locked"));
    // Each of two folders and two modes is tried. In "locked" the link is made while the folder is
    // 0755, then the folder becomes 0555 so that removing the link fails.
    for (const QString& folder : {QStringLiteral("."), QStringLiteral("locked")}) {
        for (const int mode : {0600, 0444}) {
            const QString link = path(folder + "/link.rtf");
            test::writeFile(path("target"), "kept");
            ::chmod(QFile::encodeName(path("target")), mode_t(mode));
            ::chmod(QFile::encodeName(path("locked")), 0755);
            QVERIFY(QFile::link(path("target"), link));
            ::chmod(QFile::encodeName(path("locked")), 0555);
            // Whether or not the link goes, the target must keep its content and exact mode bits,
            // so forcing the delete must not change permissions through the link.
            DeleteFileForced(link);
            QCOMPARE(test::readFile(path("target")), QByteArray("kept"));
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(path("target")), &st), 0);
            QCOMPARE(int(st.st_mode & 07777), mode);
            ::chmod(QFile::encodeName(path("locked")), 0755);
            // Unlocking the folder and making the target writable let each pass clean up before
            // the next one reuses the same names.
            QFile::remove(link);
            ::chmod(QFile::encodeName(path("target")), 0600);
            QVERIFY(QFile::remove(path("target")));
        }
    }
}

void FileUtilsTest::copyFileChecked()
{
    QByteArray all;
    // All 256 byte values check a byte-for-byte copy, and the older, longer content of out.mht
    // must not survive past the new end.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    test::writeFile(path("in.eml"), all);
    test::writeFile(path("out.mht"), "older and longer content");

    CopyFileChecked(path("in.eml"), dir_->path() + "//out.mht");
    QCOMPARE(test::readFile(path("out.mht")), all);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path("out.mht")), &st), 0);
    // The copy must end with mode 0600, and the doubled separator in the destination path must
    // still reach out.mht.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // Failed copies must return without raising and leave no file. The cases are a folder that
    // does not exist, a missing source, a blank source name and a bare destination name.
    CopyFileChecked(path("in.eml"), path("nofolder/out.mht"));
    QVERIFY(!FileExists(path("nofolder/out.mht")));
    CopyFileChecked(path("missing.eml"), path("x.mht"));
    QVERIFY(!FileExists(path("x.mht")));
    CopyFileChecked("  ", path("y.mht"));
    CopyFileChecked(path("in.eml"), "out.mht"); // no folder at all
    QVERIFY(!FileExists(path("y.mht")));
}

void FileUtilsTest::copyNeverWritesThroughLink()
{
    test::writeFile(path("in.eml"), "message");
    test::writeFile(path("victim"), "precious");
    QVERIFY(QFile::link(path("victim"), path("trap.mht")));
    // trap.mht is a link to victim, so copying onto it must leave victim's content untouched.
    CopyFileChecked(path("in.eml"), path("trap.mht"));
    QCOMPARE(test::readFile(path("victim")), QByteArray("precious"));
}

void FileUtilsTest::writeStringToFile()
{
    // The eight bytes include a NUL, a CR LF pair and 0xff, all written unchanged. Writing an
    // empty string then leaves an empty file.
    const QByteArray bytes("a\0b\r\nc\xff", 8);
    WriteStringToFile(bytes, path("w.mht"));
    QCOMPARE(test::readFile(path("w.mht")), bytes);
    WriteStringToFile("", path("w.mht"));
    QCOMPARE(test::readFile(path("w.mht")), QByteArray());
}

void FileUtilsTest::writeNeverFollowsLink()
{
    test::writeFile(path("victim"), "precious");
    QVERIFY(QFile::link(path("victim"), path("trap.mht")));
    // Writing onto a link raises a Failure instead of following it, and the link's target keeps
    // its content.
    QVERIFY_THROWS_EXCEPTION(Failure, WriteStringToFile("prepared", path("trap.mht")));
    QCOMPARE(test::readFile(path("victim")), QByteArray("precious"));
}

void FileUtilsTest::writeFailuresAreRaised()
{
    // numberOf gives the raised Failure's number, or 0 when the write succeeds.
    const auto numberOf = [](const QString& p) {
        try {
            WriteStringToFile("x", p);
        } catch (const Failure& f) {
            return f.number;
        }
        return 0;
    };
    QCOMPARE(numberOf(path("missing/w.mht")), err::FileNotFound);
    test::writeFile(path("file"), "x");
    // A missing folder gives FileNotFound, while a file standing where a folder should be gives
    // PathNotFound.
    QCOMPARE(numberOf(path("file/w.mht")), err::PathNotFound);
    QCOMPARE(numberOf(""), err::FileNotFound);
    // Root ignores the 0555 folder mode, so the PermissionDenied case runs only for other users.
    if (::geteuid() != 0) {
        QDir().mkdir(path("ro"));
        ::chmod(QFile::encodeName(path("ro")), 0555);
        QCOMPARE(numberOf(path("ro/w.mht")), err::PermissionDenied);
    }
}

void FileUtilsTest::listFiles()
{
    for (const char* name : {"a.eml", "B.EML", ".hidden.eml", "c.txt", "noext", "~d.eml"})
        test::writeFile(path(name), "x");
    QDir().mkdir(path("folder.eml"));
    QVERIFY(QFile::link(path("gone"), path("dangling.eml")));

    // The pattern matches case-insensitively and includes dot-files. The folder folder.eml and the
    // dangling link dangling.eml are left out.
    QStringList eml = ListFiles(dir_->path(), "*.eml");
    eml.sort();
    QCOMPARE(eml, (QStringList{".hidden.eml", "B.EML", "a.eml", "~d.eml"}));

    // "*.*" also matches a name without a dot, and a trailing separator on the folder is accepted.
    QStringList all = ListFiles(dir_->path() + '/', "*.*");
    all.sort();
    QCOMPARE(all, (QStringList{".hidden.eml", "B.EML", "a.eml", "c.txt", "noext", "~d.eml"}));

    QVERIFY(ListFiles(path("missing"), "*.*").isEmpty());
    QVERIFY(ListFiles(dir_->path(), "*.doc").isEmpty());
}

void FileUtilsTest::listFilesSorted_data()
{
    QTest::addColumn<QStringList>("created"); // in this order
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("listed");
    // Listing order ignores case and compares digits as characters, so m09 comes before M31. Among
    // names equal but for case, upper case comes first.
    QTest::newRow("numbers and case")
        << QStringList{"m39.eml", "M31.eml", "m09.eml", "m91.eml"} << "*.eml"
        << QStringList{"m09.eml", "M31.eml", "m39.eml", "m91.eml"};
    QTest::newRow("equal but for case")
        << QStringList{"b", "B", "a", "c", "A"} << "*.*" << QStringList{"A", "a", "B", "b", "c"};
    QTest::newRow("hidden and longer names")
        << QStringList{"ab.eml", "AA.eml", ".z.eml", "a.eml"} << "*.EML"
        << QStringList{".z.eml", "a.eml", "AA.eml", "ab.eml"};
    // Non-ASCII letters sort after "z". Among names equal but for case, the one with upper case at
    // the first differing position comes first.
    QTest::newRow("beyond ASCII")
        << QStringList{QString::fromUtf8("\xc3\xa9t\xc3\xa9"), QString::fromUtf8("\xc3\x89t\xc3\xa9"), "z",
                       QString::fromUtf8("\xc3\x89T\xc3\x89")}
        << "*"
        << QStringList{"z", QString::fromUtf8("\xc3\x89T\xc3\x89"), QString::fromUtf8("\xc3\x89t\xc3\xa9"),
                       QString::fromUtf8("\xc3\xa9t\xc3\xa9")};
}

void FileUtilsTest::listFilesSorted()
{
    QFETCH(QStringList, created);
    QFETCH(QString, pattern);
    QFETCH(QStringList, listed);
    for (const QString& name : created)
        test::writeFile(path(name), "x");
    // 0-folder.eml would sort first if folders were listed, so its absence shows in the exact
    // comparison.
    QDir().mkdir(path("0-folder.eml")); // folders stay out of the listing
    QCOMPARE(ListFiles(dir_->path(), pattern), listed);
}

void FileUtilsTest::nameOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("before");
    QTest::newRow("case ignored") << "a" << "B" << true;
    QTest::newRow("case ignored, reversed") << "B" << "a" << false;
    QTest::newRow("digits") << "m09" << "M31" << true;
    QTest::newRow("prefix first") << "Mail" << "mailbox" << true;
    QTest::newRow("upper case first when equal") << "A" << "a" << true;
    QTest::newRow("lower case after") << "a" << "A" << false;
    // aBc and abC are equal ignoring case; they first differ at B against b, and upper case puts
    // aBc first.
    QTest::newRow("tie decided late") << "aBc" << "abC" << true;
    // NameBefore is strict: a name is not before itself, so the sort keeps {b, a} as given.
    QTest::newRow("same name") << "a" << "a" << false;
    QTest::newRow("accented, equal but for case") << QString::fromUtf8("\xc3\x89") << QString::fromUtf8("\xc3\xa9")
                                                 << true;
}

void FileUtilsTest::nameOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, before);
    QCOMPARE(NameBefore(a, b), before);

    // Starting from {b, a} checks that SortLikeListing agrees with NameBefore in both directions.
    QStringList names{b, a};
    SortLikeListing(names);
    QCOMPARE(names, before ? QStringList({a, b}) : QStringList({b, a}));
}

void FileUtilsTest::attributeSets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    // The expected sets differ by bits. A dot-file adds 2 to a regular file's 32, read-only adds 1
    // more, and a link adds 1024 to what its target folder or file gives.
    QTest::newRow("regular file") << "f.eml" << 32;
    QTest::newRow("dot-file") << ".f.eml" << 34;
    QTest::newRow("read-only dot-file") << ".ro.eml" << 35;
    QTest::newRow("folder") << "dir" << 16;
    QTest::newRow("dot-folder") << ".dir" << 18;
    QTest::newRow("link to folder") << "dirlink" << 1040;
    QTest::newRow("hidden link to folder") << ".dirlink" << 1042;
    QTest::newRow("link to file") << "filelink" << 1056;
}

void FileUtilsTest::attributeSets()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    test::writeFile(path("f.eml"), "x");
    test::writeFile(path(".f.eml"), "x");
    test::writeFile(path(".ro.eml"), "x");
    ::chmod(QFile::encodeName(path(".ro.eml")), 0444);
    QDir().mkdir(path("dir"));
    QDir().mkdir(path(".dir"));
    // The links are made without checking the result; the three link rows depend on them.
    QFile::link(path("dir"), path("dirlink"));
    QFile::link(path("dir"), path(".dirlink"));
    QFile::link(path("f.eml"), path("filelink"));
    QCOMPARE(FileAttributeSet(path(name)), expected);
    // Bit 16 marks the folder rows, and for those the same set must come back when the path ends
    // in '/'.
    QCOMPARE(FileAttributeSet(path(name) + (expected & 16 ? "/" : "")), expected);
}

void FileUtilsTest::halfWrittenFilesGoWhenStopped_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void FileUtilsTest::halfWrittenFilesGoWhenStopped()
{
    // A process stopped while it writes leaves the file it was writing nowhere;
    // one it finished with, and one it never remembered, stay.
    QFETCH(int, signal);
    for (const char* name : {"writing", "done", "other"})
        test::writeFile(path(name), "x");
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child installs the stop handling first. done's guard is destroyed at the end of its
        // block, so that file is no longer remembered.
        RemoveRememberedFilesWhenStopped();
        { const RemoveIfKilled done(QFile::encodeName(path("done"))); }
        // writing's guard is still alive when the signal is raised, so only this file is to be
        // removed.
        const RemoveIfKilled writing(QFile::encodeName(path("writing")));
        ::raise(signal);
        ::_exit(0);
    }
    // status records how the child ended; if the signal did not stop it, it reaches _exit(0) and
    // the check below fails.
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The child must end by the same signal, so removing the remembered file must not keep the
    // process alive or turn the stop into a normal exit.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    QVERIFY(!QFileInfo::exists(path("writing")));
    QVERIFY(QFileInfo::exists(path("done")) && QFileInfo::exists(path("other")));
}

QTEST_GUILESS_MAIN(FileUtilsTest)
#include "tst_fileutils.moc"
