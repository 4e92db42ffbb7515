/*
 * Runs the windowless conversion command. RunCommandLine parses the arguments into an output
 * folder and a file list, then calls ConvertOneFile for each file in turn. ConvertOneFile makes
 * the paths absolute, derives the result path with CommandLineOutputPath and rejects a missing
 * input outright. Otherwise it runs ConvertEntry with a CollectingMessageBoxes, and every box text
 * collected becomes one failure. oneLine flattens each text so a file's whole result fits on one
 * printed line.
 */
#include "CommandLineConverter.h"

#include "CollectingMessageBoxes.h"
#include "EntryConversion.h"

#include "support/ApplicationError.h"
#include "support/FileUtils.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"
#include "support/TemporaryFolder.h"

#include <QFileInfo>

namespace qm {

// The text is copied because replace changes its string. Turning "\r" into "\n" makes CRLF breaks
// yield empty pieces, which are then dropped. For example, "A\r\n\r\nB" becomes "A\n\n\n\nB",
// splits into "A", "", "", "", "B" and comes out as "A; B".
QString CollectingMessageBoxes::oneLine(const QString& text)
{
    QStringList parts;
    for (const QString& line : QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            parts << line.trimmed();
    }
    return parts.join(QStringLiteral("; "));
}

QString CommandLineOutputPath(const QString& input, const QString& outputFolder)
{
    const QString base = StripExtension(GetFileName(input));
    // An empty outputFolder means the input's own folder. Trailing separators are chopped, but a
    // lone separator is kept. For example, "/out//" gives "/out/a.rtf", and "/" gives "/a.rtf". A
    // folder that is still empty gives the bare "a.rtf".
    QString folder = outputFolder.isEmpty() ? GetFolderPath(input) : outputFolder;
    // Joined without CollapseBackslashes, which would print an absolute path here
    // with a doubled leading separator.
    while (folder.size() > 1 && folder.endsWith(kSeparator))
        folder.chop(1);
    if (folder.isEmpty())
        return base + QStringLiteral(".rtf");
    if (folder == kSeparator)
        return folder + base + QStringLiteral(".rtf");
    return folder + kSeparator + base + QStringLiteral(".rtf");
}

FileConversion ConvertOneFile(const QString& input, const QString& outputFolder,
                              const automation::ClassRegistry& registry)
{
    FileConversion result;
    // Paths are made absolute: the run's naming rules take a leading separator
    // for a network prefix, so a relative name must not reach them.
    result.input = QFileInfo(input).absoluteFilePath();
    // An empty outputFolder stays empty rather than becoming the working directory, so
    // CommandLineOutputPath still falls back to the input's folder.
    const QString folder = outputFolder.isEmpty() ? QString() : QFileInfo(outputFolder).absoluteFilePath();
    result.output = CommandLineOutputPath(result.input, folder);

    // The window converts a missing input into an empty document without a word;
    // here a missing input is a failure of its own.
    const QFileInfo info(result.input);
    if (!info.exists() || info.isDir()) {
        // Only the failure's description is kept, the same kind of plain text the collected boxes
        // contribute.
        result.failures << makeFailure(err::FileNotFound, result.input).description;
        return result;
    }

    CollectingMessageBoxes boxes;
    // The steps run under the window run's location name, with the collecting boxes in place of
    // real ones.
    GuardedSteps run(boxes, QString::fromUtf16(location::PushButton2_Click));
    // The temporary folder is the default one and the yield callback is empty, since there is no
    // window to keep responsive.
    ConvertEntry(run, result.input, result.output, EntryServices{registry, TemporaryFolder(), {}});
    // Every box shown during the conversion counts as a failure, whether it was a question or a
    // notice.
    for (const QString& text : boxes.texts)
        result.failures << CollectingMessageBoxes::oneLine(text);
    return result;
}

namespace {

void usage(QTextStream& err)
{
    err << "usage: quillmere-convert [-o DIR] FILE...\n"
           "Converts e-mail messages (.eml) into RTF documents, next to each FILE or into DIR.\n";
}

} // namespace

int RunCommandLine(const QStringList& arguments, const automation::ClassRegistry& registry,
                   QTextStream& out, QTextStream& err)
{
    QString outputFolder;
    QStringList files;
    bool options = true;
    // After "--" every argument is a file, even "-o" or "-x". A lone "-" is also a file. "-o"
    // takes the next argument as the folder even if it starts with '-'.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && (a == QLatin1String("-o") || a == QLatin1String("--output"))) {
            if (i + 1 >= arguments.size()) {
                usage(err);
                return 2;
            }
            outputFolder = arguments[++i];
        } else if (options && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            usage(out);
            return 0;
        } else if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            err << "quillmere-convert: unknown option " << a << "\n";
            usage(err);
            return 2;
        } else {
            files << a;
        }
    }
    // With no file named, the command prints usage and returns 2 before converting anything.
    if (files.isEmpty()) {
        usage(err);
        return 2;
    }
    // The folder is checked once up front, so a wrong -o converts no file at all.
    if (!outputFolder.isEmpty() && !FolderExists(outputFolder)) {
        err << "quillmere-convert: " << outputFolder
            << ": Folder does not exist. Please select another folder.\n";
        return 2;
    }

    bool anyFailed = false;
    // Files are converted in the order given. Failures are printed on out like successes, and each
    // line is flushed as it is written.
    for (const QString& file : files) {
        const FileConversion result = ConvertOneFile(file, outputFolder, registry);
        if (result.ok()) {
            out << result.output << "\n";
        } else {
            anyFailed = true;
            out << result.input << ": " << result.failures.join(QStringLiteral(" | ")) << "\n";
        }
        out.flush();
    }
    return anyFailed ? 1 : 0;
}

} // namespace qm
