// The GPIF document builder: song header, master bars, tracks, side tables,
// bars and voices, automations, fitting, merging and the envelope.
#include "gp/modern/gpif.h"

#include "model/chords.h"
#include "model/defaults.h"
#include "model/retune.h"
#include "model/workers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <limits>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace tavlo::gp {

namespace {

constexpr int maxMasterBars = 100000;
constexpr int maxTracks = 256;
constexpr std::int64_t tickLimit = 2147483647;

// Below this many records (measures, beats and notes) starting threads costs
// more than it saves.
std::atomic<std::uint64_t> gpifParallelMinimum{1000};
// Records per run of bars built on a worker (0: a few runs per worker).
std::atomic<std::uint64_t> gpifRunRecords{0};
thread_local bool lastBuildOnWorkers = false;

const char* const loweredNotice = "The lowest string was lowered to preserve notes below the source tuning.";
const char* const movedNotice =
    "Notes with negative source frets were moved to playable strings without changing their pitches.";
const char* const drumNotice = "Simultaneous drum hits beyond six were reduced by removing the highest-numbered sounds.";
const char* const graceNotice = "Grace notes without a main note on their string were dropped.";
const char* const instrumentNotice = "Instrument changes between beats were moved to the next beat or dropped.";

const Json& defaults(const char* type)
{
    return parsedModelDefaults().at(type);
}

double roundHalfAway(double v)
{
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

const std::map<QString, const char*>& directionNames()
{
    static const std::map<QString, const char*> table = {
        {QStringLiteral("Coda"), "Coda"},
        {QStringLiteral("DoubleCoda"), "Double Coda"},
        {QStringLiteral("Segno"), "Segno"},
        {QStringLiteral("SegnoSegno"), "Segno Segno"},
        {QStringLiteral("Fine"), "Fine"},
        {QStringLiteral("DaCapo"), "Da Capo"},
        {QStringLiteral("DaCapoAlFine"), "Da Capo al Fine"},
        {QStringLiteral("DaCapoAlCoda"), "Da Capo al Coda"},
        {QStringLiteral("DaSegno"), "Da Segno"},
        {QStringLiteral("DaSegnoAlFine"), "Da Segno al Fine"},
        {QStringLiteral("DaSegnoAlCoda"), "Da Segno al Coda"},
        {QStringLiteral("DaCoda"), "Da Coda"},
    };
    return table;
}

// The barres of a chord diagram: a finger that holds two or more strings at
// one fret bars them, from the highest of those strings ("start", string 1
// the highest) to the lowest ("end"). GPIF numbers its strings from the
// lowest (0) and its frets from the diagram's base fret.
Json diagramBarres(const GpifElement& diagram, std::int64_t stringCount, std::int64_t baseFret)
{
    struct Span {
        QString finger;
        std::int64_t fret = 0, start = 0, end = 0;
        int strings = 0;
    };
    std::vector<Span> spans;
    for (const GpifElement& position : diagram.child(u"Fingering").children) {
        const QString finger = position.attribute(u"finger");
        const std::int64_t fret = toInt(position.attribute(u"fret"), -1);
        const std::int64_t string = stringCount - toInt(position.attribute(u"string"), -1);
        if (position.name != QLatin1String("Position") || finger.isEmpty() || finger == QLatin1String("None") ||
            fret < 0 || fret > 99 || string < 1 || string > stringCount)
            continue;
        auto span = std::find_if(spans.begin(), spans.end(),
                                 [&](const Span& s) { return s.finger == finger && s.fret == fret; });
        if (span == spans.end()) {
            spans.push_back(Span{finger, fret, string, string, 1});
            continue;
        }
        span->start = std::min(span->start, string);
        span->end = std::max(span->end, string);
        ++span->strings;
    }
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.fret < b.fret; });
    Json barres = Json::array();
    for (const Span& span : spans) {
        if (span.strings < 2 || barres.size() == 5) // a GP5 chord holds five barres
            continue;
        Json barre = defaults("Barre");
        barre.at("fret") = baseFret + span.fret;
        barre.at("start") = span.start;
        barre.at("end") = span.end;
        barres.push_back(std::move(barre));
    }
    return barres;
}

// Start tick and length of every bar, read back from the measure headers.
struct BarTime {
    std::int64_t start = 0;
    std::int64_t ticks = 0;
};

struct StaffBar {
    const GpifElement* bar = nullptr;
    QStringList voices;
};

// Voice 0 of every measure of one track, with the beat starts (ascending
// within a measure), for lookups by tick that stay fast on long scores.
class VoiceZero {
public:
    explicit VoiceZero(Json& track)
    {
        Json& measures = track.at("measures");
        beats_.resize(measures.size());
        starts_.resize(measures.size());
        std::vector<std::int64_t> last(measures.size(), std::numeric_limits<std::int64_t>::min());
        for (std::size_t m = 0; m < measures.size(); ++m) {
            for (Json& beat : measures[m].at("voices")[0].at("beats")) {
                beats_[m].push_back(&beat);
                starts_[m].push_back(beat.at("start").get<std::int64_t>());
            }
            if (!starts_[m].empty())
                last[m] = starts_[m].back();
        }
        size_ = 1;
        while (size_ < last.size())
            size_ *= 2;
        tree_.assign(2 * size_, std::numeric_limits<std::int64_t>::min());
        std::copy(last.begin(), last.end(), tree_.begin() + std::ptrdiff_t(size_));
        for (std::size_t i = size_ - 1; i >= 1; --i)
            tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
    }

    // The beat of measure m starting exactly at tick.
    Json* at(std::size_t m, std::int64_t tick) const
    {
        const auto& s = starts_[m];
        const auto it = std::lower_bound(s.begin(), s.end(), tick);
        return it != s.end() && *it == tick ? beats_[m][std::size_t(it - s.begin())] : nullptr;
    }
    // The last beat of measure m starting at or before tick.
    Json* lastUpTo(std::size_t m, std::int64_t tick) const
    {
        const auto& s = starts_[m];
        const auto it = std::upper_bound(s.begin(), s.end(), tick);
        return it == s.begin() ? nullptr : beats_[m][std::size_t(it - s.begin()) - 1];
    }
    // The first beat starting at or after tick, in measure m or a later one.
    Json* firstFrom(std::size_t m, std::int64_t tick) const
    {
        const std::size_t found = firstMeasure(1, 0, size_ - 1, m, tick);
        if (found == npos)
            return nullptr;
        const auto& s = starts_[found];
        return beats_[found][std::size_t(std::lower_bound(s.begin(), s.end(), tick) - s.begin())];
    }
    // The first beat of measure m with an on-beat grace note ending at tick.
    Json* graceEndingAt(std::size_t m, std::int64_t tick)
    {
        auto [ends, fresh] = graceEnds_.try_emplace(m);
        if (fresh) {
            for (Json* beat : beats_[m]) {
                const std::int64_t start = beat->at("start").get<std::int64_t>();
                const std::int64_t ticks = beatTicks(beat->at("duration"));
                for (const Json& note : beat->at("notes")) {
                    const Json& grace = note.at("effect").at("grace");
                    if (!grace.is_object() || !grace.value("isOnBeat", false))
                        continue;
                    const std::int64_t g = 3840 / std::max<std::int64_t>(1, grace.at("duration").get<std::int64_t>());
                    ends->second.emplace(start + std::min(g, ticks / 2), beat); // the first beat wins
                }
            }
        }
        const auto found = ends->second.find(tick);
        return found == ends->second.end() ? nullptr : found->second;
    }

private:
    static constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();

    std::size_t firstMeasure(std::size_t node, std::size_t l, std::size_t r, std::size_t from, std::int64_t tick) const
    {
        if (r < from || tree_[node] < tick)
            return npos;
        if (l == r)
            return l;
        const std::size_t mid = (l + r) / 2;
        const std::size_t left = firstMeasure(2 * node, l, mid, from, tick);
        return left != npos ? left : firstMeasure(2 * node + 1, mid + 1, r, from, tick);
    }

    std::vector<std::vector<Json*>> beats_;
    std::vector<std::vector<std::int64_t>> starts_;
    std::vector<std::int64_t> tree_;
    std::size_t size_ = 1;
    std::map<std::size_t, std::map<std::int64_t, Json*>> graceEnds_;
};

template <class F>
void forEachNote(Json& track, F&& f)
{
    for (Json& measure : track.at("measures"))
        for (Json& voice : measure.at("voices"))
            for (Json& beat : voice.at("beats"))
                for (Json& note : beat.at("notes"))
                    f(note);
}

// The strings and the offset of a track: all that refretting its notes
// needs of the track they come from.
Json tuningOf(const Json& track)
{
    Json tuning = Json::object();
    tuning["strings"] = track.at("strings");
    if (const auto offset = track.find("offset"); offset != track.end())
        tuning["offset"] = *offset;
    return tuning;
}

bool voiceUsed(const Json& track, int k)
{
    for (const Json& measure : track.at("measures")) {
        const Json& voices = measure.at("voices");
        if (std::size_t(k) >= voices.size())
            continue;
        for (const Json& beat : voices[std::size_t(k)].at("beats"))
            if (!beat.at("notes").empty())
                return true;
    }
    return false;
}

// The notes of the previous beat of a voice (string to fret), for ties.
struct TieMemory {
    std::map<std::int64_t, std::int64_t> frets;
    // False at the start of a run of bars built before the bars ahead of it.
    bool known = true;
    // The notes of the run's first beat with ties, settled once the beat
    // before the run is known.
    Json* unsettled = nullptr;

