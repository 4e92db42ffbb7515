/*
 * Defines the batch converter's command-line options in one table, which both prints the help text
 * and drives the parser. ParseBatchOptions parses the arguments into a BatchOptions and checks
 * every value that has a fixed form. It stops at the first bad value, puts a message in error and
 * returns false. BatchUsage builds the help from the same table, so every listed option is one the
 * parser accepts. A worker flag is accepted as well but left out of the help.
 */
#include "BatchOptions.h"

#include "engine/formats/DocumentFormats.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace qm {

namespace {

// Each entry holds the names, the description and, for an option that takes an argument, a value
// name; an entry without a value name is a plain flag.
QList<QCommandLineOption> optionList()
{
    return {
        {{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Write every result into DIR."), QStringLiteral("DIR")},
        {{QStringLiteral("j"), QStringLiteral("jobs")}, QStringLiteral("Convert with N workers (default: one per processor)."), QStringLiteral("N")},
        {{QStringLiteral("r"), QStringLiteral("recursive")}, QStringLiteral("Convert every file of the extension in the folder tree DIR."), QStringLiteral("DIR")},
        {QStringLiteral("ext"), QStringLiteral("The extension --recursive looks for (default: eml)."), QStringLiteral("EXT")},
        {QStringLiteral("files-from"), QStringLiteral("Read input paths from FILE, one a line (- for standard input)."), QStringLiteral("FILE")},
        {QStringLiteral("mbox"), QStringLiteral("Read every input file as an mbox mailbox (found by its content otherwise).")},
        {QStringLiteral("skip-existing"), QStringLiteral("Leave inputs whose result exists and is newer than the input.")},
        {QStringLiteral("report"), QStringLiteral("Write one JSON object per input to FILE as each finishes."), QStringLiteral("FILE")},
        {QStringLiteral("format"), QStringLiteral("Write FORMAT: rtf (default), pdf, odt, html or txt."), QStringLiteral("FORMAT")},
        {QStringLiteral("page"), QStringLiteral("Paper of RTF and PDF: a4 or letter (default: the locale's)."), QStringLiteral("PAPER")},
        {QStringLiteral("shard"), QStringLiteral("Take only shard K of N of the inputs (by a hash of each path)."), QStringLiteral("K/N")},
        {{QStringLiteral("v"), QStringLiteral("verbose")}, QStringLiteral("Print each result's path also when standard output is a terminal.")},
        {{QStringLiteral("q"), QStringLiteral("quiet")}, QStringLiteral("Print only failures and the summary.")},
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")},
        {QStringLiteral("version"), QStringLiteral("Show the version.")},
    };
}

} // namespace

QString BatchUsage()
{
    QString text = QStringLiteral(
        "Usage: quillmere-convert [options] [FILE|MAILBOX...]\n"
        "Converts e-mail messages (.eml files, mbox files, Maildir folders) into RTF documents\n"
        "(or PDF, OpenDocument text, HTML or plain text), next to each input or into one folder.\n"
        "The messages of a mailbox go into a folder named after it, as NNNNN-subject.rtf (or the\n"
        "extension of the format).\n\nOptions:\n");
    // A single-letter name gets one dash and a longer name two, so {"o", "output"} with DIR prints
    // as "-o, --output DIR".
    for (const QCommandLineOption& o : optionList()) {
        QStringList names;
        for (const QString& n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QLatin1Char(' ') + o.valueName();
        // leftJustified pads to 24 columns but never cuts, so a longer left part pushes its
        // description further right.
        text += QStringLiteral("  %1%2\n").arg(left.leftJustified(24), o.description());
    }
    text += QStringLiteral("\nExit status: 0 all converted, 1 some failed, 2 wrong usage, 128 + N stopped by signal N\n"
                           "(143 SIGTERM, 130 SIGINT).\n");
    return text;
}

bool ParseBatchOptions(const QStringList& arguments, BatchOptions& options, QString& error)
{
    QCommandLineParser parser;
    // With ParseAsOptions, options written after a file name are still read as options, as in
    // "a.eml -o out".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(optionList());
    // The worker option is parsed but hidden from BatchUsage, and a worker run needs no input.
    QCommandLineOption worker(QStringLiteral("worker"));
    worker.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(worker);
    // parse takes its first element as the program name, so one is put in front of the arguments.
    if (!parser.parse(QStringList{QStringLiteral("quillmere-convert")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.worker = parser.isSet(worker);
    options.outputFolder = parser.value(QStringLiteral("output"));
    options.recursiveFolder = parser.value(QStringLiteral("recursive"));
    options.filesFrom = parser.value(QStringLiteral("files-from"));
    options.skipExisting = parser.isSet(QStringLiteral("skip-existing"));
    options.mbox = parser.isSet(QStringLiteral("mbox"));
    options.reportPath = parser.value(QStringLiteral("report"));
    options.files = parser.positionalArguments();
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    if (options.verbose && options.quiet) {
        error = QStringLiteral("--verbose and --quiet exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("ext"))) {
        options.extension = parser.value(QStringLiteral("ext"));
        // A leading dot is dropped, so ".eml" and "eml" mean the same; "." alone becomes empty and
        // is refused, as is any value containing a slash.
        if (options.extension.startsWith(QLatin1Char('.')))
            options.extension.remove(0, 1);
        if (options.extension.isEmpty() || options.extension.contains(QLatin1Char('/'))) {
            error = QStringLiteral("--ext needs an extension such as eml");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("format"))) {
        // The value is lowercased before the check, so "PDF" is accepted and stored as "pdf".
        options.format = parser.value(QStringLiteral("format")).toLower();
        if (!engine::SaveFormatFromExtension(options.format)) {
            error = QStringLiteral("--format needs rtf, pdf, odt, html or txt");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("page"))) {
        options.page = parser.value(QStringLiteral("page")).toLower();
        if (options.page != u"a4" && options.page != u"letter") {
            error = QStringLiteral("--page needs a4 or letter");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        options.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        // toInt fails on text such as "4x" or an empty value, so those are refused along with
        // numbers outside 1 to 1024.
        if (!ok || options.jobs < 1 || options.jobs > 1024) {
            error = QStringLiteral("--jobs needs a number from 1 to 1024");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("shard"))) {
        // Only digits, a slash and digits match. Any other form leaves shard and shards at 0 and
        // fails the check, and so does a number too large for toInt, which then gives 0. "2/4"
        // passes; "0/4" and "5/4" do not.
        static const QRegularExpression form(QStringLiteral("^(\\d+)/(\\d+)$"));
        const auto m = form.match(parser.value(QStringLiteral("shard")));
        options.shard = m.hasMatch() ? m.captured(1).toInt() : 0;
        options.shards = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (options.shards < 1 || options.shard < 1 || options.shard > options.shards) {
            error = QStringLiteral("--shard needs K/N with 1 <= K <= N, such as 1/4");
            return false;
        }
    }
    // Help, version and worker runs need no input; every other run needs at least one named file,
    // a recursive folder or a list file.
    if (!options.help && !options.version && !options.worker && options.files.isEmpty() &&
        options.recursiveFolder.isEmpty() && options.filesFrom.isEmpty()) {
        error = QStringLiteral("no input: name files, or use --recursive or --files-from");
        return false;
    }
    return true;
}

} // namespace qm
