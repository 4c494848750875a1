/*
 * Turns the primitive values of a Guitar Pro score into bytes and back, with the same stream calls
 * serving both directions. The writing flag picks the direction: a writer appends to buffer, a
 * reader consumes buffer from position onwards. The field helpers fetch a JSON member, pass it
 * through integer() or text() and store the returned value back in the record. The bytes carry no
 * field names, so the order and widths of the calls are the file layout and must match between
 * reading and writing. Truncated data and out-of-range numbers end in an exception.
 */
#include "gp/stream.h"

#include "model/defaults.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace tavlo::gp {

// Must not return: utf8ToWindows1252 calls it in the branch that leaves c and len unset.
void fail(const char* message)
{
    throw std::runtime_error(message);
}

// --- flag tables ---

const FlagBit graceFlags[2] = {{"isDead", 0x01}, {"isOnBeat", 0x02}};
const FlagBit noteEffectFlags2Read[2] = {{"staccato", 0x01}, {"palmMute", 0x02}};
// Has vibrato in addition to the read table, so unpacking with the read table leaves a record's
// vibrato member untouched.
const FlagBit noteEffectFlags2Write[3] = {{"staccato", 0x01}, {"palmMute", 0x02}, {"vibrato", 0x40}};
const FlagBit noteEffectFlags1[2] = {{"hammer", 0x02}, {"letRing", 0x08}};
const FlagBit noteFlagsRead[2] = {{"ghostNote", 0x04}, {"accentuatedNote", 0x40}};
const FlagBit noteFlagsWrite[3] = {{"heavyAccentuatedNote", 0x02}, {"ghostNote", 0x04}, {"accentuatedNote", 0x40}};
const FlagBit beatEffectFlags2[1] = {{"hasRasgueado", 0x01}};
const FlagBit beatEffectFlags1[2] = {{"vibrato", 0x02}, {"fadeIn", 0x10}};
// The bits reach 0x2000, so the packed value needs a field of at least two bytes.
const FlagBit beatDisplayFlags[4] = {
    {"breakBeam", 0x0001}, {"forceBeam", 0x0004}, {"breakSecondaryTuplet", 0x1000}, {"forceBracket", 0x2000}};
// Bit 256 has no entry: unpackFlags ignores it and packFlags leaves it 0.
const FlagBit trackSettingsFlags[11] = {
    {"tablature", 1},       {"notation", 2},          {"diagramsAreBelow", 4}, {"showRhythm", 8},
    {"forceHorizontal", 16}, {"forceChannels", 32},    {"diagramList", 64},     {"diagramsInScore", 128},
    {"autoLetRing", 512},    {"autoBrush", 1024},      {"extendRhythmic", 2048}};
const FlagBit trackFlags[3] = {{"isPercussionTrack", 0x01}, {"is12StringedGuitarTrack", 0x02}, {"isBanjoTrack", 0x04}};
const FlagBit trackFlagsGp5[5] = {
    {"isVisible", 0x08}, {"isSolo", 0x10}, {"isMute", 0x20}, {"useRSE", 0x40}, {"indicateTuning", 0x80}};
// Holds the entries of trackFlags followed by those of trackFlagsGp5; a change to either table has
// to be repeated here.
const FlagBit trackFlagsAll[8] = {
    {"isPercussionTrack", 0x01}, {"is12StringedGuitarTrack", 0x02}, {"isBanjoTrack", 0x04}, {"isVisible", 0x08},
    {"isSolo", 0x10},            {"isMute", 0x20},                  {"useRSE", 0x40},       {"indicateTuning", 0x80}};
const FlagBit measureHeaderFlags[2] = {{"isRepeatOpen", 0x04}, {"hasDoubleBar", 0x80}};

// --- record helpers ---

Json& member(Json& record, const char* name)
{
    // Tries a plain lookup first. The fallback operator[] inserts a null member when the name is
    // missing and turns a null record into an object, so callers can assign through the result
    // without checking.
    const std::string_view key(name);
    if (record.is_object()) {
        auto it = record.find(key);
        if (it != record.end())
            return *it;
    }
    return record[name];
}

const Json& defaultRecord(const char* typeName)
{
    // An unknown type name throws from at() instead of yielding an empty record.
    return parsedModelDefaults().at(std::string_view(typeName));
}

