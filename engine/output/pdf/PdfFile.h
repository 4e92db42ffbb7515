#pragma once
// The objects of a PDF file as they are written: numbered objects, streams
// (compressed with Flate), the cross-reference table and the trailer. Objects
// are written as soon as they are complete, so a document's pages need not be
// held in memory; only their offsets are kept.

#include <QByteArray>
#include <QIODevice>

#include <functional>
#include <vector>

namespace qm::engine::pdf {

// A number as PDF writes it: at most four decimals, no exponent, no trailing zeros.
void AppendNumber(QByteArray& out, double value);
QByteArray Number(double value);

// A name object ("/Name"), with the characters a name may not hold escaped.
QByteArray Name(const QByteArray& name);

class PdfFile {
public:
    // `version`: the PDF version the header declares ("1.4"; "1.7" for PDF/A-3).
    explicit PdfFile(QIODevice& device, const char* version = "1.4");

    // A number for an object to be written later (to refer to it before).
    int reserve();
    // Writes object `number` (from reserve) or a new one; returns its number.
    int write(const QByteArray& body, int number = 0);
    // A stream object: `dictionary` holds the entries besides /Length and
    // /Filter, without the angle brackets. The data is compressed unless
    // `compress` is false (data that is compressed already, such as JPEG).
    int writeStream(const QByteArray& dictionary, const QByteArray& data, bool compress = true, int number = 0);
    // A compressed stream of bytes that `read` hands over in pieces, never
    // held whole; its /Length is an object written after it. False (and the
    // stream ends where reading stopped) when `read` fails.
    bool writeStreamFrom(const QByteArray& dictionary,
                         const std::function<bool(const std::function<bool(const char*, qsizetype)>& sink)>& read,
                         int number);

    // The trailer's file identifier (/ID), both halves the same: 16 bytes.
    void setIdentifier(const QByteArray& id) { identifier_ = id; }

    // How many bytes are written so far.
    qint64 size() const { return offset_; }

    // The cross-reference table and the trailer; the file is complete.
    void finish(int catalog, int info);

private:
    void put(const QByteArray& bytes);
    void startObject(int number);

    QIODevice& device_;
    qint64 offset_ = 0;
    std::vector<qint64> offsets_; // of each object, by number - 1; -1 until written
    QByteArray identifier_;
};

} // namespace qm::engine::pdf
