// Quillmere: converts e-mail messages (.eml) into RTF documents, in batches.
// Usage: quillmere [FILE...]   the files (or folders) go into the list as if dropped
//        quillmere --version

#include "Form1.h"

#include "ProductIcon.h"

#include "convert/common/ArchiveProcess.h"
#include "convert/common/EngineProcess.h"
#include "convert/common/MessageTimeLimit.h"
#include "engine/automation/EngineApplication.h"
#include "support/LibraryMessages.h"
#include "support/QtFileDialogs.h"
#include "support/QtFolderBrowser.h"
#include "support/QtInputBoxes.h"
#include "support/QtMessageBoxes.h"
#include "support/SettingsStore.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QDir>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Closing the main window ends the program at once, also in the middle of a
// conversion run: every setting is saved when it changes, and a result is only
// ever renamed into place whole, so there is nothing to finish.
[[noreturn]] void endProgram()
{
    qm::EndProcessNow(0);
}

} // namespace

int main(int argc, char* argv[])
{
    // Answered before any window system is needed.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillmere %s\n", QUILL_VERSION);
        return 0;
    }
    // What libraries print of their own accord (libpng on a broken picture)
    // stays off the terminal unless the logging rules ask for it.
    qm::CaptureLibraryMessages();
    // The document engine's own process (EngineProcess.h): no window, no
    // window system.
    if (argc == 2 && std::strcmp(argv[1], qm::kEngineProcessArgument) == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication engine(argc, argv);
        return qm::RunEngineProcess();
    }
    // An Outlook archive's reader, in a process of its own (ArchiveProcess.h).
    if (argc >= 2 && (std::strcmp(argv[1], qm::kArchiveListArgument) == 0 ||
                      std::strcmp(argv[1], qm::kArchiveItemsArgument) == 0)) {
        QCoreApplication reader(argc, argv);
        if (std::strcmp(argv[1], qm::kArchiveItemsArgument) == 0)
            return qm::RunArchiveItemReader();
        return qm::RunArchiveLister(QCoreApplication::arguments().mid(2));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QUILL_VERSION));
    QApplication::setWindowIcon(qm::ProductIcon());

    qm::QtMessageBoxes boxes;
    qm::QtFileDialogs fileDialogs;
    qm::QtFolderBrowser folderBrowser;
    qm::QtInputBoxes inputBoxes;
    qm::SettingsStore settings;
    qm::automation::ClassRegistry registry;
    // Each message is opened and saved in the engine's own process, under the
    // time limit: a message that would hold the window for good is stopped.
    qm::automation::RegisterEngine(
        registry, qm::automation::RunningTable::forUser(),
        std::make_shared<qm::EngineProcessBackend>(QCoreApplication::applicationFilePath(),
                                                   QStringList{QString::fromLatin1(qm::kEngineProcessArgument)},
                                                   qm::DefaultMessageTimeoutSeconds));

    qm::Form1 form({boxes, fileDialogs, folderBrowser, inputBoxes, settings, registry,
                    QCoreApplication::applicationDirPath(), qm::TemporaryFolder(),
                    [](const QUrl& url) { QDesktopServices::openUrl(url); },
                    [] { return QRandomGenerator::global()->generateDouble(); }, endProgram, {},
                    QCoreApplication::applicationFilePath()});
    form.Form_Load();
    if (form.ended())
        return 1;
    boxes.setParent(&form);
    inputBoxes.setParent(&form);
    form.show();
    // Files to open arrive once the window is up, like a drop would.
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (!files.isEmpty()) {
        QTimer::singleShot(0, &form, [&form, files, folder = QDir::currentPath()] {
            form.OpenFiles(files, folder);
        });
    }
    return app.exec();
}
