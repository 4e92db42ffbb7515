#include "ICalendarReader.h"

#include <QHash>
#include <QStringList>
#include <QTimeZone>

#include <libical/ical.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <map>
#include <memory>

namespace qm::engine::calendar {

namespace {

// What a calendar may hold before the reader stops. A calendar part is
// untrusted: each limit bounds the work or the memory a hostile one can ask for.
constexpr qsizetype MaxCalendarBytes = qsizetype(4) << 20;
constexpr int MaxEventsShown = 20;
constexpr int MaxAttendeesShown = 500;
// VCALENDAR > VEVENT > VALARM is three levels; a component deeper than this is
// left out with what it holds.
constexpr int MaxComponentDepth = 8;
// More parameters than any writer puts on one line: such a line is left out.
constexpr int MaxParameters = 32;
// libical clones a line of several dates once for each date, with all its
// parameters, and takes out a date it cannot read by walking its component's
// lines: dates are budgeted per component and over the text.
constexpr int MaxDateLinesPerComponent = 200;
constexpr int MaxDatesPerLine = 500; // libical reads no more values of one line
constexpr qint64 DateBudget = 100000; // dates × (their line's parameters + 1)
// A time zone's observances and the onsets of each that are looked at; and
// the work of observance rules over one calendar, whatever its zones, counted
// in years searched (a step of libical's iterator costs about as much as the
// years it passes; starting a rule, as the years it may search for its first
// onset, a fifth Sunday of February).
constexpr int MaxObservances = 100;
constexpr int MaxRuleSteps = 2000;
constexpr int MaxOnsetDates = 1000;
constexpr int RuleYearBudget = 20000;
constexpr int RuleStartYears = 40;
constexpr int MaxOffsetSeconds = 24 * 3600;

// ---------------------------------------------------------------------------
// The text libical is given: the content lines the reader looks at, unfolded,
// with budgets applied. Lines it never reads (descriptions, attachments,
// alarms' texts, X- properties) are left out before libical parses them, so
// their size costs nothing; every component is closed, so libical returns all
// it has read.

// Properties read once: a second one in the same component is left out.
enum class Once {
    Method, Summary, Location, DtStart, DtEnd, Duration, Status, Uid, RecurrenceId, Organizer, TzId, TzOffsetFrom,
    TzOffsetTo, Count
};

struct OnceName {
    const char* name;
    Once once;
};

constexpr OnceName OnceNames[] = {
    {"METHOD", Once::Method},           {"SUMMARY", Once::Summary},         {"LOCATION", Once::Location},
    {"DTSTART", Once::DtStart},         {"DTEND", Once::DtEnd},             {"DURATION", Once::Duration},
    {"STATUS", Once::Status},           {"UID", Once::Uid},                 {"RECURRENCE-ID", Once::RecurrenceId},
    {"ORGANIZER", Once::Organizer},     {"TZID", Once::TzId},               {"TZOFFSETFROM", Once::TzOffsetFrom},
    {"TZOFFSETTO", Once::TzOffsetTo},
};

struct PreparedText {
    QByteArray text;
    bool cutShort = false;   // components without their END
    bool tooDeep = false;    // components nested past MaxComponentDepth, left out
    bool datesLeftOut = false;
    bool crowdedLines = false; // lines of more parameters than are read, left out
};

class Preparer {
public:
    explicit Preparer(qsizetype size) { out.text.reserve(std::min<qsizetype>(size, 1 << 20)); }

    void take(QByteArray line)
    {
        const qsizetype nameEnd = [&] {
            for (qsizetype i = 0; i < line.size(); ++i)
                if (line[i] == ';' || line[i] == ':')
                    return i;
            return qsizetype(-1);
        }();
        if (nameEnd <= 0)
            return; // a blank line or no content line
        const QByteArray name = line.left(nameEnd).toUpper();
        if (name == "BEGIN") {
            if (skipping > 0 || int(frames.size()) == MaxComponentDepth) {
                out.tooDeep = true;
                ++skipping;
                return;
            }
            frames.push_back({line.mid(nameEnd + 1).trimmed(), {}, 0, 0});
            keep(line);
            return;
        }
        if (name == "END") {
            if (skipping > 0)
                --skipping;
            else if (!frames.empty()) {
                frames.pop_back();
                keep(line);
            }
            return;
        }
        if (skipping > 0 || frames.empty())
            return;

        // Where the value starts (the first colon outside quotes), and the
        // parameters before it.
        int parameters = 0;
        qsizetype valueStart = -1;
        bool quoted = false;
        for (qsizetype i = nameEnd; i < line.size() && valueStart < 0; ++i) {
            const char c = line[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == ';')
                ++parameters;
            else if (!quoted && c == ':')
                valueStart = i + 1;
        }
        if (valueStart < 0)
            return;
        if (parameters > MaxParameters) {
            out.crowdedLines = true;
            return;
        }

        Frame& frame = frames.back();
        for (const OnceName& once : OnceNames) {
            if (name == once.name) {
                const auto bit = size_t(once.once);
                if (frame.seen.test(bit))
                    return;
                frame.seen.set(bit);
                keep(line);
                return;
            }
        }
        if (name == "ATTENDEE") {
            keep(line);
        } else if (name == "RRULE") {
            // A second rule only tells that there is more than one.
            if (frame.rules++ < 2)
                keep(line);
        } else if (name == "EXDATE" || name == "RDATE") {
            const qint64 dates = std::min<qint64>(line.count(',') + 1, MaxDatesPerLine);
            const qint64 cost = dates * (parameters + 1);
            if (frame.dateLines >= MaxDateLinesPerComponent || cost > dateBudget) {
                out.datesLeftOut = true;
                return;
            }
            ++frame.dateLines;
            dateBudget -= cost;
            keep(line);
        }
    }

