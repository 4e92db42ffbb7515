#pragma once
// RTF bodies the Outlook tests read, kept apart from the test classes (the
// meta-object compiler does not read raw string literals).

#include <QByteArray>

namespace qm::test::outlook {

// A body of its own: formatting, a list, a table, links, escapes.
QByteArray ImportSample();
// HTML in RTF: tags, text in a Cyrillic font, Unicode, added RTF, an image tag twice.
QByteArray EncapsulatedHtmlSample();
// Plain text in RTF.
QByteArray EncapsulatedTextSample();
// A body with a table and a picture whose hex data replaces PICTURE.
QByteArray PictureRtfSample();
// A paragraph of HTML in RTF.
QByteArray CarriedHtmlSample();
// HTML in RTF that shows a picture by Content-ID.
QByteArray TnefHtmlSample();

} // namespace qm::test::outlook
