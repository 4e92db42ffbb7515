/*
 * Returns fixed RTF bodies as raw string literals, so each call gives the same bytes and nothing
 * is built at run time. The samples span an RTF body of its own with fonts, colours, a list, a
 * two-by-two table, links and escapes; HTML and plain text encapsulated under \fromhtml1 and
 * \fromtext, where \*\htmltag groups carry the original markup and \htmlrtf … \htmlrtf0 marks what
 * RTF added; a body with a picture group; and two short HTML-in-RTF bodies, the last naming a
 * picture by Content-ID.
 */
#include "RtfSamples.h"

namespace qm::test::outlook {

QByteArray ImportSample()
{
    return R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}{\f2\fnil\fcharset2 Symbol;}}
{\colortbl ;\red255\green0\blue0;\red0\green0\blue255;}
{\*\generator Test writer;}\viewkind4\uc1
\pard\qc\f0\fs32\b Title\b0\par
\pard\f0\fs20 Plain, {\b bold}, {\i italic}, {\ul underlined}, {\cf1 red} and {\f1 mono}.\par
{\listtext\f2\'b7\tab}\pard\li720\fi-360 First item\par
{\listtext 2.\tab}Second item\par
\trowd\cellx2000\cellx4000\pard\intbl A1\cell B1\cell\row
\trowd\cellx2000\cellx4000\pard\intbl A2\cell B2\cell\row
\pard Go to {\field{\*\fldinst HYPERLINK "https://example.org/"}{\fldrslt example}} or {\field{\*\fldinst HYPERLINK "file:///etc/passwd"}{\fldrslt nowhere}}.\par
Caf\'e9 \u8364? end\par
})";
}

QByteArray EncapsulatedHtmlSample()
{
    // Code page 1251 and font 1's \fcharset204 decide how the \'xx text bytes are read; the
    // \mhtmltag84 and \htmltag84 groups carry one image tag in two forms.
    return R"({\rtf1\ansi\ansicpg1251\fromhtml1 \deff0{\fonttbl{\f0\fmodern Courier New;}{\f1\fswiss\fcharset204 Arial;}}
{\*\htmltag64}
\uc1\pard\plain\deftab360 \f0\fs24 {\*\htmltag <html><head><style>\par p \{ color: red \}\par </style></head><body>\par <p title="\'e9">}
{\htmlrtf \f1 \htmlrtf0 \'cf\'f0\'e8\'e2\'e5\'f2 \u8364?{\*\htmltag <b>}{\htmlrtf \b \htmlrtf0 bold}{\*\htmltag </b>}}
\htmlrtf \par \htmlrtf0
{\*\htmltag &lt;}\htmlrtf <\htmlrtf0
{\*\mhtmltag84 <img src="cid:pic@x">}{\*\htmltag84 <img src="pic.png">}
{\*\htmltag </p></body></html>}})";
}

QByteArray EncapsulatedTextSample()
{
    // The \par between \htmlrtf and \htmlrtf0, and the word after it, are RTF additions that
    // de-encapsulation is expected to drop.
    return R"({\rtf1\ansi\ansicpg1252\fromtext \deff0{\fonttbl{\f0\fmodern Courier New;}}
\f0\fs20 Line one\par Stra\'dfe\tab two\htmlrtf \par added\htmlrtf0\par
})";
}

QByteArray PictureRtfSample()
{
    return R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}
\pard\f0\fs20 RTF paragraph with {\b strong} words.\par
\trowd\cellx2000\cellx4000\pard\intbl Cell one\cell Cell two\cell\row
\pard {\pict\pngblip\picwgoal600\pichgoal600 PICTURE}\par
})";
}

QByteArray CarriedHtmlSample()
{
    return R"({\rtf1\ansi\ansicpg1252\fromhtml1 \deff0{\fonttbl{\f0\fswiss Arial;}}{\*\htmltag64}
{\*\htmltag <html><body><p>}{\htmlrtf \f0 \htmlrtf0 Carried in RTF}{\*\htmltag </p></body></html>}})";
}

QByteArray TnefHtmlSample()
{
    return R"({\rtf1\ansi\ansicpg1252\fromhtml1 \deff0{\fonttbl{\f0\fswiss Arial;}}{\*\htmltag64}
{\*\htmltag <html><body><p>}Rich words from Outlook{\*\htmltag </p><img src="cid:chart@example.org"></body></html>}})";
}

} // namespace qm::test::outlook
