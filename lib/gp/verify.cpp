/*
 * Decodes GP5 bytes again in comparing mode against the song they were written from, and describes
 * the first mismatch for the user. verifySavedBytes drives this: the comparing decode answers only
 * match or no match, and a report costs a second, full decode whose song goes to
 * songDifferenceReport. There the two songs are walked in the order of Json::diff, normalising one
 * bar at a time, until a JSON pointer to the first difference is found. reportAt turns that
 * pointer and the two partly filled songs into a message and position fields. Songs of an odd
 * shape are instead normalised whole and compared by differenceReport.
 */
#include "gp/verify.h"

#include "gp/barverify.h"
#include "gp/gp.h"
#include "gp/gp5forms.h"
#include "gp/stream.h"
#include "model/defaults.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace tavlo::gp {

namespace {

bool allDigits(const std::string& s)
{
    // An empty text is no number, so callers may pass the result on to a conversion.
    if (s.empty())
        return false;
    // The bytes are taken as unsigned because std::isdigit is undefined for negative values, which
    // a plain char can hold in UTF-8 text.
    for (unsigned char c : s)
        if (!std::isdigit(c))
            return false;
    return true;
}

std::vector<std::string> pathSegments(const std::string& path)
{
    // Splits a JSON pointer at its slashes and drops empty parts: "/tracks/0/measures" gives
    // "tracks", "0", "measures", and "" gives no segments. The escapes ~0 and ~1 are left as they
    // stand.
    std::vector<std::string> segments;
    std::size_t start = 0;
    // A start equal to the size is still let in; it finds no slash, adds nothing and then moves
    // past the end, which stops the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            segments.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// Element i of the list record[name], or null.
const Json* element(const Json* record, const char* name, int i)
{
    // A null record or an index of -1 gives null, so calls can be nested down to a note without a
    // check at each level.
    if (!record || !record->is_object() || i < 0)
        return nullptr;
    auto it = record->find(name);
    if (it == record->end() || !it->is_array() || static_cast<std::size_t>(i) >= it->size())
        return nullptr;
    return &(*it)[static_cast<std::size_t>(i)];
}

// The byte offset after the first count code points of a UTF-8 text; total
// gets the number of code points.
std::size_t codePointBytes(const std::string& text, std::size_t count, std::size_t* total)
{
    std::size_t points = 0;
    // The cut stays at the end of the text when it holds no more than count code points.
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point and are not counted, so a cut can only
        // fall before a first byte. For "aéb" and count 2 the cut is 3, since é takes two bytes,
        // and the total is 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (points == count)
            cut = i;
        ++points;
    }
    if (total)
        *total = points;
    return cut;
}

// The report of bytes left over after the song's last bar.
Json unreadBytesReport(qint64 count)
{
    const std::string message =
        "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: End of file"
        "\nProperty: data after the last bar\nIn the editor: (not present)\nAfter GP5 encoding: " +
        std::to_string(count) + (count == 1 ? " byte" : " bytes") +
        "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.";
    // Leftover bytes belong to no element of the song, so the path is empty and each position is
    // -1. The keys are those of reportAt, so readers can treat both reports alike.
    return Json{{"message", message}, {"path", ""}, {"track", -1}, {"bar", -1},
                {"voice", -1},        {"beat", -1}, {"string", -1}};
}

} // namespace

