/*
 * Decides what the batch console shows and draws the status line. ChooseConsoleOutput picks paths
 * and the status line from the streams' setting. BatchConsole builds a ProgressLine only when the
 * line is chosen, clears it before a failure, the summary or a path written to a terminal, and has
 * the next progress call redraw it at once. ProgressLine draws at most once per 200 ms, takes the
 * rate from the time since it was built and fits the text with StatusLineText. BackgroundCount
 * supplies the total from another thread once that count is done.
 */
#include "ProgressLine.h"

#include "support/LibraryMessages.h"

#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

namespace qm {

ConsoleChoice ChooseConsoleOutput(const ConsoleSetting& setting)
{
    ConsoleChoice choice;
    choice.statusLine = setting.errTerminal && !setting.quiet;
    // With both streams on terminals and no -v, paths are dropped; when either one is no terminal
    // they print, so output sent to a file with err on a terminal gets the paths and the line.
    choice.printPaths = !setting.quiet && (setting.verbose || !(setting.outTerminal && setting.errTerminal));
    return choice;
}

int TerminalColumns(int fd)
{
    winsize size{};
    // The ioctl fails when fd is no terminal, and a reported width of 0 is ignored too; both fall
    // through to COLUMNS.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    return ok && columns > 0 ? columns : 80;
}

namespace {

QString timeLeft(qint64 seconds)
{
    // 125 seconds gives "2 min 5 s left"; 3725 gives "1 h 2 min left", the seconds dropped.
    return seconds >= 3600 ? QStringLiteral("%1 h %2 min left").arg(seconds / 3600).arg((seconds % 3600) / 60)
                           : QStringLiteral("%1 min %2 s left").arg(seconds / 60).arg(seconds % 60);
}

} // namespace

QString StatusLineText(qint64 done, qint64 total, double perSecond, int columns)
{
    // The longest first; the shorter forms leave off parts from the end, and a
    // number is never cut.
    QStringList parts;
    parts << (total >= 0 ? QStringLiteral("%1/%2 done").arg(done).arg(total) : QStringLiteral("%1 done").arg(done));
    // The rate and time left need a done entry and a positive rate, so the first drawing shows
    // only the count.
    if (done > 0 && perSecond > 0) {
        parts << QStringLiteral("%1 messages/s").arg(perSecond, 0, 'f', 0);
        if (total >= 0)
            parts << timeLeft(qint64(double(std::max<qint64>(0, total - done)) / perSecond));
    }
    QStringList forms;
    // With done 5, total 600 and three parts, the forms are the full line, the first two parts,
    // "5/600 done", "5/600", then "5"; the first that fits is returned.
    for (qsizetype n = parts.size(); n > 0; --n)
        forms << parts.mid(0, n).join(QStringLiteral(", "));
    if (total >= 0)
        forms << QStringLiteral("%1/%2").arg(done).arg(total);
    forms << QString::number(done);
    const qsizetype room = columns - 1;
    for (const QString& form : forms) {
        if (form.size() <= room)
            return form;
    }
    // Empty when even the bare count is too wide: columns 1 leaves room 0.
    return {};
}

ProgressLine::ProgressLine(QTextStream& err, std::function<qint64()> total, std::function<int()> columns)
    : err_(err), total_(std::move(total)), columns_(std::move(columns))
{
    clock_.start();
}

void ProgressLine::update(qint64 done, bool force)
{
    const qint64 now = clock_.elapsed();
    // The first call always draws, since lastDrawn_ starts at -1.
    if (!force && lastDrawn_ >= 0 && now - lastDrawn_ < 200)
        return;
    lastDrawn_ = now;
    // The rate averages over the whole run since construction: 300 done after 6000 ms gives 50 per
    // second.
    const double perSecond = now > 0 ? done * 1000.0 / double(now) : 0;
    const QString text = StatusLineText(done, total_ ? total_() : -1, perSecond, columns_());
    // Over the line before: what is left of a longer one is blanked out.
    err_ << '\r' << text;
    // The shorter text alone would leave the old tail visible, so the excess is overwritten with
    // spaces and the text written again to put the cursor right after it.
    if (shown_ > text.size())
        err_ << QString(shown_ - text.size(), QLatin1Char(' ')) << '\r' << text;
    shown_ = text.size();
    err_.flush();
}

void ProgressLine::clear()
{
    if (shown_ == 0)
        return;
    err_ << '\r' << QString(shown_, QLatin1Char(' ')) << '\r';
    err_.flush();
    shown_ = 0;
}

BatchConsole::BatchConsole(QTextStream& out, QTextStream& err, const ConsoleSetting& setting,
                           std::function<qint64()> total, std::function<int()> columns)
    : out_(out), err_(err), setting_(setting), choice_(ChooseConsoleOutput(setting))
{
    if (!choice_.statusLine)
        return;
    if (!columns)
        columns = [] { return TerminalColumns(ProgramStandardError()); };
    line_ = std::make_unique<ProgressLine>(err_, std::move(total), std::move(columns));
    line_->update(0, true); // alive before the first result, which may take a while
}

void BatchConsole::beforeTerminalText()
{
    if (line_) {
        line_->clear();
        redraw_ = true;
    }
}

void BatchConsole::result(const QString& path)
{
    if (!choice_.printPaths)
        return;
    if (setting_.outTerminal) // the same terminal as the line, as a rule
        beforeTerminalText();
    out_ << path << '\n';
    out_.flush();
}

void BatchConsole::failure(const QString& line)
{
    beforeTerminalText();
    err_ << line << '\n';
    err_.flush();
}

void BatchConsole::progress(qint64 done)
{
    if (line_)
        line_->update(done, std::exchange(redraw_, false));
}

void BatchConsole::summary(const QString& line)
{
    if (line_)
        line_->clear();
    err_ << line << '\n';
    err_.flush();
}

BackgroundCount::BackgroundCount(std::function<qint64(const std::atomic<bool>& stop)> count)
    : result_(std::async(std::launch::async, [this, count = std::move(count)] { return count(stop_); }))
{
}

// Setting stop_ asks the count to give up; the std::async future then blocks in its destructor
// until the thread ends, as result_ is destroyed after this body.
BackgroundCount::~BackgroundCount() { stop_ = true; }

qint64 BackgroundCount::value()
{
    // Polls without waiting; get() may be called only once, so the value is kept and later calls
    // return value_.
    if (value_ < 0 && result_.valid() && result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        value_ = result_.get();
    return value_;
}

} // namespace qm
