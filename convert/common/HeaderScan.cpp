#include "HeaderScan.h"

#include "support/GuardedSteps.h"

#include <cstring>

namespace qm {

namespace {

// Walks the message line by line without copying it. A line ends at CR LF or at
// a bare LF (files saved on Linux often have no CR at all); a lone CR does not
// end a line.
class LineCursor {
public:
    explicit LineCursor(const QByteArray& text) : data_(text.constData()), end_(data_ + text.size()) {}

    bool atEnd() const { return next_ > end_; }

    // The next line, without its line end.
    QByteArrayView take()
    {
        const char* start = next_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(end_ - start)));
        if (!lf) {
            next_ = end_ + 1;
            return QByteArrayView(start, end_ - start);
        }
        next_ = lf + 1;
        const char* stop = (lf > start && lf[-1] == '\r') ? lf - 1 : lf;
        return QByteArrayView(start, stop - start);
    }

    // The next line when it continues a folded field (begins with a space or tab).
    bool nextIsContinuation() const
    {
        return next_ < end_ && (*next_ == ' ' || *next_ == '\t');
    }

private:
    const char* data_;
    const char* end_;
    const char* next_ = data_;
};

// The field's whole value: its first line and every continuation line after it,
// joined by dropping the line ends (unfolding).
QByteArray unfolded(QByteArrayView first, LineCursor& lines)
{
    QByteArray value(first.data(), first.size());
    while (lines.nextIsContinuation())
        value += lines.take();
    return value;
}

} // namespace

bool AllFound(const HeaderValues& values)
{
    return !values.subject.isEmpty() && !values.from.isEmpty() && !values.to.isEmpty() && !values.date.isEmpty();
}

HeaderValues ScanHeaderLines(const QByteArray& text, GuardedSteps& run, HeaderValues values)
{
    // The lines are walked in place rather than split ahead (146), so the scan
    // stays linear and light on a message of any size. A failure while scanning
    // (148 to 178) ends the scan and the run goes on with the body tag (180).
    run.step(146, [] {});
    run.step(148, [&] {
        LineCursor lines(text);
        while (!AllFound(values) && !lines.atEnd()) {
            const QByteArrayView line = lines.take();
            if (line.isEmpty())
                continue;
            // A field matches only at the start of a line, with its exact name,
            // colon and one space; a later match replaces an earlier one.
            if (line.startsWith("Subject: "))
                values.subject = unfolded(line, lines);
            else if (line.startsWith("From: "))
                values.from = unfolded(line, lines);
            else if (line.startsWith("To: "))
                values.to = unfolded(line, lines);
            else if (line.startsWith("Date: "))
                values.date = unfolded(line, lines);
        }
    });
    return values;
}

} // namespace qm