// Returns true on a match and fills in the version and hash of the context. On a mismatch it
// returns false when no report is wanted; otherwise it stores the report in context.problem, if
// set, and throws its message. Errors the decoder throws pass through unchanged.
bool verifySavedBytes(SaveVerification& context, const QByteArray& bytes, bool report)
{
    require(bytes.size() <= kMaxFileBytes, "Score exceeds 128 MB limit");

    // The comparing decode checks the editor's values in their GP5 forms.
    qint64 unreadBytes = 0;
    {
        // The block releases the stream and the records of this decode before a report decodes the
        // same bytes once more.
        GpStream stream = GpStream::reader(bytes);
        stream.barStartHints = rememberedBarStarts(bytes);
        stream.progress = context.progress;
        Json song = defaultObject("Song");
        const Json envelope = stream.song(song, nullptr, &context.song, nullptr);
        // In comparing mode a null envelope means that a difference or leftover bytes were found;
        // it does not say where.
        if (!envelope.is_null()) {
            context.version = envelope.at("song").at("versionTuple");
            context.sha256 = envelope.at("sourceSha256").get<std::string>();
            return true;
        }
        // Copied out because the stream ends with the block, and the count decides which report is
        // built.
        unreadBytes = stream.unreadBytes;
    }
    if (!report)
        return false;

    // Leftover bytes are reported by their count, because comparing the songs could not point at
    // data that lies after the last bar.
    Json result = unreadBytes > 0 ? unreadBytesReport(unreadBytes)
                                  : songDifferenceReport(context.song, decode(bytes).at("song"));
    // The message is copied first, since moving the report into context.problem empties result.
    const std::string message = result.at("message").get<std::string>();
    if (context.problem)
        *context.problem = std::move(result);
    throw std::runtime_error(message);
}

// Takes the song by value, so the caller's document stays as it is. The bar-wise functions further
// down must apply the same steps in the same order, or the two ways of reporting would find
// different first differences.
Json normaliseForCompare(Json song)
{
    mapTrackChannels(song, false);
    // The file version is not part of the music, so a differing version must not count as a
    // difference.
    song.erase("versionTuple");
    if (auto tracks = song.find("tracks"); tracks != song.end() && tracks->is_array()) {
        for (Json& track : *tracks) {
            if (!track.is_object())
                continue;
            auto measures = track.find("measures");
            if (measures == track.end() || !measures->is_array())
                continue;
            for (Json& bar : *measures)
                canonicalOrder(bar);
        }
    }
    gp5FormSong(song);
    return song;
}

// The first segment equal to name decides, and -1 is returned when no plain number follows it. For
// "/tracks/2/measures/-" this gives 2 for "tracks" and -1 for "measures".
int indexAfter(const std::vector<std::string>& segments, const char* name)
{
    // Stopping one short of the end keeps segments[i + 1] in range; writing the test as a sum also
    // holds for an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        if (segments[i] != name)
            continue;
        const std::string& next = segments[i + 1];
        // Nine digits are at most 999999999, which fits an int, so std::stoi cannot overflow here.
        if (next.size() < 1 || next.size() > 9 || !allDigits(next))
            return -1;
        return std::stoi(next);
    }
    return -1;
}

std::string propertyLabel(const std::string& name)
{
    // Names whose split form would read badly or say too little get a fixed label: "isDotted"
    // would otherwise become "is dotted".
    static const std::unordered_map<std::string, std::string> labels = {
        {"string", "string assignment"},
        {"value", "value"},
        {"durationPercent", "played note duration"},
        {"isDotted", "dotted rhythm"},
        {"breakSecondary", "secondary beam break"},
        {"mixTableChange", "mix table change"},
        {"clefTranspose", "clef transposition"},
        {"fret", "fret number"},
        {"notes", "notes in chord"},
        {"beats", "beats in voice"},
        {"start", "start time"},
        {"velocity", "note velocity"},
        {"type", "type"},
        {"slides", "slide effects"},
    };
    if (auto it = labels.find(name); it != labels.end())
        return it->second;
    // Other names are split before each capital letter and put in lower case, so "headerIndex"
    // becomes "header index".
    std::string words;
    words.reserve(name.size() + 4);
    for (unsigned char c : name) {
        if (std::isupper(c) && !words.empty())
            words.push_back(' ');
        words.push_back(static_cast<char>(std::tolower(c)));
    }
    return words;
}

std::string valueText(const std::string& path, const Json& song)
{
    std::string text;
    try {
        // A pointer that is malformed or leads nowhere in this song throws, and the handler turns
        // that into "(not present)". This is how a member or list element held by only one of the
        // songs is shown for the other.
        const Json::json_pointer pointer(path);
        // The replace handler substitutes invalid UTF-8 instead of throwing, so a broken text can
        // still be shown in the report.
        text = song.at(pointer).dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception&) {
        return "(not present)";
    }
    std::size_t points = 0;
    // The cut at 177 leaves room for the three dots: 180 code points are shown whole, while 181
    // become 177 and "...". Cutting by code points keeps the result valid UTF-8.
    const std::size_t cut = codePointBytes(text, 177, &points);
    if (points > 180)
        return text.substr(0, cut) + "...";
    return text;
}

