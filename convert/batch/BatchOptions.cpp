/*
 * Defines the batch command's options once, in optionList, which feeds both the help text built by
 * BatchUsage and the parser in ParseBatchOptions. ParseBatchOptions fills BatchOptions one field
 * at a time and validates each value and each combination in a fixed order. It stops at the first
 * problem, leaving a message in error and returning false. The hidden --worker and --list-formats
 * options are parsed but never listed in the help. The default format comes from the first entry
 * of the output-format table.
 */
#include "BatchOptions.h"

#include "engine/document/PageSetup.h"
#include "engine/output/Outputs.h"

#include "Sharding.h"

#include <QCommandLineParser>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace qm {

namespace {

// "a, b or c".
QString oneOf(const QStringList& names)
{
    // With fewer than two names, the join gives the single name as it is, or "" for none.
    if (names.size() < 2)
        return names.join(QString());
    // All but the last name are joined with ", ", then " or " and the last name. For example,
    // {"a", "b", "c"} gives "a, b or c".
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + names.last();
}

// The output formats as the table has them, the default first.
QString formatChoices()
{
    QStringList names = engine::OutputFormatNames();
    // The first name is marked as the default. ParseBatchOptions likewise falls back to the first
    // entry of OutputFormats() when --format is absent.
    if (!names.isEmpty())
        names.first() += QStringLiteral(" (default)");
    return oneOf(names);
}

// Each entry gives the names, the description and, for options that take a value, the value's
// name. An entry without a value name is a flag. The help text lists the options in this order.
QList<QCommandLineOption> optionList()
{
    return {
        {{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("Write every result into DIR."), QStringLiteral("DIR")},
        {{QStringLiteral("j"), QStringLiteral("jobs")}, QStringLiteral("Convert with N workers (default: one per processor)."), QStringLiteral("N")},
        {QStringLiteral("timeout"),
         QStringLiteral("Stop a message that takes longer than SECONDS and go on with a new worker (default: %1; 0: no limit).")
             .arg(DefaultMessageTimeoutSeconds),
         QStringLiteral("SECONDS")},
        {{QStringLiteral("r"), QStringLiteral("recursive")}, QStringLiteral("Convert every file of the extension in the folder tree DIR."), QStringLiteral("DIR")},
        {QStringLiteral("ext"), QStringLiteral("The extension --recursive looks for (default: eml)."), QStringLiteral("EXT")},
        {QStringLiteral("files-from"), QStringLiteral("Read input paths from FILE, one a line (- for standard input)."), QStringLiteral("FILE")},
        {QStringLiteral("mbox"), QStringLiteral("Read every input file as an mbox mailbox (found by its content otherwise).")},
        {QStringLiteral("skip-existing"), QStringLiteral("Leave inputs whose result exists and is newer than the input.")},
        {QStringLiteral("report"), QStringLiteral("Write one JSON object per input to FILE as each finishes."), QStringLiteral("FILE")},
        {QStringLiteral("format"), QStringLiteral("Write FORMAT: %1.").arg(formatChoices()), QStringLiteral("FORMAT")},
        {QStringLiteral("attachments"),
         QStringLiteral("What becomes of attachments: list (default: named in the document), extract (saved into "
                        "RESULT-attachments/ beside the result), append (shown after the body) or embed (inside "
                        "a pdf or pdfa result)."),
         QStringLiteral("MODE")},
        {QStringLiteral("page"), QStringLiteral("Paper of the formats with pages: %1 (default: the locale's).")
                                     .arg(oneOf(engine::PaperNames())),
         QStringLiteral("PAPER")},
        {QStringLiteral("shard"), QStringLiteral("Take only shard K of N of the messages (by a hash of each path and place); "
                                                 "auto reads it from a Slurm array or a Kubernetes indexed job."),
         QStringLiteral("K/N")},
        {QStringLiteral("combine"), QStringLiteral("With --format pdf or pdfa: one document per mailbox (MAILBOX.pdf), and one "
                                                   "of the message files given (named after the --recursive folder, or "
                                                   "messages.pdf), with bookmarks and a page of contents.")},
        {QStringLiteral("stamp"), QStringLiteral("With --combine: stamp every page PREFIX000001 and on, across the run's "
                                                 "documents in input order; the page labels carry the same numbers."),
         QStringLiteral("PREFIX")},
        {QStringLiteral("stamp-start"), QStringLiteral("The number of the first page --stamp stamps (default: 1)."), QStringLiteral("N")},
        {QStringLiteral("load-file"), QStringLiteral("Write a CSV row per message to FILE: document, pages or stamps, folder, "
                                                     "from, to, cc, date, subject, Message-ID, attachments, SHA-256, duplicate."),
         QStringLiteral("FILE")},
        {QStringLiteral("dedupe"), QStringLiteral("With --combine: show a message once when its Message-ID and body (or, without "
                                                  "a Message-ID, its header fields and body) are those of an earlier one.")},
        {QStringLiteral("list"), QStringLiteral("Print the work items (input, place, output) as JSON lines; convert nothing.")},
        {QStringLiteral("max-size"), QStringLiteral("Skip messages larger than BYTES (with K, M or G: KiB, MiB, GiB)."),
         QStringLiteral("BYTES")},
        {QStringLiteral("summarize"), QStringLiteral("Sum up the reports named as inputs (of many shards, say): counts by "
                                                     "status, failures, and, with --expected, items missing or done twice.")},
        {QStringLiteral("expected"), QStringLiteral("The --list of the whole job, for --summarize."), QStringLiteral("FILE")},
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
        "Converts e-mail messages (.eml files, Outlook .msg files, mbox files, Maildir folders) into\n"
        "RTF documents (or another --format), next to each input or into one folder.\n"
        "The messages of a mailbox go into a folder named after it, as NNNNN-subject.rtf (or the\n"
        "extension of the format).\n\nOptions:\n");
    // One-letter names get "-" and longer ones "--", followed by the value name. For example, the
    // output option reads "-o, --output DIR". The left column is padded to 24 characters;
    // leftJustified does not cut a longer one, which pushes its description further right.
    for (const QCommandLineOption& o : optionList()) {
        QStringList names;
        for (const QString& n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QLatin1Char(' ') + o.valueName();
        text += QStringLiteral("  %1%2\n").arg(left.leftJustified(24), o.description());
    }
    // The 128 + N statuses describe what a run stopped by a signal returns.
    text += QStringLiteral("\nExit status: 0 all converted, 1 some failed, 2 wrong usage, 128 + N stopped by signal N\n"
                           "(143 SIGTERM, 130 SIGINT).\n");
    return text;
}

bool ParseBatchOptions(const QStringList& arguments, BatchOptions& options, QString& error)
{
    QCommandLineParser parser;
    // Options may follow file names, as in "a.eml -o out".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(optionList());
    // --worker and --list-formats are parsed like any option but carry HiddenFromHelp. They are
    // also absent from optionList, so BatchUsage never prints them.
    QCommandLineOption worker(QStringLiteral("worker"));
    worker.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(worker);
    QCommandLineOption listFormats(QStringLiteral("list-formats"));
    listFormats.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(listFormats);
    // The parser takes the first argument as the program name, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("quillmere-convert")} + arguments)) {
        error = parser.errorText();
        return false;
    }
    options.help = parser.isSet(QStringLiteral("help"));
    options.version = parser.isSet(QStringLiteral("version"));
    options.worker = parser.isSet(worker);
    options.listFormats = parser.isSet(listFormats);
    // The default format is set before --format is read. The checks below that depend on the
    // format therefore always see a table id.
    options.format = engine::OutputFormats().first().id;
    options.outputFolder = parser.value(QStringLiteral("output"));
    options.recursiveFolder = parser.value(QStringLiteral("recursive"));
    options.filesFrom = parser.value(QStringLiteral("files-from"));
    options.skipExisting = parser.isSet(QStringLiteral("skip-existing"));
    options.mbox = parser.isSet(QStringLiteral("mbox"));
    options.reportPath = parser.value(QStringLiteral("report"));
    options.files = parser.positionalArguments();
    options.verbose = parser.isSet(QStringLiteral("verbose"));
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    // The two output modes are checked before any value, so this conflict is reported first.
    if (options.verbose && options.quiet) {
        error = QStringLiteral("--verbose and --quiet exclude each other");
        return false;
    }
    if (parser.isSet(QStringLiteral("ext"))) {
        // A leading dot is dropped, so ".eml" becomes "eml". An extension that is then empty (as
        // "." would be) or that contains '/' is rejected.
        options.extension = parser.value(QStringLiteral("ext"));
        if (options.extension.startsWith(QLatin1Char('.')))
            options.extension.remove(0, 1);
        if (options.extension.isEmpty() || options.extension.contains(QLatin1Char('/'))) {
            error = QStringLiteral("--ext needs an extension such as eml");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("format"))) {
        // Lowercased so that "PDF" matches the table's ids.
        options.format = parser.value(QStringLiteral("format")).toLower();
        if (!engine::OutputFormatNamed(options.format)) {
            error = QStringLiteral("--format needs %1").arg(oneOf(engine::OutputFormatNames()));
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("attachments"))) {
        options.attachments = parser.value(QStringLiteral("attachments")).toLower();
        if (!engine::AttachmentModeNamed(options.attachments)) {
            error = QStringLiteral("--attachments needs %1").arg(oneOf(engine::AttachmentModeNames()));
            return false;
        }
        // --format has been handled already, so embed is checked against the format actually
        // chosen or the default one.
        const engine::OutputFormat* format = engine::OutputFormatNamed(options.format);
        if (options.attachments == u"embed" && !format->embedsFiles) {
            // The error names every format that can embed files, taken from the table rather than
            // written out.
            QStringList embedding;
            for (const engine::OutputFormat& f : engine::OutputFormats())
                if (f.embedsFiles)
                    embedding << f.id;
            error = QStringLiteral("--attachments embed needs --format %1 (a %2 result cannot hold files)")
                        .arg(oneOf(embedding), format->id);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("page"))) {
        // The paper name is lowercased and must be one of PaperNames().
        options.page = parser.value(QStringLiteral("page")).toLower();
        if (!engine::PaperNames().contains(options.page)) {
            error = QStringLiteral("--page needs %1").arg(oneOf(engine::PaperNames()));
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        // toInt sets ok to false for text that is not a number. The accepted range is 1 to 1024
        // workers.
        options.jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || options.jobs < 1 || options.jobs > 1024) {
            error = QStringLiteral("--jobs needs a number from 1 to 1024");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        // 0 turns the limit off. Anything above a day (86400 seconds) or below 0 is rejected.
        options.timeout = parser.value(QStringLiteral("timeout")).toInt(&ok);
        if (!ok || options.timeout < 0 || options.timeout > 86400) {
            error = QStringLiteral("--timeout needs a number of seconds from 0 (no limit) to 86400");
            return false;
        }
    }
    options.combine = parser.isSet(QStringLiteral("combine"));
    options.stampPrefix = parser.value(QStringLiteral("stamp"));
    options.loadFile = parser.value(QStringLiteral("load-file"));
    options.dedupe = parser.isSet(QStringLiteral("dedupe"));
    // This check runs after format validation, so a misspelled --format is reported as that rather
    // than as a --combine error.
    if (options.combine && options.format != u"pdf" && options.format != u"pdfa") {
        error = QStringLiteral("--combine needs --format pdf or pdfa");
        return false;
    }
    // --dedupe counts here as a stamp-like option: any of the three without --combine is an error.
    if ((parser.isSet(QStringLiteral("stamp")) || parser.isSet(QStringLiteral("stamp-start")) || options.dedupe) &&
        !options.combine) {
        error = QStringLiteral("--stamp, --stamp-start and --dedupe need --combine");
        return false;
    }
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9_.-]{0,20}$"));
    // The pattern would accept an empty prefix, so an empty value is rejected separately.
    if (parser.isSet(QStringLiteral("stamp")) && (options.stampPrefix.isEmpty() || !prefix.match(options.stampPrefix).hasMatch())) {
        error = QStringLiteral("--stamp needs a prefix of up to 20 letters, digits, '.', '_' or '-', such as QM");
        return false;
    }
    if (parser.isSet(QStringLiteral("stamp-start"))) {
        bool ok = false;
        // The start must be from 0 to 999999, the largest six-digit stamp.
        options.stampStart = parser.value(QStringLiteral("stamp-start")).toLongLong(&ok);
        if (!ok || options.stampStart < 0 || options.stampStart > 999999) {
            error = QStringLiteral("--stamp-start needs a number from 0 to 999999");
            return false;
        }
    }
    options.list = parser.isSet(QStringLiteral("list"));
    options.summarize = parser.isSet(QStringLiteral("summarize"));
    options.expected = parser.value(QStringLiteral("expected"));
    if (parser.isSet(QStringLiteral("max-size"))) {
        // Case is ignored and the value is trimmed, so " 50m" is read as 50M. The unit sets a
        // shift: K is 10, M is 20, G is 30 and no unit is 0. For example, "50M" gives 50 << 20 =
        // 52428800 bytes.
        static const QRegularExpression size(QStringLiteral("^(\\d+)([KMG]?)$"), QRegularExpression::CaseInsensitiveOption);
        const auto m = size.match(parser.value(QStringLiteral("max-size")).trimmed());
        const QString unit = m.captured(2).toUpper();
        const int shift = unit == u"K" ? 10 : unit == u"M" ? 20 : unit == u"G" ? 30 : 0;
        bool ok = m.hasMatch();
        const qint64 base = ok ? m.captured(1).toLongLong(&ok) : 0;
        // Capping the base at 2^(62 - shift) keeps base << shift no larger than 2^62, so the shift
        // cannot overflow. A digit string too long for a 64-bit number makes toLongLong fail,
        // which also leads here.
        if (!ok || base < 1 || base > (qint64(1) << (62 - shift))) {
            error = QStringLiteral("--max-size needs a size in bytes such as 50000000 or 50M");
            return false;
        }
        options.maxSize = base << shift;
    }
    if (parser.isSet(QStringLiteral("shard")) &&
        parser.value(QStringLiteral("shard")).startsWith(QStringLiteral("auto"))) {
        // The process environment is copied into a plain hash for ShardFromEnvironment.
        QHash<QString, QString> environment;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& key : system.keys())
            environment.insert(key, system.value(key));
        const QString spec = parser.value(QStringLiteral("shard"));
        // Only "auto" and "auto/..." reach ShardFromEnvironment. A value such as "automatic" is
        // rejected. The general message is used only when ShardFromEnvironment left error empty.
        if ((spec != u"auto" && !spec.startsWith(u"auto/")) ||
            !ShardFromEnvironment(spec, environment, options.shard, options.shards, error)) {
            if (error.isEmpty())
                error = QStringLiteral("--shard needs K/N, auto or auto/N");
            return false;
        }
    } else if (parser.isSet(QStringLiteral("shard"))) {
        // Only digits around one '/' match. A value that does not match gives 0/0, which fails the
        // range check, as do digits too long for toInt. For example, "2/4" is shard 2 of 4, while
        // "5/4" and "0/4" are rejected.
        static const QRegularExpression form(QStringLiteral("^(\\d+)/(\\d+)$"));
        const auto m = form.match(parser.value(QStringLiteral("shard")));
        options.shard = m.hasMatch() ? m.captured(1).toInt() : 0;
        options.shards = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (options.shards < 1 || options.shard < 1 || options.shard > options.shards) {
            error = QStringLiteral("--shard needs K/N with 1 <= K <= N, such as 1/4");
            return false;
        }
    }
    // An input is needed unless the run only shows help or the version, lists formats, or serves
    // as a worker. --summarize takes its reports from the positional files, so it also needs some.
    if (!options.help && !options.version && !options.worker && !options.listFormats && options.files.isEmpty() &&
        options.recursiveFolder.isEmpty() && options.filesFrom.isEmpty()) {
        error = QStringLiteral("no input: name files, or use --recursive or --files-from");
        return false;
    }
    return true;
}

} // namespace qm
