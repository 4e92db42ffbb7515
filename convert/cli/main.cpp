// quillmere-convert: converts messages without a window (--help tells how).
#include "convert/common/ArchiveProcess.h"
#include "convert/batch/BatchWorker.h"
#include "convert/batch/CommandLineConverter.h"
#include "convert/common/EngineProcess.h"
#include "engine/automation/EngineApplication.h"
#include "support/LibraryMessages.h"

#include <QGuiApplication>
#include <QHashFunctions>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The command prints one line per file; Qt's own remarks about the documents it
// lays out (odd font sizes in a message, say) would only get in the way. The
// program's own log is printed when asked for (its categories are quiet unless
// QT_LOGGING_RULES enables them).
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* category = context.category ? context.category : "";
    if (std::strncmp(category, "quillmere.", 10) == 0)
        dprintf(qm::ProgramStandardError(), "%s: %s\n", category, qPrintable(text));
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        dprintf(qm::ProgramStandardError(), "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv)
{
    // The same input gives the same bytes on every run (a re-run of a task can
    // be checked by checksum): Qt's OpenDocument writer numbers its styles in
    // the order of a hash, which a random seed would change from run to run.
    QHashSeed::setDeterministicGlobalSeed();
    qInstallMessageHandler(quietMessages);
    // What libraries print of their own accord (libpng on a broken picture) is
    // shown only when asked for (-v).
    qm::CaptureLibraryMessages();
    // An Outlook archive's reader, in a process of its own (ArchiveProcess.h):
    // it lays out nothing, so it starts without the application's font set-up.
    if (argc >= 2 && (std::strcmp(argv[1], qm::kArchiveListArgument) == 0 ||
                      std::strcmp(argv[1], qm::kArchiveItemsArgument) == 0)) {
        QCoreApplication reader(argc, argv);
        const int status = std::strcmp(argv[1], qm::kArchiveItemsArgument) == 0
                               ? qm::RunArchiveItemReader()
                               : qm::RunArchiveLister(QCoreApplication::arguments().mid(2));
        qm::EndProcessNow(status);
    }
    // The engine lays out text and images but never shows anything.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    int status = 0;
    {
        qm::automation::ClassRegistry registry;
        qm::automation::RegisterEngine(registry, qm::automation::RunningTable::forUser());
        if (arguments == QStringList{QString::fromLatin1(qm::kEngineProcessArgument)})
            return qm::RunEngineProcess();
        if (arguments == QStringList{QStringLiteral("--worker")}) {
            status = qm::RunBatchWorker(registry);
        } else {
            // The workers are this program again, so a crash on one message ends
            // only the worker that was converting it.
            QTextStream out(stdout);
            // The program's own words go to the real standard error.
            FILE* programError = fdopen(::dup(qm::ProgramStandardError()), "w");
            QTextStream err(programError ? programError : stderr);
            status = qm::RunCommandLine(arguments, registry, out, err, QCoreApplication::applicationFilePath());
        }
    }
    // Every result and report is written and nothing of the run is left on disk
    // (the registry's entry in the table of running engines went with it): the
    // application's own teardown, which reads the whole font configuration only
    // to free it again, is left to the system.
    qm::EndProcessNow(status);
}
