#pragma once
// Small pieces shared by the code that reads messages with GMime: one-time
// library set-up, owning pointers for GObjects and GLib strings, and the decoded
// bytes of a part.

#include <QByteArray>
#include <QString>

#include "GMimeInclude.h"

#include <memory>
#include <utility>

namespace qm::engine::reader {

// Initialises GMime once per process; cheap to call again.
void ensureGMime();

// Owns one reference of a GObject.
template <typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* object) : object_(object) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept
    {
        GRef dropped(std::exchange(object_, std::exchange(other.object_, nullptr)));
        return *this;
    }
    ~GRef()
    {
        if (object_)
            g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Owns a string GLib allocated (one that its maker says to release with g_free).
struct GFreeDeleter {
    void operator()(char* text) const { g_free(text); }
};
using GOwnedString = std::unique_ptr<char, GFreeDeleter>;

// The parser options used for every message: lenient in every respect, with
// UTF-8 and windows-1252 as the guesses for undeclared 8-bit header text.
GMimeParserOptions* parserOptions();

// The part's content with its transfer encoding removed (no charset conversion).
QByteArray decodedContent(GMimePart* part);

// The size of that content, counted as it is decoded, never held.
qint64 decodedSize(GMimePart* part);

// Header text with its encoded words decoded (charsets through GMime). Base64
// words go to GMime as the equivalent Q words: GMime joins adjacent base64 words
// of one charset before decoding them, and the padding of the first word then
// cut off all that followed.
// Raw 8-bit text is read in `charset` when it fits, else as UTF-8 when valid,
// else as windows-1252.
QString decodeHeaderText(const QByteArray& raw, const QByteArray& charset = {});
QByteArray base64WordsAsQWords(const QByteArray& raw);

// A header of an object, unfolded and with encoded words decoded, raw 8-bit
// text read as decodeHeaderText does; empty when absent.
QString headerText(GMimeObject* object, const char* name, const QByteArray& charset = {});

// Lower-case "type/subtype" of an object; "text/plain" when its Content-Type
// field names no type ("text", "plain", empty, garbage).
QString mimeType(GMimeObject* object);

// A content-type parameter, or empty.
QByteArray contentTypeParameter(GMimeObject* object, const char* name);

} // namespace qm::engine::reader
