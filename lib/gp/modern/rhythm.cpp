// GPIF rhythms, bends and empty mix-table changes.
#include "gp/modern/gpif.h"

#include "model/defaults.h"

#include <algorithm>
#include <cmath>

namespace tavlo::gp {

namespace {

// "256th" shares the value 128 with "128th"; gpifDuration makes up the difference by doubling the
// tuplet's enters.
const std::map<QString, int>& noteValues()
{
    static const std::map<QString, int> table = {
        {QStringLiteral("Whole"), 1},  {QStringLiteral("Half"), 2},   {QStringLiteral("Quarter"), 4},
        {QStringLiteral("Eighth"), 8}, {QStringLiteral("16th"), 16},  {QStringLiteral("32nd"), 32},
        {QStringLiteral("64th"), 64},  {QStringLiteral("128th"), 128}, {QStringLiteral("256th"), 128},
    };
    return table;
}

// Half away from zero.
double roundHalfAway(double v)
{
    // Mirrors negative values through floor, so 2.5 gives 3 and -2.5 gives -3.
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

} // namespace

Json gpifDuration(const GpifContext& context, const GpifElement& beat)
{
    const GpifElement& rhythm = context.resolve(QStringLiteral("Rhythms"), beat.child(u"Rhythm").attribute(u"ref"));
    // The cache is keyed by the address of the rhythm element, so beats that refer to the same
    // rhythm convert it once. This relies on the elements staying in place for as long as the
    // context is used.
    if (const auto cached = context.durations.find(&rhythm); cached != context.durations.end())
        return cached->second;
    const QString noteValue = rhythm.childText(u"NoteValue");
    const auto found = noteValues().find(noteValue);
    requireGpif(found != noteValues().end(), QStringLiteral("Unsupported GPIF rhythm: ") + noteValue);
    int value = found->second;

    const int dots = toInt(rhythm.child(u"AugmentationDot").attribute(u"count"), 0);
    bool dotted = dots > 0;
    const GpifElement& tuplet = rhythm.child(u"PrimaryTuplet");
    int enters = toInt(tuplet.attribute(u"num"), 1);
    int times = toInt(tuplet.attribute(u"den"), 1);
    requireGpif(enters >= 1 && enters <= 128 && times >= 1 && times <= 128, "Invalid GPIF tuplet");
    // A double dot lengthens a note to 7/4, which one dot flag cannot hold, so it becomes a tuplet
    // of 4 in the time of 7. A double-dotted quarter is then 960 * 7 / 4 = 1680 ticks.
    if (dots >= 2) {
        dotted = false;
        enters *= 4;
        times *= 7;
    }
    if (noteValue == QLatin1String("256th"))
        enters *= 2;
    // Checked again because the factors above can push a valid tuplet past 128: num 33 with a
    // double dot gives 132 and is refused.
    requireGpif(enters <= 128 && times <= 128, "GPIF rhythm cannot be represented");

    // The times value wanted for this enters, such as 2 for a triplet or 4 for a quintuplet. Zero
    // means there is none, and the tuplet is left as it stands.
    int target = 0;
    if (enters == 1)
        target = 1;
    else if (enters == 3)
        target = 2;
    else if (enters >= 5 && enters <= 7)
        target = 4;
    else if (enters >= 9 && enters <= 13)
        target = 8;
    if (target) {
        // Doubling or halving both numbers together leaves the length unchanged. A quarter in 3:4
        // becomes a half in 3:2, and both last 1280 ticks.
        int v = value;
        int m = times;
        while (m < target && v <= 127) {
            m *= 2;
            v *= 2;
        }
        while (m > target && v > 1 && m % 2 == 0) {
            m /= 2;
            v /= 2;
        }
        // The rescaled pair is used only when it lands exactly on the target. For 5:3, m goes from
        // 3 to 6 and back to 3, never 4, so the original value and times remain.
        if (m == target) {
            value = v;
            times = m;
        }
    }

    // n notes in the time of 3n/2 are dotted notes: the saved formats
    // know the dot but not this tuplet.
    if (!dotted && times * 2 == enters * 3) {
        // An eighth in 2:3 lasts 480 * 3 / 2 = 720 ticks, the same as a dotted eighth. A rhythm
        // that already has its dot is excluded, since the flag can hold only one.
        dotted = true;
        enters = 1;
        times = 1;
    }

    Json duration = defaultObject("Duration");
    duration.at("value") = value;
    duration.at("isDotted") = dotted;
    Json& t = duration.at("tuplet");
    t.at("enters") = enters;
    t.at("times") = times;
    context.durations.emplace(&rhythm, duration);
    return duration;
}

// Counts 960 ticks to a quarter, and multiplies before dividing to limit rounding loss: a triplet
// eighth is 2 * 480 / 3 = 320. The result is at least 1, so even the shortest beat takes up time.
int beatTicks(const Json& duration)
{
    std::int64_t base = 3840 / duration.at("value").get<std::int64_t>();
    if (duration.at("isDotted").get<bool>())
        base = base * 3 / 2;
    const Json& tuplet = duration.at("tuplet");
    const std::int64_t ticks = tuplet.at("times").get<std::int64_t>() * base / tuplet.at("enters").get<std::int64_t>();
    return ticks <= 0 ? 1 : int(ticks);
}

// True when an on-beat grace note of this beat ends exactly at tick. The grace takes its own
// length but no more than half the beat: a 32nd grace (120 ticks) on an eighth starting at 960
// ends at 1080.
bool onBeatGraceEndsAt(std::int64_t tick, const Json& beat)
{
    for (const Json& note : beat.at("notes")) {
        const auto effect = note.find("effect");
        if (effect == note.end() || !effect->is_object())
            continue;
        const auto grace = effect->find("grace");
        if (grace == effect->end() || !grace->is_object() || !grace->value("isOnBeat", false))
            continue;
        const std::int64_t g = 3840 / std::max<std::int64_t>(1, grace->at("duration").get<std::int64_t>());
        const std::int64_t b = beatTicks(beat.at("duration"));
        if (beat.at("start").get<std::int64_t>() + std::min(g, b / 2) == tick)
            return true;
    }
    return false;
}

// Maps an offset of 0 to 100 onto positions 0 to 12 and divides the value by 25, so offset 50 with
// value 100 becomes position 6, value 4.
void addBendPoint(Json& bend, double offset, double value)
{
    const double position = std::clamp(roundHalfAway(offset * 12.0 / 100.0), 0.0, 12.0);
    // Held in double before narrowing; a bend value beyond this is not music.
    const double pointValue = std::clamp(roundHalfAway(value / 25.0), -32768.0, 32767.0);
    Json point = defaultObject("BendPoint");
    point.at("position") = int(position);
    point.at("value") = int(pointValue);
    bend.at("points").push_back(std::move(point));
}

namespace {

// The points of a GPIF bend follow each other in time as origin, middle and
// destination whatever their offsets say: a destination offset before the
// middle's is how a bend and release back is stored. A point placed before
// the one ahead of it moves one step after that one.
void keepTimeOrder(Json& bend)
{
    // Positions 0, 6, 3 become 0, 6, 7. Equal positions are kept, and a point that would move past
    // the end stays at 12.
    int previous = 0;
    for (Json& point : bend.at("points")) {
        int position = point.at("position").get<int>();
        if (position < previous)
            position = std::min(previous + 1, 12);
        point.at("position") = position;
        previous = position;
    }
}

} // namespace

// Reads the curve from properties whose names start with prefix. Absent offsets fall back to 0, 50
// and 100, and the points must be added in origin, middle, destination order because keepTimeOrder
// takes that order as the truth.
Json gpifBend(const GpifElement& owner, QStringView prefix, bool whammy)
{
    Json bend = Json::object();
    bend["$type"] = "BendEffect";
    bend["type"] = Json{{"$enum", "BendType"}, {"value", whammy ? 6 : 1}};
    bend["value"] = 0;
    bend["points"] = Json::array();

    addBendPoint(bend, owner.propertyFloat(prefix, u"OriginOffset", 0), owner.propertyFloat(prefix, u"OriginValue", 0));
    const double middle = owner.propertyFloat(prefix, u"MiddleValue", 0);
    QString middleName = prefix.toString();
    middleName.append(u"MiddleValue");
    // A middle value of 0 still makes a point when the property is there, since a curve may pass
    // through zero on purpose. Equal middle offsets give one point; different ones give a plateau
    // between two.
    if (middle != 0 || owner.property(middleName).present()) {
        const double first = owner.propertyFloat(prefix, u"MiddleOffset1", 50);
        const double second = owner.propertyFloat(prefix, u"MiddleOffset2", 50);
        addBendPoint(bend, first, middle);
        if (second != first)
            addBendPoint(bend, second, middle);
    }
    addBendPoint(bend, owner.propertyFloat(prefix, u"DestinationOffset", 100),
                 owner.propertyFloat(prefix, u"DestinationValue", 0));

    keepTimeOrder(bend);
    return bend;
}

// Builds the same curve as gpifBend with whammy set, but from the attributes of a single element.
Json gpifWhammy(const GpifElement& whammy)
{
    Json bend = Json::object();
    bend["$type"] = "BendEffect";
    bend["type"] = Json{{"$enum", "BendType"}, {"value", 6}};
    bend["value"] = 0;
    bend["points"] = Json::array();

    const auto number = [&](QStringView name, double fallback) { return toDouble(whammy.attribute(name), fallback); };
    const double origin = number(u"originValue", 0);
    const double destination = number(u"destinationValue", 0);
    addBendPoint(bend, number(u"originOffset", 0), origin);
    // The element always carries a middle value; one halfway between origin
    // and destination is what is written for a dip without a middle point
    // (the property form then has no middle value at all).
    const QString middleText = whammy.attribute(u"middleValue");
    const double middle = number(u"middleValue", 0);
    // With origin 0 and destination -100, a middle of -50 lies on the straight line and is
    // dropped, while -100 is kept. The small tolerance absorbs floating point error in the
    // halving.
    if (!middleText.isNull() && std::abs(middle - (origin + destination) / 2) > 1e-6) {
        const double first = number(u"middleOffset1", 50);
        const double second = number(u"middleOffset2", 50);
        addBendPoint(bend, first, middle);
        if (second != first)
            addBendPoint(bend, second, middle);
    }
    addBendPoint(bend, number(u"destinationOffset", 100), destination);

    keepTimeOrder(bend);
    return bend;
}

// Puts a full default WahEffect into the change, replacing whatever the default record holds for
// wah.
Json newMixTableChange()
{
    Json change = defaultObject("MixTableChange");
    change.at("wah") = defaultObject("WahEffect");
    return change;
}

} // namespace tavlo::gp