namespace {
Json reportAt(std::string path, const Json& a, const Json& b);
} // namespace

Json differenceReport(const Json& a, const Json& b)
{
    // The whole patch is built although only its first operation is used. Equal documents give an
    // empty patch and so an empty path, which reportAt describes as song settings and score data.
    const Json patch = Json::diff(a, b);
    std::string path;
    if (!patch.empty()) {
        const Json& op = patch.front();
        if (auto it = op.find("path"); it != op.end() && it->is_string())
            path = it->get<std::string>();
    }
    return reportAt(std::move(path), a, b);
}

namespace {

// The position fields keep the zero-based indexes of the path, while the message counts from one:
// "/tracks/0/measures/4/voices/1/beats/2" reads "Track 1, bar 5, voice 2, beat 3", with the
// track's name in brackets if it has one. Names and string numbers are looked up in a, the
// editor's song.
Json reportAt(std::string path, const Json& a, const Json& b)
{
    // The library names an element appended to a list "-"; the report names
    // it by its index, the length of the editor's list.
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/-") == 0) {
        // Must run before the path is split, so that the indexes below see a number. With three
        // elements in the editor's list, "/-" becomes "/3": valueText then finds nothing in a and
        // the added element in b. If the list cannot be reached, the path keeps its dash.
        try {
            const Json& list = a.at(Json::json_pointer(path.substr(0, path.size() - 2)));
            if (list.is_array())
                path = path.substr(0, path.size() - 1) + std::to_string(list.size());
        } catch (const Json::exception&) {
        }
    }
    const std::vector<std::string> segments = pathSegments(path);
    const int t = indexAfter(segments, "tracks");
    int m = indexAfter(segments, "measures");
    // A difference in a measure header belongs to the bar of the same index; its path names no
    // track, so only the bar is given.
    if (m < 0)
        m = indexAfter(segments, "measureHeaders");
    const int v = indexAfter(segments, "voices");
    const int k = indexAfter(segments, "beats");
    const int n = indexAfter(segments, "notes");

    const Json* track = element(&a, "tracks", t);
    const Json* note =
        element(element(element(element(track, "measures", m), "voices", v), "beats", k), "notes", n);
    // Kept as the JSON value found, so the report hands on the string exactly as the record holds
    // it. It stays null for a note that only the decoded song has.
    const Json* noteString = nullptr;
    if (note && note->is_object())
        if (auto it = note->find("string"); it != note->end())
            noteString = &*it;

    std::string location;
    auto addPart = [&](const std::string& part) {
        if (!location.empty())
            location += ", ";
        location += part;
    };
    if (t >= 0) {
        std::string part = "Track " + std::to_string(t + 1);
        if (track && track->is_object())
            if (auto name = track->find("name"); name != track->end() && name->is_string() &&
                !name->get_ref<const std::string&>().empty())
                part += " (" + name->get<std::string>() + ")";
        addPart(part);
    }
    if (m >= 0)
        addPart("bar " + std::to_string(m + 1));
    if (v >= 0)
        addPart("voice " + std::to_string(v + 1));
    if (k >= 0)
        addPart("beat " + std::to_string(k + 1));
    if (n >= 0) {
        // Without a string number of at least 1 the note is named by its place in the beat
        // instead.
        if (noteString && noteString->is_number() && noteString->get<double>() >= 1)
            addPart("string " + noteString->dump());
        else
            addPart("note " + std::to_string(n + 1));
    }
    if (location.empty())
        location = "Song settings";