    void forget()
    {
        frets.clear();
        known = true;
    }
};

// What a voice carries from one bar into the next.
struct VoiceCarry {
    int velocity = 0;
    FretMemory lastFret;
    TieMemory previous;
};

class Builder {
public:
    Builder(Json& document, GpifContext& context) : document_(document), context_(context), root_(context.root) {}
    // A builder of bars on a worker thread, into a context of its own.
    Builder(const Builder& whole, GpifContext& context)
        : document_(whole.document_), context_(context), root_(whole.root_), times_(whole.times_)
    {
    }

    void run()
    {
        song_ = defaults("Song");
        header();
        masterBars();
        tracks();
        tempos();
        if (context_.gp8)
            loudness();
        envelope();
    }

private:
    Json& document_;
    GpifContext& context_;
    const GpifElement& root_;
    Json song_;
    std::vector<const GpifElement*> masterBars_;
    std::vector<BarTime> times_;
    std::vector<QStringList> barIds_;
    std::unordered_map<const GpifElement*, QStringList> voiceLists_;
    std::unordered_map<const GpifElement*, int> groupsOfBar_;
    // The beats and notes of one voice group of a bar, counted by checkBudget.
    std::map<std::pair<const GpifElement*, int>, std::uint64_t> groupRecords_;
    // The chord diagrams of each GPIF track and staff, read once however
    // often the master track lists the track.
    std::map<std::pair<const GpifElement*, const GpifElement*>, std::shared_ptr<const std::map<QString, Json>>>
        chordTables_;
    // Progress: the records the tracks build, the records the import had
    // built before them, the last bar count told, and whether the progress
    // function stopped the import.
    std::uint64_t progressTotal_ = 0;
    std::uint64_t progressBase_ = 0;
    int reported_ = 0;
    bool stopped_ = false;

    // Tells the progress function (if any) that `done` of the records of
    // the tracks are built, as bars of the bar count, when that is further
    // than told before; the bar count itself is told by the caller, once the
    // score is complete.
    void tellProgress(std::uint64_t done)
    {
        if (!context_.progress || progressTotal_ == 0 || masterBars_.empty())
            return;
        const auto bars = std::uint64_t(masterBars_.size());
        const int read = int(std::min(bars - 1, done * bars / progressTotal_));
        if (read <= reported_)
            return;
        reported_ = read;
        bool go = false;
        try {
            go = (*context_.progress)(read, int(bars));
        } catch (...) {
            stopped_ = true;
            throw;
        }
        if (!go) {
            stopped_ = true;
            throw GpifCancelled();
        }
    }

    // --- song header and master bars ---------------------------------------

    void header()
    {
        song_.at("versionTuple") = Json::array({5, 1, 0});
        song_.at("pageSetup").at("headerAndFooter") = 511;
        song_.at("masterEffect").at("volume") = 100;
        static const std::tuple<const char*, const char16_t*, const char*> info[] = {
            {"title", u"Title", "title"},
            {"subtitle", u"SubTitle", "subtitle"},
            {"artist", u"Artist", "artist"},
            {"album", u"Album", "album"},
            {"words", u"Words", "words"},
            {"music", u"Music", "music"},
            {"copyright", u"Copyright", "copyright"},
            {"tab", u"Tabber", "tabber"},
            {"instructions", u"Instructions", "instructions"},
        };
        const GpifElement& score = root_.child(u"Score");
        for (const auto& [key, element, what] : info)
            song_.at(key) = context_.heldText(score.childText(QStringView(element)), gp5TextLength, what);
        if (song_.at("title").get_ref<const std::string&>().empty())
            song_.at("title") = "Untitled";
    }

    void masterBars()
    {
        const GpifElement& list = root_.child(u"MasterBars");
        const auto count = list.children.size();
        requireGpif(count >= 1 && count <= std::size_t(maxMasterBars), "GPIF has an invalid bar count");
        // A measure header per master bar, counted before any is built.
        context_.requireWithinBudget(context_.recordCount + count);
        masterBars_.reserve(count);
        times_.reserve(count);
        barIds_.reserve(count);
        int numerator = 4;
        int denominator = 4;
        int accidentals = 0;
        int minor = 0;
        std::int64_t tick = 960;
        Json& headers = song_.at("measureHeaders");
        headers.get_ref<Json::array_t&>().reserve(count);
        const Json& headerDefault = defaults("MeasureHeader");
        for (std::size_t i = 0; i < count; ++i) {
            const GpifElement& bar = list.children[i];
            masterBars_.push_back(&bar);
            barIds_.push_back(splitWords(bar.childText(u"Bars")));
            Json header = headerDefault;
            header.at("number") = int(i + 1);
            header.at("start") = tick;
            if (const GpifElement& time = bar.child(u"Time"); time.present()) {
                const QStringList parts = time.text.trimmed().split(QLatin1Char('/'));
                requireGpif(parts.size() == 2, "Invalid GPIF time signature");
                numerator = toInt(parts[0], 0);
                denominator = toInt(parts[1], 0);
            }
            requireGpif(numerator >= 1 && numerator <= 128 && denominator >= 1 && denominator <= 128 &&
                            (denominator & (denominator - 1)) == 0,
                        "Invalid GPIF meter");
            Json& signature = header.at("timeSignature");
            signature.at("numerator") = numerator;
            signature.at("denominator").at("value") = denominator;
            signature.at("beams") = Json::array({2, 2, 2, 2});
            if (const GpifElement& key = bar.child(u"Key"); key.present()) {
                accidentals = toInt(key.childText(u"AccidentalCount"), 0);
                minor = key.childText(u"Mode") == QLatin1String("Minor") ? 1 : 0;
            }
            requireGpif(accidentals >= -7 && accidentals <= 7, "Invalid GPIF key signature");
            header.at("keySignature").at("value") = Json::array({accidentals, minor});
            header.at("hasDoubleBar") = bar.child(u"DoubleBar").present();
            const GpifElement& repeat = bar.child(u"Repeat");
            header.at("isRepeatOpen") = repeat.attribute(u"start") == QLatin1String("true");
            if (repeat.attribute(u"end") == QLatin1String("true"))
                header.at("repeatClose") = std::clamp<std::int64_t>(std::int64_t(toInt(repeat.attribute(u"count"), 2)) - 1, 0, 255);
            int endings = 0;
            for (const QString& part : splitWords(bar.childText(u"AlternateEndings"))) {
                const int n = toInt(part, 0);
                if (n >= 1 && n <= 8)
                    endings |= 1 << (n - 1);
            }
            header.at("repeatAlternative") = endings;
            for (const GpifElement& direction : bar.child(u"Directions").children) {
                const auto found = directionNames().find(direction.text.trimmed());
                if (found == directionNames().end())
                    continue;
                Json sign = defaults("DirectionSign");
                sign.at("name") = found->second;
                header.at(direction.name == QLatin1String("Target") ? "direction" : "fromDirection") = std::move(sign);
            }
            const QString feel = bar.childText(u"TripletFeel");
            header.at("tripletFeel").at("value") =
                feel == QLatin1String("Triplet8th") ? 1 : feel == QLatin1String("Triplet16th") ? 2 : 0;
            if (const GpifElement& section = bar.child(u"Section"); section.present()) {
                Json marker = defaults("Marker");
                QString title = section.childText(u"Text");
                if (title.isEmpty())
                    title = section.childText(u"Letter");
                marker.at("title") = context_.heldText(title, gp5TextLength, "markers");
                header.at("marker") = std::move(marker);
            }
            headers.push_back(std::move(header));
            const std::int64_t barTicks = std::int64_t(numerator) * 3840 / denominator;
            times_.push_back({tick, barTicks});
            requireGpif(tick < tickLimit - barTicks, "GPIF timeline exceeds limit");
            tick += barTicks;
        }
        song_.at("key") = headers[0].at("keySignature");
    }

    // --- tracks ------------------------------------------------------------

    QStringList trackIds() const
    {
        QStringList ids = splitWords(root_.child(u"MasterTrack").childText(u"Tracks"));
        if (ids.isEmpty())
            for (const GpifElement& t : root_.child(u"Tracks").children)
                ids.append(t.attribute(u"id").isNull() ? QString() : t.attribute(u"id"));
        return ids;
    }

    static int voiceGroups(const QStringList& voices)
    {
        int groups = 1;
        for (qsizetype k = 2; k < voices.size(); ++k)
            if (voices[k] != QLatin1String("-1"))
                groups = std::max(groups, int(k / 2 + 1));
        return groups;
    }

    // The voice list of a bar, split once however many master bars share it.
    const QStringList& voiceList(const GpifElement& bar)
    {
        auto [it, fresh] = voiceLists_.try_emplace(&bar);
        if (fresh)
            it->second = splitWords(bar.childText(u"Voices"));
        return it->second;
    }

    // The voice groups of a bar, counted once however many master bars share it.
    int groupsOf(const GpifElement& bar)
    {
        auto [it, fresh] = groupsOfBar_.try_emplace(&bar, 1);
        if (fresh)
            it->second = voiceGroups(voiceList(bar));
        return it->second;
    }

