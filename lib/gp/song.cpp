// The whole GP3/GP4/GP5 file: song information, channel table, measure
// headers, tracks and every bar of every track.

#include "gp/barread.h"
#include "gp/barverify.h"
#include "gp/barwriter.h"
#include "gp/checks.h"
#include "gp/gp.h"
#include "gp/codec_util.h"
#include "gp/gp5forms.h"
#include "gp/stream.h"

#include "model/budget.h"
#include "model/reader.h"
#include "model/score.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace tavlo::gp {

namespace {

// Reads, writes and compares whole Guitar Pro 3, 4 and 5 files. GpStream::song walks the layout in
// file order, and most field calls both put a value when writing and hand back the stored one when
// reading, so the order of statements is the file format itself. Song data, channel table, measure
// headers and tracks come first; then the bars follow measure by measure with the tracks
// interleaved, each coded by barContents. Fret state is kept per track and swapped in around each
// bar. A comparing decode passes each bar to barMatches and recycles its records; a plain read
// keeps the bars and can build a typed score alongside.
constexpr const char* kVersionTexts[5] = {
    "FICHIER GUITAR PRO v3.00", "FICHIER GUITAR PRO v4.00", "FICHIER GUITAR PRO v4.06",
    "FICHIER GUITAR PRO v5.00", "FICHIER GUITAR PRO v5.10"};

// A row's index is its slot in the file's direction table, so the order must not change: the third
// stored number belongs to "Segno". The names are also what the writer looks for in the measure
// headers.
constexpr const char* kDirections[19] = {"Coda",
                                         "Double Coda",
                                         "Segno",
                                         "Segno Segno",
                                         "Fine",
                                         "Da Capo",
                                         "Da Capo al Coda",
                                         "Da Capo al Double Coda",
                                         "Da Capo al Fine",
                                         "Da Segno",
                                         "Da Segno al Coda",
                                         "Da Segno al Double Coda",
                                         "Da Segno al Fine",
                                         "Da Segno Segno",
                                         "Da Segno Segno al Coda",
                                         "Da Segno Segno al Double Coda",
                                         "Da Segno Segno al Fine",
                                         "Da Coda",
                                         "Da Double Coda"};
constexpr int kPlainDirections = 5; // rows 1-5 go to "direction", the rest to "fromDirection"

constexpr const char* kChannelValues[6] = {"volume", "balance", "chorus", "reverb", "phaser", "tremolo"};

// A sign may be null or lack a string name; both count as no match instead of raising a JSON type
// error.
bool hasSignNamed(const Json& sign, const char* name)
{
    if (!sign.is_object())
        return false;
    auto it = sign.find("name");
    return it != sign.end() && it->is_string() && it->get_ref<const std::string&>() == name;
}

// Stable, so notes on the same string keep the order they had before, which lets merged and
// compared beats come out the same way each time.
void stableSortByString(Json& notes)
{
    auto& list = notes.get_ref<Json::array_t&>();
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return intOrValue(a.at("string"sv)) < intOrValue(b.at("string"sv));
    });
}

} // namespace

// Packs a channel value into steps of eight: 104 >> 3 is 13, stored as 13, and 100 gives 12. The
// low three bits are lost, so 100 reads back as 96. The clamp keeps very low values at -127, while
// values from 1024 up reach the 127 bound and are refused rather than stored as something else.
int channelValueByte(int value)
{
    const std::int64_t clamped = std::clamp<std::int64_t>((std::int64_t(value) >> 3) - 1, -128, 127);
    require(clamped != 127, "GP5 integer is outside the format range");
    return static_cast<int>(clamped + 1);
}

// The reverse of channelValueByte for stored numbers from 0 up: 13 gives max(103, -1) + 1 = 104,
// and 0 gives 0. A negative stored number also gives 0.
int channelByteValue(int stored)
{
    return std::max(8 * stored - 1, -1) + 1;
}

// Puts lists whose order carries no meaning for the comparison into one order, notes by string and
// slides by value, so that two bars differing only in that order compare equal. It changes the
// measure in place, so barMatches hands it copies.
void canonicalOrder(Json& measure)
{
    for (Json& voice : measure.at("voices"sv)) {
        for (Json& beat : voice.at("beats"sv)) {
            Json& notes = beat.at("notes"sv);
            stableSortByString(notes);
            for (Json& note : notes) {
                auto& slides = note.at("effect"sv).at("slides"sv).get_ref<Json::array_t&>();
                std::stable_sort(slides.begin(), slides.end(),
                                 [](const Json& a, const Json& b) { return intOrValue(a) < intOrValue(b); });
            }
        }
    }
}

namespace {

// Finds a note by voice index, start tick and string; a template so that it serves both a bar to
// be changed and a constant one. Null when the voice index is out of range or no beat at that tick
// has a note on the string. The pointer lasts only as long as the bar's lists are left alone.
template <class J>
J* noteAt(J& bar, int voice, int start, int string)
{
    J& voices = bar.at("voices"sv);
    if (voice < 0 || static_cast<std::size_t>(voice) >= voices.size())
        return nullptr;
    for (J& beat : voices.at(static_cast<std::size_t>(voice)).at("beats"sv))
        if (intOrValue(beat.at("start"sv)) == start)
            for (J& note : beat.at("notes"sv))
                if (intOrValue(note.at("string"sv)) == string)
                    return &note;
    return nullptr;
}

// The decoded tie takes the expected note's type when that is a plain note.
void matchTieWithoutOrigin(Json& bar, const Json& expected, int voice, int start, int string)
{
    Json* decoded = noteAt(bar, voice, start, string);
    const Json* wanted = noteAt(expected, voice, start, string);
    // Only a plain note in the document (type 1) overrides the decoded tie. If the document holds
    // a tie as well, or has no such note, the decoded bar stays as it is and the comparison
    // decides.
    if (decoded && wanted && intOrValue(wanted->at("type")) == 1)
        setEnumValue(decoded->at("type"), 1);
}

} // namespace

