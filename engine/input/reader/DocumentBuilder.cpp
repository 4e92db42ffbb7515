#include "DocumentBuilder.h"

#include "DocumentFonts.h"
#include "HtmlHints.h"
#include "HtmlNesting.h"
#include "HtmlText.h"
#include "LongWords.h"
#include "SafeTextDocument.h"

#include "engine/document/EngineDocument.h"
#include "engine/document/Units.h"

#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QSet>

#include <algorithm>

namespace qm::engine::reader {

DocumentBuilder::DocumentBuilder(SafeTextDocument& document, const PageSetup& page)
    : document_(document), textWidthPixels_(page.textWidth() / double(TwipsPerPixel)), cursor_(&document)
{
}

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

namespace {

// Takes what the HTML hints left on imported paragraphs and lists into the
// document's own properties: quote levels (a block's user state is not copied
// with its text), list start numbers. Spaces right before a line break go, as
// browsers do not show them (in a narrow cell they would wrap to an empty line).
void settleImportedHints(QTextDocument& document)
{
    QTextCursor cursor(&document);
    // A cursor that moves outside an edit block copies its paragraph's text
    // for the layout each time: in a long paragraph of many breaks that would
    // take minutes.
    cursor.beginEditBlock();
    QSet<QTextList*> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (QTextList* list = block.textList())
            lists.insert(list);
        const QString text = block.text();
        for (qsizetype i = text.size() - 1; i > 0; --i) {
            if (text[i] != QChar::LineSeparator || text[i - 1] != u' ')
                continue;
            qsizetype first = i - 1;
            while (first > 0 && text[first - 1] == u' ')
                --first;
            cursor.setPosition(block.position() + int(first));
            cursor.setPosition(block.position() + int(i), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            i = first;
        }
        const int level = quoteLevelOfState(block.userState());
        if (level == 0)
            continue;
        block.setUserState(-1);
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(QuoteLevelProperty, level);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    for (QTextList* list : std::as_const(lists)) {
        QTextListFormat format = list->format();
        QString prefix = format.numberPrefix();
        const int start = listStartOfPrefix(prefix);
        if (prefix == format.numberPrefix())
            continue;
        format.setNumberPrefix(prefix);
        format.setProperty(ListStartProperty, start);
        list->setFormat(format);
    }
}

// Puts an empty plain paragraph in front of the document's first one. Text
// inserted there, or a copy of the document inserted at the end of another
// paragraph, then leaves the first paragraph's own format alone; inserted right
// at the first paragraph, it would take on the format of the paragraph it lands in.
QTextCursor openParagraphInFront(QTextDocument& document)
{
    QTextCursor cursor(&document);
    const QTextBlockFormat first = cursor.blockFormat();
    const QTextCharFormat firstCharacters = cursor.blockCharFormat();
    cursor.insertBlock(first, firstCharacters);
    cursor.movePosition(QTextCursor::Start);
    cursor.setBlockFormat(QTextBlockFormat());
    cursor.setBlockCharFormat(QTextCharFormat());
    return cursor;
}

} // namespace

void DocumentBuilder::appendHtml(QString html)
{
    // A large page is held once at a time: the page, then its bounded form
    // and the text past the tag budget, then the form Qt imports.
    NestingReport report;
    QString bounded = boundHtmlNesting(html, {}, &report);
    const QString rest = report.restAt >= 0 ? htmlAsText(QStringView(html).sliced(report.restAt)) : QString();
    html = QString();
    QString prepared = addHtmlHints(bounded, textWidthPixels_);
    bounded = QString();
    if (!started_) {
        document_.setHtml(prepared);
        settleImportedHints(document_);
    } else if (onlyLines_) {
        setHtmlBelowLines(prepared);
    } else {
        appendHtmlPiece(prepared);
    }
    prepared = QString();
    started_ = true;
    onlyLines_ = false;
    lines_.clear();
    cursor_ = QTextCursor(&document_);
    // Text is never dropped; where formatting was, the document says so. Past
    // the tag budget the notice comes where the formatting stops, and the rest
    // follows as text with its paragraphs.
    if (report.restAt >= 0) {
        appendText(QStringLiteral("[The rest of this message is shown without its formatting: it has more HTML "
                                  "tags than a document can hold.]"));
        appendLines(rest);
    } else if (report.levelsFlattened)
        appendText(QStringLiteral("[Part of this message's layout is shown flattened: it nests more deeply than a "
                                  "document can.]"));
}

void DocumentBuilder::setHtmlBelowLines(const QString& html)
{
    document_.setHtml(html);
    settleImportedHints(document_);
    QTextCursor cursor = openParagraphInFront(document_);
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), lines_[i].format);
        else
            cursor.setBlockCharFormat(lines_[i].format);
        cursor.insertText(lines_[i].text, lines_[i].format);
    }
}

void DocumentBuilder::appendHtmlPiece(const QString& html)
{
    SafeTextDocument piece;
    piece.setMessageResources(document_.messageResources());
    piece.setHtml(html);
    settleImportedHints(piece);
    openParagraphInFront(piece);
    // The empty paragraph in front joins the document's last one; the first
    // paragraph of the piece follows with its own format.
    cursor_.movePosition(QTextCursor::End);
    cursor_.insertFragment(QTextDocumentFragment(&piece));
}

void DocumentBuilder::insertPlain(const QString& given, const QTextCharFormat& format)
{
    const QString text = breakLongWords(given);
    startPiece();
    cursor_.setBlockFormat(QTextBlockFormat());
    cursor_.setBlockCharFormat(format);
    cursor_.insertText(text, format);
    if (onlyLines_)
        lines_.push_back({text, format});
}

void DocumentBuilder::appendText(const QString& text)
{
    insertPlain(text, plainTextFormat());
}

void DocumentBuilder::appendLine(const QString& line)
{
    insertPlain(line, QTextCharFormat());
}

void DocumentBuilder::appendLines(const QString& text)
{
    // A paragraph of a text document costs a few hundred bytes besides its
    // text, and one that runs over many pages is laid out again for each of
    // them: the lines go into paragraphs of a bounded size, as lines of them.
    constexpr qsizetype ParagraphSize = 4096;
    QString paragraph;
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            insertPlain(paragraph, QTextCharFormat());
        paragraph.clear();
    };
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        while (line.size() > ParagraphSize) {
            flush();
            qsizetype cut = line.first(ParagraphSize).lastIndexOf(u' ');
            if (cut <= 0)
                cut = line.at(ParagraphSize - 1).isHighSurrogate() ? ParagraphSize - 1 : ParagraphSize;
            paragraph = line.first(cut).toString();
            flush();
            line = line.sliced(cut);
        }
        if (!paragraph.isEmpty() && paragraph.size() + line.size() >= ParagraphSize)
            flush();
        if (!paragraph.isEmpty())
            paragraph += QChar::LineSeparator;
        paragraph += line;
    }
    flush();
}

void DocumentBuilder::appendImage(const QString& name, const QString& altText)
{
    startPiece();
    onlyLines_ = false;
    lines_.clear();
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
