/*
 * Converts an RTF body into one HTML document and collects the PNG and JPEG pictures it embeds. An
 * Importer reads the tokens that RtfTokenizer yields and keeps a stack of State, one per open
 * group, so formatting set inside a group is undone when the group closes. Text bytes gather into
 * a run that has one character format and one codepage. The run is decoded, escaped and wrapped as
 * it moves into the paragraph, then into a table cell or the body, and rows collect in a table
 * that goes to the body when a paragraph outside the table ends or the input ends. Budgets cap
 * group depth, HTML size, table columns, picture count and picture bytes; anything past them is
 * dropped and a note is added at the end.
 */
#include "RtfImport.h"

#include "RtfTokenizer.h"

#include <QColor>
#include <QHash>
#include <QUrl>

#include <vector>

namespace qm::engine::outlook {

namespace {

// Character properties of a run. Equality compares every field, including link, so a change of any
// property starts a new run in flushRun.
struct CharFormat {
    int font = -1;
    int halfPoints = 0; // 0: the document's size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int color = 0;      // 0: automatic
    int background = 0;
    int vertical = 0;   // 1 superscript, -1 subscript
    QString link;
    bool operator==(const CharFormat&) const = default;
};

// Paragraph properties, read from the group state when the paragraph ends. Lengths are in twips
// and are clamped by word().
struct ParaFormat {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int left = 0;  // twips
    int right = 0;
    int first = 0;
    int before = 0;
    int after = 0;
    bool inTable = false;
};

// What a group's text feeds: the body, nothing, the font or colour table, picture hex, or a
// field's instruction.
enum class Destination { Normal, Skip, FontTable, ColorTable, Picture, FieldInstruction };

struct State {
    Destination destination = Destination::Normal;
    CharFormat chr;
    ParaFormat para;
    int uc = 1;
    int skip = 0;
    bool groupStart = false;
    bool starred = false;
    bool shapePicture = false;  // inside \shppict
};

struct Font {
    QString name;
    int codepage = 0;
    bool symbol = false;
};

// Gathers one \pict group. pendingNibble is -1 when no half byte is waiting. Once tooLarge is set,
// no more data is added to this picture.
struct PictureBuilder {
    QByteArray blip; // "png", "jpeg", or what it is otherwise
    QByteArray data;
    int pendingNibble = -1;
    int width = 0, height = 0;          // \picw, \pich
    int goalWidth = 0, goalHeight = 0;  // twips
    int scaleX = 100, scaleY = 100;
    bool tooLarge = false;
};

// Destinations whose text is no part of the body.
bool skippedDestination(QByteArrayView w)
{
    // A group whose first control word is one of these, after destinationWord's own cases, gets
    // Destination::Skip.
    static const char* const names[] = {
        "stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "annotation", "xe", "tc", "txe", "rxe", "pn", "listtable", "listoverridetable",
        "revtbl", "rsidtbl", "filetbl", "pgdsctbl", "template", "atnid", "atnauthor", "objdata", "objclass",
        "datafield", "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "generator"};
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

// Characters named by control words. RtfSymbolCharacter is asked first, and \enspace and \emspace
// are added here. An empty result means the word is not one of these.
QString specialCharacter(QByteArrayView word)
{
    if (QString symbol = RtfSymbolCharacter(word); !symbol.isEmpty())
        return symbol;
    if (word == "enspace") return QStringLiteral("\u2002");
    if (word == "emspace") return QStringLiteral("\u2003");
    return {};
}

// List markers come in symbol fonts: their bytes are glyphs, not letters.
QString symbolText(const QByteArray& bytes, const QString& font)
{
    QString text;
    // Wingdings bytes that are not listed fall back to a bullet. For other symbol fonts, 0xB7 and
    // every byte from 0x80 up also become a bullet, while ASCII bytes pass through unchanged.
    const bool wingdings = font.contains(u"Wingdings", Qt::CaseInsensitive);
    for (char b : bytes) {
        const quint8 c = quint8(b);
        if (wingdings) {
            switch (c) {
            case 0xA7: text += u'\u25AA'; break;
            case 0xA8: text += u'\u25FB'; break;
            case 0xD8: text += u'\u27A2'; break;
            case 0xFC: text += u'\u2713'; break;
            case 0x76: text += u'\u2756'; break;
            case 0x6E: text += u'\u25A0'; break;
            case 0x71: text += u'\u2751'; break;
            default: text += u'\u2022'; break;
            }
        } else if (c == 0xB7) {
            text += u'\u2022';
        } else if (c < 0x80) {
            text += QChar(c);
        } else {
            text += u'\u2022';
        }
    }
    return text;
}

// Escapes the characters that matter in HTML text and in double-quoted attributes. It is used both
// for run text and for href and cid values.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else if (c == u'>')
            out += u"&gt;";
        else if (c == u'"')
            out += u"&quot;";
        else
            out += c;
    }
    return out;
}

// Twips to pixels at 15 twips per pixel, which is 1440 twips per inch at 96 pixels per inch. For
// example, 1440 gives 96; the division truncates, so 14 gives 0.
int pixels(int twips) { return twips / 15; }

// HYPERLINK "address" (with switches): the address, when it is one a
// document may link to.
QString hyperlinkOf(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    if (!trimmed.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
        return {};
    // A quoted address is taken between the first two quotes. With no closing quote, the first
    // word after the 9 letters of HYPERLINK is taken instead. Only http, https and mailto URLs
    // that parse are returned, in fully encoded form.
    const qsizetype open = trimmed.indexOf(u'"');
    const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u'"', open + 1);
    const QString address = close < 0 ? trimmed.mid(9).trimmed().section(u' ', 0, 0) : trimmed.mid(open + 1, close - open - 1);
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || !(scheme == u"http" || scheme == u"https" || scheme == u"mailto"))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

class Importer {
public:
    Importer(const QByteArray& rtf, const QString& idPrefix, const RtfBudget& budget)
        : rtf_(rtf), idPrefix_(idPrefix), budget_(budget)
    {
    }