    PreparedText finish()
    {
        // Components the text does not end are ended here, so that libical
        // gives what it has read of them.
        out.cutShort = !frames.empty();
        while (!frames.empty()) {
            keep("END:" + frames.back().name);
            frames.pop_back();
        }
        return std::move(out);
    }

private:
    struct Frame {
        QByteArray name;
        std::bitset<size_t(Once::Count)> seen;
        int rules = 0;
        int dateLines = 0;
    };

    void keep(const QByteArray& line)
    {
        out.text += line;
        out.text += '\n';
    }

    PreparedText out;
    std::vector<Frame> frames;
    int skipping = 0; // depth inside a component nested too deeply
    qint64 dateBudget = DateBudget;
};

// Unfolds the text's lines (a line that starts with a space or tab goes on
// the one before) and gives each to the preparer. CRLF, LF and a lone CR all
// end a line; NUL bytes, which would end libical's strings, become spaces.
PreparedText Prepare(const QByteArray& bytes)
{
    Preparer preparer(bytes.size());
    const char* const s = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QByteArray logical;
    bool pending = false;
    while (at < n) {
        qsizetype end = at;
        while (end < n && s[end] != '\n' && s[end] != '\r')
            ++end;
        const QByteArrayView physical(s + at, end - at);
        if (pending && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            logical.append(physical.sliced(1));
        } else {
            if (pending)
                preparer.take(std::move(logical));
            logical = physical.toByteArray();
            pending = true;
        }
        at = end < n ? end + 1 : end;
        if (end < n && s[end] == '\r' && at < n && s[at] == '\n')
            ++at; // CRLF
    }
    if (pending)
        preparer.take(std::move(logical));
    PreparedText prepared = preparer.finish();
    prepared.text.replace('\0', ' ');
    return prepared;
}

// ---------------------------------------------------------------------------
// libical's side: parsing the prepared text into components.

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

struct RecurIteratorFree {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};
using RecurIterator = std::unique_ptr<icalrecur_iterator, RecurIteratorFree>;

struct LineSource {
    const char* at;
    const char* end;
};

// libical asks for the text in pieces of at most `size - 1` bytes, each ending
// at a line's end or at the piece's; its own reader of strings looks for the
// end of the line past the piece, which costs the rest of a long line on every
// piece.
char* NextPiece(char* out, size_t size, void* data)
{
    auto* source = static_cast<LineSource*>(data);
    if (source->at >= source->end || size < 2)
        return nullptr;
    size_t length = std::min(size - 1, size_t(source->end - source->at));
    if (const void* newline = std::memchr(source->at, '\n', length))
        length = size_t(static_cast<const char*>(newline) - source->at) + 1;
    std::memcpy(out, source->at, length);
    out[length] = '\0';
    source->at += length;
    return out;
}

std::vector<Component> Parse(const QByteArray& text)
{
    std::vector<Component> tops;
    icalparser* parser = icalparser_new();
    if (!parser)
        return tops;
    LineSource source{text.constData(), text.constData() + text.size()};
    icalparser_set_gen_data(parser, &source);
    for (;;) {
        char* line = icalparser_get_line(parser, NextPiece);
        if (icalcomponent* top = icalparser_add_line(parser, line))
            tops.emplace_back(top);
        if (!line)
            break;
        icalmemory_free_buffer(line);
    }
    icalparser_free(parser);
    return tops;
}

// Resets libical's error number when the reader starts and ends: errors of one
// calendar say nothing of the next, nor of other users of libical.
class IcalErrors {
public:
    IcalErrors()
    {
        icalerror_set_errors_are_fatal(0);
        icalerror_clear_errno();
    }
    ~IcalErrors() { icalerror_clear_errno(); }
    IcalErrors(const IcalErrors&) = delete;
    IcalErrors& operator=(const IcalErrors&) = delete;
};

// ---------------------------------------------------------------------------
// Values. libical's getters do not check that a value is of the kind they
// read, and a VALUE parameter may choose another kind of those a property
// allows: each kind is checked here.

icalvalue* ValueOf(icalproperty* property)
{
    return property ? icalproperty_get_value(property) : nullptr;
}

QString TextOf(icalproperty* property)
{
    const icalvalue* value = ValueOf(property);
    if (!value)
        return {};
    const char* text = nullptr;
    switch (icalvalue_isa(value)) {
    case ICAL_TEXT_VALUE: text = icalvalue_get_text(value); break;
    case ICAL_CALADDRESS_VALUE: text = icalvalue_get_caladdress(value); break;
    case ICAL_URI_VALUE: text = icalvalue_get_uri(value); break;
    default: break;
    }
    return text ? QString::fromUtf8(text) : QString();
}

QString ParameterText(icalproperty* property, icalparameter_kind kind)
{
    icalparameter* parameter = icalproperty_get_first_parameter(property, kind);
    if (!parameter)
        return {};
    const char* text = nullptr;
    switch (kind) {
    case ICAL_CN_PARAMETER: text = icalparameter_get_cn(parameter); break;
    case ICAL_TZID_PARAMETER: text = icalparameter_get_tzid(parameter); break;
    default: break;
    }
    return text ? QString::fromUtf8(text) : QString();
}

// A wall-clock moment as seconds since an epoch of no zone, to compare local
// times with each other.
qint64 LocalSeconds(const QDate& date, const QTime& time)
{
    return date.toJulianDay() * 86400 + (time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0);
}

// The day and time of a libical time; false when they are no real day or time.
bool DayAndTime(const icaltimetype& t, QDate& date, QTime& time)
{
    if (t.year < 1 || t.year > 9999)
        return false;
    date = QDate(t.year, t.month, t.day);
    if (!date.isValid())
        return false;
    time = QTime();
    if (t.is_date)
        return true;
    time = QTime(t.hour, t.minute, std::min(t.second, 59)); // a leap second is the second before it
    return time.isValid();
}

bool TimeOf(icalproperty* property, icaltimetype& t)
{
    const icalvalue* value = ValueOf(property);
    if (!value)
        return false;
    switch (icalvalue_isa(value)) {
    case ICAL_DATE_VALUE:
    case ICAL_DATETIME_VALUE: t = icalvalue_get_datetimedate(value); return true;
    case ICAL_DATETIMEPERIOD_VALUE: {
        const icaldatetimeperiodtype both = icalvalue_get_datetimeperiod(value);
        t = icaltime_is_null_time(both.time) ? both.period.start : both.time;
        return true;
    }
    case ICAL_PERIOD_VALUE: t = icalvalue_get_period(value).start; return true;
    default: return false;
    }
}

// The parser sets a zone only on a time that ends in "Z"; asking libical
// whether a zone is UTC would load its table of built-in zones.
bool IsUtc(const icaltimetype& t)
{
    return t.zone != nullptr;
}

// ---------------------------------------------------------------------------
// Time zones, resolved by the reader: libical's own zone functions would open
// zone files by a name the calendar gives, and expand a VTIMEZONE's rules for
// decades ahead, however many steps its rules ask for.

bool IsUtcName(const QString& tzid)
{
    static const QStringList names{QStringLiteral("UTC"), QStringLiteral("GMT"), QStringLiteral("Z"),
                                   QStringLiteral("Etc/UTC"), QStringLiteral("Etc/GMT")};
    return names.contains(tzid.trimmed(), Qt::CaseInsensitive);
}

// Only a name shaped like an IANA zone is asked of QTimeZone.
bool LooksLikeIanaId(const QByteArray& id)
{
    if (id.isEmpty() || id.size() > 64 || id.startsWith('/') || id.contains(".."))
        return false;
    return std::all_of(id.cbegin(), id.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
               c == '-' || c == '+' || c == '.';
    });
}

// Whether libical's iterator takes bounded work for each step of a rule. A
// rule whose parts can never meet (the 30th of February, an hourly rule only
// in months that never come) makes one step search up to the year 20000; the
// rules of real time zones are yearly, in one month, on a day of it.
bool RuleStepsAreBounded(const icalrecurrencetype& r)
{
    const auto given = [](const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; };
    if (r.rscale)
        return false;
    const bool anyBy = given(r.by_second) || given(r.by_minute) || given(r.by_hour) || given(r.by_day) ||
                       given(r.by_month_day) || given(r.by_year_day) || given(r.by_week_no) ||
                       given(r.by_month) || given(r.by_set_pos);
    switch (r.freq) {
    case ICAL_SECONDLY_RECURRENCE:
    case ICAL_MINUTELY_RECURRENCE:
    case ICAL_HOURLY_RECURRENCE:
    case ICAL_DAILY_RECURRENCE:
    case ICAL_WEEKLY_RECURRENCE:
    case ICAL_MONTHLY_RECURRENCE: return !anyBy;
    case ICAL_YEARLY_RECURRENCE: break;
    default: return false;
    }
    if (r.interval != 1 || given(r.by_second) || given(r.by_minute) || given(r.by_hour) ||
        given(r.by_year_day) || given(r.by_week_no) || given(r.by_set_pos))
        return false;
    int longestMonth = 31;
    if (given(r.by_month)) {
        longestMonth = 0;
        for (int i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            const int month = icalrecurrencetype_month_month(r.by_month[i]);
            if (icalrecurrencetype_month_is_leap(r.by_month[i]) || month < 1 || month > 12)
                return false;
            longestMonth = std::max(longestMonth, QDate(2000, month, 1).daysInMonth());
        }
    }
    for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int day = r.by_month_day[i];
        if (day == 0 || std::abs(day) > longestMonth)
            return false;
    }
    for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int position = icalrecurrencetype_day_position(r.by_day[i]);
        if (position != 0 && (!given(r.by_month) || given(r.by_month_day) || std::abs(position) > 5))
            return false;
    }
    return true;
}