    // The chord diagrams an element (a track or a staff) lists.
    static std::uint64_t chordItems(const GpifElement& owner)
    {
        std::uint64_t n = 0;
        for (const char16_t* collection : {u"ChordCollection", u"DiagramCollection"})
            n += owner.property(QStringView(collection)).child(u"Items").children.size();
        return n;
    }

    // The records the import would build, counted without raising anything
    // before any is built, so that ids referred to many times cannot make it
    // build more than its budget: first the measure headers, the side tables
    // (chord diagrams and automations of each track, each read once) and
    // document tracks x master bars, then every measure with the beats and
    // notes its voices expand to (a beat naming a chord diagram holds a copy
    // of it). Returns the measures, beats and notes, which the tracks'
    // progress counts.
    std::uint64_t checkBudget(const QStringList& ids)
    {
        const auto findId = [this](const char16_t* kind, const QString& id) -> const GpifElement* {
            const auto k = context_.ids.find(QString::fromUtf16(kind));
            if (k == context_.ids.end())
                return nullptr;
            const auto e = k->second.find(id);
            return e == k->second.end() ? nullptr : e->second;
        };
        const auto require = [this](std::uint64_t records) {
            context_.requireWithinBudget(context_.recordCount + records);
        };
        // Records of one beat (itself and its notes), of one voice and of one
        // bar's voice group, each counted once.
        std::unordered_map<const GpifElement*, std::uint64_t> beatRecords;
        std::unordered_map<const GpifElement*, std::uint64_t> voiceRecords;
        const auto recordsOfVoice = [&](const QString& voiceId) -> std::uint64_t {
            const GpifElement* voice = findId(u"Voices", voiceId);
            if (!voice)
                return 0;
            auto [it, fresh] = voiceRecords.try_emplace(voice, 0);
            if (!fresh)
                return it->second;
            std::uint64_t n = 0;
            for (const QString& beatId : splitWords(voice->childText(u"Beats"))) {
                const GpifElement* beat = findId(u"Beats", beatId);
                if (!beat)
                    continue;
                auto [b, newBeat] = beatRecords.try_emplace(beat, 0);
                if (newBeat)
                    b->second = 1 + std::uint64_t(splitWords(beat->childText(u"Notes")).size()) +
                                (beat->child(u"Chord").present() ? 1 : 0);
                n += b->second;
            }
            it->second = n;
            return n;
        };
        // The build stops at the first staff that some bar does not list.
        std::size_t listed = std::numeric_limits<std::size_t>::max();
        for (const QStringList& bars : barIds_)
            listed = std::min(listed, std::size_t(bars.size()));
        const std::uint64_t masterBarCount = masterBars_.size();
        std::vector<const GpifElement*> staffBars(barIds_.size());
        std::uint64_t total = masterBarCount + root_.child(u"MasterTrack").child(u"Automations").children.size();
        std::uint64_t built = 0;
        std::set<const GpifElement*> tracksSeen;
        std::size_t g = 0;
        for (const QString& id : ids) {
            const GpifElement* track = findId(u"Tracks", id);
            const auto& staffList = track ? track->child(u"Staves").children : std::vector<GpifElement>();
            const std::size_t staves = std::max<std::size_t>(1, staffList.size());
            const bool firstTime = track && tracksSeen.insert(track).second;
            for (std::size_t s = 0; s < staves && g < listed; ++s, ++g) {
                if (firstTime) {
                    if (s == 0)
                        total += track->child(u"Automations").children.size() + chordItems(*track);
                    if (!staffList.empty())
                        total += chordItems(staffList[s]);
                }
                int groups = 1;
                for (std::size_t b = 0; b < barIds_.size(); ++b) {
                    const GpifElement* bar = findId(u"Bars", barIds_[b][qsizetype(g)]);
                    staffBars[b] = bar;
                    if (bar)
                        groups = std::max(groups, groupsOf(*bar));
                }
                // One document track, and one measure per master bar in it,
                // for each voice group, first.
                total += std::uint64_t(groups) * (masterBarCount + 1);
                built += std::uint64_t(groups) * masterBarCount;
                require(total);
                for (int v = 0; v < groups; ++v) {
                    for (const GpifElement* bar : staffBars) {
                        if (!bar)
                            continue;
                        auto [it, fresh] = groupRecords_.try_emplace({bar, v}, 0);
                        if (fresh) {
                            const QStringList& voices = voiceList(*bar);
                            for (int k = 2 * v; k < 2 * v + 2; ++k)
                                if (k < voices.size() && voices[k] != QLatin1String("-1"))
                                    it->second += recordsOfVoice(voices[k]);
                        }
                        total += it->second;
                        built += it->second;
                        require(total);
                    }
                }
            }
        }
        return built;
    }

    // The bars of document staff g (counted over every staff of every
    // track) and the most voice groups any of them has.
    std::vector<StaffBar> barsOfStaff(std::size_t g, int& groups)
    {
        std::vector<StaffBar> bars(masterBars_.size());
        groups = 1;
        for (std::size_t b = 0; b < masterBars_.size(); ++b) {
            requireGpif(g < std::size_t(barIds_[b].size()), "GPIF staff/bar references do not match");
            const QString& barId = barIds_[b][qsizetype(g)];
            if (barId == QLatin1String("-1"))
                continue;
            bars[b].bar = &context_.resolve(QStringLiteral("Bars"), barId);
            bars[b].voices = voiceList(*bars[b].bar); // shared, not copied
            groups = std::max(groups, groupsOf(*bars[b].bar));
        }
        return bars;
    }

    // The bars, the drum notes and whatever fits the notes to the strings:
    // the part of a document track that depends on nothing built for the
    // tracks before it.
    void trackBody(Json& doc, const GpifElement& track, const std::vector<StaffBar>& bars, int v,
                   const std::vector<int>& articulations)
    {
        measures(doc, bars, v, articulations);
        afterBars(doc, track);
    }

    // The instrument changes, and the notes fitted to the drum lanes or to
    // the strings.
    void afterBars(Json& doc, const GpifElement& track)
    {
        instrumentChanges(track, doc);
        if (doc.at("isPercussionTrack").get<bool>())
            reduceDrumHits(context_, doc);
        else
            fitStrings(doc);
    }

    void tracks()
    {
        const QStringList ids = trackIds();
        requireGpif(ids.size() >= 1 && ids.size() <= maxTracks, "Invalid GPIF track count");
        const std::uint64_t records = checkBudget(ids);
        progressTotal_ = records;
        progressBase_ = context_.recordCount;
        song_.at("tracks") = Json::array();
        std::vector<bool> named;
        if (!tracksOnWorkers(ids, records, named)) {
            song_.at("tracks") = Json::array();
            chordTables_.clear(); // read again, with their notices
            named.clear();
            tracksInOrder(ids, named);
        }
        assignChannels(named);
    }

    void tracksInOrder(const QStringList& ids, std::vector<bool>& named)
    {
        std::size_t g = 0;
        for (const QString& id : ids) {
            const GpifElement& track = context_.resolve(QStringLiteral("Tracks"), id);
            named.push_back(namesChannel(track));
            const std::size_t before = song_.at("tracks").size();
            const auto& staves = track.child(u"Staves").children;
            const std::size_t staffCount = std::max<std::size_t>(1, staves.size());
            for (std::size_t s = 0; s < staffCount; ++s, ++g) {
                const GpifElement& staff = staves.empty() ? track : staves[s];
                int groups = 1;
                const std::vector<StaffBar> bars = barsOfStaff(g, groups);
                // The side tables of a staff (chord diagrams into the context,
                // articulations) are the same for each of its voice groups:
                // read them once, however many groups one bar's voice list makes.
                std::vector<int> articulations;
                for (int v = 0; v < groups; ++v) {
                    Json doc = documentTrack(track, staff);
                    if (v == 0)
                        articulations = sideTables(track, staff, doc, s == 0);
                    trackBody(doc, track, bars, v, articulations);
                    requireGpif(song_.at("tracks").size() <= std::size_t(maxTracks - 1), "Too many imported tracks");
                    song_.at("tracks").push_back(std::move(doc));
                }
            }
            merge(before, track);
        }
    }

    // One staff of a GPIF track, with what its document tracks share.
    struct Staff {
        const GpifElement* track = nullptr;
        std::vector<StaffBar> bars;
        std::vector<int> articulations;
        std::shared_ptr<const std::map<QString, Json>> chords;
    };

    // One document track: a voice group of a staff.
    struct Part {
        std::size_t gpifTrack = 0;
        std::size_t staff = 0;
        int group = 0;
        Json doc;
        std::unique_ptr<GpifContext> context; // of the work after its bars
        std::exception_ptr fault;
    };

    // A run of bars of one document track, built on a worker before the
    // bars ahead of it are.
    struct Range {
        std::size_t part = 0;
        std::size_t first = 0;
        std::size_t end = 0;
        int lastDynamic[2] = {-1, -1};
        std::array<VoiceCarry, 2> carry;
        Json::array_t measures;
        bool bassClef = false;
        std::unique_ptr<GpifContext> context;
        std::exception_ptr fault;
    };

    // What the import holds before the tracks are built, so that a build on
    // workers that gives up leaves nothing behind.
    struct Before {
        Json lyrics;
        std::vector<std::string> shortenedTexts;
        std::set<QString> importNotices;
        std::uint64_t recordCount, estimatedBytes, noteCount, beatCount, velocityCount;
        std::int64_t velocitySum;
    };