    // Runs the whole import once. Closing calls at the end emit the last paragraph (only if it has
    // content) and any open table.
    ImportedRtf run()
    {
        RtfTokenizer tokens(rtf_);
        states_.push_back(State{});
        for (RtfToken t = tokens.next(); t.kind != RtfToken::End && !full_; t = tokens.next()) {
            // While inside groups beyond the depth budget, only group nesting is counted. The
            // close that brings overflow_ back to zero is swallowed, because that group was never
            // pushed.
            if (overflow_ > 0) {
                overflow_ += t.kind == RtfToken::Open ? 1 : t.kind == RtfToken::Close ? -1 : 0;
                continue;
            }
            switch (t.kind) {
            case RtfToken::Open: open(); break;
            case RtfToken::Close: close(); break;
            case RtfToken::Word: word(t); break;
            case RtfToken::Symbol: symbol(t.symbol); break;
            case RtfToken::Hex: hex(t.byte); break;
            case RtfToken::Text: text(t.word); break;
            case RtfToken::Binary: binary(t.word); break;
            case RtfToken::End: break;
            }
            // groupStart stays true across \* so that "{\*\name" still lets destinationWord see
            // \name as the group's first word.
            if (t.kind != RtfToken::Open && !(t.kind == RtfToken::Symbol && t.symbol == '*'))
                state().groupStart = false;
        }
        endParagraph(false);
        flushTable();
        ImportedRtf result;
        // full_ means the HTML budget was reached and the rest of the input was not read.
        result.leftOut = leftOut_ || full_;
        result.html = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                     "charset=utf-8\"></head><body>") +
                      body_;
        if (result.leftOut)
            result.html += QStringLiteral("<p><i>[Parts of this message that are nested too deeply or are too "
                                          "large are left out.]</i></p>");
        result.html += QStringLiteral("</body></html>");
        result.pictures = std::move(pictures_);
        return result;
    }

private:
    const QByteArray& rtf_;
    QString idPrefix_;
    RtfBudget budget_;
    std::vector<State> states_;
    // Depth of groups being ignored after the depth budget was hit; 0 when reading normally.
    int overflow_ = 0;
    bool leftOut_ = false;
    // Set by grow() once the HTML would exceed its budget. The token loop stops on the next
    // iteration.
    bool full_ = false;

    QHash<int, Font> fonts_;
    // Font number used when a run has font -1, meaning no \f was given. Set by \deff.
    int defaultFont_ = 0;
    // Codepage for fonts with none of their own, until \ansicpg gives one.
    int defaultCodepage_ = 1252;
    // Number of the font-table entry being read, or -1 when none is open. Its name text gathers in
    // tableFontName_.
    int tableFont_ = -1;
    QString tableFontName_;
    std::vector<QColor> colors_;
    // Whether a \red, \green or \blue came since the last ';'. Without one, the entry is an
    // invalid colour, which colorName treats as automatic.
    bool colorGiven_ = false;
    int red_ = 0, green_ = 0, blue_ = 0;