// Returns the bytes of the beat just read, from begin to the current position, if it is a bare
// empty beat, and an empty view otherwise. The view points into the stream's buffer, so it holds
// only while that buffer is unchanged; when writing it is always empty.
QByteArrayView GpStream::plainEmptyBeat(qint64 begin, const Json& beat) const
{
    // flags (status only), status 0, duration, no strings; GP5 adds two zero flag bytes.
    const qint64 size = majorVersion == 5 ? 6 : 4;
    // The beat passed in may already hold the notes of an earlier beat merged into it. Then the
    // run must not be skipped by its bytes, hence the check on the notes besides the one on the
    // size.
    if (writing || position - begin != size || !beat.at("notes"sv).empty())
        return {};
    const QByteArrayView bytes = QByteArrayView(buffer).sliced(begin, size);
    // The byte at index 2, the duration, may have any value: it becomes part of the returned run,
    // so only a beat with the same duration matches it later.
    if (bytes[0] != 0x40 || bytes[1] != 0 || bytes[3] != 0 || (size == 6 && (bytes[4] != 0 || bytes[5] != 0)))
        return {};
    return bytes;
}

// Repeats on the typed bar the merge that barContents has just made on the JSON records, so both
// hold the same beats. It needs at least two typed beats, the later one last, and must run once
// per merge or the beat indexes of the two lists drift apart.
void GpStream::mergeTypedBeat()
{
    // As the records merge: the later beat's own fields, the notes of both
    // in string order. The earlier beat's own refusal goes with its fields.
    std::vector<Beat>& beats = typedBar->beats;
    std::vector<TypedBar::Fault>& faults = typedBar->faults;
    const std::size_t into = beats.size() - 2;
    const std::size_t from = beats.size() - 1;
    Beat& last = beats[into];
    Beat& own = beats[from];
    const int offset = static_cast<int>(last.notes.size());
    // A negative note index marks a refusal of the beat itself, not of one of its notes. The
    // refusals of the earlier beat's notes stay, because those notes survive the merge.
    std::erase_if(faults, [into](const TypedBar::Fault& f) { return f.beat == into && f.note < 0; });
    bool refusedNotes = false;
    for (TypedBar::Fault& f : faults) {
        // The later beat's refusals move to the merged beat, and their note indexes shift past the
        // notes already there: with two earlier notes, a refusal of note 0 becomes one of note 2.
        if (f.beat == from) {
            f.beat = into;
            if (f.note >= 0)
                f.note += offset;
        }
        refusedNotes = refusedNotes || (f.beat == into && f.note >= 0);
    }
    if (!own.notes.empty()) {
        for (Note& n : own.notes)
            last.notes.push_back(std::move(n));
        if (!refusedNotes) {
            std::stable_sort(last.notes.begin(), last.notes.end(),
                             [](const Note& a, const Note& b) { return a.string < b.string; });
        } else {
            // A refused note has no typed string: it sorts by the one it was filed under.
            const std::size_t n = last.notes.size();
            // Start from each note's typed string, then override it for the refused notes, so that
            // the typed notes end in the same order as the JSON notes sorted by
            // stableSortByString.
            std::vector<int> key(n);
            for (std::size_t i = 0; i < n; ++i)
                key[i] = last.notes[i].string;
            for (const TypedBar::Fault& f : faults)
                if (f.beat == into && f.note >= 0)
                    key[static_cast<std::size_t>(f.note)] = f.string;
            std::vector<std::size_t> order(n);
            for (std::size_t i = 0; i < n; ++i)
                order[i] = i;
            std::stable_sort(order.begin(), order.end(), [&key](std::size_t a, std::size_t b) { return key[a] < key[b]; });
            std::vector<Note> sorted;
            sorted.reserve(n);
            // The inverse of order, needed to make the refusals follow their notes. With keys 5,
            // 2, 3 the order is 1, 2, 0 and placed becomes 2, 0, 1, so a refusal of note 0 now
            // points at note 2.
            std::vector<int> placed(n);
            for (std::size_t j = 0; j < n; ++j) {
                sorted.push_back(std::move(last.notes[order[j]]));
                placed[order[j]] = static_cast<int>(j);
            }
            last.notes = std::move(sorted);
            for (TypedBar::Fault& f : faults)
                if (f.beat == into && f.note >= 0)
                    f.note = placed[static_cast<std::size_t>(f.note)];
        }
    }
    // The merged notes must leave the earlier beat before it is overwritten by the later one; the
    // other way round they would be lost.
    own.notes = std::move(last.notes);
    last = std::move(own);
    beats.pop_back();
}

