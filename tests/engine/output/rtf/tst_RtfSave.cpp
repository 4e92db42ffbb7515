// Saving RTF: atomic replacement and the failure numbers of a save.

#include "tests/common/PermissionChecks.h"
#include "tests/common/DocumentWriters.h"
#include "RtfTestDocuments.h"
#include "engine/output/SaveFile.h"
#include "support/Failure.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qm;
using namespace qm::test;

namespace {

// Runs a full RTF save with the default write options and returns the number of the Failure it
// throws, or 0 when the save completes; exceptions of other types are not caught here.
int failureOfSave(const engine::EngineDocument& document, const QString& path)
{
    try {
        engine::SaveDocumentAs(document, path, *engine::OutputFormatNamed("rtf"), engine::DefaultWriteOptions(document));
    } catch (const Failure& failure) {
        return failure.number;
    }
    return 0;
}


} // namespace

class RtfSaveTest : public QObject {
    Q_OBJECT

private slots:
    void savesTheWrittenBytes()
    {
        QTemporaryDir dir;
        const auto document = DocumentFromHtml(QStringLiteral("<p>hello</p>"));
        const QString path = dir.filePath(QStringLiteral("out.rtf"));
        QCOMPARE(failureOfSave(document, path), 0);
        // The file must hold exactly the bytes WriteRtf gives for the same document, so saving
        // adds or drops nothing.
        QCOMPARE(readFile(path), engine::WriteRtf(document));
        // Hidden files are listed too, so the check also shows that no temporary or leftover file
        // stays in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.rtf"});
    }

    void replacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.rtf"));
        // At 100000 bytes the old file is far longer than the new output, so any of its bytes left
        // past the new end would make the comparison below fail.
        writeFile(path, QByteArray(100000, 'x'));
        const auto document = DocumentFromHtml(QStringLiteral("<p>new</p>"));
        QCOMPARE(failureOfSave(document, path), 0);
        QCOMPARE(readFile(path), engine::WriteRtf(document));
    }

    void missingFolderIsPathNotFound()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("missing/out.rtf"));
        QCOMPARE(failureOfSave(DocumentFromHtml(QStringLiteral("x")), path), err::PathNotFound);
        QVERIFY(!QFile::exists(path));
        // Second case: the parent of the target is a regular file, not a folder, and this is
        // reported as PathNotFound too.
        writeFile(dir.filePath(QStringLiteral("file")), "x");
        QCOMPARE(failureOfSave(DocumentFromHtml(QStringLiteral("x")), dir.filePath(QStringLiteral("file/out.rtf"))),
                 err::PathNotFound);
    }

    void folderInTheWayIsAccessError()
    {
        QTemporaryDir dir;
        // A folder already sits at the target name, which the save reports as PathFileAccess
        // rather than PathNotFound.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.rtf")));
        QCOMPARE(failureOfSave(DocumentFromHtml(QStringLiteral("x")), dir.filePath(QStringLiteral("out.rtf"))),
                 err::PathFileAccess);
    }

    void readOnlyFolderIsPermissionDeniedAndLeavesNoFile()
    {
        const test::PermissionChecks checks;
        QVERIFY(checks.apply());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(folder));
        // Owner read and execute without write: the folder can be listed, but nothing can be
        // created in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const QString path = folder + QStringLiteral("/out.rtf");
        QCOMPARE(failureOfSave(DocumentFromHtml(QStringLiteral("x")), path), err::PermissionDenied);
        QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        // Write access is given back so that dir can remove the folder when it goes out of scope.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void readOnlyFileIsReplacedAndStaysReadOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.rtf"));
        writeFile(path, "old");
        // Only the file is read-only; its folder stays writable, and the save is still expected to
        // succeed.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QCOMPARE(failureOfSave(DocumentFromHtml(QStringLiteral("x")), path), 0);
        QVERIFY(readFile(path).startsWith("{\\rtf1"));
        QCOMPARE(QFile::permissions(path) & (QFile::WriteOwner | QFile::ReadOwner), QFile::ReadOwner);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.rtf"});
    }

    void newFileTakesTheUmask()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.rtf"));
        // 0640 is 0666 with the bits of 027 cleared; the old umask is put back before any check,
        // so a failing comparison cannot leave 027 in force for later tests.
        const mode_t former = ::umask(027);
        const int failure = failureOfSave(DocumentFromHtml(QStringLiteral("x")), path);
        ::umask(former);
        QCOMPARE(failure, 0);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
    }

    void failedWriteLeavesNoFileAndTheOldOneWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.rtf"));
        writeFile(path, "old");
        try {
            // The writer puts out part of its data and then raises, so the save fails after
            // writing has begun.
            engine::SaveFileAtomically(path, [](QIODevice& device) {
                device.write("half");
                raise(err::PathFileAccess);
            });
            // Reached only if SaveFileAtomically returns without passing the writer's Failure on.
            QFAIL("the failure of the writer went unreported");
        } catch (const Failure& failure) {
            QCOMPARE(failure.number, err::PathFileAccess);
        }
        // The old content stays whole, and no half-written file is left beside it.
        QCOMPARE(readFile(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.rtf"});
    }
};

QTEST_MAIN(RtfSaveTest)
#include "tst_RtfSave.moc"
