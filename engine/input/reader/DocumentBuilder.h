#pragma once
// Appends the pieces of a message to the text document in reading order: HTML
// fragments, plain-text lines, inline images. The first HTML piece of a document
// that holds no more than lines of text is set as the whole document, the lines
// put back above it, so its body properties are kept. Every HTML piece keeps the
// format of its first paragraph (alignment, spacing, indents, list).

#include "engine/document/PageSetup.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <vector>

namespace qm::engine::reader {

class SafeTextDocument;

class DocumentBuilder {
public:
    // The page's text width decides how wide a picture with a percentage width is.
    DocumentBuilder(SafeTextDocument& document, const PageSetup& page);

    // The page is taken over, so that a large one is let go of as soon as it
    // has been read.
    void appendHtml(QString html);
    // A plain-text body in the fixed-width face; its line breaks become paragraph breaks.
    void appendText(const QString& text);
    // A line of the document's own (header lines, the list of attachments), in
    // the document's font; its line breaks become paragraph breaks.
    void appendLine(const QString& line);
    // Text of many lines in the document's font, as lines of paragraphs of a
    // bounded size (the unformatted rest of a page past the tag budget).
    void appendLines(const QString& text);
    // An image that a resource name refers to (settled with the others later).
    void appendImage(const QString& name, const QString& altText);

    bool isEmpty() const;

    // Where the document ends now, and whether anything visible follows a position.
    int endPosition() const;
    bool hasVisibleTextAfter(int position) const;

    // Gives every image added so far its resource (or its alternative text).
    void settleImages();

private:
    // Moves to the end and starts a new paragraph unless the document is empty.
    void startPiece();
    void insertPlain(const QString& given, const QTextCharFormat& format);
    // HTML as the whole document, the lines appended so far above it.
    void setHtmlBelowLines(const QString& html);
    // HTML after what the document holds, starting a paragraph of its own.
    void appendHtmlPiece(const QString& html);

    struct Line {
        QString text;
        QTextCharFormat format;
    };

    SafeTextDocument& document_;
    double textWidthPixels_;
    QTextCursor cursor_;
    bool started_ = false;
    bool onlyLines_ = true;   // nothing but plain text so far
    std::vector<Line> lines_; // that text, while it is all there is
};

} // namespace qm::engine::reader
