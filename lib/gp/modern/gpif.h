#pragma once

// GPIF (the XML score inside Guitar Pro 6-8 files): element tree, per-import
// context and the converters into the score document. Internal to the
// library; tests link the object library directly.

#include "model/budget.h"
#include "model/json.h"
#include "model/score.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavlo::gp {

// One XML element: local name, direct character data, attributes, children.
struct GpifElement {
    QString name;
    QString text;
    // By local name, in the order first met: an element has few.
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<GpifElement> children;

    // The first child of that name, or a shared empty element.
    const GpifElement& child(QStringView childName) const;
    // The trimmed text of child(childName); empty when absent.
    QString childText(QStringView childName) const;
    // The attribute's value; a null text when absent.
    QString attribute(QStringView attributeName) const;
    const QString* findAttribute(QStringView attributeName) const;
    // The first child of "Properties" whose "name" attribute equals the name,
    // or a (second) shared empty element.
    const GpifElement& property(QStringView propertyName) const;
    // The "Float" text of property prefix + suffix, or the fallback when it
    // is absent, not a number or not finite.
    double propertyFloat(QStringView prefix, QStringView suffix, double fallback) const;
    bool present() const { return !name.isEmpty(); }
};

// The properties of one element, gathered once for repeated lookups; same
// answers as GpifElement::property.
class GpifProperties {
public:
    explicit GpifProperties(const GpifElement& owner);
    const GpifElement& operator()(QStringView propertyName) const;

private:
    std::vector<std::pair<QStringView, const GpifElement*>> entries_;
};

// The most beats and notes one import builds.
inline constexpr std::uint64_t gpifBeatLimit = 2000000;
inline constexpr std::uint64_t gpifNoteLimit = 4000000;

// The record budget of one import: measures, beats and notes created. The
// bytes of the file as stored lower it further (scoreRecordBudget).
inline constexpr std::uint64_t gpifRecordBudget = 1000000;

// The characters a GP5 file stores for a text of the score: one byte each,
// 255 for most texts, 40 for a track name, 22 for a chord name; lyrics up
// to the writer's limit for one text.
inline constexpr qsizetype gp5TextLength = 255;
inline constexpr qsizetype gp5TrackNameLength = 40;
inline constexpr qsizetype gp5ChordNameLength = 22;
inline constexpr qsizetype gp5LyricsLength = 1048576;

// State of one import, shared by the converters.
// The import stopped by its progress function.
class GpifCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "GPIF import cancelled"; }
};

struct GpifContext {
    GpifElement root;
    std::map<QString, std::map<QString, const GpifElement*>> ids;
    // A context that builds part of a score on a worker thread resolves ids
    // in the context of the whole import (root and ids stay empty here).
    const GpifContext* shared = nullptr;
    // Told, on the importing thread, (0, 0) while the file is unpacked and
    // its XML parsed, then how far the tracks have been built (bars of the
    // bar count); returning false stops the import with GpifCancelled.
    const std::function<bool(int, int)>* progress = nullptr;
    std::set<QString> importNotices;
    // The chord diagrams of the staff being built, by id: one read-only
    // table shared by every voice group and run of bars of the staff.
    std::shared_ptr<const std::map<QString, Json>> chordDiagrams;
    std::uint64_t noteCount = 0;
    std::uint64_t beatCount = 0;
    bool gp8 = false;
    std::int64_t velocitySum = 0;
    std::uint64_t velocityCount = 0;
    // Measure, Beat and Note records allowed and created so far; parsing
    // lowers the budget to what the bytes of the file as stored may build
    // and then sets budgetFileBytes to that size (0: the budget is not the
    // file's, as when a caller sets it).
    std::uint64_t recordBudget = gpifRecordBudget;
    std::uint64_t recordCount = 0;
    std::uint64_t budgetFileBytes = 0;
    // The memory estimate of the records created so far; the import refuses
    // a score whose estimate passes the limit.
    std::uint64_t estimatedBytes = 0;
    std::uint64_t memoryLimit = scoreMemoryLimit;
    // Converted durations by rhythm element.
    mutable std::map<const GpifElement*, Json> durations;
    // Default beats holding those durations.
    std::map<const GpifElement*, Json> beatTemplates;
    // What kinds of text were shortened, in the order first met.
    std::vector<std::string> shortenedTexts;

