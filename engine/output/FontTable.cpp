#include "FontTable.h"

#include <algorithm>

namespace qm::engine {

namespace {

// How likely a word processor is to have a face.
enum class Rank {
    Common,   // a face every word processor has (or substitutes faithfully)
    StandIn, // a generic or system name, replaced by the common face closest to it
    Unknown,  // a face of the author's own, a web font, a face of one platform
};

struct Face {
    QString name;
    Rank rank;
};

// The faces that come with every office installation, in their usual spelling.
const QHash<QString, QString>& commonFaces()
{
    static const QHash<QString, QString> faces = [] {
        QHash<QString, QString> table;
        for (const char* name :
             {"Arial", "Arial Black", "Arial Narrow", "Aptos", "Book Antiqua", "Bookman Old Style", "Calibri",
              "Cambria", "Candara", "Century", "Century Gothic", "Comic Sans MS", "Consolas", "Constantia",
              "Corbel", "Courier New", "Franklin Gothic Medium", "Garamond", "Georgia", "Gill Sans MT", "Impact",
              "Lucida Console", "Lucida Sans", "Lucida Sans Unicode", "Microsoft Sans Serif", "Palatino Linotype",
              "Segoe UI", "Symbol", "Tahoma", "Times New Roman", "Trebuchet MS", "Verdana", "Webdings",
              "Wingdings"})
            table.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(name));
        return table;
    }();
    return faces;
}

// Generic CSS names and the names of platforms' interface faces, with the common
// face that shows closest to them.
const QHash<QString, QString>& standIns()
{
    static const QHash<QString, QString> names = {
        {u"sans-serif"_qs, u"Arial"_qs},          {u"sans serif"_qs, u"Arial"_qs},
        {u"sans"_qs, u"Arial"_qs},                {u"system-ui"_qs, u"Arial"_qs},
        {u"ui-sans-serif"_qs, u"Arial"_qs},       {u"-apple-system"_qs, u"Arial"_qs},
        {u"blinkmacsystemfont"_qs, u"Arial"_qs},  {u"helvetica"_qs, u"Arial"_qs},
        {u"helvetica neue"_qs, u"Arial"_qs},      {u"san francisco"_qs, u"Arial"_qs},
        {u"sf pro text"_qs, u"Arial"_qs},         {u"sf pro display"_qs, u"Arial"_qs},
        {u".sfnstext"_qs, u"Arial"_qs},           {u".sfnsdisplay"_qs, u"Arial"_qs},
        {u"ui-rounded"_qs, u"Arial"_qs},          {u"serif"_qs, u"Times New Roman"_qs},
        {u"ui-serif"_qs, u"Times New Roman"_qs},  {u"times"_qs, u"Times New Roman"_qs},
        {u"monospace"_qs, u"Courier New"_qs},     {u"ui-monospace"_qs, u"Courier New"_qs},
        {u"courier"_qs, u"Courier New"_qs},       {u"cursive"_qs, u"Comic Sans MS"_qs},
        {u"fantasy"_qs, u"Impact"_qs},
    };
    return names;
}

// A family name as a font table can hold it (no quotes, no ";", which ends an
// entry) and how likely it is to be there.
Face faceOf(QString name)
{
    name.remove(QLatin1Char(';'));
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\'')))
        name = name.mid(1, name.size() - 2).trimmed();
    const QString lower = name.toLower();
    if (const auto common = commonFaces().constFind(lower); common != commonFaces().constEnd())
        return {*common, Rank::Common};
    if (const auto standIn = standIns().constFind(lower); standIn != standIns().constEnd())
        return {*standIn, Rank::StandIn};
    if (lower.startsWith(QLatin1String(".sf")) || lower.startsWith(QLatin1String("sf pro")))
        return {QStringLiteral("Arial"), Rank::StandIn};
    return {name.left(100), Rank::Unknown};
}

} // namespace

FontTable::FontTable(const QStringList& defaultFamilies)
{
    indexOf(defaultFamilies);
    if (m_fonts.isEmpty()) {
        m_fonts.append(Font{QStringLiteral("Arial"), {}});
        m_index.insert(QStringLiteral("Arial\n"), 0);
    }
}

int FontTable::indexOf(const QStringList& families)
{
    // The first family a word processor will have: a common face before a stand-in
    // for a generic or system name, either before a face of the author's own (kept
    // only when the list names nothing else). The next usable one is the alternative.
    QList<Face> faces;
    for (const QString& family : families) {
        Face face = faceOf(family);
        if (!face.name.isEmpty())
            faces.append(face);
    }
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face& a, const Face& b) { return int(a.rank) < int(b.rank); });
    Font font;
    for (const Face& face : faces) {
        if (font.name.isEmpty()) {
            font.name = face.name;
        } else if (face.name != font.name) {
            if (face.rank != Rank::Unknown || faces.first().rank == Rank::Unknown)
                font.alternative = face.name;
            break;
        }
    }
    if (font.name.isEmpty())
        return 0;
    const QString key = font.name + QLatin1Char('\n') + font.alternative;
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd())
        return *found;
    const int index = int(m_fonts.size());
    m_fonts.append(font);
    m_index.insert(key, index);
    return index;
}

} // namespace qm::engine