    std::string property = "score data";
    if (!segments.empty()) {
        const std::string& last = segments.back();
        property = propertyLabel(last);
        if (segments.size() >= 2) {
            const std::string& prev = segments[segments.size() - 2];
            // "value" alone says little, so the segment before it picks the label.
            // "duration/value" is the written note duration, and "notes/0/value", where a number
            // comes before it inside a note, is the fret or drum pitch.
            if (last == "value") {
                if (prev == "duration")
                    property = "written note duration";
                else if (prev == "type")
                    property = "note or effect type";
                else if (prev == "tempo")
                    property = "tempo";
                else if (n >= 0 && allDigits(prev))
                    property = "fret / drum pitch";
                else
                    property = propertyLabel(prev);
            } else if (allDigits(last)) {
                // A path ending in an index means a whole element was added, removed or replaced,
                // so the list gives the label: "notes/3" reads "notes in chord".
                property = propertyLabel(prev);
            }
        }
    }

    const std::string message = "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: " +
                                location + "\nProperty: " + property + "\nIn the editor: " + valueText(path, a) +
                                "\nAfter GP5 encoding: " + valueText(path, b) +
                                "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.";
    return Json{{"message", message},
                {"path", path},
                {"track", t},
                {"bar", m},
                {"voice", v},
                {"beat", k},
                {"string", noteString ? *noteString : Json(-1)}};
}


// --- the first difference of two songs, normalised one bar at a time ---
//
// The same first operation as Json::diff of the two normalised songs, found
// without normalised copies of the whole songs: only the song and track
// members and the bars being compared are copied and normalised. Songs of
// an unexpected shape take the plain way.

std::string escaped(const std::string& key)
{
    // These are the JSON pointer escapes. Going character by character keeps the tilde of an
    // inserted "~1" from being escaped again.
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// path + "/" + the escaped key.
std::string child(const std::string& path, const std::string& key)
{
    std::string out;
    out.reserve(path.size() + key.size() + 1);
    out += path;
    out += '/';
    out += escaped(key);
    return out;
}

std::string child(const std::string& path, std::size_t index)
{
    return child(path, std::to_string(index));
}

// The path of the first operation of Json::diff(x, y), in the library's order.
std::optional<std::string> firstOp(const Json& x, const Json& y, const std::string& path)
{
    // Equal subtrees end here without being walked. The library compares numbers by value, so 1
    // and 1.0 count as equal although their types differ.
    if (x == y)
        return std::nullopt;
    // Values of different types are replaced as a whole, so the path goes no deeper.
    if (x.type() != y.type())
        return path;
    if (x.is_array()) {
        // Shared elements are compared before the lengths, so a changed element is reported ahead
        // of an added or removed one. If they are all equal, lengths 5 and 3 give index 4, and
        // lengths 3 and 5 give "/-".
        const std::size_t common = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < common; ++i)
            if (auto p = firstOp(x[i], y[i], child(path, i)))
                return p;
        if (x.size() > y.size())
            return child(path, x.size() - 1); // removals come last index first
        return path + "/-";
    }
    if (x.is_object()) {
        // A member that is missing from y or differs in it is reported before any member that only
        // y has.
        for (auto it = x.begin(); it != x.end(); ++it) {
            const std::string& key = it.key();
            auto other = y.find(key);
            if (other == y.end())
                return child(path, key);
            if (auto p = firstOp(*it, *other, child(path, key)))
                return p;
        }
        for (auto it = y.begin(); it != y.end(); ++it)
            if (x.find(it.key()) == x.end())
                return child(path, it.key());
        return std::nullopt;
    }
    return path;
}

// Object members in the library's order: those of x, then those only in y,
// "versionTuple" left out (the normalised songs have none). visit(key,
// xValue, yValue) gives the first path below a member present in both.
template <class Visit>
std::optional<std::string> firstMemberOp(const Json& x, const Json& y, const std::string& path, bool song,
                                         Visit&& visit)
{
    // Applies at the song level only; a track member of that name would be compared like the
    // others.
    auto skipped = [&](const std::string& key) { return song && key == "versionTuple"; };
    // The walk goes over the records as they are, before normalising, so visit has to look up or
    // build the normalised values itself.
    for (auto it = x.begin(); it != x.end(); ++it) {
        const std::string& key = it.key();
        if (skipped(key))
            continue;
        auto other = y.find(key);
        if (other == y.end())
            return child(path, key);
        if (auto p = visit(key, *it, *other))
            return p;
    }
    for (auto it = y.begin(); it != y.end(); ++it)
        if (!skipped(it.key()) && x.find(it.key()) == x.end())
            return child(path, it.key());
    return std::nullopt;
}