    Before saved() const
    {
        return {song_.at("lyrics"),     context_.shortenedTexts, context_.importNotices, context_.recordCount,
                context_.estimatedBytes, context_.noteCount,     context_.beatCount,     context_.velocityCount,
                context_.velocitySum};
    }

    void restore(Before&& b)
    {
        song_.at("lyrics") = std::move(b.lyrics);
        context_.shortenedTexts = std::move(b.shortenedTexts);
        context_.importNotices = std::move(b.importNotices);
        context_.recordCount = b.recordCount;
        context_.estimatedBytes = b.estimatedBytes;
        context_.noteCount = b.noteCount;
        context_.beatCount = b.beatCount;
        context_.velocityCount = b.velocityCount;
        context_.velocitySum = b.velocitySum;
    }

    // The records and the estimated bytes the import may still build.
    std::uint64_t recordsLeft() const
    {
        return context_.recordBudget > context_.recordCount ? context_.recordBudget - context_.recordCount : 0;
    }
    std::uint64_t bytesLeft() const
    {
        return context_.memoryLimit > context_.estimatedBytes ? context_.memoryLimit - context_.estimatedBytes : 0;
    }

    // A context for work on a worker: ids resolved in the import's own, its
    // counts from zero within what the import has left.
    std::unique_ptr<GpifContext> workerContext(std::shared_ptr<const std::map<QString, Json>> chords) const
    {
        auto own = std::make_unique<GpifContext>();
        own->shared = &context_;
        own->gp8 = context_.gp8;
        own->recordBudget = recordsLeft();
        own->memoryLimit = bytesLeft();
        own->budgetFileBytes = context_.budgetFileBytes;
        own->chordDiagrams = std::move(chords);
        return own;
    }

    // Builds the bars of a range into a context of its own, from what its
    // voices carry into the first bar.
    void buildRange(Range& range, const Part& part, const Staff& staff, const std::array<VoiceCarry, 2>& start) const
    {
        range.context = workerContext(staff.chords);
        range.measures.clear();
        range.measures.reserve(range.end - range.first);
        range.carry = start;
        Builder builder(*this, *range.context);
        range.bassClef = builder.barRange(range.measures, part.doc, staff.bars, range.first, range.end, part.group,
                                          staff.articulations, range.carry);
    }