// One STANDARD or DAYLIGHT part of a VTIMEZONE: from each of its onsets the
// zone's offset is `to`; before the first onset of all, the earliest
// observance's `from`.
struct Observance {
    int from = 0;
    int to = 0;
    qint64 earliest = 0;
    std::vector<qint64> dates;  // its DTSTART and RDATEs, in order
    RecurIterator rule;         // null when it has no rule or the rule has ended
    std::vector<qint64> ruleOnsets;
    int ruleSteps = 0;
    int ruleYear = 0; // of the rule's last onset
};

class Zones {
public:
    explicit Zones(const std::vector<icalcomponent*>& calendars) : calendars(calendars) {}

    // Sets the zone of a local time given with a TZID of calendar `calendar`
    // (-1: an event outside any calendar).
    void resolve(int calendar, const QString& tzid, EventTime& time)
    {
        time.zoneName = tzid;
        time.zone = EventTime::Zone::Floating;
        const qint64 local = LocalSeconds(time.date, time.time);
        if (std::vector<Observance>* observances = vtimezone(calendar, tzid.toUtf8())) {
            if (const std::optional<int> offset = offsetAt(*observances, local)) {
                time.zone = EventTime::Zone::Offset;
                time.offsetSeconds = *offset;
                return;
            }
        }
        if (IsUtcName(tzid)) {
            time.zone = EventTime::Zone::Utc;
            return;
        }
        const QByteArray id = tzid.trimmed().toUtf8();
        QByteArray iana;
        if (LooksLikeIanaId(id) && QTimeZone::isTimeZoneIdAvailable(id))
            iana = id;
        else
            iana = QTimeZone::windowsIdToDefaultIanaId(id);
        if (iana.isEmpty())
            return;
        const QTimeZone zone(iana);
        if (!zone.isValid())
            return;
        time.zone = EventTime::Zone::Offset;
        time.offsetSeconds = QDateTime(time.date, time.time, zone).offsetFromUtc();
    }

private:
    // The observances of the calendar's VTIMEZONE of that TZID, read when first
    // asked for; null when it has none.
    std::vector<Observance>* vtimezone(int calendar, const QByteArray& tzid)
    {
        if (calendar < 0 || calendar >= int(calendars.size()))
            return nullptr;
        const auto key = std::make_pair(calendar, tzid);
        if (const auto known = read.find(key); known != read.end())
            return known->second.get();
        if (!indexed.contains(calendar)) {
            QHash<QByteArray, icalcomponent*>& index = indexed[calendar];
            for (icalcomponent* zone = icalcomponent_get_first_component(calendars[calendar], ICAL_VTIMEZONE_COMPONENT);
                 zone; zone = icalcomponent_get_next_component(calendars[calendar], ICAL_VTIMEZONE_COMPONENT)) {
                const QByteArray id = TextOf(icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY)).toUtf8();
                if (!id.isEmpty() && !index.contains(id))
                    index.insert(id, zone);
            }
        }
        icalcomponent* zone = indexed[calendar].value(tzid);
        std::unique_ptr<std::vector<Observance>> observances;
        if (zone) {
            observances = std::make_unique<std::vector<Observance>>(readObservances(zone));
            if (observances->empty())
                observances.reset();
        }
        return read.emplace(key, std::move(observances)).first->second.get();
    }

    std::vector<Observance> readObservances(icalcomponent* zone)
    {
        std::vector<Observance> observances;
        int looked = 0;
        for (icalcomponent* part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT);
             part && looked < MaxObservances; part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(part);
            if (kind != ICAL_XSTANDARD_COMPONENT && kind != ICAL_XDAYLIGHT_COMPONENT)
                continue;
            ++looked;
            if (std::optional<Observance> observance = readObservance(part))
                observances.push_back(std::move(*observance));
        }
        return observances;
    }

    std::optional<Observance> readObservance(icalcomponent* part)
    {
        const auto offset = [&](icalproperty_kind kind) -> std::optional<int> {
            const icalvalue* value = ValueOf(icalcomponent_get_first_property(part, kind));
            if (!value || icalvalue_isa(value) != ICAL_UTCOFFSET_VALUE)
                return std::nullopt;
            const int seconds = icalvalue_get_utcoffset(value);
            if (std::abs(seconds) >= MaxOffsetSeconds)
                return std::nullopt;
            return seconds;
        };
        const std::optional<int> to = offset(ICAL_TZOFFSETTO_PROPERTY);
        icaltimetype start;
        QDate day;
        QTime clock;
        if (!to || !TimeOf(icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY), start) ||
            !DayAndTime(start, day, clock))
            return std::nullopt;
        Observance observance;
        observance.to = *to;
        observance.from = offset(ICAL_TZOFFSETFROM_PROPERTY).value_or(*to);
        observance.dates.push_back(LocalSeconds(day, clock));

        int dates = 0;
        for (icalproperty* rdate = icalcomponent_get_first_property(part, ICAL_RDATE_PROPERTY);
             rdate && dates < MaxOnsetDates; rdate = icalcomponent_get_next_property(part, ICAL_RDATE_PROPERTY)) {
            icaltimetype t;
            QDate d;
            QTime c;
            ++dates;
            if (TimeOf(rdate, t) && DayAndTime(t, d, c))
                observance.dates.push_back(LocalSeconds(d, c));
        }
        std::sort(observance.dates.begin(), observance.dates.end());
        observance.earliest = observance.dates.front();

        const icalvalue* rule = ValueOf(icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY));
        if (rule && icalvalue_isa(rule) == ICAL_RECUR_VALUE && yearsLeft > 0) {
            icalrecurrencetype r = icalvalue_get_recur(rule);
            if (RuleStepsAreBounded(r)) {
                // The onsets are local times: no zone, so that libical converts none.
                r.until.zone = nullptr;
                icaltimetype first = start;
                first.zone = nullptr;
                yearsLeft -= RuleStartYears;
                observance.rule.reset(icalrecur_iterator_new(r, first));
                observance.ruleYear = start.year;
            }
        }
        return observance;
    }

    // Takes the observance's rule on until an onset past `local`.
    void follow(Observance& o, qint64 local)
    {
        while (o.rule && (o.ruleOnsets.empty() || o.ruleOnsets.back() <= local)) {
            if (o.ruleSteps >= MaxRuleSteps || yearsLeft <= 0) {
                o.rule.reset();
                break;
            }
            ++o.ruleSteps;
            const icaltimetype next = icalrecur_iterator_next(o.rule.get());
            QDate d;
            QTime c;
            if (icaltime_is_null_time(next) || !DayAndTime(next, d, c)) {
                o.rule.reset();
                break;
            }
            yearsLeft -= std::max(1, next.year - o.ruleYear);
            o.ruleYear = next.year;
            const qint64 onset = LocalSeconds(d, c);
            if (!o.ruleOnsets.empty() && onset <= o.ruleOnsets.back()) {
                o.rule.reset();
                break;
            }
            o.ruleOnsets.push_back(onset);
        }
    }

    std::optional<int> offsetAt(std::vector<Observance>& observances, qint64 local)
    {
        std::optional<qint64> latest;
        int latestOffset = 0;
        const Observance* earliest = nullptr;
        const auto consider = [&](const std::vector<qint64>& onsets, const Observance& o) {
            const auto after = std::upper_bound(onsets.begin(), onsets.end(), local);
            if (after == onsets.begin())
                return;
            const qint64 onset = *std::prev(after);
            if (!latest || onset > *latest) {
                latest = onset;
                latestOffset = o.to;
            }
        };
        for (Observance& o : observances) {
            follow(o, local);
            consider(o.dates, o);
            consider(o.ruleOnsets, o);
            if (!earliest || o.earliest < earliest->earliest)
                earliest = &o;
        }
        if (latest)
            return latestOffset;
        if (earliest)
            return earliest->from;
        return std::nullopt;
    }

    const std::vector<icalcomponent*>& calendars;
    QHash<int, QHash<QByteArray, icalcomponent*>> indexed;
    std::map<std::pair<int, QByteArray>, std::unique_ptr<std::vector<Observance>>> read;
    int yearsLeft = RuleYearBudget;
};