// A copy of a record without one member.
Json without(const Json& record, const char* name)
{
    // Built member by member instead of copied and erased, because the member left out is the
    // large list of tracks or measures.
    Json out = Json::object();
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != std::string_view(name))
            out[it.key()] = it.value();
    return out;
}

// The song members other than "tracks", normalised.
Json normalisedSongMembers(const Json& song)
{
    Json members = without(song, "tracks");
    members.erase("versionTuple");
    gp5FormSong(members);
    return members;
}

// The track members other than "measures", normalised.
Json normalisedTrackMembers(const Json& track)
{
    // mapTrackChannels works on a song, so the track is wrapped in a song of one track and taken
    // out again afterwards.
    Json holder = Json::object();
    holder["tracks"] = Json::array({without(track, "measures")});
    mapTrackChannels(holder, false);
    Json out = std::move(holder["tracks"][0]);
    gp5FormTrack(out);
    return out;
}

Json normalisedBar(const Json& bar, const Json& track)
{
    // The notes are ordered before the GP5 form is taken, as in normaliseForCompare. The track
    // must be the one that holds the bar, because its strings and offset affect the form.
    Json copy = bar;
    canonicalOrder(copy);
    gp5FormBar(copy, track);
    return copy;
}

// Whether the GP5 forms of a bar come out alike on both tracks.
bool sameSoundingBasis(const Json& a, const Json& b)
{
    auto member = [](const Json& t, const char* name) -> const Json* {
        auto it = t.find(name);
        return it == t.end() ? nullptr : &*it;
    };
    const Json* sa = member(a, "strings");
    const Json* sb = member(b, "strings");
    const Json* oa = member(a, "offset");
    const Json* ob = member(b, "offset");
    // A member missing from both tracks counts as alike, and one missing from a single track as
    // different; the pointer comparison covers both cases.
    return (sa && sb ? *sa == *sb : sa == sb) && (oa && ob ? *oa == *ob : oa == ob);
}

// Whether a song has the shape the bar-wise walk expects.
bool walkable(const Json& song)
{
    // Missing "tracks" or "measures" are accepted, but where present they must be lists, and each
    // track an object. The walk and partialSong iterate over them without checking again.
    if (!song.is_object())
        return false;
    auto tracks = song.find("tracks");
    if (tracks == song.end())
        return true;
    if (!tracks->is_array())
        return false;
    for (const Json& t : *tracks) {
        if (!t.is_object())
            return false;
        auto measures = t.find("measures");
        if (measures != t.end() && !measures->is_array())
            return false;
    }
    return true;
}

// Lists compared element by element, then the library's removal (last
// index first) or addition ("-").
template <class Element>
std::optional<std::string> firstListOp(const Json& xa, const Json& xb, const std::string& at, Element&& element)
{
    // element receives the index and the path of the pair and returns the first path below it, or
    // nothing when the two are alike.
    const std::size_t common = std::min(xa.size(), xb.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto p = element(i, child(at, i)))
            return p;
    if (xa.size() > xb.size())
        return child(at, xa.size() - 1);
    if (xa.size() < xb.size())
        return at + "/-";
    return std::nullopt;
}