    // The tracks built as tracksInOrder builds them, on worker threads:
    // - in order: the track headers, side tables and lyrics;
    // - on workers: every document track cut into runs of bars; a run
    //   starts from the velocity the dynamics before it set, and without
    //   the frets of the bars before it: it keeps the strings whose last
    //   fret it needed and the ties of its first beats;
    // - in order: each run checked against the run before it (a run that
    //   needed a fret played before it is built again, on this thread) and
    //   its first ties settled;
    // - on workers: the work on each whole document track (instrument
    //   changes, drum notes, fitting to the strings);
    // - in order: the staves of each track merged.
    // Gives up (false, the import as it was) on anything that could make the
    // result or its first error differ from tracksInOrder's: a fault, a
    // shortened beat text (its notice lists kinds in the order first met),
    // counts past a limit; tracksInOrder then builds the tracks again.
    bool tracksOnWorkers(const QStringList& ids, std::uint64_t records, std::vector<bool>& named)
    {
        if (records < gpifParallelMinimum.load() || workerThreads(2) < 2)
            return false;
        Before before = saved();
        try {
            std::vector<Staff> staves;
            std::vector<Part> parts;
            std::size_t g = 0;
            for (qsizetype t = 0; t < ids.size(); ++t) {
                const GpifElement& track = context_.resolve(QStringLiteral("Tracks"), ids[t]);
                named.push_back(namesChannel(track));
                const auto& list = track.child(u"Staves").children;
                const std::size_t staffCount = std::max<std::size_t>(1, list.size());
                int number = int(t) + 1; // each earlier track merged into one
                for (std::size_t s = 0; s < staffCount; ++s, ++g) {
                    const GpifElement& staffElement = list.empty() ? track : list[s];
                    Staff& staff = staves.emplace_back();
                    staff.track = &track;
                    int groups = 1;
                    staff.bars = barsOfStaff(g, groups);
                    for (int v = 0; v < groups; ++v) {
                        Part& part = parts.emplace_back();
                        part.gpifTrack = std::size_t(t);
                        part.staff = staves.size() - 1;
                        part.group = v;
                        part.doc = documentTrack(track, staffElement);
                        part.doc.at("number") = number++;
                        if (v == 0) {
                            staff.articulations = sideTables(track, staffElement, part.doc, s == 0);
                            staff.chords = context_.chordDiagrams;
                        }
                    }
                }
            }

            // Runs of about the same number of records, a few per worker.
            const int workers = workerThreads(int(std::min<std::uint64_t>(records, 64)));
            const std::uint64_t runRecords = gpifRunRecords.load() > 0
                                                 ? gpifRunRecords.load()
                                                 : std::max<std::uint64_t>(records / (std::uint64_t(workers) * 4), 64);
            std::vector<Range> ranges;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                const std::vector<StaffBar>& bars = staves[parts[p].staff].bars;
                std::uint64_t weight = 0;
                std::size_t first = 0;
                for (std::size_t b = 0; b < bars.size(); ++b) {
                    weight += 1;
                    if (bars[b].bar)
                        if (const auto it = groupRecords_.find({bars[b].bar, parts[p].group}); it != groupRecords_.end())
                            weight += it->second;
                    if (weight >= runRecords || b + 1 == bars.size()) {
                        Range& range = ranges.emplace_back();
                        range.part = p;
                        range.first = first;
                        range.end = b + 1;
                        first = b + 1;
                        weight = 0;
                    }
                }
            }
            if (ranges.size() < 2) {
                restore(std::move(before));
                return false;
            }
            const auto onWorkers = [workers](std::size_t count, const auto& job) {
                std::atomic<std::size_t> next{0};
                runOnWorkers(std::min<int>(workers, int(count)), [&] {
                    for (std::size_t i = next++; i < count; i = next++)
                        job(i);
                });
            };

            // The dynamics of every run, then the velocity each starts with.
            onWorkers(ranges.size(), [&](std::size_t i) {
                Range& range = ranges[i];
                try {
                    const std::vector<StaffBar>& bars = staves[parts[range.part].staff].bars;
                    for (int s = 0; s < 2; ++s)
                        range.lastDynamic[s] = lastDynamic(bars, range.first, range.end, parts[range.part].group, s);
                } catch (...) {
                    range.fault = std::current_exception();
                }
            });
            std::vector<std::array<VoiceCarry, 2>> starts(ranges.size());
            for (std::size_t i = 0; i < ranges.size(); ++i) {
                if (ranges[i].fault)
                    std::rethrow_exception(ranges[i].fault);
                for (int s = 0; s < 2; ++s) {
                    VoiceCarry& start = starts[i][std::size_t(s)];
                    const bool firstRun = i == 0 || ranges[i - 1].part != ranges[i].part;
                    start.velocity = firstRun ? initialVelocity() : starts[i - 1][std::size_t(s)].velocity;
                    if (!firstRun && ranges[i - 1].lastDynamic[s] >= 0)
                        start.velocity = ranges[i - 1].lastDynamic[s];
                    start.lastFret.partial = !firstRun;
                    start.previous.known = firstRun;
                }
            }

            // The calling thread tells the progress function how far all of
            // the runs are, after each run it has built.
            const std::thread::id caller = std::this_thread::get_id();
            std::atomic<std::uint64_t> built{0};
            std::atomic<bool> stop{false};
            std::exception_ptr stopping;
            onWorkers(ranges.size(), [&](std::size_t i) {
                if (stop.load(std::memory_order_relaxed))
                    return;
                Range& range = ranges[i];
                try {
                    const Part& part = parts[range.part];
                    buildRange(range, part, staves[part.staff], starts[i]);
                    built += range.context->recordCount;
                } catch (...) {
                    range.fault = std::current_exception();
                }
                if (std::this_thread::get_id() == caller && !stopping) {
                    try {
                        tellProgress(built.load());
                    } catch (...) {
                        stopping = std::current_exception();
                        stop.store(true);
                    }
                }
            });
            if (stopping)
                std::rethrow_exception(stopping);
            // Each run against what the runs before it really carried.
            for (std::size_t i = 0; i < ranges.size();) {
                const std::size_t p = ranges[i].part;
                Part& part = parts[p];
                const Staff& staff = staves[part.staff];
                std::array<VoiceCarry, 2> truth;
                truth[0].velocity = truth[1].velocity = initialVelocity();
                auto& measures = part.doc.at("measures").get_ref<Json::array_t&>();
                measures.reserve(staff.bars.size());
                for (; i < ranges.size() && ranges[i].part == p; ++i) {
                    Range& range = ranges[i];
                    bool again = bool(range.fault);
                    for (int s = 0; s < 2 && !again; ++s)
                        for (const int string : range.carry[std::size_t(s)].lastFret.askedUnknown)
                            again = again || truth[std::size_t(s)].lastFret.frets.count(string) != 0;
                    if (again) {
                        range.fault = nullptr;
                        buildRange(range, part, staff, truth);
                    }
                    for (int s = 0; s < 2; ++s) {
                        VoiceCarry& carried = range.carry[std::size_t(s)];
                        if (carried.previous.unsettled)
                            settleTiesAgainst(*carried.previous.unsettled, truth[std::size_t(s)].previous.frets);
                        truth[std::size_t(s)].velocity = carried.velocity;
                        for (const auto& [string, fret] : carried.lastFret.frets)
                            truth[std::size_t(s)].lastFret.frets[string] = fret;
                        if (carried.previous.known)
                            truth[std::size_t(s)].previous.frets = std::move(carried.previous.frets);
                    }
                    if (range.bassClef)
                        setBassClef(part.doc);
                    for (Json& measure : range.measures)
                        measures.push_back(std::move(measure));
                    range.measures.clear();
                }
            }

            onWorkers(parts.size(), [&](std::size_t i) {
                Part& part = parts[i];
                try {
                    part.context = workerContext(nullptr);
                    Builder builder(*this, *part.context);
                    builder.afterBars(part.doc, *staves[part.staff].track);
                } catch (...) {
                    part.fault = std::current_exception();
                }
            });

            std::uint64_t addedRecords = 0, addedBytes = 0, notes = context_.noteCount, beats = context_.beatCount;
            std::vector<GpifContext*> contexts;
            for (const Range& range : ranges)
                contexts.push_back(range.context.get());
            for (const Part& part : parts) {
                if (part.fault)
                    std::rethrow_exception(part.fault);
                contexts.push_back(part.context.get());
            }
            for (const GpifContext* c : contexts) {
                if (!c->shortenedTexts.empty()) {
                    restore(std::move(before));
                    return false;
                }
                addedRecords += c->recordCount;
                addedBytes += c->estimatedBytes;
                notes += c->noteCount;
                beats += c->beatCount;
            }
            if (addedRecords > recordsLeft() || addedBytes > bytesLeft() || notes > gpifNoteLimit ||
                beats > gpifBeatLimit) {
                restore(std::move(before));
                return false;
            }
            context_.recordCount += addedRecords;
            context_.estimatedBytes += addedBytes;
            context_.noteCount = notes;
            context_.beatCount = beats;
            for (GpifContext* c : contexts) {
                context_.velocityCount += c->velocityCount;
                context_.velocitySum += c->velocitySum;
                context_.importNotices.merge(c->importNotices);
            }
            ranges.clear();

            Json& tracks = song_.at("tracks");
            for (std::size_t i = 0; i < parts.size();) {
                const std::size_t t = parts[i].gpifTrack;
                const std::size_t first = tracks.size();
                for (; i < parts.size() && parts[i].gpifTrack == t; ++i) {
                    requireGpif(tracks.size() <= std::size_t(maxTracks - 1), "Too many imported tracks");
                    tracks.push_back(std::move(parts[i].doc));
                }
                merge(first, context_.resolve(QStringLiteral("Tracks"), ids[qsizetype(t)]));
            }
        } catch (...) {
            if (stopped_)
                throw;
            restore(std::move(before));
            return false;
        }
        lastBuildOnWorkers = true;
        return true;
    }

    static const GpifElement* midiElement(const GpifElement& track)
    {
        const GpifElement* midi = &track.child(u"MidiConnection");
        if (!midi->present())
            midi = &track.child(u"GeneralMidi");
        if (!midi->present())
            midi = &track.child(u"MIDISettings");
        return midi;
    }

    static bool namesChannel(const GpifElement& track)
    {
        constexpr int none = std::numeric_limits<int>::min();
        return toInt(midiElement(track)->childText(u"PrimaryChannel"), none) != none;
    }

    // Tracks whose MIDI element names no channel all read as channel 1; they
    // get channels as a GP5 file holds them: each pitched track its own free
    // pair (primary, effect) of its port, channel 10 left to the drums. When
    // the port has no free pair left, a track shares the pair of a track with
    // the same channel settings, else takes a free pair of another port, else
    // shares with a track of the same program.
    void assignChannels(const std::vector<bool>& named)
    {
        Json& tracks = song_.at("tracks");
        if (named.size() != tracks.size())
            return;
        std::array<std::array<bool, 16>, 4> used{};
        for (auto& port : used)
            port[9] = true;
        auto portOf = [](const Json& t) { return std::clamp<int>(t.at("port").get<int>(), 1, 4) - 1; };
        auto pitched = [](const Json& t) { return !t.at("isPercussionTrack").get<bool>(); };
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (!named[i] && pitched(tracks[i]))
                continue;
            const Json& channel = tracks[i].at("channel");
            auto& port = used[std::size_t(portOf(tracks[i]))];
            for (const char* field : {"channel", "effectChannel"})
                port[std::size_t(std::clamp(channel.at(field).get<int>(), 0, 15))] = true;
        }
        auto freePair = [&](int port) -> std::optional<std::pair<int, int>> {
            int first = -1;
            for (int c = 0; c < 16; ++c) {
                if (used[std::size_t(port)][std::size_t(c)])
                    continue;
                if (first >= 0)
                    return std::pair{first, c};
                first = c;
            }
            if (first >= 0)
                return std::pair{first, first};
            return std::nullopt;
        };
        auto settings = [](Json channel) {
            channel.erase("channel");
            channel.erase("effectChannel");
            return channel;
        };
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            Json& track = tracks[i];
            if (named[i] || !pitched(track))
                continue;
            Json& channel = track.at("channel");
            int port = portOf(track);
            auto pair = freePair(port);
            const Json* partner = nullptr;
            auto shareWith = [&](auto&& same) {
                for (std::size_t k = 0; k < i && !partner; ++k)
                    if (pitched(tracks[k]) && portOf(tracks[k]) == port && same(tracks[k].at("channel")))
                        partner = &tracks[k].at("channel");
            };
            if (!pair)
                shareWith([&](const Json& other) { return settings(other) == settings(channel); });
            for (int p = 0; p < 4 && !pair && !partner; ++p) {
                pair = freePair(p);
                if (pair)
                    port = p;
            }
            if (!pair && !partner)
                shareWith([&](const Json& other) { return other.at("instrument") == channel.at("instrument"); });
            if (!pair && !partner)
                shareWith([](const Json&) { return true; });
            if (partner)
                pair = std::pair{partner->at("channel").get<int>(), partner->at("effectChannel").get<int>()};
            if (!pair)
                continue;
            track.at("port") = port + 1;
            channel.at("channel") = pair->first;
            channel.at("effectChannel") = pair->second;
            used[std::size_t(port)][std::size_t(pair->first)] = true;
            used[std::size_t(port)][std::size_t(pair->second)] = true;
        }
    }

    Json documentTrack(const GpifElement& track, const GpifElement& staff)
    {
        Json doc = defaults("Track");
        doc.at("name") = context_.heldText(track.childText(u"Name"), gp5TrackNameLength, "track names");
        doc.at("number") = int(song_.at("tracks").size() + 1);
        const GpifElement* midi = midiElement(track);
        const int primary = toInt(midi->childText(u"PrimaryChannel"), 0);
        const bool drum = midi->attribute(u"table") == QLatin1String("Percussion") ||
                          track.child(u"InstrumentSet").childText(u"Type") == QLatin1String("drumKit") || primary == 9;
        doc.at("isPercussionTrack") = drum;
        const QString playback = track.childText(u"PlaybackState");
        doc.at("isMute") = playback == QLatin1String("Mute");
        doc.at("isSolo") = playback == QLatin1String("Solo");
        doc.at("port") = std::clamp<std::int64_t>(std::int64_t(toInt(midi->childText(u"Port"), 0)) + 1, 1, 4);
        Json& channel = doc.at("channel");
        int secondary = toInt(midi->childText(u"SecondaryChannel"), primary);
        int first = primary;
        constexpr int noPort = std::numeric_limits<int>::min();
        if (toInt(midi->childText(u"Port"), noPort) == noPort && (primary > 15 || secondary > 15)) {
            // Channels 16 and up, with no port named, continue on the next
            // ports as a GP5 channel table holds them: channel c is channel
            // c mod 16 of port 1 + c / 16 (tracks sharing a channel still do).
            const int c = std::clamp(primary > 15 ? primary : secondary, 0, 63);
            doc.at("port") = 1 + c / 16;
            first = std::clamp(primary, 0, 63) % 16;
            secondary = std::clamp(secondary, 0, 63) % 16;
        }
        channel.at("channel") = drum ? 9 : std::clamp(first, 0, 15);
        channel.at("effectChannel") = drum ? 9 : std::clamp(secondary, 0, 15);
        const GpifElement& sound = track.child(u"Sounds").child(u"Sound");
        const int p0 = toInt(midi->childText(u"Program"), drum ? 0 : 24);
        channel.at("instrument") = std::clamp(toInt(sound.child(u"MIDI").childText(u"Program"), p0), 0, 127);
        channel.at("bank") = std::clamp(toInt(sound.child(u"MIDI").childText(u"MSB"), 0), 0, 127);

        const QStringList color = splitWords(track.childText(u"Color"));
        if (color.size() > 2) {
            Json& c = doc.at("color");
            c.at("r") = std::clamp(toInt(color[0], 0), 0, 255);
            c.at("g") = std::clamp(toInt(color[1], 0), 0, 255);
            c.at("b") = std::clamp(toInt(color[2], 0), 0, 255);
        }
        const QStringList parameters =
            splitWords(track.child(u"RSE").child(u"ChannelStrip").childText(u"Parameters"));
        if (parameters.size() > 12) {
            const auto level = [](const QString& text, double fallback) {
                return 8 * int(std::clamp(std::trunc(toDouble(text, fallback) * 16), 0.0, 16.0));
            };
            channel.at("volume") = level(parameters[12], 0.8);
            channel.at("balance") = level(parameters[11], 0.5);
        }

        const GpifElement& tuningOwner = staff.property(u"Tuning").present() ? staff : track;
        QStringList pitches = splitWords(tuningOwner.property(u"Tuning").childText(u"Pitches"));
        const bool hadPitches = !pitches.isEmpty();
        if (drum || pitches.isEmpty())
            pitches = QStringList(6, QStringLiteral("0"));
        requireGpif(pitches.size() <= 16, "GPIF tracks with more than sixteen strings cannot be opened");
        Json strings = Json::array();
        for (qsizetype i = pitches.size() - 1; i >= 0; --i) {
            Json string = defaults("GuitarString");
            const int value = toInt(pitches[i], -1);
            requireGpif(value >= 0 && value <= 127, "Invalid GPIF tuning pitch");
            string.at("number") = int(strings.size() + 1);
            string.at("value") = value;
            strings.push_back(std::move(string));
        }
        doc.at("strings") = std::move(strings);
        doc.at("settings").at("tablature") = hadPitches || drum;
        const GpifElement& capoOwner = staff.property(u"CapoFret").present() ? staff : track;
        doc.at("offset") = std::clamp(toInt(capoOwner.property(u"CapoFret").childText(u"Fret"), 0), 0, 36);
        doc.at("clefTranspose") = 0;
        doc.at("clefTransposeSecondary") = 0;
        return doc;
    }

    // The chord diagrams of a staff of a track (the track's, then the
    // staff's), built once for each track and staff and then shared.
    std::shared_ptr<const std::map<QString, Json>> chordTable(const GpifElement& track, const GpifElement& staff,
                                                              std::int64_t n)
    {
        auto& shared = chordTables_[{&track, &staff}];
        if (shared)
            return shared;
        auto table = std::make_shared<std::map<QString, Json>>();
        for (const GpifElement* owner : {&track, &staff}) {
            for (const char16_t* collection : {u"ChordCollection", u"DiagramCollection"}) {
                for (const GpifElement& item : owner->property(QStringView(collection)).child(u"Items").children) {
                    Json chord = chords::blank(int(n));
                    chord.at("name") = context_.heldText(item.attribute(u"name"), gp5ChordNameLength, "chord names");
                    const GpifElement& diagram = item.child(u"Diagram");
                    chord.at("show") = diagram.present();
                    const std::int64_t baseFret = toInt(diagram.attribute(u"baseFret"), 0);
                    chord.at("firstFret") = baseFret + 1;
                    Json& strings = chord.at("strings");
                    for (const GpifElement& fret : diagram.children) {
                        if (fret.name != QLatin1String("Fret"))
                            continue;
                        const std::int64_t i = n - toInt(fret.attribute(u"string"), 0) - 1;
                        if (i >= 0 && i < std::int64_t(strings.size()))
                            strings[std::size_t(i)] = baseFret + toInt(fret.attribute(u"fret"), 0);
                    }
                    chord.at("barres") = diagramBarres(diagram, n, baseFret);
                    (*table)[item.attribute(u"id")] = std::move(chord);
                }
            }
        }
        shared = std::move(table);
        return shared;
    }

    // Chord diagrams (into the context), lyrics (first document track of a
    // GPIF track only) and the drum kit's articulation notes.
    std::vector<int> sideTables(const GpifElement& track, const GpifElement& staff, const Json& doc, bool first)
    {
        context_.chordDiagrams = chordTable(track, staff, std::int64_t(doc.at("strings").size()));

        Json& lyrics = song_.at("lyrics");
        if (first && lyrics.at("trackChoice").get<std::int64_t>() == 0) {
            std::size_t k = 0;
            for (const GpifElement& line : track.child(u"Lyrics").children) {
                if (line.name != QLatin1String("Line") || k >= 5)
                    continue;
                const QString text = line.childText(u"Text");
                if (text.isEmpty())
                    continue;
                lyrics.at("trackChoice") = doc.at("number");
                Json& slot = lyrics.at("lines")[k];
                slot.at("startingMeasure") = std::int64_t(toInt(line.childText(u"Offset"), 0)) + 1;
                slot.at("lyrics") = context_.heldText(text, gp5LyricsLength, "lyrics");
                ++k;
            }
        }

        std::vector<int> articulations;
        for (const GpifElement& element : track.child(u"InstrumentSet").child(u"Elements").children)
            for (const GpifElement& articulation : element.child(u"Articulations").children)
                articulations.push_back(toInt(articulation.childText(u"OutputMidiNumber"), 35));
        return articulations;
    }

    // --- bars, voices and beats -------------------------------------------

    void measures(Json& doc, const std::vector<StaffBar>& bars, int v, const std::vector<int>& articulations)
    {
        std::array<VoiceCarry, 2> carry;
        carry[0].velocity = carry[1].velocity = initialVelocity();
        Json& list = doc.at("measures");
        auto& measures = list.get_ref<Json::array_t&>();
        measures.reserve(bars.size());
        if (barRange(measures, doc, bars, 0, bars.size(), v, articulations, carry))
            setBassClef(doc);
    }

    int initialVelocity() const { return context_.gp8 ? 79 : 95; }

    static void setBassClef(Json& doc)
    {
        doc.at("clefTranspose") = 12;
        doc.at("clefTransposeSecondary") = 12;
    }

    // Bars first to end - 1 of voice group v, appended to out. carry holds
    // what the group's two voices carry into the first bar and, afterwards,
    // out of the last. True when the first bar of the track has a bass clef.
    bool barRange(Json::array_t& out, const Json& doc, const std::vector<StaffBar>& bars, std::size_t first,
                  std::size_t end, int v, const std::vector<int>& articulations, std::array<VoiceCarry, 2>& carry)
    {
        bool bassClef = false;
        const Json& measureDefault = defaults("Measure");
        for (std::size_t b = first; b < end; ++b) {
            context_.spendRecords(1);
            Json measure = measureDefault;
            measure.at("headerIndex") = int(b);
            const StaffBar& entry = bars[b];
            if (!entry.bar) {
                carry[0].previous.forget();
                carry[1].previous.forget();
                out.push_back(std::move(measure));
                continue;
            }
            if (b == 0 && entry.bar->childText(u"Clef") == QLatin1String("F4"))
                bassClef = true;
            for (int s = 0; s < 2; ++s) {
                const qsizetype k = 2 * qsizetype(v) + s;
                if (k >= entry.voices.size() || entry.voices[k] == QLatin1String("-1")) {
                    carry[s].previous.forget(); // an empty voice: nothing to tie to in the next bar
                    continue;
                }
                voice(doc, measure.at("voices")[std::size_t(s)].at("beats"), entry.voices[k], times_[b].start,
                      carry[s], articulations);
            }
            out.push_back(std::move(measure));
            tellProgress(context_.recordCount - progressBase_);
        }
        return bassClef;
    }

    // A tie continues the note on its string in the previous beat of the
    // voice; one whose note is missing or at another fret (its origin was a
    // grace note, a rest came between, or it lay in a dropped voice) is
    // played as a note of its own, as a GP5 file reads it back.
    static void settleTiesAgainst(Json& notes, const std::map<std::int64_t, std::int64_t>& previous)
    {
        for (Json& note : notes) {
            Json& type = note.at("type").at("value");
            if (type.get<int>() != 2)
                continue;
            const auto last = previous.find(note.at("string").get<std::int64_t>());
            if (last == previous.end() || last->second != note.at("value").get<std::int64_t>())
                type = 1;
        }
    }

    // Settles the ties of a beat against the beat before it, which the
    // notes then replace; a run of bars that does not know the beat before
    // its first leaves that beat's ties to be settled once it is known.
    static void settleTies(Json& notes, TieMemory& previous)
    {
        bool ties = false;
        if (previous.known)
            settleTiesAgainst(notes, previous.frets);
        else
            for (const Json& note : notes)
                ties = ties || note.at("type").at("value").get<int>() == 2;
        if (ties)
            previous.unsettled = &notes;
        previous.known = true;
        previous.frets.clear();
        for (const Json& note : notes)
            previous.frets[note.at("string").get<std::int64_t>()] = note.at("value").get<std::int64_t>();
    }

    void voice(const Json& doc, Json& beats, const QString& voiceId, std::int64_t tick, VoiceCarry& carry,
               const std::vector<int>& articulations)
    {
        const GpifElement& voiceElement = context_.resolve(QStringLiteral("Voices"), voiceId);
        std::optional<Json> pending;
        bool onBeat = false;
        const auto dropPending = [&] {
            if (pending && !pending->at("notes").empty())
                context_.importNotices.insert(QString::fromUtf8(graceNotice));
            pending.reset();
        };
        const QStringList beatIds = splitWords(voiceElement.childText(u"Beats"));
        if (beatIds.isEmpty())
            carry.previous.forget();
        beats.get_ref<Json::array_t&>().reserve(std::size_t(beatIds.size()));
        for (const QString& id : beatIds) {
            const GpifElement& beatElement = context_.resolve(QStringLiteral("Beats"), id);
            Json out;
            gpifBeat(out, context_, beatElement, doc, int(tick), carry.velocity, carry.lastFret, articulations);
            if (const GpifElement& grace = beatElement.child(u"GraceNotes"); grace.present()) {
                dropPending();
                pending = std::move(out);
                onBeat = grace.text.trimmed() == QLatin1String("OnBeat");
                continue;
            }
            if (pending) {
                Json& notes = out.at("notes");
                const Json& graces = pending->at("notes");
                std::vector<bool> attached(graces.size(), false);
                const auto attach = [&](Json& note, std::size_t i) {
                    const Json& g = graces[i];
                    Json effect = defaults("GraceEffect");
                    effect.at("fret") = g.at("value");
                    effect.at("velocity") = g.at("velocity");
                    effect.at("isDead") = g.at("type").at("value").get<int>() == 3;
                    effect.at("isOnBeat") = onBeat;
                    effect.at("duration") = 32;
                    // A slide on the grace note leads into the main note.
                    if (!g.at("effect").at("slides").empty())
                        effect.at("transition").at("value") = 1;
                    note.at("effect").at("grace") = std::move(effect);
                    attached[i] = true;
                };
                for (Json& note : notes)
                    for (std::size_t i = 0; i < graces.size(); ++i)
                        if (graces[i].at("string") == note.at("string"))
                            attach(note, i);
                // A drum grace note sounds its own drum whichever note of the
                // beat carries it: one on a string the beat leaves free goes
                // to the note of the same drum, else to a note without one.
                if (doc.at("isPercussionTrack").get<bool>())
                    for (std::size_t i = 0; i < graces.size(); ++i) {
                        if (attached[i] || std::any_of(notes.begin(), notes.end(), [&](const Json& note) {
                                return note.at("string") == graces[i].at("string");
                            }))
                            continue;
                        auto carrier = std::find_if(notes.begin(), notes.end(), [&](const Json& note) {
                            return note.at("value") == graces[i].at("value") && note.at("effect").at("grace").is_null();
                        });
                        if (carrier == notes.end())
                            carrier = std::find_if(notes.begin(), notes.end(), [](const Json& note) {
                                return note.at("effect").at("grace").is_null();
                            });
                        if (carrier != notes.end())
                            attach(*carrier, i);
                    }
                if (std::find(attached.begin(), attached.end(), false) != attached.end())
                    context_.importNotices.insert(QString::fromUtf8(graceNotice));
                pending.reset();
            }
            // The notes stay where they are when the beat moves into the
            // list: the run's unsettled ties keep pointing at them.
            settleTies(out.at("notes"), carry.previous);
            const int ticks = beatTicks(out.at("duration"));
            requireGpif(tick + ticks < tickLimit, "GPIF timeline exceeds limit");
            tick += ticks;
            beats.push_back(std::move(out));
        }
        // A grace beat at the end of a voice has nothing to attach to.
        dropPending();
    }

    // The velocity that the last "Dynamic" of voice s of group v sets in
    // bars first to end - 1, or -1.
    int lastDynamic(const std::vector<StaffBar>& bars, std::size_t first, std::size_t end, int v, int s) const
    {
        int velocity = -1;
        const qsizetype k = 2 * qsizetype(v) + s;
        for (std::size_t b = first; b < end; ++b) {
            const StaffBar& entry = bars[b];
            if (!entry.bar || k >= entry.voices.size() || entry.voices[k] == QLatin1String("-1"))
                continue;
            const GpifElement& voiceElement = context_.resolve(QStringLiteral("Voices"), entry.voices[k]);
            for (const QString& id : splitWords(voiceElement.childText(u"Beats")))
                if (const int d = gpifDynamicVelocity(context_.resolve(QStringLiteral("Beats"), id).childText(u"Dynamic"));
                    d >= 0)
                    velocity = d;
        }
        return velocity;
    }

    // --- automations ---------------------------------------------------------

    // The tick at `units` units of `unitTicks` ticks after the start of bar.
    std::int64_t automationTick(int bar, double units, double unitTicks, const char* message) const
    {
        const double tick = double(times_[std::size_t(bar)].start) + roundHalfAway(unitTicks * units);
        requireGpif(tick >= 0 && tick <= double(tickLimit - 1), message);
        return std::int64_t(tick);
    }

    void instrumentChanges(const GpifElement& track, Json& doc)
    {
        std::optional<VoiceZero> voiceZero;
        // Sounds by "path;name;role", built on the first Sound automation;
        // of two sounds with one key the later wins.
        std::optional<QHash<QString, const GpifElement*>> sounds;
        for (const GpifElement& automation : track.child(u"Automations").children) {
            if (automation.childText(u"Type") != QLatin1String("Sound"))
                continue;
            if (!sounds) {
                sounds.emplace();
                for (const GpifElement& candidate : track.child(u"Sounds").children)
                    sounds->insert(candidate.childText(u"Path") + QLatin1Char(';') + candidate.childText(u"Name") +
                                       QLatin1Char(';') + candidate.childText(u"Role"),
                                   &candidate);
            }
            const GpifElement* sound = sounds->value(automation.childText(u"Value"), nullptr);
            if (!sound)
                continue;
            const int bar = toInt(automation.childText(u"Bar"), 0);
            const int program = std::clamp(toInt(sound->child(u"MIDI").childText(u"Program"), 0), 0, 127);
            const double position = toDouble(automation.childText(u"Position"), 0);
            requireGpif(bar >= 0 && std::size_t(bar) < times_.size(), "Invalid GPIF instrument event");
            if (bar == 0 && position == 0) {
                doc.at("channel").at("instrument") = program;
                doc.at("channel").at("bank") = std::clamp(toInt(sound->child(u"MIDI").childText(u"MSB"), 0), 0, 127);
                continue;
            }
            // A sound change's position counts quarter notes from the bar's
            // start (a tempo change's is a share of the bar).
            const std::int64_t tick = automationTick(bar, position, 960, "Invalid GPIF instrument event");
            // A change between beats moves to the next beat of voice 0 (this
            // bar or later) and is dropped when there is none.
            if (!voiceZero)
                voiceZero.emplace(doc);
            Json* target = voiceZero->at(std::size_t(bar), tick);
            const bool exact = target != nullptr;
            if (!target)
                target = voiceZero->firstFrom(std::size_t(bar), tick);
            if (!exact)
                context_.importNotices.insert(QString::fromUtf8(instrumentNotice));
            if (!target)
                continue;
            Json& change = (*target).at("effect").at("mixTableChange");
            if (!change.is_object())
                change = newMixTableChange();
            Json item = defaults("MixTableItem");
            item.at("value") = program;
            change.at("instrument") = std::move(item);
        }
    }

    // The length of a bar of a track as its voices run: a tempo change's
    // position is a share of it, and of the time signature's length only
    // when the voices do not run past that.
    std::int64_t playedTicks(const Json& track, std::size_t bar) const
    {
        const BarTime& time = times_[bar];
        std::int64_t ticks = time.ticks;
        const Json& measures = track.at("measures");
        if (bar >= measures.size())
            return ticks;
        for (const Json& voice : measures[bar].at("voices")) {
            const Json& beats = voice.at("beats");
            if (beats.empty())
                continue;
            const Json& last = beats.back();
            ticks = std::max(ticks, last.at("start").get<std::int64_t>() + beatTicks(last.at("duration")) - time.start);
        }
        return ticks;
    }

    void tempos()
    {
        static const double factors[5] = {0.5, 1.0, 1.5, 2.0, 3.0};
        std::optional<VoiceZero> voiceZero;
        for (const GpifElement& automation : root_.child(u"MasterTrack").child(u"Automations").children) {
            if (automation.childText(u"Type") != QLatin1String("Tempo"))
                continue;
            const int bar = toInt(automation.childText(u"Bar"), 0);
            requireGpif(bar >= 0 && std::size_t(bar) < times_.size(), "GPIF tempo change refers to an invalid bar");
            const double position = toDouble(automation.childText(u"Position"), 0);
            const QStringList words = splitWords(automation.childText(u"Value"));
            const double bpm = words.size() > 0 ? toDouble(words[0], 120) : 120;
            const int unit = std::clamp(words.size() > 1 ? toInt(words[1], 2) : 2, 1, 5);
            const double tempo = roundHalfAway(bpm * factors[unit - 1]);
            requireGpif(tempo >= 1 && tempo <= 1000, "GPIF tempo exceeds supported range");
            const std::string text = context_.heldText(automation.childText(u"Text"), gp5TextLength, "tempo texts");
            const bool hidden = automation.childText(u"Visible") == QLatin1String("false");
            if (bar == 0 && position == 0) {
                song_.at("tempo") = int(tempo);
                song_.at("tempoName") = text;
                song_.at("hideTempo") = hidden;
                continue;
            }
            const Json& first = song_.at("tracks")[0];
            const std::int64_t tick = automationTick(bar, position, double(playedTicks(first, std::size_t(bar))),
                                                     "GPIF tempo change refers to an invalid bar");
            if (!voiceZero)
                voiceZero.emplace(song_.at("tracks")[0]);
            Json* target = voiceZero->at(std::size_t(bar), tick);
            bool inside = false;
            if (!target)
                target = voiceZero->graceEndingAt(std::size_t(bar), tick);
            if (!target) {
                target = voiceZero->lastUpTo(std::size_t(bar), tick);
                inside = target != nullptr;
            }
            requireGpif(target != nullptr, "A GPIF tempo event has no beat to attach to");
            Json& change = (*target).at("effect").at("mixTableChange");
            if (!change.is_object())
                change = newMixTableChange();
            if (inside)
                change["_gpifOffset"] = tick - target->at("start").get<std::int64_t>();
            Json item = defaults("MixTableItem");
            item.at("value") = int(tempo);
            change.at("tempo") = std::move(item);
            change.at("tempoName") = text;
            change.at("hideTempo") = hidden;
        }
    }

    void loudness()
    {
        const bool boost = context_.velocityCount > 0 &&
                           context_.velocitySum <= 79 * std::int64_t(context_.velocityCount);
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        for (const Json& track : song_.at("tracks"))
            highest = std::max(highest, track.at("channel").at("volume").get<std::int64_t>());
        const std::int64_t lift = std::max<std::int64_t>(0, 104 - highest);
        for (Json& track : song_.at("tracks")) {
            Json& volume = track.at("channel").at("volume");
            volume = volume.get<std::int64_t>() + lift;
            if (!boost)
                continue;
            forEachNote(track, [](Json& note) {
                note.at("velocity") = std::min<std::int64_t>(note.at("velocity").get<std::int64_t>() + 16, 127);
                Json& grace = note.at("effect").at("grace");
                if (grace.is_object())
                    grace.at("velocity") = std::min<std::int64_t>(grace.at("velocity").get<std::int64_t>() + 16, 127);
            });
        }
    }

    // --- fitting, merging, envelope -------------------------------------------

    void fitStrings(Json& track)
    {
        const Json& strings = track.at("strings");
        const std::int64_t lowest = strings.back().at("value").get<std::int64_t>();
        bool needsFit = false;
        bool crowded = false;
        std::int64_t minPitch = lowest;
        for (const Json& measure : track.at("measures"))
            for (const Json& voice : measure.at("voices"))
                for (const Json& beat : voice.at("beats")) {
                    const Json& notes = beat.at("notes");
                    // A voice holds at most one note per string at a time.
                    crowded = crowded || notes.size() > strings.size();
                    std::array<bool, 17> seen{};
                    for (const Json& note : notes) {
                        bool& used = seen[std::size_t(note.at("string").get<std::int64_t>())];
                        needsFit = needsFit || used;
                        used = true;
                        const std::int64_t fret = note.at("value").get<std::int64_t>();
                        if (fret < 0)
                            needsFit = true;
                        const std::int64_t s = note.at("string").get<std::int64_t>();
                        minPitch = std::min(minPitch, strings.at(std::size_t(s - 1)).at("value").get<std::int64_t>() + fret);
                    }
                }
        if (!needsFit && minPitch == lowest)
            return;
        const Json before = tuningOf(track);
        requireGpif(minPitch >= 0, "GPIF note is below the MIDI pitch range");
        track.at("strings").back().at("value") = minPitch;
        requireGpif(!crowded && editing::preserveTuningPitches(before, track, false, false),
                    "GPIF notes cannot fit on the imported strings");
        context_.importNotices.insert(QString::fromUtf8(minPitch < lowest ? loweredNotice : movedNotice));
    }

    void merge(std::size_t n, const GpifElement& gpifTrack)
    {
        Json& tracks = song_.at("tracks");
        if (tracks.size() <= n + 1)
            return;
        Json work = tracks[n];
        Json before = tuningOf(tracks[n]);
        bool anyUsed = false;
        for (std::size_t i = n; i < tracks.size() && !anyUsed; ++i)
            anyUsed = voiceUsed(tracks[i], 0) || voiceUsed(tracks[i], 1);
        // Only the used voices are carried over; a slot that receives none
        // stays empty instead of keeping the first track's own beats.
        if (anyUsed)
            for (Json& measure : work.at("measures"))
                for (Json& voice : measure.at("voices"))
                    voice.at("beats") = Json::array();
        int nextVoice = 0;
        for (std::size_t i = n; i < tracks.size(); ++i) {
            const Json& track = tracks[i];
            std::int64_t shift = 0;
            if (i > n) {
                Json& strings = before.at("strings");
                shift = std::int64_t(strings.size());
                const std::int64_t delta = track.value("offset", std::int64_t(0)) - before.value("offset", std::int64_t(0));
                for (const Json& string : track.at("strings")) {
                    Json copy = string;
                    copy.at("number") = std::int64_t(strings.size() + 1);
                    copy.at("value") = string.at("value").get<std::int64_t>() + delta;
                    strings.push_back(std::move(copy));
                }
            }
            for (int k = 0; k < 2; ++k) {
                if (!voiceUsed(track, k))
                    continue;
                requireGpif(nextVoice <= 1, "This GPIF instrument requires more than two independent voices");
                const Json& measures = track.at("measures");
                Json& workMeasures = work.at("measures");
                for (std::size_t m = 0; m < measures.size() && m < workMeasures.size(); ++m) {
                    Json voice = measures[m].at("voices").at(std::size_t(k));
                    for (Json& beat : voice.at("beats"))
                        for (Json& note : beat.at("notes"))
                            note.at("string") = note.at("string").get<std::int64_t>() + shift;
                    workMeasures[m].at("voices")[std::size_t(nextVoice)] = std::move(voice);
                }
                ++nextVoice;
            }
        }
        const std::int64_t workOffset = work.value("offset", std::int64_t(0));
        Json& workStrings = work.at("strings");
        for (std::size_t i = n; i < tracks.size(); ++i) {
            // A further staff without notes does not lower the strings: the
            // track keeps the tuning of its first staff.
            if (i > n && !voiceUsed(tracks[i], 0) && !voiceUsed(tracks[i], 1))
                continue;
            const Json& strings = tracks[i].at("strings");
            const std::int64_t offset = tracks[i].value("offset", std::int64_t(0));
            const std::size_t pairs = std::min(workStrings.size(), strings.size());
            for (std::size_t p = 1; p <= pairs; ++p) {
                Json& value = workStrings[workStrings.size() - p].at("value");
                const std::int64_t paired = strings[strings.size() - p].at("value").get<std::int64_t>() + offset - workOffset;
                value = std::min(value.get<std::int64_t>(), paired);
            }
        }
        requireGpif(editing::preserveTuningPitches(before, work, false, false),
                    "The combined GPIF staves cannot fit on this track's strings");
        work.at("name") = context_.heldText(gpifTrack.childText(u"Name"), gp5TrackNameLength, "track names");
        auto& list = tracks.get_ref<Json::array_t&>();
        list.erase(list.begin() + std::ptrdiff_t(n), list.end());
        list.push_back(std::move(work));
    }

    void envelope()
    {
        document_ = Json::object();
        document_["schema"] = "tavlo.score";
        document_["schemaVersion"] = 2;
        document_["sourceVersion"] =
            "Guitar Pro " + context_.heldText(root_.childText(u"GPVersion"), gp5TextLength, "version");
        if (const QString notice = shortenedTextsNotice(context_.shortenedTexts); !notice.isEmpty())
            context_.importNotices.insert(notice);
        document_["song"] = std::move(song_);
        if (!context_.importNotices.empty()) {
            Json notices = Json::array();
            for (const QString& notice : context_.importNotices)
                notices.push_back(utf8(notice));
            document_["importNotices"] = std::move(notices);
        }
    }
};

} // namespace

