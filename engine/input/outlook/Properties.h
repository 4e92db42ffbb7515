#pragma once
// The property layer that Outlook's two formats share: a .msg file keeps a
// message's properties in streams of a compound file, a TNEF stream
// (winmail.dat) in a list of its own; both come out as a PropertyBag, which
// reads their values whatever the file's habits (8-bit strings in the
// message's code page, Unicode strings preferred where both are there).

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace qm::engine::outlook {

// Property types: the low 16 bits of a property tag.
namespace pt {
inline constexpr quint16 Short = 0x0002;
inline constexpr quint16 Long = 0x0003;
inline constexpr quint16 Float = 0x0004;
inline constexpr quint16 Double = 0x0005;
inline constexpr quint16 Currency = 0x0006;
inline constexpr quint16 AppTime = 0x0007;
inline constexpr quint16 Error = 0x000A;
inline constexpr quint16 Boolean = 0x000B;
inline constexpr quint16 Object = 0x000D;
inline constexpr quint16 Integer64 = 0x0014;
inline constexpr quint16 String8 = 0x001E;
inline constexpr quint16 Unicode = 0x001F;
inline constexpr quint16 SystemTime = 0x0040;
inline constexpr quint16 Guid = 0x0048;
inline constexpr quint16 Binary = 0x0102;
inline constexpr quint16 MultipleValues = 0x1000;
} // namespace pt

// Property identifiers: the high 16 bits of a property tag.
namespace pid {
inline constexpr quint16 MessageClass = 0x001A;
inline constexpr quint16 Subject = 0x0037;
inline constexpr quint16 ClientSubmitTime = 0x0039;
inline constexpr quint16 SubjectPrefix = 0x003D;
inline constexpr quint16 SentRepresentingName = 0x0042;
inline constexpr quint16 StartDate = 0x0060;
inline constexpr quint16 EndDate = 0x0061;
inline constexpr quint16 SentRepresentingAddressType = 0x0064;
inline constexpr quint16 SentRepresentingEmailAddress = 0x0065;
inline constexpr quint16 TransportMessageHeaders = 0x007D;
inline constexpr quint16 SenderName = 0x0C1A;
inline constexpr quint16 RecipientType = 0x0C15;
inline constexpr quint16 SenderAddressType = 0x0C1E;
inline constexpr quint16 SenderEmailAddress = 0x0C1F;
inline constexpr quint16 DisplayCc = 0x0E03;
inline constexpr quint16 DisplayTo = 0x0E04;
inline constexpr quint16 MessageDeliveryTime = 0x0E06;
inline constexpr quint16 NormalizedSubject = 0x0E1D;
inline constexpr quint16 AttachSize = 0x0E20;
inline constexpr quint16 Body = 0x1000;
inline constexpr quint16 RtfCompressed = 0x1009;
inline constexpr quint16 Html = 0x1013;
inline constexpr quint16 NativeBody = 0x1016;
inline constexpr quint16 InternetMessageId = 0x1035;
inline constexpr quint16 InternetReferences = 0x1039;
inline constexpr quint16 InReplyToId = 0x1042;
inline constexpr quint16 DisplayName = 0x3001;
inline constexpr quint16 LastModificationTime = 0x3008;
inline constexpr quint16 AddressType = 0x3002;
inline constexpr quint16 EmailAddress = 0x3003;
inline constexpr quint16 AttachDataBinary = 0x3701; // also the embedded message's object
inline constexpr quint16 AttachExtension = 0x3703;
inline constexpr quint16 AttachFilename = 0x3704;
inline constexpr quint16 AttachMethod = 0x3705;
inline constexpr quint16 AttachLongFilename = 0x3707;
inline constexpr quint16 AttachPathname = 0x3708;
inline constexpr quint16 AttachLongPathname = 0x370D;
inline constexpr quint16 AttachMimeTag = 0x370E;
inline constexpr quint16 AttachContentId = 0x3712;
inline constexpr quint16 AttachContentLocation = 0x3713;
inline constexpr quint16 AttachFlags = 0x3714;
inline constexpr quint16 SmtpAddress = 0x39FE;
// A contact's own properties.
inline constexpr quint16 Generation = 0x3A05;
inline constexpr quint16 GivenName = 0x3A06;
inline constexpr quint16 BusinessTelephone = 0x3A08;
inline constexpr quint16 HomeTelephone = 0x3A09;
inline constexpr quint16 Surname = 0x3A11;
inline constexpr quint16 CompanyName = 0x3A16;
inline constexpr quint16 Title = 0x3A17;
inline constexpr quint16 DepartmentName = 0x3A18;
inline constexpr quint16 OfficeLocation = 0x3A19;
inline constexpr quint16 PrimaryTelephone = 0x3A1A;
inline constexpr quint16 Business2Telephone = 0x3A1B;
inline constexpr quint16 MobileTelephone = 0x3A1C;
inline constexpr quint16 CarTelephone = 0x3A1E;
inline constexpr quint16 OtherTelephone = 0x3A1F;
inline constexpr quint16 PagerTelephone = 0x3A21;
inline constexpr quint16 BusinessFax = 0x3A24;
inline constexpr quint16 HomeFax = 0x3A25;
inline constexpr quint16 Country = 0x3A26;
inline constexpr quint16 Locality = 0x3A27;
inline constexpr quint16 StateOrProvince = 0x3A28;
inline constexpr quint16 StreetAddress = 0x3A29;
inline constexpr quint16 PostalCode = 0x3A2A;
inline constexpr quint16 AssistantTelephone = 0x3A2E;
inline constexpr quint16 Home2Telephone = 0x3A2F;
inline constexpr quint16 Assistant = 0x3A30;
inline constexpr quint16 WeddingAnniversary = 0x3A41;
inline constexpr quint16 Birthday = 0x3A42;
inline constexpr quint16 MiddleName = 0x3A44;
inline constexpr quint16 DisplayNamePrefix = 0x3A45;
inline constexpr quint16 SpouseName = 0x3A48;
inline constexpr quint16 ManagerName = 0x3A4E;
inline constexpr quint16 Nickname = 0x3A4F;
inline constexpr quint16 PersonalHomePage = 0x3A50;
inline constexpr quint16 BusinessHomePage = 0x3A51;
inline constexpr quint16 HomeAddressCity = 0x3A59;
inline constexpr quint16 HomeAddressCountry = 0x3A5A;
inline constexpr quint16 HomeAddressPostalCode = 0x3A5B;
inline constexpr quint16 HomeAddressStateOrProvince = 0x3A5C;
inline constexpr quint16 HomeAddressStreet = 0x3A5D;
inline constexpr quint16 InternetCodepage = 0x3FDE;
inline constexpr quint16 MessageLocaleId = 0x3FF1;
inline constexpr quint16 MessageCodepage = 0x3FFD;
inline constexpr quint16 SenderSmtpAddress = 0x5D01;
inline constexpr quint16 SentRepresentingSmtpAddress = 0x5D02;
inline constexpr quint16 RecipientDisplayName = 0x5FF6;
inline constexpr quint16 RecipientFlags = 0x5FFD;
inline constexpr quint16 RecipientTrackStatus = 0x5FFF;
inline constexpr quint16 AttachmentHidden = 0x7FFE;
} // namespace pid

// How an attachment holds its content (PidTagAttachMethod).
namespace attach {
inline constexpr int ByValue = 1;
inline constexpr int ByReference = 2;
inline constexpr int ByReferenceResolve = 3;
inline constexpr int ByReferenceOnly = 4;
inline constexpr int EmbeddedMessage = 5;
inline constexpr int OleObject = 6;
} // namespace attach

// A property whose id is 0x8000 or above stands for a named property: a
// property set (GUID) and a number or a name.
struct PropertyName {
    QByteArray guid; // 16 bytes as stored
    std::optional<quint32> number;
    QString name;
    bool operator==(const PropertyName&) const = default;
};

// The well-known property sets named properties use.
QByteArray PsetidCommon();
QByteArray PsetidAppointment();
QByteArray PsetidAddress();
QByteArray PsetidTask();
QByteArray PsetidNote();
QByteArray PsetidMeeting();
QByteArray PsInternetHeaders();

// Named properties by their set and number (those of MS-OXPROPS this reader shows).
namespace lid {
// PSETID_Appointment
inline constexpr quint32 BusyStatus = 0x8205;
inline constexpr quint32 Location = 0x8208;
inline constexpr quint32 AppointmentStartWhole = 0x820D;
inline constexpr quint32 AppointmentEndWhole = 0x820E;
inline constexpr quint32 AppointmentSubType = 0x8215; // all day
inline constexpr quint32 AppointmentRecur = 0x8216;
inline constexpr quint32 AppointmentStateFlags = 0x8217;
inline constexpr quint32 ResponseStatus = 0x8218;
inline constexpr quint32 Recurring = 0x8223;
inline constexpr quint32 TimeZoneStruct = 0x8233;
inline constexpr quint32 TimeZoneDescription = 0x8234;
inline constexpr quint32 ToAttendeesString = 0x823B;
inline constexpr quint32 CcAttendeesString = 0x823C;
inline constexpr quint32 TimeZoneDefinitionStartDisplay = 0x825E;
inline constexpr quint32 TimeZoneDefinitionEndDisplay = 0x825F;
// PSETID_Meeting
inline constexpr quint32 Where = 0x0002;
// PSETID_Common
inline constexpr quint32 CommonStart = 0x8516;
inline constexpr quint32 CommonEnd = 0x8517;
// PSETID_Address
inline constexpr quint32 FileUnder = 0x8005;
inline constexpr quint32 HomeAddress = 0x801A;
inline constexpr quint32 WorkAddress = 0x801B;
inline constexpr quint32 OtherAddress = 0x801C;
inline constexpr quint32 Html = 0x802B; // the contact's web page
inline constexpr quint32 WorkAddressStreet = 0x8045;
inline constexpr quint32 WorkAddressCity = 0x8046;
inline constexpr quint32 WorkAddressState = 0x8047;
inline constexpr quint32 WorkAddressPostalCode = 0x8048;
inline constexpr quint32 WorkAddressCountry = 0x8049;
inline constexpr quint32 InstantMessagingAddress = 0x8062;
inline constexpr quint32 Email1DisplayName = 0x8080;
inline constexpr quint32 Email1Address = 0x8083;
inline constexpr quint32 Email1OriginalDisplayName = 0x8084;
inline constexpr quint32 Email2DisplayName = 0x8090;
inline constexpr quint32 Email2Address = 0x8093;
inline constexpr quint32 Email2OriginalDisplayName = 0x8094;
inline constexpr quint32 Email3DisplayName = 0x80A0;
inline constexpr quint32 Email3Address = 0x80A3;
inline constexpr quint32 Email3OriginalDisplayName = 0x80A4;
inline constexpr quint32 BirthdayLocal = 0x80DE;
inline constexpr quint32 WeddingAnniversaryLocal = 0x80DF;
// PSETID_Task
inline constexpr quint32 TaskStatus = 0x8101;
inline constexpr quint32 PercentComplete = 0x8102;
inline constexpr quint32 TaskStartDate = 0x8104;
inline constexpr quint32 TaskDueDate = 0x8105;
inline constexpr quint32 TaskDateCompleted = 0x810F;
inline constexpr quint32 TaskComplete = 0x811C;
inline constexpr quint32 TaskOwner = 0x811F;
// PSETID_Note
inline constexpr quint32 NoteColor = 0x8B00;
} // namespace lid

class PropertyBag {
public:
    // A value as stored: fixed-size values as their little-endian bytes,
    // strings and binaries as their bytes (UTF-16LE for Unicode strings). A
    // value too large to keep at hand comes with a loader instead.
    struct Value {
        quint16 type = 0;
        QByteArray bytes;
        std::function<QByteArray()> load;
        qint64 size = 0;
    };

    void set(quint16 id, quint16 type, QByteArray bytes);
    void setLoader(quint16 id, quint16 type, qint64 size, std::function<QByteArray()> load);

    bool has(quint16 id) const { return values_.contains(id); }
    // The stored type of a property; 0 when absent.
    quint16 type(quint16 id) const;
    // A string: a Unicode value, else an 8-bit one in the bag's code page.
    QString string(quint16 id) const;
    // Bytes as stored (the bytes of an 8-bit string), or nullopt when absent.
    std::optional<QByteArray> bytes(quint16 id) const;
    qint64 size(quint16 id) const;
    std::optional<qint64> integer(quint16 id) const;
    std::optional<double> real(quint16 id) const; // a floating-point or integer value
    bool boolean(quint16 id) const { return integer(id).value_or(0) != 0; }
    QDateTime time(quint16 id) const; // UTC; invalid when absent

    // The charset of 8-bit strings ("windows-1252" unless a code page says otherwise).
    QByteArray charset() const { return charset_; }
    void setCharset(const QByteArray& charset) { charset_ = charset; }

    // The id of a named property in this bag's message, when it has one.
    std::optional<quint16> namedId(const PropertyName& name) const;
    // The id of a named property given by its set and number; 0 when the
    // message has none (no property has that id).
    quint16 named(const QByteArray& guid, quint32 number) const;
    void setNames(std::shared_ptr<const QHash<quint16, PropertyName>> names) { names_ = std::move(names); }

private:
    // Values read through their loader are kept once read, up to this size.
    static constexpr qint64 KeptSize = 1 << 20;
    mutable QHash<quint16, Value> values_;
    QByteArray charset_ = QByteArrayLiteral("windows-1252");
    std::shared_ptr<const QHash<quint16, PropertyName>> names_;
};

// The size of a fixed-size value of the type; 0 for a type of variable size.
int FixedSize(quint16 type);

// The charset name of a Windows code page ("windows-1252" for 1252); empty
// when the code page is unknown.
QByteArray CharsetOfCodepage(qint64 codepage);

// A FILETIME (100 ns ticks since 1601) as a UTC time.
QDateTime FromFileTime(quint64 ticks);

} // namespace qm::engine::outlook
