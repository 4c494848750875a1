// One song stored by its editors both as a GPX, GP7 or GP8 file and as a GP5
// file of the corpus (the same name in gp5/) reads the same, bar by bar, in
// everything a GP5 file can hold.

#include "corpus.h"
#include "song_views.h"

#include "gp/modern/modern.h"
#ifdef TAVLO_HAVE_CODEC
#include "gp/gp.h"
#endif

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using tavlo::Json;
using namespace tavlo::test;

namespace {

#ifdef TAVLO_HAVE_CODEC

Json readCorpus(const std::filesystem::path& path)
{
    const std::string text = tavlo::test::readText(path);
    return tavlo::gp::decode(QByteArray(text.data(), qsizetype(text.size())));
}

bool rest(const Json& beat)
{
    return beat.at("notes").empty() && valueOf(beat.at("status")) != 1;
}

// The beats of a voice without the rests (and empty beats) that end it: the
// GP5 files of these songs leave the rests that end a bar unwritten, and a
// voice of rests only is an empty voice there, while GPIF writes every rest.
std::vector<Json> beatsOf(const Json& voice)
{
    std::vector<Json> out(voice.at("beats").begin(), voice.at("beats").end());
    while (!out.empty() && rest(out.back()) && out.back().at("text").is_null() &&
           out.back().at("effect").at("mixTableChange").is_null())
        out.pop_back();
    return out;
}

// What a GP5 beat stores of its effects.
Json beatEffectsOf(const Json& beat)
{
    const Json& e = beat.at("effect");
    const Json& mix = e.at("mixTableChange");
    const Json wah = mix.is_object() && mix.at("wah").is_object() ? mix.at("wah").at("value") : Json(-1);
    return Json{{"vibrato", e.at("vibrato")},
                {"fadeIn", e.at("fadeIn")},
                {"slap", valueOf(e.at("slapEffect"))},
                {"stroke", Json::array({valueOf(e.at("stroke").at("direction")), e.at("stroke").at("value")})},
                {"rasgueado", e.at("hasRasgueado")},
                {"pickStroke", valueOf(e.at("pickStroke"))},
                {"tremoloBar", !e.at("tremoloBar").is_null()},
                {"wah", wah}};
}

Json harmonicOf(const Json& h)
{
    if (h.is_null())
        return nullptr;
    Json out = Json::array({valueOf(h.at("type"))});
    if (h.contains("fret"))
        out.push_back(h.at("fret"));
    if (h.contains("pitch") && h.at("pitch").is_object())
        out.push_back(h.at("pitch").at("value"));
    if (h.contains("octave") && !h.at("octave").is_null())
        out.push_back(valueOf(h.at("octave")));
    return out;
}

// What a GP5 note stores of its effects.
Json noteEffectsOf(const Json& beat)
{
    Json out = Json::array();
    for (const Json& n : beat.at("notes")) {
        const Json& e = n.at("effect");
        Json slides = Json::array();
        for (const Json& s : e.at("slides"))
            slides.push_back(valueOf(s));
        out.push_back(Json{{"harmonic", harmonicOf(e.at("harmonic"))},
                           {"slides", slides},
                           {"vibrato", e.at("vibrato")},
                           {"palmMute", e.at("palmMute")},
                           {"hammer", e.at("hammer")},
                           {"letRing", e.at("letRing")},
                           {"ghost", e.at("ghostNote")},
                           {"staccato", e.at("staccato")},
                           {"bend", !e.at("bend").is_null()},
                           {"grace", graceOf(e.at("grace"))}});
    }
    return out;
}

// Left out, as the formats or the import rules explain them: note
// velocities (GPIF dynamics and the GP7/GP8 loudness adjustment), the
// "Untitled" title of a GPIF file without one, explicit accidentals, beam
// directions and the instruments of RSE sounds.
std::vector<Difference> differences(const Json& a, const Json& b)
{
    Differences out;
    const Json& ha = a.at("measureHeaders");
    const Json& hb = b.at("measureHeaders");
    const Json& ta = a.at("tracks");
    const Json& tb = b.at("tracks");
    out.count("bars", Differences::wholeSong, ha.size(), hb.size());
    out.count("tracks", Differences::wholeSong, ta.size(), tb.size());
    const std::size_t bars = std::min(ha.size(), hb.size());
    for (std::size_t m = 0; m < bars; ++m) {
        out.differ("timeSignature", m, signatureOf(ha[m]), signatureOf(hb[m]));
        out.differ("repeat", m, repeatOf(ha[m]), repeatOf(hb[m]));
        out.differ("endings", m, valueOf(ha[m].at("repeatAlternative")), valueOf(hb[m].at("repeatAlternative")));
    }
    for (std::size_t t = 0; t < std::min(ta.size(), tb.size()); ++t) {
        auto channelOf = [](const Json& track) {
            return Json::array({track.value("port", 1), track.at("channel").at("channel"),
                                track.at("channel").at("effectChannel")});
        };
        out.differ("channel", Differences::wholeSong, channelOf(ta[t]), channelOf(tb[t]));
        auto tuningOf = [](const Json& track) {
            Json out = Json::array();
            for (const Json& s : track.at("strings"))
                out.push_back(s.at("value"));
            out.push_back(track.value("offset", 0));
            return out;
        };
        out.differ("tuning", Differences::wholeSong, tuningOf(ta[t]), tuningOf(tb[t]));
        for (std::size_t m = 0; m < bars; ++m) {
            for (std::size_t v = 0; v < 2; ++v) {
                const auto va = beatsOf(ta[t].at("measures").at(m).at("voices").at(v));
                const auto vb = beatsOf(tb[t].at("measures").at(m).at("voices").at(v));
                if (va.size() != vb.size()) {
                    out.count("beats", m, va.size(), vb.size());
                    continue;
                }
                for (std::size_t k = 0; k < va.size(); ++k) {
                    out.differ("duration", m, durationOf(va[k]), durationOf(vb[k]));
                    out.differ("chord", m, chordOf(va[k]), chordOf(vb[k]));
                    out.differ("text", m, va[k].at("text"), vb[k].at("text"));
                    out.differ("beat effects", m, beatEffectsOf(va[k]), beatEffectsOf(vb[k]));
                    out.differ("notes", m, notesOf(va[k]), notesOf(vb[k]));
                    if (va[k].at("notes").size() == vb[k].at("notes").size())
                        out.differ("note effects", m, noteEffectsOf(va[k]), noteEffectsOf(vb[k]));
                }
            }
        }
    }
    return out.list;
}

// Differences the files themselves hold or that the formats explain. Field
// "*" covers the whole pair, bar 0 every bar.
struct Allowed {
    const char* file; // the GPX, GP7 or GP8 file
    const char* field;
    int bar;
    const char* reason;
};

const std::vector<Allowed>& allowed()
{
    static const std::vector<Allowed> list = {
        {"gp7/ottavia.gp", "*", 0, "the GP5 file holds two bars, the GP7 file fourteen with other notes"},
        {"gpx/beaming-mode.gpx", "*", 0, "other notes under the same name (the GP5 file repeats fret 3)"},
        {"gp8/hide-diagrams.gp", "*", 0, "the GP5 file holds two tracks, the GP8 file one without notes"},
        {"gp8/hide-tuning.gp", "*", 0, "the GP5 file holds two tracks, the GP8 file one without notes"},
        {"gpx/effects.gpx", "note effects", 2,
         "the GP5 file stores the grace note as a sixteenth; the GPIF import makes every grace note a thirty-second"},
        {"gpx/effects.gpx", "note effects", 4,
         "the GP5 file holds an artificial harmonic without pitch and a tapped one where the GPX file has two "
         "artificial harmonics"},
        {"gpx/effects.gpx", "beat effects", 20, "GP5 marks the end of a wah run (wah off); GPIF only marks its beats"},
        {"gpx/other-effects.gpx", "beat effects", 3, "GP5 marks the end of a wah run (wah off); GPIF only marks its beats"},
    };
    return list;
}

TEST(ModernTwins, EverySongReadsAsItsGp5File)
{
    TAVLO_REQUIRE_CORPUS();
    std::vector<int> used(allowed().size(), 0);
    int pairs = 0;
    for (const char* folder : {"gpx", "gp7", "gp8"}) {
        for (const auto& path : tavlo::test::corpusFiles(folder)) {
            const auto twin = tavlo::test::corpusDir() / "gp5" / (path.stem().string() + ".gp5");
            if (!std::filesystem::exists(twin))
                continue;
            const std::string name = std::string(folder) + "/" + path.filename().string();
            ++pairs;
            const Json modern = readCorpus(path).at("song");
            const Json gp5 = readCorpus(twin).at("song");
            for (const Difference& d : differences(modern, gp5)) {
                bool ok = false;
                for (std::size_t e = 0; e < allowed().size() && !ok; ++e) {
                    const Allowed& entry = allowed()[e];
                    if (name == entry.file && (std::string(entry.field) == "*" || d.field == entry.field) &&
                        (entry.bar == 0 || entry.bar == d.bar)) {
                        ok = true;
                        ++used[e];
                    }
                }
                EXPECT_TRUE(ok) << name << ", bar " << d.bar << ", " << d.field << ": " << d.detail;
            }
        }
    }
    EXPECT_EQ(pairs, 34);
    for (std::size_t e = 0; e < used.size(); ++e)
        EXPECT_GT(used[e], 0) << "no pair needs the allowance: " << allowed()[e].file << ", " << allowed()[e].field;
}

#endif

} // namespace