// ---------------------------------------------------------------------------
// Events.

struct Calendar {
    icalcomponent* component = nullptr;
    Event::Kind kind = Event::Kind::Event;
    QString method;
};

void SetMethod(Calendar& calendar)
{
    const icalvalue* value = ValueOf(icalcomponent_get_first_property(calendar.component, ICAL_METHOD_PROPERTY));
    if (!value)
        return;
    char* text = icalvalue_as_ical_string_r(value);
    const QString method = text ? QString::fromUtf8(text).trimmed() : QString();
    icalmemory_free_buffer(text);
    const QString word = method.toUpper();
    if (word.isEmpty() || word == QLatin1String("PUBLISH"))
        calendar.kind = Event::Kind::Event;
    else if (word == QLatin1String("REQUEST"))
        calendar.kind = Event::Kind::Request;
    else if (word == QLatin1String("CANCEL"))
        calendar.kind = Event::Kind::Cancel;
    else if (word == QLatin1String("REPLY"))
        calendar.kind = Event::Kind::Reply;
    else if (word == QLatin1String("COUNTER"))
        calendar.kind = Event::Kind::Counter;
    else {
        calendar.kind = Event::Kind::Other;
        calendar.method = method;
    }
}

Attendee::Answer AnswerOf(icalproperty* property)
{
    icalparameter* partstat = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER);
    if (!partstat)
        return Attendee::Answer::Unknown;
    switch (icalparameter_get_partstat(partstat)) {
    case ICAL_PARTSTAT_NEEDSACTION: return Attendee::Answer::NoAnswerYet;
    case ICAL_PARTSTAT_ACCEPTED: return Attendee::Answer::Accepted;
    case ICAL_PARTSTAT_DECLINED: return Attendee::Answer::Declined;
    case ICAL_PARTSTAT_TENTATIVE: return Attendee::Answer::Tentative;
    case ICAL_PARTSTAT_DELEGATED: return Attendee::Answer::Delegated;
    default: return Attendee::Answer::Unknown;
    }
}