// Codes one bar of one track: each voice as a beat count followed by its beats, then the GP5 line
// break. When reading, a beat is decoded into scratch and moved into the voice only if it starts a
// new tick; otherwise it is merged into the beat before. The caller must have loaded this track's
// barFrets and lastFrets first. keptBeat, when given, is called once for each beat added, not for
// merged or skipped ones.
void GpStream::barContents(Json& bar, int m, std::int64_t barStart, const Json& track, int t, bool lastBar,
                           Json& scratch, const std::function<void()>* keptBeat)
{
    static const Json& defaultBeat = defaultRecord("Beat");
    // The beat's members the bar takes, in key order.
    enum { Duration, Notes, Start, Status };
    static constexpr std::array kBeatFields{"duration"sv, "notes"sv, "start"sv, "status"sv};
    static const auto kBeatKeys = sharedKeys(kBeatFields);
    const bool gp5 = majorVersion == 5;
    // GP3 and GP4 store a single voice, so the second voice of the record is left untouched for
    // them.
    const int voiceCount = gp5 ? 2 : 1;
    Json& voices = bar.at("voices"sv);
    // barFrets still holds the state in which this track's previous bar ended. It is set aside
    // before being cleared to -1, the mark for no fret, for the bar about to start.
    priorBarFrets = barFrets;
    for (auto& row : barFrets)
        row.fill(-1);
    for (int v = 0; v < voiceCount; ++v) {
        Json& voice = voices.at(static_cast<std::size_t>(v));
        Json& beats = voice.at("beats"sv);
        std::int64_t count = writing ? static_cast<std::int64_t>(beats.size()) : 0;
        if (writing)
            require(count <= 4096, "Guitar Pro count exceeds limit");
        // The cast turns a negative stored count into a huge one, -1 into 4294967295, so the
        // single upper limit below refuses it too.
        count = static_cast<std::uint32_t>(integer(static_cast<int>(count), 4, true));
        require(count <= 4096, "Guitar Pro count exceeds limit");
        if (!writing) {
            emptyArray(beats).reserve(static_cast<std::size_t>(count));
            if (typedBar)
                typedBar->beats.reserve(typedBar->beats.size() + static_cast<std::size_t>(count));
        }
        std::int64_t tick = barStart;
        // The bytes of the last beat when they hold an empty beat
        // without notes or effects, which lasts no time: the same
        // bytes again would merge into an identical beat.
        QByteArrayView emptyRun;
        for (std::int64_t k = 0; k < count; ++k) {
            // Counted before the skip below, so repeated empty beats still use up the beat limit
            // although they leave nothing in the bar.
            require(++beatCount <= kMaxBeats && tick < tickLimit, "Beat limit exceeded");
            if (!emptyRun.empty() && QByteArrayView(buffer).sliced(position).startsWith(emptyRun)) {
                position += emptyRun.size();
                continue;
            }
            const qint64 beatBegin = position;
            if (!writing) {
                // Moving a beat into the voice leaves scratch null; a recycled record then takes
                // its place, so its storage can be used again. Whatever it held is replaced by the
                // default beat before decoding.
                if (scratch.is_null() && !spareBeats.empty()) {
                    scratch = std::move(spareBeats.back());
                    spareBeats.pop_back();
                }
                assignReusing(scratch, defaultBeat);
            }
            Json& beat = writing ? beats.at(static_cast<std::size_t>(k)) : scratch;
            if (writing) {
                try {
                    this->beat(beat, v, static_cast<int>(tick), track);
                } catch (const std::runtime_error& e) {
                    refuseWrittenBeat(e, t, m, v, static_cast<int>(k), track); // names the place
                }
            } else {
                this->beat(beat, v, static_cast<int>(tick), track);
            }
            const RecordFields read(beat, kBeatFields, kBeatKeys);
            // A beat of status 0 takes no time, so the next beat gets the same start and is merged
            // with it below. Any other status moves the tick on by the written duration.
            if (intOrValue(read[Status]) != 0)
                tick += writtenBeatTicks(read[Duration]);
            if (writing)
                continue;
            if (!beats.empty()) {
                Json& last = beats.back();
                // Comparing with the last kept beat is enough, as the tick never goes back within
                // a voice. The earlier notes come first in the joined list, so on equal strings
                // they stay ahead of the later ones.
                if (last.at("start"sv) == read[Start]) {
                    // An empty beat followed by a beat at the same tick: one beat.
                    // The merged notes keep their string order; a beat
                    // holds at most as many notes as the Reader takes,
                    // so the list never grows past that.
                    Json& lastNotes = last.at("notes"sv);
                    Json& own = read[Notes];
                    if (!own.empty()) {
                        auto& l = lastNotes.get_ref<Json::array_t&>();
                        auto& o = own.get_ref<Json::array_t&>();
                        require(l.size() + o.size() <= kMaxNotesPerBeat, "Too many notes in beat");
                        for (Json& n : o)
                            l.push_back(std::move(n));
                        stableSortByString(lastNotes);
                    }
                    // The later beat takes over the joined notes and then the earlier one's place,
                    // so its other fields win. The swap leaves the replaced record in scratch for
                    // the next round.
                    own = std::move(lastNotes);
                    // The replaced beat is recycled for the next one.
                    std::swap(last, beat);
                    emptyRun = plainEmptyBeat(beatBegin, last);
                    if (typedBar)
                        mergeTypedBeat();
                    continue;
                }
            }
            beats.push_back(std::move(beat));
            emptyRun = plainEmptyBeat(beatBegin, beats.back());
            if (keptBeat)
                (*keptBeat)();
        }
    }
    if (gp5) {
        Json& lineBreak = bar.at("lineBreak"sv);
        // A file may end right after the last beat of its last bar, without the line break byte.
        // Then 0 is assumed; at any other bar the byte is read as usual, and running out of data
        // there is an error of the read.
        if (!writing && atEnd() && lastBar)
            setEnumValue(lineBreak, 0);
        else
            enumField(bar, "lineBreak", false);
    }
}

