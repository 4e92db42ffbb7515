#pragma once
// Words longer than any line. Qt's line breaking looks for the end of a word
// from every line it starts inside it, so one unbroken word of a megabyte takes
// minutes to lay out on pages. Before anything is laid out, in every format, a
// word longer than LongestWord characters gets an invisible break opportunity
// (a zero-width space) after every LongestWord characters: it still wraps at
// the edge of the page as before, and each piece costs what a long URL costs.

#include <QString>
#include <QStringView>

namespace qm::engine::reader {

inline constexpr qsizetype LongestWord = 1000;
inline constexpr char16_t WordBreak = 0x200B; // zero-width space

// Plain text with its long words broken.
QString breakLongWords(const QString& text);

// Breaks the long words of HTML text between tags while it is copied. The
// count of a word goes on across tags (an inline tag is no break opportunity);
// a break never lands inside a character reference ("&amp;").
class HtmlWordBreaker {
public:
    void appendText(QString& out, QStringView text);

private:
    qsizetype run_ = 0;       // characters of the current word so far
    qsizetype reference_ = 0; // characters of the reference it is in, its '&' included
};

} // namespace qm::engine::reader
