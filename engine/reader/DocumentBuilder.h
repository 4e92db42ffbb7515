#pragma once
// Appends the pieces of a message to the text document in reading order: HTML
// fragments, plain-text lines, inline images. The first HTML piece of an empty
// document is set as the whole document, so its body properties are kept.

#include <QString>
#include <QTextCursor>

namespace qm::engine::reader {

class SafeTextDocument;

class DocumentBuilder {
public:
    explicit DocumentBuilder(SafeTextDocument& document);

    void appendHtml(const QString& html);
    // A plain-text body in the fixed-width face; its line breaks become paragraph breaks.
    void appendText(const QString& text);
    // A line of the document's own (header lines, the list of attachments), in
    // the document's font.
    void appendLine(const QString& line);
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
    void insertPlain(const QString& text, const QTextCharFormat& format);
    // Turns the quote marks of imported paragraphs from `from` on into the
    // quote-level property.
    void settleQuoteLevels(int from);

    SafeTextDocument& document_;
    QTextCursor cursor_;
    bool started_ = false;
};

} // namespace qm::engine::reader