    // The text being gathered: the run of one format, the paragraph, the
    // table's cells and rows, and the body.
    QByteArray runBytes_;
    int runCodepage_ = 0;
    QString runText_;
    CharFormat runFormat_;
    QString paragraph_;
    ParaFormat paragraphFormat_;
    bool paragraphHasContent_ = false;
    QString cell_;
    std::vector<QString> row_;
    std::vector<int> cellRights_;
    std::vector<int> rowRights_;
    QString table_;
    QString body_;

    QString instruction_;
    PictureBuilder picture_;
    // True when the \shppict group just closed showed a picture. It tells a following \nonshppict
    // to skip its copy. Any output in between clears it.
    bool lastShapeShown_ = false;
    int shapePicturesShown_ = 0;
    qint64 pictureBytes_ = 0;
    std::vector<RtfPicture> pictures_;

    State& state() { return states_.back(); }

    void open()
    {
        // Nesting at the depth budget is not pushed. The group and everything inside it are
        // skipped and marked as left out.
        if (int(states_.size()) >= budget_.depth) {
            overflow_ = 1;
            leftOut_ = true;
            return;
        }
        State s = state();
        s.groupStart = true;
        s.starred = false;
        s.skip = 0;
        states_.push_back(s);
    }

    void close()
    {
        // The root state is never popped, so a stray closing brace is ignored.
        if (states_.size() <= 1)
            return;
        const State closing = state();
        // Pictures and an unterminated last font entry are finished before the pop, while the
        // closing group's state is still at hand.
        if (closing.destination == Destination::Picture)
            finishPicture(closing);
        if (closing.destination == Destination::FontTable && tableFont_ >= 0 && !tableFontName_.trimmed().isEmpty())
            endFontEntry();
        states_.pop_back();
        // Only the outermost \shppict decides, from the count of pictures shown while it was open.
        if (closing.shapePicture && !state().shapePicture)
            lastShapeShown_ = shapePicturesShown_ > 0;
    }

    // ---- text ----------------------------------------------------------

    bool takesText() const
    {
        // Hidden text (\v) and every non-Normal destination show nothing.
        const State& s = states_.back();
        return s.destination == Destination::Normal && !s.chr.hidden;
    }

    int codepageOf(int font) const
    {
        // Font -1 uses the default font. A font's own codepage wins when above 0; otherwise the
        // document's codepage applies.
        const auto it = fonts_.constFind(font < 0 ? defaultFont_ : font);
        return it != fonts_.cend() && it->codepage > 0 ? it->codepage : defaultCodepage_;
    }

    // Decodes the pending bytes with the codepage they were gathered under. Symbol fonts go
    // through symbolText instead, so their glyph bytes are not read as letters.
    void flushBytes()
    {
        if (runBytes_.isEmpty())
            return;
        const auto it = fonts_.constFind(runFormat_.font < 0 ? defaultFont_ : runFormat_.font);
        if (it != fonts_.cend() && it->symbol)
            runText_ += symbolText(runBytes_, it->name);
        else
            runText_ += DecodeCodepage(runBytes_, runCodepage_);
        runBytes_.clear();
    }

    void beginOutput()
    {
        lastShapeShown_ = false;
        // A change of character format closes the current run first, so each run is rendered with
        // one style.
        if (!(state().chr == runFormat_)) {
            flushRun();
            runFormat_ = state().chr;
        }
        paragraphHasContent_ = true;
    }

    void addBytes(const QByteArray& bytes)
    {
        beginOutput();
        const int cp = codepageOf(runFormat_.font);
        // Bytes already gathered under another codepage are decoded before the new ones are added.
        // For example, a switch from a 1252 font to a 1251 font keeps each part in its own
        // codepage.
        if (cp != runCodepage_)
            flushBytes();
        runCodepage_ = cp;
        runBytes_ += bytes;
    }

    void addText(const QString& text)
    {
        beginOutput();
        // Pending bytes are decoded first so the text keeps its place after them.
        flushBytes();
        runText_ += text;
    }

    void addMarkup(const QString& html)
    {
        beginOutput();
        flushRun();
        paragraph_ += html;
    }

