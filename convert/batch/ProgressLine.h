#pragma once
// What quillmere-convert shows while a batch runs: whether each result's path is
// printed, and the status line it draws on a terminal ("1/600 done,
// 91 messages/s, 0 min 6 s left"), which never grows wider than the terminal.

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace qm {

// Where the two output streams go and what the command line asked for.
struct ConsoleSetting {
    bool outTerminal = false; // standard output is a terminal
    bool errTerminal = false; // standard error is a terminal
    bool verbose = false;     // -v
    bool quiet = false;       // -q
};

struct ConsoleChoice {
    bool printPaths = true;  // each result's path on standard output
    bool statusLine = false; // the status line on standard error
};

// A person at a terminal sees the status line, not thousands of paths scrolling
// past it: the paths stay off a terminal that also shows the line, unless -v
// asks for them. A pipe or a file gets them as ever. -q keeps only failures and
// the summary. When standard error is no terminal, nothing is drawn and the
// paths are printed.
ConsoleChoice ChooseConsoleOutput(const ConsoleSetting& setting);

// The columns of the terminal on fd: its window size, else $COLUMNS, else 80.
int TerminalColumns(int fd);

// The status line in at most columns - 1 characters (writing the last column
// makes some terminals wrap): "done/total done, rate messages/s, time left";
// with a total below 0 (not known yet) the count alone, "done done, rate
// messages/s". Parts are left off from the end until it fits, down to the bare
// count; a number is never cut, so a terminal too narrow for it gets nothing.
QString StatusLineText(qint64 done, qint64 total, double perSecond, int columns);

// Draws the status line on a terminal and clears it before other text is
// written, so failures and the summary never mix with it.
class ProgressLine {
public:
    // total: the number of entries, or -1 while it is not known; columns: the
    // terminal's width, asked before each drawing (the window may be resized).
    ProgressLine(QTextStream& err, std::function<qint64()> total, std::function<int()> columns);

    // Shows `done` entries; at most five times a second unless force.
    void update(qint64 done, bool force = false);
    // Removes the line: the cursor is at the start of an empty line.
    void clear();

private:
    QTextStream& err_;
    std::function<qint64()> total_;
    std::function<int()> columns_;
    QElapsedTimer clock_;
    qint64 lastDrawn_ = -1; // milliseconds on clock_ of the last drawing
    qsizetype shown_ = 0;   // characters of the line on the terminal
};

// Everything the batch writes while it runs, as ChooseConsoleOutput decides:
// result paths on `out`, failures, the status line and the summary on `err`.
class BatchConsole {
public:
    // total as for ProgressLine; columns: the width of the terminal on `err`.
    BatchConsole(QTextStream& out, QTextStream& err, const ConsoleSetting& setting,
                 std::function<qint64()> total = {}, std::function<int()> columns = {});

    void result(const QString& path);   // a result's path, if paths are printed
    void failure(const QString& line);  // "FILE: reason"
    void progress(qint64 done);         // the status line, if drawn
    void summary(const QString& line);  // the last line; the status line is gone

private:
    void beforeTerminalText();

    QTextStream& out_;
    QTextStream& err_;
    ConsoleSetting setting_;
    ConsoleChoice choice_;
    std::unique_ptr<ProgressLine> line_; // when the status line is drawn
    bool redraw_ = false;                // cleared for other text: drawn again at once
};

// A count that runs on a thread of its own, so the batch and its status line
// start at once; value() is -1 until it is done. Waits for the count when
// destroyed.
class BackgroundCount {
public:
    // `count` looks at its flag now and then and gives up when it is set: the
    // count is dropped (and waited for) when the batch ends before it is done.
    explicit BackgroundCount(std::function<qint64(const std::atomic<bool>& stop)> count);
    ~BackgroundCount();
    qint64 value();

private:
    std::atomic<bool> stop_{false};
    std::future<qint64> result_;
    qint64 value_ = -1;
};

} // namespace qm
