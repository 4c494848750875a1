/*
 * Checks the wording and positions of the message shown when encoded GP5 data differs from the
 * score, by comparing text and indexes with fixed tables. The path index, property label and value
 * text are tested alone first, then together in complete difference reports. The last test makes
 * 400 repeatable edits to a varied song and requires the bar-wise report to equal a diff of the
 * two whole normalised songs, errors included. All of it works on JSON in memory, and each test
 * builds its own input, so the tests can run in any order.
 */
#include "gp/verify.h"

#include "save_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using tavlo::Json;
using namespace tavlo::test;
using tavlo::gp::indexAfter;
using tavlo::gp::propertyLabel;
using tavlo::gp::valueText;

namespace {

TEST(SaveVerifyText, IndexAfterTable)
{
    struct Case {
        std::vector<std::string> segments;
        const char* name;
        int expected;
    };
    // The value is the segment right after the first match of the name, and -1 stands for no
    // usable index. The limit goes by digit count, not by value: 1234567890 would still fit a
    // 32-bit int but is refused, while no nine-digit number can overflow one.
    const std::vector<Case> cases = {
        {{"tracks", "2", "measures", "14"}, "tracks", 2},
        {{"tracks", "2", "measures", "14"}, "measures", 14},
        {{"tracks", "2", "measures"}, "measures", -1},      // name is the last segment
        {{"tracks", "x", "tracks", "3"}, "tracks", -1},     // only the first occurrence counts
        {{"notes", "123456789"}, "notes", 123456789},
        {{"notes", "1234567890"}, "notes", -1},             // ten digits
        {{"notes", ""}, "notes", -1},
        {{"notes", "-1"}, "notes", -1},
        {{"voices", "0"}, "beats", -1},
        {{}, "tracks", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexAfter(c.segments, c.name), c.expected) << c.name << " in " << c.segments.size();
}

TEST(SaveVerifyText, PropertyLabels)
{
    // Some labels are set wordings that the name alone would not give, such as isDotted to "dotted
    // rhythm". Others follow from splitting the name: each capital becomes a space and its small
    // letter, as in hasRasgueado, with no space in front when the name starts with a capital, as
    // in ABC. A name without capitals, or an empty one, comes back as it is.
    const std::vector<std::pair<std::string, std::string>> cases = {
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
        {"hasRasgueado", "has rasgueado"},
        {"leftHandFinger", "left hand finger"},
        {"ABC", "a b c"},
        {"$type", "$type"},
        {"", ""},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(propertyLabel(name), label) << name;
}

TEST(SaveVerifyText, ValueTextTable)
{
    // These lengths sit around the limit of 180 characters, which counts the quotes of the JSON
    // text: the 178 letters of edge reach it exactly, while notice and wide go past it.
    Json song = {{"title", "Caf\u00e9"},
                 {"notice", {std::string(200, 'n')}},
                 {"edge", std::string(178, 'e')},
                 {"wide", std::string(150, 'w') + std::string(20, '.') +
                              "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
                 {"n", 7}};
    EXPECT_EQ(valueText("/title", song), "\"Caf\u00e9\"");
    EXPECT_EQ(valueText("/n", song), "7");
    // The quoted text has 202 characters. It is cut to 177, the opening quote and 176 letters, so
    // that with the three dots it is 180 long; the closing quote is lost.
    EXPECT_EQ(valueText("/notice/0", song), std::string("\"") + std::string(176, 'n') + "...");
    EXPECT_EQ(valueText("/edge", song), std::string("\"") + std::string(178, 'e') + "\""); // exactly 180
    // Characters, not bytes: 184 characters of which 12 take two bytes.
    EXPECT_EQ(valueText("/wide", song),
              std::string("\"") + std::string(150, 'w') + std::string(20, '.') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9...");
    // An absent key, an index past the end, a pointer without its leading slash and a path that
    // goes on below a number must all give the same text instead of an exception, since a report
    // has to name values that exist on one side alone.
    EXPECT_EQ(valueText("/missing", song), "(not present)");
    EXPECT_EQ(valueText("/notice/5", song), "(not present)");
    EXPECT_EQ(valueText("no slash", song), "(not present)");
    EXPECT_EQ(valueText("/n/deeper", song), "(not present)");
    // The empty pointer means the whole document, printed compactly.
    EXPECT_EQ(valueText("", Json{{"a", 1}}), "{\"a\":1}");
    // Invalid UTF-8 is shown with the replacement character.
    EXPECT_EQ(valueText("/bad", Json{{"bad", std::string("a\xff")}}), "\"a\xEF\xBF\xBD\"");
}

// One edit and the report it must give. Positions in the location text count from 1 and those in
// indexes from 0, with -1 for a level that does not apply; the string entry is the note's own
// string number. An empty before or after stands for the text of the whole song.
struct ReportCase {
    const char* name;
    std::function<void(Json& song)> change; // applied to the decoded song
    std::string location;
    std::string property;
    std::string before;
    std::string after;
    Json indexes; // [track, bar, voice, beat, string]
};

TEST(SaveVerifyText, DifferenceReportTable)
{
    // The second track has no name, so its location must read "Track 2" without brackets. The
    // first note lies on string 3, which shows that a location names a note by its string and not
    // by its place in the list.
    Json doc = document({track("Lead", {64, 59, 55, 50, 45, 40}, 2), track("", {40, 35}, 2)});
    beatAt(doc, 0, 0, 0, 0)["notes"] = Json::array({note(3, 5), note(5, 7)});
    beatAt(doc, 0, 0, 0, 0)["notes"][0]["velocity"] = 100;
    // The return type has to be a reference: with a plain auto return the lambda would hand back a
    // copy, and the edits below would leave the song unchanged.
    auto note0 = [](Json& song) -> Json& {
        return song["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"][0];
    };
    // The label depends on where the value lies, not just on its name: "value" reads as fret /
    // drum pitch in a note, as written note duration in a duration and as triplet feel in a bar
    // header. The added 5 is no note record and has no string, so it is located by position: index
    // 2 becomes "note 3", and the string index stays -1.
    const std::vector<ReportCase> cases = {
        {"velocity", [&](Json& s) { note0(s)["velocity"] = 95; },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3", "note velocity", "100", "95", {0, 0, 0, 0, 3}},
        {"fret", [&](Json& s) { note0(s)["value"] = 6; }, "Track 1 (Lead), bar 1, voice 1, beat 1, string 3",
         "fret / drum pitch", "5", "6", {0, 0, 0, 0, 3}},
        {"note type", [&](Json& s) { note0(s)["type"]["value"] = 2; },
         "Track 1 (Lead), bar 1, voice 1, beat 1, string 3", "note or effect type", "1", "2", {0, 0, 0, 0, 3}},
        {"beat duration",
         [](Json& s) { s["tracks"][1]["measures"][1]["voices"][0]["beats"][2]["duration"]["value"] = 8; },
         "Track 2, bar 2, voice 1, beat 3", "written note duration", "4", "8", {1, 1, 0, 2, -1}},
        {"tempo of a mix-table change",
         [](Json& s) {
             s["tracks"][1]["measures"][1]["voices"][0]["beats"][1]["effect"]["mixTableChange"] = {
                 {"tempo", {{"value", 90}}}};
         },
         "Track 2, bar 2, voice 1, beat 2", "mix table change", "null", "{\"tempo\":{\"value\":90}}",
         {1, 1, 0, 1, -1}},
        {"extra note", [](Json& s) { s["tracks"][0]["measures"][0]["voices"][0]["beats"][0]["notes"].push_back(5); },
         "Track 1 (Lead), bar 1, voice 1, beat 1, note 3", "notes in chord", "(not present)", "5",
         {0, 0, 0, 0, -1}},
        {"header field", [](Json& s) { s["measureHeaders"][1]["timeSignature"]["numerator"] = 3; }, "bar 2",
         "numerator", "4", "3", {-1, 1, -1, -1, -1}},
        {"header value", [](Json& s) { s["measureHeaders"][0]["tripletFeel"]["value"] = 1; }, "bar 1",
         "triplet feel", "0", "1", {-1, 0, -1, -1, -1}},
        {"song field", [](Json& s) { s["title"] = "Other"; }, "Song settings", "title", "\"\"", "\"Other\"",
         {-1, -1, -1, -1, -1}},
        {"track field", [](Json& s) { s["tracks"][0]["clefTranspose"] = 12; }, "Track 1 (Lead)",
         "clef transposition", "null", "12", {0, -1, -1, -1, -1}},
        {"no difference", [](Json&) {}, "Song settings", "score data", "", "", {-1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json& a = doc["song"];
        // A fresh copy for each row keeps one edit from showing up in the next report.
        Json b = a;
        c.change(b);
        const Json report = tavlo::gp::differenceReport(a, b);
        const std::string before = c.before.empty() ? valueText("", a) : c.before;
        const std::string after = c.after.empty() ? valueText("", b) : c.after;
        EXPECT_EQ(report["message"],
                  "Unable to save GP5 file. The saved data did not match the current score.\n\nLocation: " +
                      c.location + "\nProperty: " + c.property + "\nIn the editor: " + before +
                      "\nAfter GP5 encoding: " + after +
                      "\n\nThe destination file was not changed. Your unsaved edits are still in the editor.");
        EXPECT_EQ(Json({report["track"], report["bar"], report["voice"], report["beat"], report["string"]}),
                  c.indexes);
    }
    // With no song at all on the other side the difference is at the root, whose path is the empty
    // string.
    const Json report = tavlo::gp::differenceReport(doc["song"], Json(nullptr));
    EXPECT_EQ(report["path"], "");
}

} // namespace

namespace {

// A song with values in every form the comparison cares about.
Json variedSong()
{
    Json doc = document({track("Lead", {64, 59, 55, 50, 45, 40}, 3), track("Bass", {43, 38, 33, 28}, 3)});
    Json& song = doc["song"];
    song["versionTuple"] = {3, 0, 0};
    song["tracks"][1]["port"] = 2;
    song["tracks"][1]["channel"]["channel"] = 20;
    // The strings are deliberately out of order, 5, 2, 3, so the comparison also meets a chord
    // that is not sorted by string.
    beatAt(doc, 0, 0, 0, 0)["notes"] = Json::array({note(5, 3), note(2, 1), note(3, 0)});
    beatAt(doc, 0, 0, 0, 0)["notes"][0]["effect"]["slides"] = {{{"$enum", "SlideType"}, {"value", 2}},
                                                               {{"$enum", "SlideType"}, {"value", -1}}};
    beatAt(doc, 0, 0, 0, 0)["notes"][1]["effect"]["harmonic"] = tavlo::gp::defaultObject("ArtificialHarmonic");
    beatAt(doc, 1, 1, 0, 1)["effect"]["mixTableChange"] = tavlo::gp::defaultObject("MixTableChange");
    beatAt(doc, 1, 2, 0, 2)["effect"]["chord"] = tavlo::gp::defaultObject("Chord");
    beatAt(doc, 1, 2, 0, 2)["effect"]["chord"]["newFormat"] = true;
    beatAt(doc, 1, 2, 0, 3)["notes"] = Json::array({note(4, 2), note(1, 7)});
    return song;
}

// Every value of a JSON tree, as pointers paths.
void collectPaths(const Json& j, const std::string& path, std::vector<std::string>& out)
{
    // Containers are recorded as well as plain values, parents before children, starting with the
    // empty path of the root. Keys are joined without escaping, so they must not contain a slash
    // or a tilde, which have a special meaning in a JSON pointer.
    out.push_back(path);
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            collectPaths(it.value(), path + "/" + it.key().str(), out);
    } else if (j.is_array()) {
        for (std::size_t i = 0; i < j.size(); ++i)
            collectPaths(j[i], path + "/" + std::to_string(i), out);
    }
}

std::string reportOrError(const std::function<Json()>& f)
{
    // An exception becomes text, so two ways of reporting that both fail can be compared like two
    // reports, down to the message.
    try {
        return f().dump();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

// The bar-wise report finds the same first difference as a diff of the two
// whole normalised songs, for single changes anywhere in a song.
TEST(SaveVerifyText, BarWiseReportMatchesWholeSongDiff)
{
    const Json a = variedSong();
    std::vector<std::string> paths;
    collectPaths(a, "", paths);
    std::vector<std::string> lists;
    for (const auto& p : paths)
        if (a[Json::json_pointer(p)].is_array())
            lists.push_back(p);
    // The fixed seed gives the same edits in every run, so a failing round can be repeated. The
    // lowest bits of such a generator repeat after short cycles, and the remainders taken below
    // depend on them, hence the shift by 8.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 400; ++round) {
        // Half the rounds of kinds 2 and 3, such as rounds 2, 8, 12 and 18, pick from the arrays
        // alone. The paths come from a, and b starts as its copy, so the pointer resolves in every
        // round.
        Json b = a;
        // Lists get the changes of their length more often than by chance.
        const bool list = (round % 5 == 2 || round % 5 == 3) && round % 2 == 0;
        const std::string path = list ? lists[next() % lists.size()] : paths[next() % paths.size()];
        SCOPED_TRACE(path + " change " + std::to_string(round % 5));
        const Json::json_pointer pointer(path);
        Json& target = b[pointer];
        switch (round % 5) {
        case 0: // another value of the same kind
            // Numbers go through double, so an integer 5 becomes 6.0.
            if (target.is_number())
                target = target.get<double>() + 1;
            else if (target.is_string())
                target = target.get<std::string>() + "x";
            else if (target.is_boolean())
                target = !target.get<bool>();
            else if (target.is_null())
                target = 0;
            else if (target.is_array())
                target.push_back(5);
            else
                target["extra"] = 1;
            break;
        case 1: // a value of another kind
            target = target.is_string() ? Json(3) : Json("text");
            break;
        case 2: // a member or element less
            if (target.is_object() && !target.empty())
                target.erase(target.begin());
            else if (target.is_array() && !target.empty()) {
                target.erase(target.begin() + static_cast<std::ptrdiff_t>(next() % target.size()));
                // Reached in rounds such as 12 and 32, which always pick an array; it needs at
                // least four elements to begin with, as one is already gone here.
                if (target.size() > 2 && round % 4 == 0)
                    target.erase(target.begin()); // two elements less
            }
            else
                target = nullptr;
            break;
        case 3: // an element more
            if (target.is_array())
                target.push_back(target.empty() ? Json(1) : target.back());
            else
                b["versionTuple"] = {5, 1, 0};
            break;
        case 4: // the same change on both sides: no difference there
            // The swap is made in b alone. If the first two elements are equal, or the target is
            // no array of two or more, b still equals a and the round ends after the two reports
            // are compared.
            if (target.is_array() && target.size() > 1)
                std::swap(target[0], target[1]);
            break;
        }
        // Normalising happens inside the lambda, so an exception it throws on a malformed song is
        // captured too.
        const std::string whole = reportOrError(
            [&] { return tavlo::gp::differenceReport(tavlo::gp::normaliseForCompare(a), tavlo::gp::normaliseForCompare(b)); });
        const std::string barWise = reportOrError([&] { return tavlo::gp::songDifferenceReport(a, b); });
        EXPECT_EQ(barWise, whole);
        // A change is reported as a difference of the verification, or
        // refused as a malformed document.
        if (b == a)
            continue;
        // Among errors, just the JSON library's type errors are accepted, the kind raised when a
        // value is used as another type. Any other exception fails the test even if both reports
        // agree on it.
        if (whole.rfind("error: ", 0) == 0) {
            EXPECT_EQ(whole.rfind("error: [json.exception.type_error.", 0), 0u) << whole;
        } else {
            const Json report = Json::parse(whole);
            ASSERT_TRUE(report.is_object()) << whole;
            EXPECT_EQ(report.value("message", std::string())
                          .rfind("Unable to save GP5 file. The saved data did not match the current score.", 0),
                      0u)
                << whole;
        }
    }
}