    QString colorName(int index) const
    {
        // Index 0 is automatic, and out-of-range or invalid entries also give no colour; either
        // way no CSS is written.
        if (index <= 0 || index >= int(colors_.size()) || !colors_[size_t(index)].isValid())
            return {};
        return colors_[size_t(index)].name();
    }

    void flushRun()
    {
        flushBytes();
        if (runText_.isEmpty())
            return;
        const CharFormat& f = runFormat_;
        QStringList style;
        const auto font = fonts_.constFind(f.font < 0 ? defaultFont_ : f.font);
        if (font != fonts_.cend() && !font->name.isEmpty() && !font->symbol)
            style << QStringLiteral("font-family:'%1'").arg(QString(font->name).remove(u'\'').remove(u'"'));
        if (f.halfPoints > 0)
            style << QStringLiteral("font-size:%1pt").arg(f.halfPoints / 2.0);
        if (f.bold)
            style << QStringLiteral("font-weight:bold");
        if (f.italic)
            style << QStringLiteral("font-style:italic");
        if (f.underline || f.strike)
            style << QStringLiteral("text-decoration:%1%2")
                         .arg(f.underline ? QStringLiteral("underline") : QString(),
                              f.strike ? QStringLiteral(" line-through") : QString());
        if (const QString c = colorName(f.color); !c.isEmpty())
            style << QStringLiteral("color:%1").arg(c);
        if (const QString c = colorName(f.background); !c.isEmpty())
            style << QStringLiteral("background-color:%1").arg(c);
        if (f.vertical != 0)
            style << QStringLiteral("vertical-align:%1").arg(f.vertical > 0 ? u"super" : u"sub");
        QString html = escaped(runText_);
        // Line breaks and tabs from \line and \tab are replaced after escaping, so the inserted
        // markup is not escaped itself.
        html.replace(u'\n', QStringLiteral("<br>"));
        html.replace(u'\t', QStringLiteral("&emsp;"));
        if (!style.isEmpty())
            html = QStringLiteral("<span style=\"%1\">%2</span>").arg(style.join(u';'), html);
        // The link wraps outside the span, so one anchor covers the styled text.
        if (!f.link.isEmpty())
            html = QStringLiteral("<a href=\"%1\">%2</a>").arg(escaped(f.link), html);
        paragraph_ += html;
        runText_.clear();
        // Checks the HTML budget after each run is added to the paragraph.
        grow(0);
    }

    // Keeps the HTML within its budget; past it, the import stops.
    void grow(qsizetype more)
    {
        // Counts every buffer that will reach the body. The text of the current run is already in
        // paragraph_ by the time grow is called.
        if (body_.size() + table_.size() + paragraph_.size() + cell_.size() + more > budget_.html)
            full_ = true;
    }

    QString paragraphHtml()
    {
        flushRun();
        const ParaFormat& p = paragraphFormat_;
        // Top and bottom margins are always written, even when 0, to override the default
        // paragraph margins.
        QStringList style{QStringLiteral("margin-top:%1px").arg(pixels(p.before)),
                          QStringLiteral("margin-bottom:%1px").arg(pixels(p.after))};
        if (p.left > 0)
            style << QStringLiteral("margin-left:%1px").arg(pixels(p.left));
        if (p.right > 0)
            style << QStringLiteral("margin-right:%1px").arg(pixels(p.right));
        if (p.first != 0)
            style << QStringLiteral("text-indent:%1px").arg(pixels(p.first));
        static const char* const aligns[] = {"left", "center", "right", "justify"};
        // align is only ever set to 0 through 3 by word(), so it is always a valid index here.
        if (p.align > 0)
            style << QStringLiteral("text-align:%1").arg(QLatin1String(aligns[p.align]));
        // An empty paragraph gets a non-breaking space so it still takes up a line.
        const QString content = paragraph_.isEmpty() ? QStringLiteral("&nbsp;") : paragraph_;
        paragraph_.clear();
        paragraphHasContent_ = false;
        return QStringLiteral("<p style=\"%1\">%2</p>").arg(style.join(u';'), content);
    }