Attendee PersonOf(icalproperty* property)
{
    Attendee person;
    person.name = ParameterText(property, ICAL_CN_PARAMETER);
    const QString value = TextOf(property).trimmed();
    if (value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        person.address = value.mid(7).trimmed();
    else if (value.contains(u'@') && !value.contains(u':'))
        person.address = value; // an address without its scheme, as some writers give it

    if (icalparameter* role = icalproperty_get_first_parameter(property, ICAL_ROLE_PARAMETER)) {
        switch (icalparameter_get_role(role)) {
        case ICAL_ROLE_REQPARTICIPANT: person.role = Attendee::Role::Required; break;
        case ICAL_ROLE_OPTPARTICIPANT: person.role = Attendee::Role::Optional; break;
        case ICAL_ROLE_CHAIR: person.role = Attendee::Role::Chair; break;
        default: break;
        }
    }
    if (icalparameter* type = icalproperty_get_first_parameter(property, ICAL_CUTYPE_PARAMETER)) {
        const icalparameter_cutype cutype = icalparameter_get_cutype(type);
        if (cutype == ICAL_CUTYPE_RESOURCE || cutype == ICAL_CUTYPE_ROOM)
            person.role = Attendee::Role::Resource;
    }
    person.answer = AnswerOf(property);
    return person;
}

bool IsCancelled(icalcomponent* component)
{
    const icalvalue* value = ValueOf(icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY));
    return value && icalvalue_isa(value) == ICAL_STATUS_VALUE && icalvalue_get_status(value) == ICAL_STATUS_CANCELLED;
}