// Takes apart a bar that is no longer needed and keeps its beat and note records for later
// decoding. Afterwards the bar still has its voices, but with empty beat lists, so it can serve as
// the record for the next bar. Parts with an unexpected shape are passed over.
void GpStream::recycleBar(Json& bar)
{
    // Enough for the bars of real scores; a larger bar's surplus is freed.
    constexpr std::size_t kMaxSpareBeats = 4096;
    constexpr std::size_t kMaxSpareNotes = 16384;
    if (!bar.is_object())
        return;
    auto voices = bar.find("voices"sv);
    if (voices == bar.end() || !voices->is_array())
        return;
    for (Json& voice : *voices) {
        if (!voice.is_object())
            continue;
        auto beats = voice.find("beats"sv);
        if (beats == voice.end() || !beats->is_array())
            continue;
        auto& list = beats->get_ref<Json::array_t&>();
        for (Json& beat : list) {
            if (beat.is_object()) {
                auto notes = beat.find("notes"sv);
                if (notes != beat.end() && notes->is_array()) {
                    auto& kept = notes->get_ref<Json::array_t&>();
                    // The notes are taken out before their beat goes into the spares, so a spare
                    // beat carries an empty note list whose storage remains.
                    for (Json& note : kept)
                        if (spareNotes.size() < kMaxSpareNotes)
                            spareNotes.push_back(std::move(note));
                    kept.clear();
                }
            }
            if (spareBeats.size() < kMaxSpareBeats)
                spareBeats.push_back(std::move(beat));
        }
        list.clear();
    }
}

// Compares a decoded bar with the same bar of the expected song. The direct comparison is tried
// first because it needs no copies; only when it fails are both sides brought into a common order
// and their GP5 forms and compared again. The decoded bar may have its tie types changed; the
// expected song is never touched. Indexing by m relies on song having checked the measure counts
// of all expected tracks.
bool GpStream::barMatches(Json& bar, const Json& track, int m, int t, const Json& expectedSong)
{
    const Json& expectedTrack = expectedSong.at("tracks"sv).at(static_cast<std::size_t>(t));
    const Json& expected = expectedTrack.at("measures"sv).at(static_cast<std::size_t>(m));
    // A tie with no note before it on its string reads as a plain note at
    // its fret: the document may hold it either way.
    for (const auto& [v, start, string] : tiesWithoutOrigin)
        matchTieWithoutOrigin(bar, expected, v, start, string);
    // The list belongs to this bar alone; entries left over would be applied to the next bar
    // compared, whatever its track.
    tiesWithoutOrigin.clear();
    if (bar == expected)
        return true;
    Json a = bar;
    Json b = expected;
    canonicalOrder(a);
    canonicalOrder(b);
    // Each side is converted with its own track: the decoded bar with the decoded track, the
    // expected bar with the track of the document.
    gp5FormBar(a, track);
    gp5FormBar(b, expectedTrack);
    return a == b;
}