    // A paragraph ends: into the cell when it is in a table, else into the body.
    void endParagraph(bool forced)
    {
        // forced is true for an explicit paragraph mark. The unforced call made at the end of
        // input writes nothing when there is no content.
        flushRun();
        if (!paragraphHasContent_ && paragraph_.isEmpty() && !forced)
            return;
        // The properties in force at its end are the paragraph's.
        paragraphFormat_ = state().para;
        // For example, "\pard text\qc\par" comes out centred, because \qc is in force at the \par.
        const bool inTable = paragraphFormat_.inTable;
        const QString html = paragraphHtml();
        if (inTable) {
            cell_ += html;
        } else {
            // A paragraph outside a table ends any open table first, so the table is placed before
            // it.
            flushTable();
            body_ += html;
        }
        grow(0);
    }

    void endCell()
    {
        flushRun();
        // A cell's last paragraph, which has no \par of its own, is closed here as part of the
        // table.
        if (paragraphHasContent_ || !paragraph_.isEmpty()) {
            paragraphFormat_ = state().para;
            paragraphFormat_.inTable = true;
            cell_ += paragraphHtml();
        }
        // Cells beyond the column budget are appended to the last kept cell, so their text is not
        // lost.
        if (int(row_.size()) < budget_.columns)
            row_.push_back(cell_);
        else
            row_.back() += cell_;
        cell_.clear();
    }

    void endRow()
    {
        // A row ended without a final \cell still keeps its pending cell.
        if (!cell_.isEmpty() || paragraphHasContent_)
            endCell();
        if (row_.empty())
            return;
        table_ += QStringLiteral("<tr>");
        int previous = 0;
        for (size_t i = 0; i < row_.size(); ++i) {
            // Each width is this cell's \cellx boundary minus the previous one. For example,
            // boundaries 1440 and 4320 give 96 px and 192 px. A boundary missing or not past the
            // previous one gives no width attribute.
            const int right = i < rowRights_.size() ? rowRights_[i] : 0;
            const int width = right > previous ? pixels(right - previous) : 0;
            previous = std::max(previous, right);
            table_ += width > 0 ? QStringLiteral("<td width=\"%1\" valign=\"top\">").arg(width)
                                : QStringLiteral("<td valign=\"top\">");
            // An empty cell gets a non-breaking space so it is still drawn.
            table_ += row_[i].isEmpty() ? QStringLiteral("&nbsp;") : row_[i];
            table_ += QStringLiteral("</td>");
        }
        table_ += QStringLiteral("</tr>");
        row_.clear();
        grow(0);
    }

    void flushTable()
    {
        if (!row_.empty() || !cell_.isEmpty())
            endRow();
        if (table_.isEmpty())
            return;
        body_ += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" "
                                "style=\"border-collapse:collapse\">") +
                 table_ + QStringLiteral("</table>");
        table_.clear();
    }

    void text(QByteArrayView run)
    {
        State& s = state();
        // In the font table, ';' ends an entry; every other character is part of the font name.
        if (s.destination == Destination::FontTable) {
            for (char c : run) {
                if (c == ';')
                    endFontEntry();
                else
                    tableFontName_ += QLatin1Char(c);
            }
            return;
        }
        if (s.destination == Destination::ColorTable) {
            // Only ';' counts here: each one adds an entry. In
            // "{\colortbl;\red255\green0\blue0;}", entry 0 is invalid (automatic) and entry 1 is
            // red.
            for (char c : run)
                if (c == ';') {
                    colors_.push_back(colorGiven_ ? QColor(red_, green_, blue_) : QColor());
                    colorGiven_ = false;
                    red_ = green_ = blue_ = 0;
                }
            return;
        }
        if (s.destination == Destination::FieldInstruction) {
            // Instruction text is kept only until it reaches 4096 characters.
            if (instruction_.size() < 4096)
                instruction_ += QString::fromLatin1(run.toByteArray());
            return;
        }
        if (s.destination == Destination::Picture) {
            for (char c : run)
                pictureNibble(c);
            return;
        }
        qsizetype from = 0;
        while (from < run.size() && s.skip > 0) {
            --s.skip;
            ++from;
        }
        if (from < run.size() && takesText())
            addBytes(run.sliced(from).toByteArray());
    }

    void hex(quint8 byte)
    {
        State& s = state();
        if (s.skip > 0) {
            --s.skip;
            return;
        }
        if (s.destination == Destination::FontTable) {
            tableFontName_ += QLatin1Char(char(byte));
            return;
        }
        if (s.destination == Destination::FieldInstruction) {
            instruction_ += QLatin1Char(char(byte));
            return;
        }
        if (takesText())
            addBytes(QByteArray(1, char(byte)));
    }

