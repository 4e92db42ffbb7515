#pragma once
// The engine's own fonts, the same whatever the desktop's font is: HTML without
// sizes reads in a 12 pt serif, as browsers show it (so a level-one heading is
// 24 pt), and plain-text bodies in a fixed-width face, as mail readers show
// them, so text aligned in columns stays aligned.

#include <QFont>
#include <QString>
#include <QTextCharFormat>

namespace qm::engine::reader {

inline constexpr qreal DocumentPointSize = 12;
inline constexpr qreal PlainTextPointSize = 10;

inline QFont documentFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(DocumentPointSize);
    return font;
}

// The characters of a plain-text body.
inline QTextCharFormat plainTextFormat()
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Courier New")});
    format.setFontStyleHint(QFont::TypeWriter);
    format.setFontFixedPitch(true);
    format.setFontPointSize(PlainTextPointSize);
    return format;
}

} // namespace qm::engine::reader