namespace {

// A JSON number (or boolean) as int. Values that no 32-bit field can hold are
// refused instead of being narrowed: they cannot be stored in the file.
int numberToInt(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::number_integer: {
        const auto i = v.get_ref<const Json::number_integer_t&>();
        require(i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max(),
                "GP5 integer is outside the format range");
        return static_cast<int>(i);
    }
    case Json::value_t::number_unsigned: {
        const auto u = v.get_ref<const Json::number_unsigned_t&>();
        require(u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()),
                "GP5 integer is outside the format range");
        return static_cast<int>(u);
    }
    case Json::value_t::number_float: {
        const double d = v.get_ref<const Json::number_float_t&>();
        // The bounds lie one beyond int on both sides because the cast drops the fraction:
        // 2147483647.9 is accepted and becomes 2147483647, while 2147483648.0 is refused. NaN
        // fails both comparisons, so it is refused before the cast, which would be undefined for
        // it.
        require(d > -2147483649.0 && d < 2147483648.0, "GP5 integer is outside the format range");
        return static_cast<int>(d);
    }
    default:
        return v.get<int>(); // booleans as 0/1, everything else the library's type error
    }
}

// The "value" member of an enumeration record {"$enum", "value"}, found
// without a text comparison: its last member under the shared key string;
// null when the record is not laid out so.
Json* enumSlotOf(const Json& record)
{
    // Resolved once, on the first call. If the table has no "value" entry at that moment, the
    // pointer stays null and callers keep using their lookup by name.
    static const std::string* const valueKey = [] {
        const auto& names = tavlo::detail::FieldName::table();
        const auto it = names.find("value");
        return it == names.end() ? nullptr : it->second;
    }();
    if (!valueKey || !record.is_object())
        return nullptr;
    // The cast lets the const reader intOrValue and the mutating setEnumValue share this lookup.
    // Write through the result only when the record itself is mutable.
    auto& fields = const_cast<Json&>(record).get_ref<Json::object_t&>();
    if (fields.empty())
        return nullptr;
    // Only the last member is examined, and its key is compared by address. A record with another
    // member after "value" gives null here, which means "search by name", not "no value".
    auto& last = *std::prev(fields.end());
    return last.first.identity() == valueKey ? &last.second : nullptr;
}

} // namespace

int intOrValue(const Json& value)
{
    // Accepts the forms a numeric slot can take: null counts as 0, an enumeration record such as
    // {"$enum": ..., "value": 3} gives 3, and a bare number or boolean is converted directly. An
    // object without "value" throws from at().
    if (value.is_null())
        return 0;
    if (value.is_object()) {
        if (const Json* slot = enumSlotOf(value))
            return numberToInt(*slot);
        return numberToInt(value.at("value"));
    }
    return numberToInt(value);
}

void setEnumValue(Json& enumObject, int value)
{
    // Without a usable slot, member() finds or creates "value", so a null enumObject becomes an
    // object holding just that member.
    Json* slot = enumSlotOf(enumObject);
    if (slot && slot->is_number_integer())
        slot->get_ref<Json::number_integer_t&>() = value;
    else
        member(enumObject, "value") = value;
}

bool flagValue(const Json& record, const char* name)
{
    // Null reads as false, but a missing member or a non-boolean value throws.
    const Json& v = record.at(std::string_view(name));
    if (v.is_null())
        return false;
    return v.get<bool>();
}

int packFlags(const Json& record, const FlagBit* table, std::size_t count)
{
    // With graceFlags, isDead and isOnBeat both true give 0x01 | 0x02 = 3. Null members count as
    // unset, yet each field in the table must exist in the record.
    int flags = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Json& v = record.at(std::string_view(table[i].field));
        if (v.is_null())
            continue;
        if (v.get<bool>())
            flags |= table[i].bit;
    }
    return flags;
}

void unpackFlags(Json& record, int flags, const FlagBit* table, std::size_t count)
{
    // Writes false as well as true, so stale flags are cleared. Bits outside the table are
    // dropped: 0x05 with graceFlags sets isDead, clears isOnBeat and loses 0x04.
    for (std::size_t i = 0; i < count; ++i)
        member(record, table[i].field) = (flags & table[i].bit) != 0;
}

// --- Windows-1252 ---