// Works in one of three modes. Writing codes song, with the bars taken from tracksIn, and returns
// null. With expectedSong it decodes and compares, and returns null at a difference. Otherwise it
// reads the file into an envelope and, if target is given, also into a typed score. Malformed or
// oversized input throws, so in a comparison null means a difference and not a damaged file.
Json GpStream::song(Json& song, const Json* tracksIn, const Json* expectedSong, Score* target)
{
    const bool verifying = !writing && expectedSong != nullptr;
    keepTiesWithoutOrigin = verifying;

    // 1. Version.
    std::string version;
    if (writing) {
        // Only the exact tuple [5, 0, 0] keeps the 5.00 layout. A score without a tuple, or read
        // from a file such as 4.06, is written as 5.10.
        auto vt = song.find("versionTuple");
        const bool v500 = vt != song.end() && *vt == Json::array({5, 0, 0});
        version = v500 ? kVersionTexts[3] : kVersionTexts[4];
        majorVersion = 5;
        is510 = !v500;
        text(version, TextLayout::FixedField, 30);
        auto clipboard = song.find("clipboard");
        require(clipboard == song.end() || clipboard->is_null(), "Clipboard scores cannot be saved as GP5");
    } else {
        version = text(std::string(), TextLayout::FixedField, 30);
        require(std::find(std::begin(kVersionTexts), std::end(kVersionTexts), version) != std::end(kVersionTexts),
                "Unsupported Guitar Pro version");
        // The digit after the lowercase v is the major version; the rest of the text is upper
        // case, so the first match is the right one. "v4.06" gives the tuple [4, 0, 6] and "v5.10"
        // gives [5, 1, 0].
        majorVersion = version[version.find('v') + 1] - '0';
        is510 = version.find("5.10") != std::string::npos;
        member(song, "versionTuple") = Json::array({majorVersion, majorVersion == 5 && is510 ? 1 : 0,
                                                    version.find("4.06") != std::string::npos ? 6 : 0});
    }
    const bool gp5 = majorVersion == 5;

    // 2. Song information.
    for (const char* name : {"title", "subtitle", "artist", "album", "words"})
        textField(*this, song, name, TextLayout::IntAndByte);
    if (gp5)
        textField(*this, song, "music", TextLayout::IntAndByte);
    for (const char* name : {"copyright", "tab", "instructions"})
        textField(*this, song, name, TextLayout::IntAndByte);
    {
        Json& notice = song.at("notice"sv);
        std::int64_t n = writing ? static_cast<std::int64_t>(notice.size()) : 0;
        if (writing)
            require(n <= 10000, "Guitar Pro count exceeds limit");
        n = static_cast<std::uint32_t>(integer(static_cast<int>(n), 4, true));
        require(n <= 10000, "Guitar Pro count exceeds limit");
        if (writing) {
            for (const Json& line : notice)
                text(line.get_ref<const std::string&>(), TextLayout::IntAndByte);
        } else {
            notice = Json::array();
            for (std::int64_t i = 0; i < n; ++i)
                notice.push_back(text(std::string(), TextLayout::IntAndByte));
        }
    }
    // GP3 and GP4 store no music credit of their own, so the words credit fills both fields.
    if (!gp5 && !writing)
        song.at("music"sv) = song.at("words"sv);

    // 3. GP3/GP4: plain header-and-footer value, triplet feel for all bars.
    int tripletFeel = 0;
    // These two formats have no page setup block, so the header-and-footer default is reduced to a
    // plain number. Their triplet feel is a single byte for the whole song and is copied to each
    // measure header in step 11.
    if (!gp5 && !writing) {
        Json& hf = song.at("pageSetup"sv).at("headerAndFooter"sv);
        hf = intOrValue(hf);
        tripletFeel = integer(0, 1, false);
    }

    if (majorVersion >= 4) {
        // 4. Lyrics.
        Json& lyrics = song.at("lyrics"sv);
        intField(lyrics, "trackChoice", 4, true);
        Json& lines = lyrics.at("lines"sv);
        // The format stores exactly five lines.
        require(lines.size() == 5, "Guitar Pro count exceeds limit");
        for (Json& line : lines) {
            intField(line, "startingMeasure", 4, true);
            textField(*this, line, "lyrics", TextLayout::IntLength);
        }
    }
    if (gp5) {
        // 5. GP5.10 master effect.
        if (is510) {
            Json& master = song.at("masterEffect"sv);
            intField(master, "volume", 4, true);
            integer(0, 4, true);
            Json& eq = master.at("equalizer"sv);
            // The record is reset before the read so that the equalizer has ten knobs and a gain
            // to be filled in.
            if (!writing) {
                eq = defaultRecord("RSEEqualizer");
                eq.at("knobs"sv) = Json::array({0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
                eq.at("gain"sv) = 0.0;
            }
            rseEqualizer(eq, 10);
        }
        // 6. Page setup.
        Json& page = song.at("pageSetup"sv);
        Json& size = page.at("pageSize"sv);
        intField(size, "x", 4, true);
        intField(size, "y", 4, true);
        Json& margin = page.at("pageMargin"sv);
        for (const char* side : {"left", "right", "top", "bottom"})
            intField(margin, side, 4, true);
        Json& proportion = page.at("scoreSizeProportion"sv);
        int percent = 0;
        if (writing) {
            // Nearest integer: 0.57 * 100 is 56.99999999999999.
            const double scaled = std::round(proportion.get<double>() * 100.0);
            // Checked while still a double, since converting an out-of-range double to int is
            // undefined. A NaN fails the comparison as well and is refused.
            require(scaled >= -2147483648.0 && scaled <= 2147483647.0, "GP5 integer is outside the format range");
            percent = static_cast<int>(scaled);
        }
        percent = integer(percent, 4, true);
        proportion = percent / 100.0;
        intField(page, "headerAndFooter", 2, true);
        for (const char* name : {"title", "subtitle", "artist", "album", "words", "music", "wordsAndMusic"})
            textField(*this, page, name, TextLayout::IntAndByte);
        Json& copyright = page.at("copyright"sv);
        if (writing) {
            // The file holds two strings where the document has one with a line feed between them.
            // The split is at the first line feed, so later ones stay in the second string. Two
            // empty strings read as a lone line feed, which can be written again.
            const std::string& c = copyright.get_ref<const std::string&>();
            const auto lf = c.find('\n');
            require(lf != std::string::npos, "GP5 copyright needs two lines");
            text(c.substr(0, lf), TextLayout::IntAndByte);
            text(c.substr(lf + 1), TextLayout::IntAndByte);
        } else {
            std::string first = text(std::string(), TextLayout::IntAndByte);
            first += '\n';
            first += text(std::string(), TextLayout::IntAndByte);
            copyright = std::move(first);
        }
        textField(*this, page, "pageNumber", TextLayout::IntAndByte);
        textField(*this, song, "tempoName", TextLayout::IntAndByte);
    }

    // 7. Tempo and key.
    intField(song, "tempo", 4, true);
    if (gp5 && is510)
        boolField(song, "hideTempo");
    {
        Json& key = song.at("key"sv);
        // The key takes one byte in GP5 and four before it. The second number of the pair is
        // always set to 0, also when writing, and the filler that follows is one byte in GP4 and
        // four in GP5.
        const int k = integer(writing ? intOrValue(key.at("value"sv).at(0)) : 0, gp5 ? 1 : 4, true);
        member(key, "value") = Json::array({k, 0});
        if (majorVersion == 4 && !writing)
            integer(0, 1, true);
        if (gp5)
            integer(0, 4, true);
    }

    // 8. MIDI channel table.
    if (writing)
        mapTrackChannels(song, true);
    std::vector<Json> channels;
    channels.reserve(64);
    {
        static const Json& defaultChannel = defaultRecord("MidiChannel");
        const Json* tracks = writing ? &song.at("tracks"sv) : nullptr;
        for (int i = 0; i < 64; ++i) {
            Json entry;
            if (writing) {
                const Json* found = nullptr;
                // A track that uses number i as its main channel wins over one that uses it for
                // effects. With track A on 0 and 1 and track B on 1 and 2, entry 1 comes from B.
                // Within one field the first track wins.
                for (const char* field : {"channel", "effectChannel"}) {
                    for (const Json& t : *tracks) {
                        const Json& ch = t.at("channel"sv);
                        if (intOrValue(ch.at(field)) == i) {
                            found = &ch;
                            break;
                        }
                    }
                    if (found)
                        break;
                }
                entry = found ? *found : defaultChannel;
                // Numbers that no track uses still need an entry, since the table always has 64 of
                // them.
                if (!found) {
                    entry.at("channel"sv) = i;
                    entry.at("effectChannel"sv) = i;
                }
            } else {
                entry = defaultChannel;
                entry.at("channel"sv) = i;
                entry.at("effectChannel"sv) = i;
            }
            intField(entry, "instrument", 4, true);
            // Indexes 9, 25, 41 and 57 are the tenth channel of each group of 16, the percussion
            // channel in General MIDI. An instrument of -1 becomes 0 there, in the entry only:
            // when writing, the stored number has already gone out.
            if (i % 16 == 9 && intOrValue(entry.at("instrument"sv)) == -1)
                entry.at("instrument"sv) = 0;
            for (const char* name : kChannelValues) {
                Json& slot = entry.at(name);
                const int stored = integer(writing ? channelValueByte(intOrValue(slot)) : 0, 1, true);
                if (!writing)
                    slot = channelByteValue(stored);
            }
            reserved(2);
            channels.push_back(std::move(entry));
        }
    }

    // 9. GP5 directions, master reverb.
    int directions[19];
    std::fill(std::begin(directions), std::end(directions), -1);
    if (gp5) {
        if (writing) {
            const Json& headers = song.at("measureHeaders"sv);
            // Positions count from 1, and a slot without a sign stays at -1. If several headers
            // carry the same sign, the last one is stored, because the file has room for one
            // position per name.
            for (int d = 0; d < 19; ++d) {
                for (std::size_t j = 0; j < headers.size(); ++j) {
                    const Json& h = headers[j];
                    auto dir = h.find("direction");
                    auto from = h.find("fromDirection");
                    if ((dir != h.end() && hasSignNamed(*dir, kDirections[d])) ||
                        (from != h.end() && hasSignNamed(*from, kDirections[d])))
                        directions[d] = checkedInt(static_cast<std::int64_t>(j) + 1);
                }
            }
        }
        // Read here but placed only in step 12, since the headers they point to come later in the
        // file.
        for (int& d : directions)
            d = integer(d, 2, true);
        intField(song.at("masterEffect"sv), "reverb", 4, true);
    }

    // 10. Counts.
    Json& headers = song.at("measureHeaders"sv);
    std::int64_t H = writing ? static_cast<std::int64_t>(headers.size()) : 0;
    std::int64_t T = writing ? static_cast<std::int64_t>(song.at("tracks"sv).size()) : 0;
    if (writing) {
        // Checked before the sizes are narrowed to int for the stream; the same limits are applied
        // again below to what a file claims.
        require(H <= 100000 && T <= 256, "Guitar Pro count exceeds limit");
    }
    H = static_cast<std::uint32_t>(integer(static_cast<int>(H), 4, true));
    T = static_cast<std::uint32_t>(integer(static_cast<int>(T), 4, true));
    require(H <= 100000 && T <= 256, "Guitar Pro count exceeds limit");
    // H and T are 64-bit, so the product cannot overflow within the limits above. A score needs at
    // least one measure and one track; later steps divide by the track count.
    require(H > 0 && T > 0 && H * T <= 1000000, "Invalid score dimensions");
    const int barCount = static_cast<int>(H);
    const int trackCount = static_cast<int>(T);
    // A read builds a bar of every track in every measure, each coded in a
    // few bytes: more than the file's bytes explain is refused before any.
    const auto requireRecordBudget = [this](std::uint64_t records) {
        // The budget grows with the size of the file, so a few bytes claiming a million bars are
        // refused before the lists for them are reserved.
        const auto bytes = static_cast<std::uint64_t>(buffer.size());
        if (records > scoreRecordBudget(bytes))
            throw std::runtime_error(scoreRecordBudgetMessage(records, bytes));
    };
    if (!writing && !verifying)
        requireRecordBudget(std::uint64_t(H) * T);

    // 11. Measure headers.
    if (!writing) {
        headers = Json::array();
        headers.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(barCount));
    }
    {
        static const Json& defaultHeader = defaultRecord("MeasureHeader");
        std::int64_t tick = 960;
        // GP3/GP4: OR of the endings stored since the last header that opens a repeat.
        int endingsSinceOpen = 0;
        for (int i = 0; i < barCount; ++i) {
            // When writing, this is a copy: the start and endings computed below stay in it, and
            // the bars later use the start held in the document's own header.
            Json header = writing ? headers.at(static_cast<std::size_t>(i)) : defaultHeader;
            if (!gp5)
                setEnumValue(header.at("tripletFeel"sv), tripletFeel != 0 ? 1 : 0);
            const Json* previous = i > 0 ? &headers.at(static_cast<std::size_t>(i - 1)) : nullptr;
            measureHeader(header, previous, i);
            if (!gp5) {
                // Each header stores every ending up to its own; keep the new ones.
                Json& alternative = header.at("repeatAlternative"sv);
                const int own = intOrValue(alternative);
                // Suppose the stored values after a repeat opens are 1, 3 and 7. The headers get
                // 1, then 1 ^ 3 = 2, then 3 ^ 7 = 4, one new ending each. A stored 0 means no
                // ending and is left alone.
                if (own != 0)
                    alternative = endingsSinceOpen ^ own;
                if (flagValue(header, "isRepeatOpen"))
                    endingsSinceOpen = 0;
                else
                    endingsSinceOpen |= intOrValue(alternative);
            }
            require(tick < tickLimit, "Score timeline exceeds limit");
            header.at("start"sv) = tick;
            const Json& ts = header.at("timeSignature"sv);
            const int numerator = intOrValue(ts.at("numerator"sv));
            const int denominator = intOrValue(ts.at("denominator"sv).at("value"sv));
            require(numerator > 0 && denominator > 0, "Invalid time signature");
            // Counts 960 ticks to the quarter note: 4/4 adds 3840, so the second bar starts at
            // 4800, while 3/4 and 6/8 both add 2880. Both parts were checked to be positive first,
            // which also rules out a division by zero.
            tick += std::int64_t(numerator) * 3840 / denominator;
            if (!writing)
                headers.push_back(std::move(header));
        }
        // No tick may reach 2^31, the end of the last bar included.
        require(tick < tickLimit, "Score timeline exceeds limit");
    }

    // 12. Directions placed.
    if (gp5 && !writing) {
        for (int d = 0; d < 19; ++d) {
            // Zero and negative numbers mean that the sign is not used. A position past the last
            // measure is refused before it is used as an index.
            const int v = directions[d];
            if (v <= 0)
                continue;
            require(v <= barCount, "Direction points outside score");
            Json sign = defaultRecord("DirectionSign");
            sign.at("name"sv) = kDirections[d];
            headers.at(static_cast<std::size_t>(v - 1)).at(d < kPlainDirections ? "direction" : "fromDirection") =
                std::move(sign);
        }
    }

    // 13. Tracks.
    Json& tracks = song.at("tracks"sv);
    if (!writing) {
        tracks = Json::array();
        tracks.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(trackCount));
    }
    for (int t = 0; t < trackCount; ++t) {
        if (!writing)
            tracks.push_back(defaultRecord("Track"));
        Json& track = tracks.at(static_cast<std::size_t>(t));
        // The channel table must be complete by now, as it is passed to each track.
        this->track(track, channels, t);
        if (!writing && !verifying)
            track.at("measures"sv).get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(barCount));
    }

    // 14.
    if (gp5)
        reserved(is510 ? 1 : 2);

    // 15.
    if (!writing)
        mapTrackChannels(song, false);

    // 16. Verify: everything but the bars.
    if (verifying) {
        // The expected song without its bars is put through the same GP5 forms and channel mapping
        // as the decoded one, so that what remains is a real difference. The version is copied
        // over because a document opened from another version is still written as GP5.
        Json skeleton = songSkeleton(*expectedSong);
        gp5FormSong(skeleton); // the editor's values in their GP5 forms
        mapTrackChannels(skeleton, false);
        member(skeleton, "versionTuple") = song.at("versionTuple"sv);
        if (skeleton != song)
            return nullptr;
        // Each expected track must have as many measures as the file, or indexing them bar by bar
        // would go out of range.
        for (const Json& t : expectedSong->at("tracks")) {
            auto m = t.find("measures");
            if (m == t.end() || !m->is_array() || m->size() != static_cast<std::size_t>(barCount))
                return nullptr;
        }
    }

    // 17. Typed score.
    if (target && !writing)
        *target = Reader::beginSong(song);

    // 18. Bars.
    const Json& barTracks = writing ? *tracksIn : tracks;
    // The bars may come from a different list than the song's own tracks, so its length has to
    // agree with the track count already written.
    require(!writing || (barTracks.is_array() && barTracks.size() == static_cast<std::size_t>(trackCount)),
            "Invalid track list");
    // When this returns true all the bars have been written and nothing is left to do; otherwise
    // the loop below writes them one by one.
    if (writing && writeBarsByTrack(*this, headers, barTracks, barCount))
        return nullptr;
    // The comparing decode checks runs of bars on worker threads when the
    // writer's bar offsets are at hand and every bar decodes exactly between
    // them; any other outcome (a difference included) is decided by the
    // one-thread loop below, which then gives the usual result or error.
    const bool barsVerified =
        verifying && verifyBarsByTrack(*this, headers, barTracks, *expectedSong, barCount);
    // A read decodes runs of bars on worker threads in the same way, from the
    // offsets a walk over the bytes finds; whatever that cannot take is read
    // by the loop below.
    const bool barsRead = !writing && !verifying && readBarsByTrack(*this, headers, tracks, barCount, target);
    // Tracks alternate within each measure, but fret state runs along a single track. Each track
    // therefore has its own copy, loaded before its bar and stored back after it, starting at -1
    // for no fret.
    std::vector<std::array<std::array<int, 8>, 2>> frets(static_cast<std::size_t>(trackCount), lastFrets);
    for (auto& f : frets)
        for (auto& row : f)
            row.fill(-1);
    // Each track's barFrets as its last bar ended.
    std::vector<std::array<std::array<int, 8>, 2>> barEnds(frets);
    // The beats of the bar being read, typed as they are decoded.
    TypedBar typedBeats;
    static const Json& defaultMeasure = defaultRecord("Measure");
    // About 128 bars make a batch: 8 tracks give 16 measures, and more than 64 tracks give one.
    // The same step sets how often progress is told.
    const int batch = std::max(1, 128 / trackCount);
    // Each typed bar is built right after its measure is decoded, while its
    // records are still in the cache. The typed score takes bars in batches:
    // a refusal is held back to the end of the batch and then thrown as a
    // batch built track by track would throw it, the lowest track's at its
    // first refused bar; that track and those after it build nothing more.
    std::exception_ptr typedFailure;
    int failedTrack = trackCount;
    // Beats are read into one record; a beat merged into the one before hands
    // its replaced record back, so a run of merged beats allocates nothing.
    Json scratch;
    // The comparing decode reads every bar into the record of the bar before,
    // and the writer copies every bar over it.
    Json comparedBar;
    // The memory estimate of what has been decoded so far.
    std::uint64_t keptBars = 0;
    std::uint64_t keptBeats = 0;
    const std::int64_t notesBefore = noteCount;
    const auto requireMemory = [&] {
        // The stream's note counter may have started above zero, so only the notes since then
        // count. Both limits are tested again at each kept bar and beat, which stops an oversized
        // score while it is still growing.
        const auto notes = static_cast<std::uint64_t>(noteCount - notesBefore);
        require(scoreMemoryEstimate(keptBars, keptBeats, notes) <= memoryLimit, scoreTooLargeMessage);
        requireRecordBudget(keptBars + keptBeats + notes);
    };
    const std::function<void()> keptBeat = [&] {
        ++keptBeats;
        requireMemory();
    };
    if (writtenBarStarts) {
        writtenBarStarts->clear();
        // The offsets are stored in file order, so bar m of track t is entry m * trackCount + t:
        // with 3 tracks, measure 2 of track 1 is entry 7.
        writtenBarStarts->reserve(static_cast<std::size_t>(barCount) * static_cast<std::size_t>(trackCount));
    }
    for (int m = barsVerified || barsRead ? barCount : 0; m < barCount; ++m) {
        const std::int64_t barStart = intOrValue(headers.at(static_cast<std::size_t>(m)).at("start"sv));
        for (int t = 0; t < trackCount; ++t) {
            // Has to happen before barContents, which would otherwise take the previous track's
            // frets for this one's.
            lastFrets = frets[static_cast<std::size_t>(t)];
            barFrets = barEnds[static_cast<std::size_t>(t)];
            const Json& track = barTracks.at(static_cast<std::size_t>(t));
            Json bar;
            if (writing) {
                bar = std::move(comparedBar); // copied over the bar before
                assignReusing(bar, track.at("measures"sv).at(static_cast<std::size_t>(m)));
            } else if (verifying) {
                bar = std::move(comparedBar); // its voices hold no beats
                assignReusing(bar, defaultMeasure);
            } else {
                bar = defaultMeasure;
            }
            if (writing)
                gp5BarToWrite(bar, track); // each value in a form the writer codes
            member(bar, "headerIndex") = m;
            if (!writing && !verifying) {
                ++keptBars;
                requireMemory();
            }
            // Taken before the bar is coded, so the number is the offset of its first byte.
            if (writtenBarStarts)
                writtenBarStarts->push_back(buffer.size());
            // Typed beats are collected only while a typed bar will be built from them; after a
            // refusal, the failed track and those above it are decoded into JSON alone.
            if (!writing && !verifying && target && t < failedTrack) {
                typedBeats.beats.clear();
                typedBeats.faults.clear();
                typedBar = &typedBeats;
                typedStrings = target->tracks.at(static_cast<std::size_t>(t)).stringCount;
            }
            {
                // The stream never keeps the bar's list past its decode.
                struct Untype {
                    TypedBar*& bar;
                    // Runs on an exception too, so a bar that fails to decode does not leave the
                    // stream pointing at this function's local list.
                    ~Untype() { bar = nullptr; }
                } untype{this->typedBar};
                barContents(bar, m, barStart, track, t, m == barCount - 1 && t == trackCount - 1, scratch,
                            writing || verifying ? nullptr : &keptBeat);
            }
            frets[static_cast<std::size_t>(t)] = lastFrets;
            barEnds[static_cast<std::size_t>(t)] = barFrets;
            if (writing) {
                comparedBar = std::move(bar);
                continue;
            }
            if (verifying) {
                if (!barMatches(bar, track, m, t, *expectedSong))
                    return nullptr;
                recycleBar(bar);
                comparedBar = std::move(bar);
                continue;
            }
            Json& measures = tracks.at(static_cast<std::size_t>(t)).at("measures"sv);
            measures.push_back(std::move(bar));
            if (target && t < failedTrack) {
                Track& typed = target->tracks.at(static_cast<std::size_t>(t));
                try {
                    // The measure is already in its track's list, so the typed bar is built from
                    // the stored record together with the beats typed during the decode.
                    typed.bars.push_back(
                        Reader::measure(measures.back(), headers, typed.stringCount, barCount, typedBeats));
                } catch (...) {
                    typedFailure = std::current_exception();
                    failedTrack = t;
                }
            }
        }
        // Tested before progress is told, so a refused score is reported as such even if the
        // caller would cancel at the same point. The last bar closes a batch that is not full.
        if (typedFailure && ((m + 1) % batch == 0 || m + 1 == barCount))
            std::rethrow_exception(typedFailure);
        if (progress && *progress && ((m + 1) % batch == 0 || m + 1 == barCount) && !(*progress)(m + 1, barCount))
            throw ReadCancelled();
    }

    // 19. Result.
    if (writing)
        return nullptr;
    // Every byte belongs to the song: bytes after the last bar are a difference.
    if (verifying && !barsVerified && position != buffer.size()) {
        // The count of leftover bytes is kept so that the caller can tell this difference from one
        // inside the song. The check applies to the one-thread loop, whose position has moved over
        // every bar.
        unreadBytes = buffer.size() - position;
        return nullptr;
    }
    // The checksum covers all bytes of the buffer, not just those of the song. The song is moved
    // into the envelope, so the caller's object must not be used for its contents afterwards.
    // After a comparison the decoded bars are not in it, as they were recycled; what counts then
    // is that the result is not null.
    Json envelope = Json::object();
    envelope["schema"] = "tavlo.score";
    envelope["schemaVersion"] = 2;
    envelope["sourceVersion"] = version;
    envelope["sourceSha256"] =
        QCryptographicHash::hash(buffer, QCryptographicHash::Sha256).toHex().toStdString();
    envelope["song"] = std::move(song);
    return envelope;
}

} // namespace tavlo::gp
