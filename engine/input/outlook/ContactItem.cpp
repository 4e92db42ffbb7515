/*
 * Builds the labelled blocks shown for contact, contact-group, task and sticky-note items from a
 * message's property bag. Each block function first checks the message class and returns nothing
 * for other items. It then adds one line per field, reading named properties under the address,
 * task or note sets and falling back to plain tags where both exist. Helpers merge name parts,
 * e-mail addresses and postal parts, and turn dates kept as local midnight into day words.
 */
#include "ContactItem.h"

#include "engine/input/calendar/RecurrenceWords.h"

#include <QStringList>

namespace qm::engine::outlook {

namespace {

using calendar::ItemBlock;

// Matches the class itself or any subclass after a dot, ignoring case and surrounding space:
// "IPM.Contact" accepts "ipm.contact.custom" but not "IPM.Contacts".
bool ofClass(const OutlookMessage& message, const char* prefix)
{
    const QString messageClass = message.properties.string(pid::MessageClass).trimmed();
    return messageClass.compare(QLatin1String(prefix), Qt::CaseInsensitive) == 0 ||
           messageClass.startsWith(QLatin1String(prefix) + u'.', Qt::CaseInsensitive);
}

// Trims each part and drops blank ones, so missing fields leave no doubled separators.
QString joinedNonEmpty(const QStringList& parts, QChar separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(separator);
}

// A day kept as local midnight in UTC: the day that moment is nearest to.
QString dayOf(const QDateTime& when)
{
    // Adding twelve hours before taking the UTC date lands on the right day for zones within
    // twelve hours of UTC. Midnight in UTC+2 is 22:00 UTC the day before, and twelve hours later
    // is 10:00 on the day itself; in UTC-5 it is 05:00, which becomes 17:00 on the same day.
    return when.isValid() ? calendar::DayInWords(when.toUTC().addSecs(12 * 3600).date()) : QString();
}

// A postal address: the whole text the contact keeps, else its parts.
QString postalAddress(const PropertyBag& p, quint32 wholeLid, std::initializer_list<quint16> parts)
{
    // The whole address under wholeLid wins when it is not blank. Otherwise `parts` must hold at
    // least five tags in the order street, city, state, postal code, country, since all five are
    // indexed.
    const QString whole = p.string(p.named(PsetidAddress(), wholeLid)).trimmed();
    if (!whole.isEmpty())
        return whole;
    QStringList lines;
    const auto it = parts.begin();
    // street; postal code and city; state; country
    lines << p.string(it[0]);
    // Any of these lines may be blank and is then dropped by the final join.
    lines << joinedNonEmpty({p.string(it[3]), p.string(it[1])}, u' ');
    lines << p.string(it[2]) << p.string(it[4]);
    return joinedNonEmpty(lines, u'\n');
}

QString emailOf(const PropertyBag& p, quint32 addressLid, quint32 displayLid, quint32 originalLid)
{
    const QString address = p.string(p.named(PsetidAddress(), addressLid)).trimmed();
    const QString display = p.string(p.named(PsetidAddress(), displayLid)).trimmed();
    // The display name is left out when it already contains the address, so an entry whose display
    // is the address itself is not named twice.
    if (address.contains(u'@'))
        return calendar::NameAndAddress(display.contains(address, Qt::CaseInsensitive) ? QString() : display, address);
    // An Exchange address: the name it was chosen by says more.
    const QString original = p.string(p.named(PsetidAddress(), originalLid)).trimmed();
    // Without an '@' the original display name comes first, then the display name, then the raw
    // address.
    return !original.isEmpty() ? original : !display.isEmpty() ? display : address;
}

QString fullName(const PropertyBag& p)
{
    // Prefix, given, middle, surname and generation are joined by single spaces, with blank parts
    // left out.
    const QString composed = joinedNonEmpty({p.string(pid::DisplayNamePrefix), p.string(pid::GivenName),
                                             p.string(pid::MiddleName), p.string(pid::Surname), p.string(pid::Generation)},
                                            u' ');
    const QString display = p.string(pid::DisplayName).trimmed();
    // A stored display name wins over the composed one.
    return display.isEmpty() ? composed : display;
}

// Status codes run from 0 to 4; any other code gives nullptr and the caller adds no status line.
const char* taskStatus(qint64 status)
{
    switch (status) {
    case 0: return "not started";
    case 1: return "in progress";
    case 2: return "completed";
    case 3: return "waiting on someone else";
    case 4: return "deferred";
    default: return nullptr;
    }
}

// Colours run from 0 to 4; any other value gives nullptr and no colour line.
const char* noteColour(qint64 colour)
{
    switch (colour) {
    case 0: return "blue";
    case 1: return "green";
    case 2: return "pink";
    case 3: return "yellow";
    case 4: return "white";
    default: return nullptr;
    }
}

} // namespace

std::optional<ItemBlock> ContactBlock(const OutlookMessage& message)
{
    // A contact group is read with the same contact fields; only its heading differs.
    const bool list = ofClass(message, "IPM.DistList");
    if (!ofClass(message, "IPM.Contact") && !list)
        return std::nullopt;
    const PropertyBag& p = message.properties;
    ItemBlock block;
    block.heading = list ? QStringLiteral("Contact group") : QStringLiteral("Contact");
    block.add(QStringLiteral("Name:"), fullName(p));
    const QString fileAs = p.string(p.named(PsetidAddress(), lid::FileUnder)).trimmed();
    // File as is added only when it differs from the name above.
    if (fileAs != fullName(p))
        block.add(QStringLiteral("File as:"), fileAs);
    block.add(QStringLiteral("Nickname:"), p.string(pid::Nickname));
    block.add(QStringLiteral("Company:"), p.string(pid::CompanyName));
    block.add(QStringLiteral("Job title:"), p.string(pid::Title));
    block.add(QStringLiteral("Department:"), p.string(pid::DepartmentName));
    block.add(QStringLiteral("Office:"), p.string(pid::OfficeLocation));
    // Up to three addresses, one per line, with empty slots left out.
    block.add(QStringLiteral("E-mail:"),
              joinedNonEmpty({emailOf(p, lid::Email1Address, lid::Email1DisplayName, lid::Email1OriginalDisplayName),
                              emailOf(p, lid::Email2Address, lid::Email2DisplayName, lid::Email2OriginalDisplayName),
                              emailOf(p, lid::Email3Address, lid::Email3DisplayName, lid::Email3OriginalDisplayName)},
                             u'\n'));
    // Each phone or fax tag is added in this order under its own label.
    for (const auto& [label, id] : {std::pair{"Business phone:", pid::BusinessTelephone},
                                    std::pair{"Business phone 2:", pid::Business2Telephone},
                                    std::pair{"Home phone:", pid::HomeTelephone},
                                    std::pair{"Home phone 2:", pid::Home2Telephone},
                                    std::pair{"Mobile phone:", pid::MobileTelephone},
                                    std::pair{"Primary phone:", pid::PrimaryTelephone},
                                    std::pair{"Other phone:", pid::OtherTelephone},
                                    std::pair{"Assistant's phone:", pid::AssistantTelephone},
                                    std::pair{"Car phone:", pid::CarTelephone},
                                    std::pair{"Pager:", pid::PagerTelephone},
                                    std::pair{"Business fax:", pid::BusinessFax},
                                    std::pair{"Home fax:", pid::HomeFax}})
        block.add(QString::fromLatin1(label), p.string(id));
    block.add(QStringLiteral("Business address:"),
              postalAddress(p, lid::WorkAddress, {pid::StreetAddress, pid::Locality, pid::StateOrProvince, pid::PostalCode, pid::Country}));
    block.add(QStringLiteral("Home address:"),
              postalAddress(p, lid::HomeAddress, {pid::HomeAddressStreet, pid::HomeAddressCity, pid::HomeAddressStateOrProvince,
                                                  pid::HomeAddressPostalCode, pid::HomeAddressCountry}));
    block.add(QStringLiteral("Other address:"), p.string(p.named(PsetidAddress(), lid::OtherAddress)));
    // The web page comes from the named address property, else the business home page, else the
    // personal one.
    QString web = p.string(p.named(PsetidAddress(), lid::Html)).trimmed();
    if (web.isEmpty())
        web = p.string(pid::BusinessHomePage).trimmed();
    if (web.isEmpty())
        web = p.string(pid::PersonalHomePage).trimmed();
    block.add(QStringLiteral("Web page:"), web);
    block.add(QStringLiteral("IM address:"), p.string(p.named(PsetidAddress(), lid::InstantMessagingAddress)));
    // The local birthday under the address set is preferred, and the plain tag is used only when
    // that time is invalid; the anniversary below works the same way.
    QDateTime birthday = p.time(p.named(PsetidAddress(), lid::BirthdayLocal));
    if (!birthday.isValid())
        birthday = p.time(pid::Birthday);
    block.add(QStringLiteral("Birthday:"), dayOf(birthday));
    QDateTime anniversary = p.time(p.named(PsetidAddress(), lid::WeddingAnniversaryLocal));
    if (!anniversary.isValid())
        anniversary = p.time(pid::WeddingAnniversary);
    block.add(QStringLiteral("Anniversary:"), dayOf(anniversary));
    block.add(QStringLiteral("Spouse:"), p.string(pid::SpouseName));
    block.add(QStringLiteral("Manager:"), p.string(pid::ManagerName));
    block.add(QStringLiteral("Assistant:"), p.string(pid::Assistant));
    return block;
}

std::optional<ItemBlock> TaskBlock(const OutlookMessage& message)
{
    // Both checks are needed: "IPM.TaskRequest" does not start with "IPM.Task.", so the first
    // check alone would miss it.
    if (!ofClass(message, "IPM.Task") && !ofClass(message, "IPM.TaskRequest"))
        return std::nullopt;
    const PropertyBag& p = message.properties;
    ItemBlock block;
    block.heading = ofClass(message, "IPM.TaskRequest") ? QStringLiteral("Task request") : QStringLiteral("Task");
    block.add(QStringLiteral("Task:"), p.string(pid::Subject));
    block.add(QStringLiteral("Start:"), dayOf(p.time(p.named(PsetidTask(), lid::TaskStartDate))));
    block.add(QStringLiteral("Due:"), dayOf(p.time(p.named(PsetidTask(), lid::TaskDueDate))));
    const std::optional<qint64> status = p.integer(p.named(PsetidTask(), lid::TaskStatus));
    if (const char* word = status ? taskStatus(*status) : nullptr)
        block.add(QStringLiteral("Status:"), QString::fromLatin1(word));
    // The share done is a fraction, kept only between 0 and 1 and shown rounded to a whole
    // percent: 0.333 gives "33 %".
    if (const std::optional<double> done = p.real(p.named(PsetidTask(), lid::PercentComplete)); done && *done >= 0 && *done <= 1)
        block.add(QStringLiteral("Done:"), QStringLiteral("%1 %").arg(qRound(*done * 100)));
    block.add(QStringLiteral("Completed:"), dayOf(p.time(p.named(PsetidTask(), lid::TaskDateCompleted))));
    block.add(QStringLiteral("Owner:"), p.string(p.named(PsetidTask(), lid::TaskOwner)));
    return block;
}

std::optional<ItemBlock> NoteBlock(const OutlookMessage& message)
{
    if (!ofClass(message, "IPM.StickyNote"))
        return std::nullopt;
    const PropertyBag& p = message.properties;
    ItemBlock block;
    block.heading = QStringLiteral("Note");
    const std::optional<qint64> colour = p.integer(p.named(PsetidNote(), lid::NoteColor));
    if (const char* word = colour ? noteColour(*colour) : nullptr)
        block.add(QStringLiteral("Colour:"), QString::fromLatin1(word));
    // Only a valid modification time gives a line, showing the day in words and the time to the
    // minute.
    if (const QDateTime changed = p.time(pid::LastModificationTime); changed.isValid())
        block.add(QStringLiteral("Changed:"),
                  calendar::DayInWords(changed.date()) + QStringLiteral(", ") + changed.toString(QStringLiteral("HH:mm")) +
                      QStringLiteral(" UTC"));
    return block;
}

} // namespace qm::engine::outlook