namespace {

// Characters of the bytes 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c)
{
    // Emits at most three bytes, so c must be below 0x10000; the callers pass single bytes or
    // char16_t table entries. For example, 0x20AC becomes E2 82 AC.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The Windows-1252 byte of a character, or -1.
int cp1252Byte(char32_t c)
{
    // These characters have the same number as their byte. Code points 0x80 to 0x9F are left out
    // on purpose: they match nothing in the table and end as -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

void appendWindows1252AsUtf8(std::string& out, const char* bytes, std::size_t n)
{
    // A lower bound only, since bytes from 0x80 up grow to two or three: E9 becomes C3 A9.
    out.reserve(out.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if (b >= 0xA0) {
            appendUtf8(out, b);
        } else {
            // The table starts at byte 0x80, so 0x80 reads entry 0 and 0x81 reads entry 1, which
            // is 0 and is refused.
            const char16_t c = kCp1252High[b - 0x80];
            require(c != 0, "Invalid Windows-1252 text in score");
            appendUtf8(out, c);
        }
    }
}

QByteArray utf8ToWindows1252(const std::string& text)
{
    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size()));
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    bool unrepresentable = false;
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        char32_t c;
        std::size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // Lead bytes C0 and C1 are excluded because they could only encode values below 0x80
            // in overlong form. That is why the later overlong test covers just lengths 3 and 4.
            c = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            c = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            c = b & 0x07;
            len = 4;
        } else {
            fail("Invalid UTF-8 score text");
        }
        // Has to come before the continuation loop, which would otherwise read past the end of a
        // text cut inside a character.
        require(i + len <= n, "Invalid UTF-8 score text");
        for (std::size_t k = 1; k < len; ++k) {
            require((s[i + k] & 0xC0) == 0x80, "Invalid UTF-8 score text");
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // Checked on the decoded value, since the lead byte alone does not settle it: E0 80 80
        // decodes to 0 and is overlong, and F4 can still lead beyond U+10FFFF.
        require(!(len == 3 && c < 0x800) && !(len == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                    !(c >= 0xD800 && c <= 0xDFFF),
                "Invalid UTF-8 score text");
        i += len;
        const int byte = c >= 0x10000 ? -1 : cp1252Byte(c);
        if (byte < 0)
            unrepresentable = true; // reported once the whole text is known to be valid UTF-8
        else
            out.push_back(static_cast<char>(byte));
    }
    require(!unrepresentable, "GP5 text cannot represent this character (Windows-1252)");
    return out;
}

// --- the stream ---

GpStream GpStream::reader(const QByteArray& bytes)
{
    GpStream s;
    s.writing = false;
    s.majorVersion = 5;
    s.is510 = true;
    s.buffer = bytes;
    return s;
}

GpStream GpStream::writer()
{
    GpStream s;
    s.writing = true;
    s.majorVersion = 5;
    return s;
}

void GpStream::truncated(qint64 at) const
{
    // Reports the offset where the failed read began. Callers rely on this throwing, because they
    // go on to dereference the bytes.
    throw std::runtime_error("Truncated Guitar Pro file at byte " + std::to_string(at));
}

int GpStream::integer(int value, int width, bool isSigned)
{
    // When writing, value is range-checked, appended and returned; when reading, value is ignored
    // and the decoded number returned.
    require(width == 1 || width == 2 || width == 4, "Invalid integer width");
    if (writing) {
        const std::int64_t v = value;
        const int bits = 8 * width;
        // One signed byte allows -128 to 127, one unsigned byte 0 to 255. Four unsigned bytes need
        // no upper check, as an int cannot exceed them.
        if (isSigned)
            require(v >= -(std::int64_t(1) << (bits - 1)) && v <= (std::int64_t(1) << (bits - 1)) - 1,
                    "GP5 integer is outside the format range");
        else
            require(v >= 0 && (width == 4 || v <= (std::int64_t(1) << bits) - 1),
                    "GP5 integer is outside the format range");
        // The conversion to unsigned gives negative numbers their two's complement bits. Bytes go
        // out lowest first, so 300 with width 2 is stored as 2C 01.
        const auto u = static_cast<std::uint32_t>(value);
        char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                         static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
        buffer.append(bytes, width);
        return value;
    }
    // Comparing the bytes left, before position moves, means a failed read leaves position where
    // it was.
    if (buffer.size() - position < width)
        truncated(position);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData()) + position;
    position += width;
    switch (width) {
    case 1:
        return isSigned ? static_cast<int>(static_cast<std::int8_t>(p[0])) : static_cast<int>(p[0]);
    case 2: {
        const auto u = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        return isSigned ? static_cast<int>(static_cast<std::int16_t>(u)) : static_cast<int>(u);
    }
    // isSigned makes no difference at this width: FF FF FF FF comes back as -1 either way.
    default: {
        const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                (std::uint32_t(p[3]) << 24);
        return static_cast<int>(u);
    }
    }
}

void GpStream::reserved(int count)
{
    require(count >= 0 && count <= kMaxFileBytes, "Invalid reserved length");
    if (writing) {
        buffer.append(count, '\0');
        return;
    }
    // Skipped bytes are not inspected or kept, so non-zero content here is lost when the score is
    // written again as zeros.
    require(buffer.size() - position >= count, "Truncated reserved data");
    position += count;
}

double GpStream::float64(double value)
{
    if (writing) {
        std::uint64_t u;
        // Copies the bit pattern, and the shifts then fix the byte order as lowest first whatever
        // the host uses: 1.0 ends in F0 3F.
        std::memcpy(&u, &value, 8);
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
        buffer.append(bytes, 8);
        return value;
    }
    if (buffer.size() - position < 8)
        truncated(position);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData()) + position;
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= std::uint64_t(p[i]) << (8 * i);
    position += 8;
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