    void binary(QByteArrayView data)
    {
        // \bin data is used only inside a picture, and only within the picture budget; anywhere
        // else it is dropped.
        if (state().destination != Destination::Picture)
            return;
        if (!pictureFits(data.size()))
            return;
        picture_.data += data.toByteArray();
    }

    void symbol(char c)
    {
        State& s = state();
        // \* only marks the group. destinationWord then skips the group unless it knows the word
        // that follows.
        if (c == '*') {
            s.starred = true;
            return;
        }
        if (s.skip > 0) {
            --s.skip;
            return;
        }
        if (s.destination == Destination::FieldInstruction) {
            // In an instruction, an escaped quote-breaking character such as a brace or backslash
            // is kept literally.
            if (c == '\\' || c == '{' || c == '}')
                instruction_ += QLatin1Char(c);
            return;
        }
        if (!takesText())
            return;
        switch (c) {
        case '\\':
        case '{':
        // Escaped \, { and } are bytes of the text and are decoded like the bytes around them.
        case '}': addBytes(QByteArray(1, c)); break;
        case '~': addText(QStringLiteral("\u00A0")); break;
        case '_': addText(QStringLiteral("\u2011")); break;
        // The '\n' symbol ends a paragraph, like \par.
        case '\n': endParagraph(true); break;
        default: break; // \- (an optional hyphen), \| and \: show nothing
        }
    }

    // ---- control words -------------------------------------------------

    void word(const RtfToken& t)
    {
        State& s = state();
        const QByteArrayView w = t.word;
        const int n = t.parameter;
        // A word with no parameter or a nonzero one turns a property on: \b is on and \b0 is off.
        const bool on = !t.hasParameter || n != 0;
        // A recognised destination word at the start of a group is fully handled there.
        if (s.groupStart && destinationWord(t))
            return;
        switch (s.destination) {
        case Destination::Skip: return;
        case Destination::FontTable: fontTableWord(w, n); return;
        case Destination::ColorTable:
            if (w == "red") red_ = std::clamp(n, 0, 255), colorGiven_ = true;
            else if (w == "green") green_ = std::clamp(n, 0, 255), colorGiven_ = true;
            else if (w == "blue") blue_ = std::clamp(n, 0, 255), colorGiven_ = true;
            return;
        case Destination::Picture: pictureWord(w, n); return;
        case Destination::FieldInstruction: return;
        case Destination::Normal: break;
        }
        // Character formatting.
        if (w == "plain") {
            // \plain resets formatting but keeps the field's link, so text after it inside a
            // hyperlink result stays linked.
            const QString link = s.chr.link;
            s.chr = CharFormat();
            s.chr.link = link;
        } else if (w == "b") s.chr.bold = on;
        else if (w == "i") s.chr.italic = on;
        else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave")
            s.chr.underline = on;
        else if (w == "ulnone") s.chr.underline = false;
        else if (w == "strike" || w == "striked") s.chr.strike = on;
        else if (w == "v") s.chr.hidden = on;
        else if (w == "f") s.chr.font = n;
        else if (w == "fs") s.chr.halfPoints = std::clamp(n, 0, 3276);
        else if (w == "cf") s.chr.color = n;
        else if (w == "cb" || w == "highlight" || w == "chcbpat") s.chr.background = n;
        else if (w == "super") s.chr.vertical = 1;
        else if (w == "sub") s.chr.vertical = -1;
        else if (w == "nosupersub") s.chr.vertical = 0;
        // Paragraph formatting.
        else if (w == "pard") s.para = ParaFormat();
        else if (w == "ql") s.para.align = 0;
        else if (w == "qc") s.para.align = 1;
        else if (w == "qr") s.para.align = 2;
        else if (w == "qj" || w == "qd") s.para.align = 3;
        else if (w == "li") s.para.left = std::clamp(n, 0, 31680);
        else if (w == "ri") s.para.right = std::clamp(n, 0, 31680);
        else if (w == "fi") s.para.first = std::clamp(n, -31680, 31680);
        else if (w == "sb") s.para.before = std::clamp(n, 0, 31680);
        else if (w == "sa") s.para.after = std::clamp(n, 0, 31680);
        else if (w == "intbl") s.para.inTable = true;
        else if (w == "itap") s.para.inTable = n > 0;
        // Structure.
        else if (w == "par" || w == "sect" || w == "page") endParagraphWord();
        else if (w == "line") { if (takesText()) addText(QStringLiteral("\n")); }
        else if (w == "tab") { if (takesText()) addText(QStringLiteral("\t")); }
        else if (w == "cell") endCell();
        else if (w == "nestcell") { if (takesText()) addText(QStringLiteral("\n")); }
        else if (w == "row") endRow();
        else if (w == "trowd") cellRights_.clear();
        else if (w == "cellx") {
            // At most 256 boundaries are kept per row definition. rowRights_ follows every \cellx,
            // so a \trowd without a later \cellx leaves the previous row's widths in place.
            if (cellRights_.size() < 256)
                cellRights_.push_back(std::clamp(n, 0, 31680));
            rowRights_ = cellRights_;
        }
        // Characters and the document.
        else if (w == "u") {
            if (takesText())
                addText(QString(QChar(char16_t(n < 0 ? n + 65536 : n))));
            // The next uc characters are the fallback for readers without Unicode and are dropped.
            // The return keeps this word from using up one of them.
            s.skip = s.uc;
            return;
        } else if (w == "uc") s.uc = std::clamp(n, 0, 16);
        else if (w == "deff") defaultFont_ = n;
        else if (w == "ansicpg" && n > 0) defaultCodepage_ = n;
        else if (const QString special = specialCharacter(w); !special.isEmpty()) {
            if (takesText())
                addText(special);
        }
        // A control word counts as one fallback character while skipping.
        if (s.skip > 0)
            --s.skip;
    }

