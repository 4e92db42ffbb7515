#pragma once
// The block an item beyond mail shows after its header block: a heading line
// ("Meeting request", "Contact") and a small two-column table of labels and
// values, plain as the header block's text. Events, contacts, tasks and notes
// all show theirs this way.

#include <QList>
#include <QPair>
#include <QString>

namespace qm::engine::calendar {

struct ItemBlock {
    QString heading;
    QList<QPair<QString, QString>> rows; // label ("Where:") and value; a value may hold line breaks

    void add(const QString& label, const QString& value)
    {
        if (!value.trimmed().isEmpty())
            rows.append({label, value});
    }
};

// The block as HTML that the document's HTML import reads. Every value is text:
// markup characters are escaped, control characters and the characters that
// reorder a line's direction are left out, a line break starts a new line, and
// a value longer than a few thousand characters is cut with a note.
QString ItemBlockHtml(const ItemBlock& block);

// "Ann Example [ann@example.org]", the form the header block gives addresses;
// the name or the address alone when the other is missing.
QString NameAndAddress(const QString& name, const QString& address);

} // namespace qm::engine::calendar