class EventReader {
public:
    EventReader(const std::vector<icalcomponent*>& calendarComponents) : zones(calendarComponents) {}

    Event read(icalcomponent* vevent, const Calendar* calendar, int calendarIndex)
    {
        Event event;
        if (calendar) {
            event.kind = calendar->kind;
            event.method = calendar->method;
        }
        event.summary = TextOf(icalcomponent_get_first_property(vevent, ICAL_SUMMARY_PROPERTY));
        event.location = TextOf(icalcomponent_get_first_property(vevent, ICAL_LOCATION_PROPERTY));
        event.cancelled = IsCancelled(vevent);

        icaltimetype start{};
        icalproperty* startProperty = icalcomponent_get_first_property(vevent, ICAL_DTSTART_PROPERTY);
        if (TimeOf(startProperty, start))
            event.start = timeOf(start, startProperty, calendarIndex);
        event.allDay = event.start.dateOnly();
        readEnd(vevent, event, calendarIndex);

        if (icalproperty* organizer = icalcomponent_get_first_property(vevent, ICAL_ORGANIZER_PROPERTY))
            event.organizer = PersonOf(organizer);
        bool answerFound = false;
        for (icalproperty* attendee = icalcomponent_get_first_property(vevent, ICAL_ATTENDEE_PROPERTY); attendee;
             attendee = icalcomponent_get_next_property(vevent, ICAL_ATTENDEE_PROPERTY)) {
            if (int(event.attendees.size()) < MaxAttendeesShown)
                event.attendees.push_back(PersonOf(attendee));
            else
                ++event.attendeesLeftOut;
            if (event.kind == Event::Kind::Reply && !answerFound) {
                // The one who replies is the attendee whose answer it gives.
                if (const Attendee::Answer answer = AnswerOf(attendee); answer != Attendee::Answer::Unknown) {
                    event.reply = answer;
                    answerFound = true;
                }
            }
        }
        event.recurrence = recurrenceOf(vevent, event.start);
        return event;
    }

private:
    EventTime timeOf(const icaltimetype& t, icalproperty* property, int calendarIndex)
    {
        EventTime time;
        if (!DayAndTime(t, time.date, time.time))
            return {};
        if (t.is_date)
            return time;
        if (IsUtc(t)) {
            time.zone = EventTime::Zone::Utc;
            return time;
        }
        const QString tzid = ParameterText(property, ICAL_TZID_PARAMETER);
        if (!tzid.trimmed().isEmpty())
            zones.resolve(calendarIndex, tzid, time);
        return time;
    }

    void readEnd(icalcomponent* vevent, Event& event, int calendarIndex)
    {
        if (!event.start.isValid())
            return;
        icalproperty* endProperty = icalcomponent_get_first_property(vevent, ICAL_DTEND_PROPERTY);
        icaltimetype end{};
        if (TimeOf(endProperty, end)) {
            event.end = timeOf(end, endProperty, calendarIndex);
            return;
        }
        icalproperty* durationProperty = icalcomponent_get_first_property(vevent, ICAL_DURATION_PROPERTY);
        const icalvalue* value = ValueOf(durationProperty);
        if (!value || icalvalue_isa(value) != ICAL_DURATION_VALUE)
            return;
        const icaldurationtype d = icalvalue_get_duration(value);
        if (d.is_neg || icaldurationtype_is_bad_duration(d))
            return;
        // Days are days of the calendar, the rest exact time.
        const qint64 days = qint64(d.days) + 7 * qint64(d.weeks);
        const qint64 seconds = 3600 * qint64(d.hours) + 60 * qint64(d.minutes) + qint64(d.seconds);
        constexpr qint64 Century = 36525;
        if (days > Century || seconds > Century * 86400)
            return;
        EventTime& e = event.end;
        if (event.start.dateOnly()) {
            e.date = event.start.date.addDays(days + (seconds + 86399) / 86400);
            return;
        }
        const QDateTime local = QDateTime(event.start.date.addDays(days), event.start.time, Qt::UTC).addSecs(seconds);
        e.date = local.date();
        e.time = local.time();
        if (event.start.zone == EventTime::Zone::Offset) {
            // The zone's offset at the end, which a change of summer time
            // between them moves.
            zones.resolve(calendarIndex, event.start.zoneName, e);
        } else {
            e.zone = event.start.zone;
            e.zoneName = event.start.zoneName;
        }
    }