    void endParagraphWord()
    {
        // Paragraph marks inside a cell end a paragraph of the cell.
        if (takesText() || state().destination == Destination::Normal)
            endParagraph(true);
    }

    // The first control word of a group can make it a destination.
    bool destinationWord(const RtfToken& t)
    {
        State& s = state();
        const QByteArrayView w = t.word;
        if (w == "fonttbl") {
            s.destination = Destination::FontTable;
            tableFont_ = -1;
        } else if (w == "colortbl") {
            s.destination = Destination::ColorTable;
        } else if (w == "pict") {
            s.destination = Destination::Picture;
            picture_ = PictureBuilder();
        } else if (w == "fldinst") {
            s.destination = Destination::FieldInstruction;
            instruction_.clear();
        } else if (w == "fldrslt") {
            // The result group takes the link of the instruction read just before it. The
            // destination stays Normal, so the result text shows as a link.
            const QString link = hyperlinkOf(instruction_);
            if (!link.isEmpty())
                s.chr.link = link;
            return true;
        } else if (w == "shppict") {
            s.shapePicture = true;
            // Counts pictures shown inside this \shppict; close() turns the count into
            // lastShapeShown_.
            shapePicturesShown_ = 0;
            return true;
        } else if (w == "nonshppict") {
            // The stand-in for readers that cannot show the picture before it.
            s.destination = lastShapeShown_ ? Destination::Skip : Destination::Normal;
            lastShapeShown_ = false;
            return true;
        } else if (w == "field" || w == "object" || w == "result" || w == "listtext" || w == "pntext") {
            return false;
        } else if (s.starred || skippedDestination(w)) {
            s.destination = Destination::Skip;
        } else {
            return false;
        }
        return true;
    }

    void fontTableWord(QByteArrayView w, int n)
    {
        if (w == "f") {
            // A new \f ends the previous entry even without a ';' between them. Inserting Font{}
            // replaces any earlier entry with the same number.
            if (tableFont_ >= 0 && !tableFontName_.trimmed().isEmpty())
                endFontEntry();
            tableFont_ = n;
            tableFontName_.clear();
            fonts_.insert(n, Font{});
        } else if (w == "fcharset") {
            if (tableFont_ >= 0) {
                // \fcharset2 marks a symbol font. The charset's codepage applies only when no \cpg
                // came before it, and a later \cpg still overrides it.
                fonts_[tableFont_].symbol = n == 2;
                if (fonts_[tableFont_].codepage == 0)
                    fonts_[tableFont_].codepage = CodepageOfCharset(n);
            }
        } else if (w == "cpg" && tableFont_ >= 0 && n > 0) {
            fonts_[tableFont_].codepage = n;
        }
    }

    void endFontEntry()
    {
        if (tableFont_ >= 0) {
            Font& f = fonts_[tableFont_];
            // A font's first non-empty name is kept and cut to 64 characters.
            if (f.name.isEmpty())
                f.name = tableFontName_.trimmed().left(64);
            // Symbol and Wingdings names are treated as symbol fonts whatever their charset says.
            if (f.name.compare(u"Symbol", Qt::CaseInsensitive) == 0 || f.name.startsWith(u"Wingdings", Qt::CaseInsensitive))
                f.symbol = true;
        }
        tableFontName_.clear();
    }