std::string GpStream::text(std::string value, TextLayout layout, int width)
{
    if (writing) {
        // Limits and length prefixes below count Windows-1252 bytes, not the UTF-8 bytes of value.
        const QByteArray bytes = utf8ToWindows1252(value);
        const qsizetype n = bytes.size();
        require(n <= kMaxTextBytes, "Score string exceeds limit");
        switch (layout) {
        case TextLayout::IntLength:
            integer(static_cast<int>(n), 4, true);
            buffer.append(bytes);
            break;
        case TextLayout::FixedField:
            // Takes width + 1 bytes in total whatever the text: "ab" with width 5 is 02, the two
            // letters and three zeros.
            require(n <= width, "GP5 string would be truncated");
            integer(static_cast<int>(n), 1, false);
            buffer.append(bytes);
            buffer.append(width - n, '\0');
            break;
        case TextLayout::IntAndByte:
            require(n <= 255, "GP5 string would be truncated");
            // The outer length includes the length byte that follows it: "Rock" is stored as 5 in
            // four bytes, then 4 in one byte, then the letters.
            integer(static_cast<int>(n) + 1, 4, true);
            integer(static_cast<int>(n), 1, false);
            buffer.append(bytes);
            break;
        }
        return value;
    }
    // field is the space the text occupies in the file, n the part of it that is text; they differ
    // when a string is padded.
    std::int64_t field = 0;
    std::int64_t n = 0;
    switch (layout) {
    case TextLayout::FixedField:
        n = integer(0, 1, false);
        field = width;
        require(n <= field, "Invalid packed string length");
        break;
    case TextLayout::IntAndByte: {
        // Held in 64 bits so that c - 1 cannot overflow for the smallest int. A stored 0 is
        // refused, since it leaves no room for the length byte.
        const std::int64_t c = integer(0, 4, true);
        require(c - 1 >= 0 && c - 1 <= kMaxTextBytes, "Invalid score string length");
        field = c - 1;
        n = integer(0, 1, false);
        require(n <= field, "Invalid packed string length");
        break;
    }
    case TextLayout::IntLength: {
        const std::int64_t c = integer(0, 4, true);
        require(c >= 0 && c <= kMaxTextBytes, "Invalid score string length");
        field = n = c;
        break;
    }
    }
    require(buffer.size() - position >= field, "Truncated score string");
    std::string out;
    appendWindows1252AsUtf8(out, buffer.constData() + position, static_cast<std::size_t>(n));
    // Advances by field, not n, to step over padding: an outer length of 10 with an inner length
    // of 4 decodes four bytes but moves nine.
    position += field;
    return out;
}

void GpStream::intField(Json& record, const char* name, int width, bool isSigned)
{
    intSlot(record.at(std::string_view(name)), width, isSigned);
}

void GpStream::intSlot(Json& slot, int width, bool isSigned)
{
    // The slot is overwritten in both directions, so after writing it holds the plain integer that
    // was stored: null becomes 0 and 2.9 becomes 2. An enumeration record would lose its "$enum"
    // here; use enumSlot for those.
    const int v = writing ? intOrValue(slot) : 0;
    slot = integer(v, width, isSigned);
}

void GpStream::enumField(Json& record, const char* name, bool isSigned)
{
    enumSlot(record.at(std::string_view(name)), isSigned);
}

void GpStream::enumSlot(Json& slot, bool isSigned)
{
    int v = 0;
    if (writing) {
        v = intOrValue(slot);
        require(isSigned ? (v >= -128 && v <= 127) : (v >= 0 && v <= 255), "GP5 integer is outside the format range");
    }
    // Enumerations take one byte. Only the record's "value" is updated, so its "$enum" member
    // survives.
    v = integer(v, 1, isSigned);
    setEnumValue(slot, v);
}

void GpStream::boolField(Json& record, const char* name)
{
    if (writing) {
        const bool b = flagValue(record, name);
        integer(b ? 1 : 0, 1, false);
        // Stores the result back so that a null flag becomes false, as a later read would give.
        record.at(std::string_view(name)) = b;
        return;
    }
    const int b = integer(0, 1, false);
    // Any non-zero byte counts as true and would be written back as 1.
    member(record, name) = b != 0;
}

void textField(GpStream& stream, Json& record, const char* name, TextLayout layout, int width)
{
    // The member must already exist even when reading, unlike in boolField. When writing it must
    // also be a string, as get_ref throws on null.
    Json& slot = record.at(std::string_view(name));
    if (stream.writing)
        slot = stream.text(slot.get_ref<const std::string&>(), layout, width);
    else
        slot = stream.text(std::string(), layout, width);
}

} // namespace tavlo::gp
