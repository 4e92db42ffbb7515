#pragma once
// HTML ("html", FileFormat 8): one self-contained page that can run and load nothing.

#include "Outputs.h"

#include <QString>

#include <functional>

namespace qm::engine {

void WriteHtml(const EngineDocument& document, const WriteOptions& options, QIODevice& device);

// HTML made safe to open anywhere: only the elements and attributes a text
// document uses; no scripts, event attributes, style sheet imports or
// references to anything outside the file (a picture's source is replaced by
// what `inlineImage` gives for it, a data: URL, or the picture is left out when
// it gives nothing); links only to web and mail addresses and within the page;
// a content security policy that lets the page load nothing.
QString SanitisedHtml(const QString& html, const std::function<QString(const QString& source)>& inlineImage);

} // namespace qm::engine