    // ---- pictures ------------------------------------------------------

    bool pictureFits(qint64 more)
    {
        if (picture_.tooLarge)
            return false;
        // pictureBytes_ counts only pictures already kept, plus this picture's data so far. Once
        // the total would pass the budget, the whole picture is dropped.
        if (pictureBytes_ + picture_.data.size() + more > budget_.pictureBytes) {
            picture_.tooLarge = true;
            leftOut_ = true;
            return false;
        }
        return true;
    }

    void pictureWord(QByteArrayView w, int n)
    {
        PictureBuilder& p = picture_;
        // Only the data's signature decides whether a picture is kept. blip records the declared
        // kind, but finishPicture does not read it.
        if (w == "pngblip") p.blip = "png";
        else if (w == "jpegblip") p.blip = "jpeg";
        else if (w == "emfblip" || w == "wmetafile" || w == "dibitmap" || w == "wbitmap" || w == "macpict" ||
                 w == "pmmetafile")
            p.blip = w.toByteArray();
        else if (w == "picw") p.width = std::clamp(n, 0, 100000);
        else if (w == "pich") p.height = std::clamp(n, 0, 100000);
        else if (w == "picwgoal") p.goalWidth = std::clamp(n, 0, 1000000);
        else if (w == "pichgoal") p.goalHeight = std::clamp(n, 0, 1000000);
        else if (w == "picscalex") p.scaleX = std::clamp(n, 1, 1000);
        else if (w == "picscaley") p.scaleY = std::clamp(n, 1, 1000);
    }

    void pictureNibble(char c)
    {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        // Characters other than hex digits are ignored, so line breaks inside the hex data do no
        // harm.
        if (v < 0)
            return;
        if (picture_.pendingNibble < 0) {
            picture_.pendingNibble = v;
            return;
        }
        if (pictureFits(1))
            picture_.data.append(char(picture_.pendingNibble * 16 + v));
        picture_.pendingNibble = -1;
    }

    void finishPicture(const State& closing)
    {
        PictureBuilder& p = picture_;
        QByteArray type;
        // Only PNG and JPEG data, recognised by their leading signatures, become pictures.
        if (p.data.startsWith("\x89PNG\r\n\x1a\n"))
            type = "image/png";
        else if (p.data.startsWith("\xFF\xD8\xFF"))
            type = "image/jpeg";
        if (type.isEmpty() || p.tooLarge)
            return; // a metafile or a bitmap of its own kind: its stand-in, if any, shows
        // Pictures past the count budget are dropped and marked as left out.
        if (int(pictures_.size()) >= budget_.pictures) {
            leftOut_ = true;
            return;
        }
        RtfPicture picture;
        picture.mimeType = type;
        picture.contentId = QStringLiteral("%1.%2@rtf.invalid").arg(idPrefix_).arg(pictures_.size() + 1);
        picture.data = std::move(p.data);
        pictureBytes_ += picture.data.size();
        // A goal size is in twips and is converted to pixels; without one, \picw and \pich are
        // used as they are. For example, \picwgoal2880 with \picscalex50 gives 192 then 96 px.
        int width = p.goalWidth > 0 ? pixels(p.goalWidth) : p.width;
        int height = p.goalHeight > 0 ? pixels(p.goalHeight) : p.height;
        width = int(qint64(width) * p.scaleX / 100);
        height = int(qint64(height) * p.scaleY / 100);
        QString size;
        // A width and height are written only when both are positive, so one missing dimension
        // leaves the picture at its natural size.
        if (width > 0 && height > 0)
            size = QStringLiteral(" width=\"%1\" height=\"%2\"").arg(width).arg(height);
        pictures_.push_back(std::move(picture));
        if (closing.shapePicture)
            ++shapePicturesShown_;
        addMarkup(QStringLiteral("<img src=\"cid:%1\"%2>").arg(escaped(pictures_.back().contentId), size));
    }
};

} // namespace

ImportedRtf ImportRtf(const QByteArray& rtf, const QString& idPrefix, const RtfBudget& budget)
{
    // Each call builds a new Importer, so no state carries over from one import to the next.
    return Importer(rtf, idPrefix, budget).run();
}

} // namespace qm::engine::outlook