    std::optional<Recurrence> recurrenceOf(icalcomponent* vevent, const EventTime& start)
    {
        icalproperty* property = icalcomponent_get_first_property(vevent, ICAL_RRULE_PROPERTY);
        const icalvalue* value = ValueOf(property);
        if (!value || icalvalue_isa(value) != ICAL_RECUR_VALUE)
            return std::nullopt;
        const icalrecurrencetype r = icalvalue_get_recur(value);
        Recurrence recurrence;
        switch (r.freq) {
        case ICAL_SECONDLY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Secondly; break;
        case ICAL_MINUTELY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Minutely; break;
        case ICAL_HOURLY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Hourly; break;
        case ICAL_DAILY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Daily; break;
        case ICAL_WEEKLY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Weekly; break;
        case ICAL_MONTHLY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Monthly; break;
        case ICAL_YEARLY_RECURRENCE: recurrence.frequency = Recurrence::Frequency::Yearly; break;
        default: return std::nullopt;
        }
        recurrence.interval = std::max<int>(1, r.interval);
        recurrence.count = std::max(0, r.count);
        if (!icaltime_is_null_time(r.until)) {
            QDate day;
            QTime clock;
            if (DayAndTime(r.until, day, clock)) {
                // A UTC end is a day of the event's own zone (at the start's
                // offset: a change of summer time moves it by an hour at most).
                if (IsUtc(r.until) && clock.isValid() && start.zone == EventTime::Zone::Offset)
                    day = QDateTime(day, clock, Qt::UTC).addSecs(start.offsetSeconds).date();
                recurrence.until = day;
            }
        }

        const auto given = [](const short* list) { return list[0] != ICAL_RECURRENCE_ARRAY_MAX; };
        bool beyond = given(r.by_second) || given(r.by_minute) || given(r.by_hour) || given(r.by_year_day) ||
                      given(r.by_week_no) || r.rscale != nullptr;

        std::optional<int> position;
        for (int i = 0; i < ICAL_BY_DAY_SIZE && r.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            const int day = icalrecurrencetype_day_day_of_week(r.by_day[i]); // 1 Sunday to 7 Saturday
            const int at = icalrecurrencetype_day_position(r.by_day[i]);
            if (day < 1 || day > 7) {
                beyond = true;
                continue;
            }
            const int weekday = day == 1 ? 7 : day - 1;
            if (!recurrence.weekdays.contains(weekday))
                recurrence.weekdays.append(weekday);
            if (!position)
                position = at;
            else if (*position != at)
                beyond = true;
        }
        recurrence.weekdayPosition = position.value_or(0);

        QList<int> setPositions;
        for (int i = 0; i < ICAL_BY_SETPOS_SIZE && r.by_set_pos[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
            setPositions.append(r.by_set_pos[i]);
        if (!setPositions.isEmpty()) {
            // "The second of the Tuesdays" is the second Tuesday.
            if (setPositions.size() == 1 && !recurrence.weekdays.isEmpty() && recurrence.weekdayPosition == 0 &&
                !beyond)
                recurrence.weekdayPosition = setPositions.first();
            else
                beyond = true;
        }

        for (int i = 0; i < ICAL_BY_MONTHDAY_SIZE && r.by_month_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            const int day = r.by_month_day[i];
            if (day != 0 && std::abs(day) <= 31)
                recurrence.monthDays.append(day);
            else
                beyond = true;
        }
        for (int i = 0; i < ICAL_BY_MONTH_SIZE && r.by_month[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            const int month = icalrecurrencetype_month_month(r.by_month[i]);
            if (!icalrecurrencetype_month_is_leap(r.by_month[i]) && month >= 1 && month <= 12)
                recurrence.months.append(month);
            else
                beyond = true;
        }

        // Days the words give only in a month or a year: days of the week of
        // an hourly rule, days of the month of a daily or weekly one, the
        // positions of weekdays in a week, a position that also needs a day
        // of the month.
        using F = Recurrence::Frequency;
        const bool belowDays = recurrence.frequency == F::Secondly || recurrence.frequency == F::Minutely ||
                               recurrence.frequency == F::Hourly;
        const bool belowMonths = belowDays || recurrence.frequency == F::Daily || recurrence.frequency == F::Weekly;
        if ((belowDays && !recurrence.weekdays.isEmpty()) || (belowMonths && !recurrence.monthDays.isEmpty()) ||
            (belowMonths && recurrence.weekdayPosition != 0) ||
            (recurrence.weekdayPosition != 0 && !recurrence.monthDays.isEmpty()))
            beyond = true;

        // A second rule, or dates added to the rule's.
        if (icalcomponent_get_next_property(vevent, ICAL_RRULE_PROPERTY) ||
            icalcomponent_get_first_property(vevent, ICAL_RDATE_PROPERTY))
            beyond = true;
        recurrence.beyondWords = beyond;

        for (icalproperty* exdate = icalcomponent_get_first_property(vevent, ICAL_EXDATE_PROPERTY); exdate;
             exdate = icalcomponent_get_next_property(vevent, ICAL_EXDATE_PROPERTY))
            ++recurrence.cancelled; // libical gives each date of a list its own line
        return recurrence;
    }

    Zones zones;
};

// How many lines libical could not read a value of, in the components given.
int UnreadableLines(icalcomponent* component, int depth = 0)
{
    int count = 0;
    for (icalproperty* error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); error;
         error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        icalparameter* type = icalproperty_get_first_parameter(error, ICAL_XLICERRORTYPE_PARAMETER);
        if (type && icalparameter_get_xlicerrortype(type) == ICAL_XLICERRORTYPE_VALUEPARSEERROR)
            ++count;
    }
    if (depth < MaxComponentDepth) {
        for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
            count += UnreadableLines(child, depth + 1);
    }
    return count;
}

QString UidOf(icalcomponent* vevent)
{
    return TextOf(icalcomponent_get_first_property(vevent, ICAL_UID_PROPERTY));
}

} // namespace

CalendarContent ReadICalendar(const QByteArray& bytes)
{
    CalendarContent content;
    if (bytes.size() > MaxCalendarBytes) {
        content.damage = QStringLiteral("it is %1 bytes long, more than the %2 MiB a calendar may have")
                             .arg(bytes.size())
                             .arg(MaxCalendarBytes >> 20);
        return content;
    }
    const PreparedText prepared = Prepare(bytes);

    const IcalErrors errors;
    const std::vector<Component> tops = Parse(prepared.text);

    // The calendars, and the events of each in order (an event outside any
    // calendar is one of its own, without a method).
    std::vector<Calendar> calendars;
    struct Entry {
        icalcomponent* vevent;
        int calendar; // -1: outside any
        QString uid;
        bool occurrence; // has a RECURRENCE-ID: one occurrence of a recurring event
    };
    std::vector<Entry> entries;
    for (const Component& top : tops) {
        const icalcomponent_kind kind = icalcomponent_isa(top.get());
        if (kind == ICAL_VEVENT_COMPONENT) {
            entries.push_back({top.get(), -1, {}, false});
        } else if (kind == ICAL_VCALENDAR_COMPONENT) {
            Calendar calendar;
            calendar.component = top.get();
            SetMethod(calendar);
            calendars.push_back(calendar);
            for (icalcomponent* vevent = icalcomponent_get_first_component(top.get(), ICAL_VEVENT_COMPONENT); vevent;
                 vevent = icalcomponent_get_next_component(top.get(), ICAL_VEVENT_COMPONENT))
                entries.push_back({vevent, int(calendars.size()) - 1, {}, false});
        }
    }

    // An occurrence of an event shown is part of it, not an event of its own.
    QHash<QString, qsizetype> recurring; // UID -> the first entry of that UID without a RECURRENCE-ID
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        Entry& entry = entries[size_t(i)];
        entry.uid = UidOf(entry.vevent);
        entry.occurrence = icalcomponent_get_first_property(entry.vevent, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (!entry.occurrence && !entry.uid.isEmpty() && !recurring.contains(entry.uid))
            recurring.insert(entry.uid, i);
    }
    std::vector<icalcomponent*> calendarComponents;
    for (const Calendar& calendar : calendars)
        calendarComponents.push_back(calendar.component);
    EventReader reader(calendarComponents);
    QHash<qsizetype, size_t> shown; // entry -> its event
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        const Entry& entry = entries[size_t(i)];
        if (entry.occurrence && recurring.contains(entry.uid))
            continue;
        if (int(content.events.size()) >= MaxEventsShown) {
            ++content.eventsLeftOut;
            continue;
        }
        shown.insert(i, content.events.size());
        const Calendar* calendar = entry.calendar >= 0 ? &calendars[size_t(entry.calendar)] : nullptr;
        content.events.push_back(reader.read(entry.vevent, calendar, entry.calendar));
    }
    for (const Entry& entry : entries) {
        if (!entry.occurrence)
            continue;
        const auto master = recurring.constFind(entry.uid);
        if (master == recurring.cend() || !shown.contains(*master))
            continue;
        Event& event = content.events[shown.value(*master)];
        if (!event.recurrence)
            continue;
        if (IsCancelled(entry.vevent))
            ++event.recurrence->cancelled; // an occurrence taken out
        else
            ++event.recurrence->changed;
    }

    QStringList damage;
    if (calendars.empty() && entries.empty())
        damage << (bytes.trimmed().isEmpty() ? QStringLiteral("it is empty")
                                             : QStringLiteral("it is no iCalendar text"));
    if (prepared.tooDeep)
        damage << QStringLiteral("components nested more than %1 deep are left out").arg(MaxComponentDepth);
    if (prepared.cutShort)
        damage << QStringLiteral("it ends before its components do");
    int unreadable = 0;
    for (const Component& top : tops)
        unreadable += UnreadableLines(top.get());
    if (unreadable == 1)
        damage << QStringLiteral("a line of it cannot be read");
    else if (unreadable > 1)
        damage << QStringLiteral("%1 of its lines cannot be read").arg(unreadable);
    if (prepared.datesLeftOut)
        damage << QStringLiteral("it lists more dates than are read");
    if (prepared.crowdedLines)
        damage << QStringLiteral("lines of more than %1 parameters are left out").arg(MaxParameters);
    content.damage = damage.join(QStringLiteral("; "));
    return content;
}

} // namespace qm::engine::calendar
