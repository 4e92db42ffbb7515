#include "CommandLineConverter.h"

#include "BatchOptions.h"
#include "BatchPlan.h"
#include "BatchRun.h"
#include "JobSummary.h"
#include "LoadFile.h"
#include "ProgressLine.h"

#include "engine/output/Outputs.h"
#include "support/ApplicationError.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"
#include "support/LibraryMessages.h"
#include "support/TemporaryFolder.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>
#include <unistd.h>

namespace qm {

int RunCommandLine(const QStringList& arguments, const automation::ClassRegistry& registry,
                   QTextStream& out, QTextStream& err, const QString& workerProgram)
{
    BatchOptions options;
    QString error;
    if (!ParseBatchOptions(arguments, options, error)) {
        err << "quillmere-convert: " << error << "\n" << BatchUsage();
        return 2;
    }
    if (options.help) {
        out << BatchUsage();
        return 0;
    }
    if (options.listFormats) {
        for (const QString& name : engine::OutputFormatNames())
            out << name << "\n";
        return 0;
    }
    if (options.version) {
        out << "quillmere-convert " << QUILL_VERSION << "\n";
        return 0;
    }
    if (options.summarize)
        return SummarizeReports(options.files, options.expected, out, err);
    // The folder for the results is made when it is missing, with its parents.
    if (!options.list && !options.outputFolder.isEmpty() && !FolderExists(options.outputFolder) &&
        !QDir().mkpath(options.outputFolder)) {
        err << "quillmere-convert: " << options.outputFolder << ": the folder cannot be made"
            << (QFileInfo::exists(options.outputFolder) ? " (a file has that name)" : "") << "\n";
        return 2;
    }
    // The real program stops cleanly when told to (a scheduler's SIGTERM, Ctrl+C):
    // its workers end with it, and the exit status says which signal it was.
    std::unique_ptr<StopSignals> stopSignals;
    if (!workerProgram.isEmpty())
        stopSignals = std::make_unique<StopSignals>();
    // Outlook archives are read in processes of their own, as the workers are.
    options.readerProgram = workerProgram;
    // -v brings back what libraries print (their words are otherwise kept
    // from the terminal), in this process and in its workers.
    if (options.verbose) {
        const QByteArray rules = qgetenv("QT_LOGGING_RULES");
        qputenv("QT_LOGGING_RULES", (rules.isEmpty() ? QByteArray() : rules + ';') + "quillmere.libraries.info=true");
        QLoggingCategory::setFilterRules(QString::fromLocal8Bit(qgetenv("QT_LOGGING_RULES")).replace(u';', u'\n'));
    }
    // Every message is copied into the temporary folder first: without it,
    // each one would fail with a file the user never heard of.
    if (!options.list) {
        const QString temporary = TemporaryFolder();
        if (!TemporaryFolderUsable(temporary)) {
            err << "quillmere-convert: the folder for temporary copies does not exist or cannot be written: " << temporary
                << " (set TEMP to a folder you can write, or leave it unset)\n";
            return 2;
        }
    }
    QStringList inputs;
    if (!GatherInputs(options, inputs, error)) {
        err << "quillmere-convert: " << error << "\n";
        return 2;
    }
    // Sharding happens while planning: a file goes by its path as listed, a
    // mailbox's message by the mailbox's path and its place in it. The plan is
    // read as the batch goes, so a mailbox streams through.
    BatchPlanner plan(inputs, options);
    if (options.list) {
        PrintWorkItems(plan, out);
        return 0;
    }

    std::unique_ptr<QFile> report;
    if (!options.reportPath.isEmpty()) {
        // A slip of the shell (--report in/*.eml) must not cost a message.
        if (const QString clash = SideFileClash(options.reportPath, inputs, options); !clash.isEmpty()) {
            err << "quillmere-convert: --report " << options.reportPath << ": " << clash << "\n";
            return 2;
        }
        report = std::make_unique<QFile>(options.reportPath);
        if (!report->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "quillmere-convert: " << options.reportPath << ": cannot be written ("
                << report->errorString() << ")\n";
            return 2;
        }
    }
    std::unique_ptr<QFile> loadFile;
    std::unique_ptr<LoadFileWriter> loadFileWriter;
    if (!options.loadFile.isEmpty()) {
        if (const QString clash = SideFileClash(options.loadFile, inputs, options); !clash.isEmpty() &&
            !clash.startsWith(QLatin1String("exists and is not a report"))) {
            err << "quillmere-convert: --load-file " << options.loadFile << ": " << clash << "\n";
            return 2;
        }
        loadFile = std::make_unique<QFile>(options.loadFile);
        if (!loadFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            err << "quillmere-convert: " << options.loadFile << ": cannot be written (" << loadFile->errorString() << ")\n";
            return 2;
        }
        loadFileWriter = std::make_unique<LoadFileWriter>(*loadFile);
    }
    // The real program (with workers) looks at its terminals; a caller's streams are none.
    const bool program = !workerProgram.isEmpty();
    const ConsoleSetting console{program && ::isatty(STDOUT_FILENO) == 1, program && ::isatty(ProgramStandardError()) == 1,
                                 options.verbose, options.quiet};
    // Only the status line needs the total: a pass of its own over the inputs,
    // beside the batch, which starts at once.
    std::unique_ptr<BackgroundCount> total;
    if (ChooseConsoleOutput(console).statusLine)
        total = std::make_unique<BackgroundCount>([inputs, options](const std::atomic<bool>& stop) {
            return qint64(CountBatch(inputs, options, &stop));
        });
    BatchReporter reporter(out, err, report.get(), console, [&total] { return total ? total->value() : -1; });
    reporter.setLoadFile(loadFileWriter.get());
    int jobs = options.jobs > 0 ? options.jobs : std::max(1, QThread::idealThreadCount());
    // Stamps number on across the documents in input order, and a duplicate is
    // one of an earlier document: the documents are made one after another.
    if (options.combine && (!options.stampPrefix.isEmpty() || options.dedupe))
        jobs = 1;
    const int stoppedBy = RunBatch(plan, jobs, workerProgram, registry, reporter, stopSignals.get(), options.timeout);
    reporter.summary();
    if (stoppedBy)
        return 128 + stoppedBy;
    return reporter.failedCount() > 0 ? 1 : 0;
}

} // namespace qm