    // The element of that kind and id; throws "Missing GPIF <kind>" or
    // "Broken GPIF <kind> reference: <id>".
    const GpifElement& resolve(const QString& kind, const QString& id) const;
    // Counts `n` new records (measures unless told) against the budget and
    // the memory limit; throws when either is exceeded.
    void spendRecords(std::uint64_t n, std::uint64_t bytesEach = scoreBytesPerBar);
    // Throws the refusal of a score of `records` records when they pass the
    // budget: what the file asks for when the budget is the file's.
    void requireWithinBudget(std::uint64_t records) const;
    // The text as UTF-8, held to at most `length` characters (a surrogate
    // pair counts as one and is never split); a shortened text names its
    // kind (`what`, such as "title") in the import notice.
    std::string heldText(const QString& text, qsizetype length, const char* what);
};

// The notice naming the shortened kinds of text, or an empty text.
QString shortenedTextsNotice(const std::vector<std::string>& kinds);

extern const char* const gpifBudgetMessage;

// --- element tree ---------------------------------------------------------

// Asks `progress` (when set) whether to go on, telling it (0, 0): no share
// of the bars yet; false throws GpifCancelled.
void askToGoOn(const std::function<bool(int, int)>* progress);

// Parses GPIF XML into a context: tree, GPVersion (supplied as "6" for GPX
// input without one), gp8 flag and id index.
// `storedBytes` is the size of the file as it lies on disk (0: the XML's
// own size), which the record budget is taken from.
void parseGpif(GpifContext& context, const QByteArray& xml, bool fromGpx, std::uint64_t storedBytes = 0);
// The bytes of score.gpif inside a GP7/GP8 zip archive.
QByteArray archiveScore(const QByteArray& bytes);

QStringList splitWords(QStringView text);
std::string utf8(const QString& text);
void requireGpif(bool condition, const QString& message);
void requireGpif(bool condition, const char* message);
// Base-10 integer of the text, or the fallback when it is not one (32 bits).
int toInt(const QString& text, int fallback);
// Decimal number of the text, or the fallback when not a finite number.
double toDouble(const QString& text, double fallback);

// --- converters -------------------------------------------------------------

// Builds the score document of a parsed import. The bars of the document
// tracks are built on worker threads (model/workers.h) when the score is
// large enough; the document and any error are those of a build on the
// calling thread.
void buildGpifDocument(Json& document, GpifContext& context);

// decodeModern, telling `progress` how far the tracks have been built.
Json decodeModern(const QByteArray& bytes, const std::function<bool(int, int)>& progress);

namespace detail {
// The fewest records (measures, beats, notes) a score needs for its tracks
// to be built on workers (default 1000; 0 for tests).
void setGpifParallelMinimum(std::uint64_t records);
// The records of each run of bars built on a worker (0, the default: a few
// runs per worker; 1: every bar a run of its own).
void setGpifRunRecords(std::uint64_t records);
// Whether the last build on this thread built its tracks on workers.
bool lastGpifBuildUsedWorkers();
} // namespace detail

Json gpifDuration(const GpifContext& context, const GpifElement& beat);
int beatTicks(const Json& duration);
bool onBeatGraceEndsAt(std::int64_t tick, const Json& beat);

void addBendPoint(Json& bend, double offset, double value);
Json gpifBend(const GpifElement& owner, QStringView prefix, bool whammy);
// The whammy-bar dip of a GP7/GP8 "Whammy" element (attributes originValue ...
// destinationOffset), on the scales of gpifBend.
Json gpifWhammy(const GpifElement& whammy);
Json newMixTableChange();

// The last fret played on each string of a voice, for tie destinations that
// name no fret. A memory that starts in the middle of a voice (bars built on
// a worker before the bars ahead of them) knows only what it has learnt: it
// keeps the strings it was asked for before that, to be checked against the
// frets of the bars ahead.
struct FretMemory {
    std::map<int, int> frets;
    bool partial = false;
    std::set<int> askedUnknown;

    const int* find(int string)
    {
        if (const auto it = frets.find(string); it != frets.end())
            return &it->second;
        if (partial)
            askedUnknown.insert(string);
        return nullptr;
    }
};

// The velocity a "Dynamic" text sets, or -1.
int gpifDynamicVelocity(const QString& text);

void gpifBeat(Json& out, GpifContext& context, const GpifElement& beat, const Json& track, int start,
              int& velocity, FretMemory& lastFret, const std::vector<int>& articulations);

void reduceDrumHits(GpifContext& context, Json& track);

} // namespace tavlo::gp