void buildGpifDocument(Json& document, GpifContext& context)
{
    lastBuildOnWorkers = false;
    Builder(document, context).run();
}

namespace detail {

void setGpifParallelMinimum(std::uint64_t records)
{
    gpifParallelMinimum.store(records);
}

void setGpifRunRecords(std::uint64_t records)
{
    gpifRunRecords.store(records);
}

bool lastGpifBuildUsedWorkers()
{
    return lastBuildOnWorkers;
}

} // namespace detail

void reduceDrumHits(GpifContext& context, Json& track)
{
    for (Json& measure : track.at("measures")) {
        std::map<std::int64_t, std::vector<Json*>> groups;
        for (Json& voice : measure.at("voices"))
            for (Json& beat : voice.at("beats")) {
                auto& group = groups[beat.at("start").get<std::int64_t>()];
                for (Json& note : beat.at("notes"))
                    group.push_back(&note);
            }
        bool dropped = false;
        for (auto& [start, group] : groups) {
            std::stable_sort(group.begin(), group.end(), [](const Json* a, const Json* b) {
                return a->at("value").get<std::int64_t>() < b->at("value").get<std::int64_t>();
            });
            bool used[7] = {};
            for (std::size_t i = 0; i < group.size(); ++i) {
                Json& note = *group[i];
                if (i >= 6) {
                    note["_drop"] = true;
                    dropped = true;
                    continue;
                }
                const std::int64_t g = note.at("string").get<std::int64_t>();
                int best = 0;
                for (int s = 1; s <= 6; ++s) {
                    if (used[s])
                        continue;
                    if (best == 0 || std::llabs(s - g) < std::llabs(best - g))
                        best = s;
                }
                used[best] = true;
                note.at("string") = best;
            }
        }
        if (dropped)
            context.importNotices.insert(QString::fromUtf8(drumNotice));
        for (Json& voice : measure.at("voices"))
            for (Json& beat : voice.at("beats")) {
                auto& notes = beat.at("notes").get_ref<Json::array_t&>();
                notes.erase(std::remove_if(notes.begin(), notes.end(),
                                           [](const Json& n) { return n.contains("_drop"); }),
                            notes.end());
                std::stable_sort(notes.begin(), notes.end(), [](const Json& a, const Json& b) {
                    return a.at("string").get<std::int64_t>() < b.at("string").get<std::int64_t>();
                });
            }
    }
}

} // namespace tavlo::gp
