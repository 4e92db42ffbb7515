#pragma once
// What quillmere-convert is asked to do: its command line.

#include "convert/common/MessageTimeLimit.h"

#include <QString>
#include <QStringList>

namespace qm {

struct BatchOptions {
    QString outputFolder;     // -o: all results there; empty: next to each input
    QStringList files;        // the inputs named on the command line
    QString recursiveFolder;  // -r: every file of `extension` in this folder tree
    QString extension = QStringLiteral("eml");
    QString filesFrom;        // --files-from: one path a line ("-": standard input)
    int jobs = 0;             // -j: workers; 0 means one per processor
    int timeout = DefaultMessageTimeoutSeconds; // --timeout: seconds a message may take in a worker; 0: no limit
    bool skipExisting = false;
    bool mbox = false;        // --mbox: every input file is an mbox
    QString reportPath;       // --report: one JSON object per input
    QString format;           // --format: a name of the output formats' table (the first when not given)
    QString page;             // --page: a4 or letter; empty: the paper of the locale
    QString attachments = QStringLiteral("list"); // --attachments: list, extract, append or embed
    int shard = 0;            // --shard K/N: K in 1..N; 0 takes every input
    int shards = 0;
    bool combine = false;     // --combine: one PDF per mailbox, one of the message files
    QString stampPrefix;      // --stamp: every page of the combined documents stamped PREFIX000001...; empty: none
    qint64 stampStart = 1;    // --stamp-start: the first page's number
    QString loadFile;         // --load-file: a CSV row per message
    bool dedupe = false;      // --dedupe: a message shown once in the combined documents
    bool list = false;        // --list: print the work items, convert nothing
    qint64 maxSize = 0;       // --max-size: larger messages are skipped; 0: no limit
    bool summarize = false;   // --summarize: the inputs are reports to sum up
    QString expected;         // --expected: the --list of the whole job, for --summarize
    bool verbose = false;     // -v: result paths also on a terminal
    bool quiet = false;       // -q: only failures and the summary
    bool help = false;
    bool version = false;
    bool worker = false;      // internal: converts the jobs its coordinator sends
    QString readerProgram;    // internal: the program whose processes read Outlook archives; empty: this process
    bool listFormats = false; // internal: the format names, one a line (for the shell's completion)
};

// Parses the arguments (without the program name). On a usage error returns
// false and says why in `error`.
bool ParseBatchOptions(const QStringList& arguments, BatchOptions& options, QString& error);

// The usage text.
QString BatchUsage();

} // namespace qm