std::optional<std::string> firstTrackOp(const Json& ta, const Json& tb, const std::string& path)
{
    // The small members are normalised once up front, while bars are normalised in pairs only when
    // reached, so the walk stops at the first difference without touching later bars.
    const Json ma = normalisedTrackMembers(ta);
    const Json mb = normalisedTrackMembers(tb);
    const bool basis = sameSoundingBasis(ta, tb);
    return firstMemberOp(ta, tb, path, false,
                         [&](const std::string& key, const Json& xa, const Json& xb) -> std::optional<std::string> {
                             const std::string at = child(path, key);
                             // The lookup uses a key of the original record, so normalising must
                             // not drop a member; at() would throw for one that is gone.
                             if (key != "measures")
                                 return firstOp(ma.at(key), mb.at(key), at);
                             if (xa.type() != xb.type())
                                 return firstOp(xa, xb, at);
                             return firstListOp(xa, xb, at, [&](std::size_t i, const std::string& bar) {
                                 // Equal bars on tracks with equal strings and offset also have
                                 // equal GP5 forms, so both copies are saved. Without the basis
                                 // test, bars that are equal as stored could hide forms that
                                 // differ.
                                 if (basis && xa[i] == xb[i])
                                     return std::optional<std::string>();
                                 return firstOp(normalisedBar(xa[i], ta), normalisedBar(xb[i], tb), bar);
                             });
                         });
}

std::optional<std::string> firstSongOp(const Json& a, const Json& b)
{
    // The tracks are left out here and handled one by one through firstTrackOp, which keeps memory
    // use to about one track's members and one pair of bars.
    const Json ma = normalisedSongMembers(a);
    const Json mb = normalisedSongMembers(b);
    return firstMemberOp(a, b, "", true,
                         [&](const std::string& key, const Json& xa, const Json& xb) -> std::optional<std::string> {
                             const std::string at = child(std::string(), key);
                             if (key != "tracks")
                                 return firstOp(ma.at(key), mb.at(key), at);
                             if (xa.type() != xb.type())
                                 return firstOp(xa, xb, at);
                             return firstListOp(xa, xb, at, [&](std::size_t i, const std::string& track) {
                                 return firstTrackOp(xa[i], xb[i], track);
                             });
                         });
}

// The normalised song members and tracks with every bar null except the
// bar at (t, m) of the report, so that the report can look into them.
Json partialSong(const Json& song, int t, int m)
{
    Json out = normalisedSongMembers(song);
    auto tracks = song.find("tracks");
    if (tracks == song.end())
        return out;
    Json list = Json::array();
    for (std::size_t i = 0; i < tracks->size(); ++i) {
        const Json& track = (*tracks)[i];
        Json members = normalisedTrackMembers(track);
        auto measures = track.find("measures");
        if (measures != track.end()) {
            // A list of nulls as long as the real one keeps the bar indexes valid and lets
            // reportAt read the true length when it replaces a "-".
            Json bars(Json::array_t(measures->size()));
            // A bar of -1 or past the end fills nothing. That happens when the editor has more
            // bars than the decode: the path then names a bar the decoded song lacks, which is
            // shown as not present.
            if (static_cast<int>(i) == t && m >= 0 && static_cast<std::size_t>(m) < measures->size())
                bars[static_cast<std::size_t>(m)] = normalisedBar((*measures)[static_cast<std::size_t>(m)], track);
            members["measures"] = std::move(bars);
        }
        list.push_back(std::move(members));
    }
    out["tracks"] = std::move(list);
    return out;
}

} // namespace

// Finds the path first, then normalises again just the parts the report reads from each song.
// Songs without a difference give an empty path and so a general report.
Json songDifferenceReport(const Json& reference, const Json& decoded)
{
    if (!walkable(reference) || !walkable(decoded))
        return differenceReport(normaliseForCompare(reference), normaliseForCompare(decoded));
    std::string path = firstSongOp(reference, decoded).value_or("");
    const std::vector<std::string> segments = pathSegments(path);
    const int t = indexAfter(segments, "tracks");
    int m = indexAfter(segments, "measures");
    int decodedBar = m;
    // A bar appended in the decode ("measures/-") is the one after the
    // editor's last bar.
    if (m < 0 && t >= 0 && segments.size() == 4 && segments[2] == "measures" && segments[3] == "-")
        decodedBar = static_cast<int>(reference.at("tracks").at(static_cast<std::size_t>(t)).at("measures").size());
    return reportAt(std::move(path), partialSong(reference, t, m), partialSong(decoded, t, decodedBar));
}

} // namespace tavlo::gp
