/*
 * Builds the message's text document piece by piece through one cursor kept at the end. started_
 * records whether anything has been added yet, and every piece after the first begins its own
 * paragraph through startPiece. HTML goes through boundHtmlNesting and addHtmlHints before Qt
 * parses it. Afterwards, the quote levels left in block user states are moved into the
 * QuoteLevelProperty of each block's format. Images are inserted by name only, and settleImages
 * resolves them once the last piece is in.
 */
#include "DocumentBuilder.h"

#include "DocumentFonts.h"
#include "HtmlHints.h"
#include "HtmlNesting.h"
#include "SafeTextDocument.h"

#include "engine/EngineDocument.h"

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
    // characterCount includes the document's final paragraph separator, hence the minus one.
    // Before anything is added, the end is 0.
    return started_ ? document_.characterCount() - 1 : 0;
}

bool DocumentBuilder::hasVisibleTextAfter(int position) const
{
    QTextCursor cursor(&document_);
    // A position past the end is clamped to the end, where the selection is empty and the answer
    // is false.
    cursor.setPosition(std::min(position, document_.characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString text = cursor.selectedText();
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Images (object replacement characters) and paragraph and line separators do not count as
        // visible, nor does whitespace.
        return !c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar::ParagraphSeparator
            && c != QChar::LineSeparator;
    });
}

void DocumentBuilder::startPiece()
{
    cursor_.movePosition(QTextCursor::End);
    // No break is inserted before the first piece, so the document never opens with an empty
    // paragraph.
    if (started_)
        cursor_.insertBlock(QTextBlockFormat(), QTextCharFormat());
    started_ = true;
}

void DocumentBuilder::appendHtml(const QString& html)
{
    const QString prepared = addHtmlHints(boundHtmlNesting(html));
    if (!started_) {
        // setHtml replaces the whole document, so the cursor is rebuilt on it, and settling starts
        // from position 0 to cover every block.
        document_.setHtml(prepared);
        started_ = true;
        cursor_ = QTextCursor(&document_);
        settleQuoteLevels(0);
        return;
    }
    startPiece();
    // The piece's start is recorded so that only its own blocks are scanned for quote levels.
    const int start = cursor_.position();
    cursor_.insertHtml(prepared);
    settleQuoteLevels(start);
}

void DocumentBuilder::settleQuoteLevels(int from)
{
    QTextCursor cursor(&document_);
    for (QTextBlock block = document_.findBlock(from); block.isValid(); block = block.next()) {
        const int level = quoteLevelOfState(block.userState());
        if (level == 0)
            continue;
        // Once a level is found, the user state is cleared and the level is carried by the block
        // format instead.
        block.setUserState(-1);
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(QuoteLevelProperty, level);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

void DocumentBuilder::insertPlain(const QString& text, const QTextCharFormat& format)
{
    startPiece();
    // The block format is reset explicitly because, for the first piece, startPiece inserts no new
    // block whose format could be defaulted. The block char format gives the paragraph itself the
    // same character format as its text.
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
