#include "DocumentBuilder.h"

#include "DocumentFonts.h"
#include "HtmlNesting.h"
#include "SafeTextDocument.h"

#include <QTextBlock>

#include <algorithm>

namespace qm::engine::reader {

DocumentBuilder::DocumentBuilder(SafeTextDocument& document) : document_(document), cursor_(&document) {}

bool DocumentBuilder::isEmpty() const
{
    return !started_;
}

int DocumentBuilder::endPosition() const
{
    return started_ ? document_.characterCount() - 1 : 0;
}

bool DocumentBuilder::hasVisibleTextAfter(int position) const
{
    QTextCursor cursor(&document_);
    cursor.setPosition(std::min(position, document_.characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText();
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return !c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar::ParagraphSeparator
            && c != QChar::LineSeparator;
    });
}

void DocumentBuilder::startPiece()
{
    cursor_.movePosition(QTextCursor::End);
    if (started_)
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    started_ = true;
}

void DocumentBuilder::appendHtml(const QString& html)
{
    NestingReport report;
    const QString bounded = boundHtmlNesting(html, {}, &report);
    if (!started_) {
        document_.setHtml(bounded);
        started_ = true;
        cursor_ = QTextCursor(&document_);
    } else {
        startPiece();
        cursor_.insertHtml(bounded);
    }
    // Text is never dropped; where formatting was, the document says so.
    if (report.tagsDropped)
        appendText(QStringLiteral("[The rest of this message is shown without its formatting: it has more HTML "
                                  "tags than a document can hold.]"));
    else if (report.levelsFlattened)
        appendText(QStringLiteral("[Part of this message's layout is shown flattened: it nests more deeply than a "
                                  "document can.]"));
}

void DocumentBuilder::insertPlain(const QString& text, const QTextCharFormat& format)
{
    startPiece();
    cursor_.setBlockFormat(QTextBlockFormat());
    cursor_.setBlockCharFormat(format);
    cursor_.insertText(text, format);
}

void DocumentBuilder::appendText(const QString& text)
{
    insertPlain(text, plainTextFormat());
}

void DocumentBuilder::appendLine(const QString& line)
{
    insertPlain(line, QTextCharFormat());
}

void DocumentBuilder::appendImage(const QString& name, const QString& altText)
{
    startPiece();
    QTextImageFormat format;
    format.setName(name);
    if (!altText.isEmpty())
        format.setProperty(QTextFormat::ImageAltText, altText);
    cursor_.insertImage(format);
}

} // namespace qm::engine::reader

namespace qm::engine::reader {

void DocumentBuilder::settleImages()
{
    document_.settleImages();
}

} // namespace qm::engine::reader
