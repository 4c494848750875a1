// Texts of any length in a GPIF score are held to what a GP5 file stores for
// each (one byte a character), cut between characters, and the import
// notice names the kinds of text that were shortened.

#include "gp/modern/gpif.h"

#include "gpiffixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using tavlo::Json;
using tavlo::test::beatOf;
using tavlo::test::GpifWriter;

// Writes one-bar scores with GpifWriter, builds them into Json documents and compares the stored
// texts and the import notices with what a GP5 file can hold. The table of kinds() drives the
// first two tests: withTexts() puts a text of each kind into one score, and the kind's read
// function fetches it back. Both sides take their text from textOf(), so a change there moves
// input and expectation together. The later tests write their own scores for cases the table can't
// express: characters wider than one unit, lyrics with their larger limit, and a huge title.
struct Kind {
    const char* what; // as the notice names it
    qsizetype length; // characters a GP5 file keeps
    // Finds the text in the built document, where the key can differ from the notice's name:
    // "tabber" is read from "tab" and "tempo texts" from "tempoName".
    std::function<std::string(const Json&)> read;
};

// at() and get() throw on a missing key or a value that is not a string, so a lost text fails the
// test instead of passing as an empty one.
std::string songText(const Json& doc, const char* key)
{
    return doc.at("song").at(key).get<std::string>();
}

const std::vector<Kind>& kinds()
{
    // The row order is not that of the notice: beat texts stand before chord names here, while the
    // expected notice names chord names first.
    static const std::vector<Kind> table = {
        {"title", 255, [](const Json& d) { return songText(d, "title"); }},
        {"subtitle", 255, [](const Json& d) { return songText(d, "subtitle"); }},
        {"artist", 255, [](const Json& d) { return songText(d, "artist"); }},
        {"album", 255, [](const Json& d) { return songText(d, "album"); }},
        {"words", 255, [](const Json& d) { return songText(d, "words"); }},
        {"music", 255, [](const Json& d) { return songText(d, "music"); }},
        {"copyright", 255, [](const Json& d) { return songText(d, "copyright"); }},
        {"tabber", 255, [](const Json& d) { return songText(d, "tab"); }},
        {"instructions", 255, [](const Json& d) { return songText(d, "instructions"); }},
        {"markers", 255,
         [](const Json& d) { return d.at("song").at("measureHeaders").at(0).at("marker").at("title").get<std::string>(); }},
        {"track names", 40, [](const Json& d) { return d.at("song").at("tracks").at(0).at("name").get<std::string>(); }},
        {"beat texts", 255, [](const Json& d) { return beatOf(d, 0, 0, 0, 0).at("text").get<std::string>(); }},
        {"chord names", 22,
         [](const Json& d) { return beatOf(d, 0, 0, 0, 0).at("effect").at("chord").at("name").get<std::string>(); }},
        {"tempo texts", 255, [](const Json& d) { return songText(d, "tempoName"); }},
    };
    return table;
}

// A text of `length` characters for the kind: its name first, so that a
// text that lands in the wrong place shows.
QString textOf(const Kind& kind, qsizetype length)
{
    // The shorter text of a kind is a prefix of its longer one, which lets one function give both
    // input and expected result. For chord names, length 22 gives "chordnames" and 12 x, and
    // length 1022 the same start with 1012 x. A length below that of the name would cut the name
    // itself.
    QString text = QString::fromLatin1(kind.what).remove(QLatin1Char(' '));
    text.resize(length, QLatin1Char('x'));
    return text;
}

// One guitar track of one bar with one beat, every text `extra` characters
// longer than the kind keeps.
GpifWriter withTexts(qsizetype extra)
{
    const auto text = [&](const char* what) {
        for (const Kind& k : kinds())
            if (QLatin1String(k.what) == QLatin1String(what))
                return textOf(k, k.length + extra).toHtmlEscaped();
        // A name that is not in the table gives an empty text, so a misspelt kind shows up as a
        // failed comparison.
        return QString();
    };
    GpifWriter w;
    // One arg() call with all nine texts fills the places in a single pass, so a text is not
    // searched for place markers of its own.
    w.score = QStringLiteral("<Title>%1</Title><SubTitle>%2</SubTitle><Artist>%3</Artist><Album>%4</Album>"
                             "<Words>%5</Words><Music>%6</Music><Copyright>%7</Copyright><Tabber>%8</Tabber>"
                             "<Instructions>%9</Instructions>")
                  .arg(text("title"), text("subtitle"), text("artist"), text("album"), text("words"), text("music"),
                       text("copyright"), text("tabber"), text("instructions"));
    w.masterExtra = QStringLiteral("<Automations><Automation><Type>Tempo</Type><Bar>0</Bar><Position>0</Position>"
                                   "<Value>120 2</Value><Text>%1</Text></Automation></Automations>")
                        .arg(text("tempo texts"));
    // The chord's name belongs to the track's collection, and the beat below refers to it by id 0;
    // the two ids must agree for the name to reach the beat.
    w.track(QStringLiteral("<Name>%1</Name><Properties><Property name=\"Tuning\"><Pitches>40 45 50 55 59 64</Pitches>"
                           "</Property><Property name=\"ChordCollection\"><Items><Item id=\"0\" name=\"%2\"/></Items>"
                           "</Property></Properties>")
                .arg(text("track names"), text("chord names")));
    const int beat = w.beat({w.fretted(0, 3)}, QStringLiteral("<Chord>0</Chord><FreeText>%1</FreeText>").arg(text("beat texts")));
    w.simpleBar({beat}, QStringLiteral("<Section><Text>%1</Text></Section>").arg(text("markers")));
    return w;
}

std::vector<std::string> notices(const Json& doc)
{
    // A document without the key gives an empty list, so tests can compare or count without asking
    // first.
    std::vector<std::string> out;
    if (doc.contains("importNotices"))
        for (const Json& n : doc.at("importNotices"))
            out.push_back(n.get<std::string>());
    return out;
}

TEST(GpifTexts, EachTextIsHeldToTheLengthAGp5FileStores)
{
    // Each text is 1000 characters over its own limit: 1255 for a title, 1040 for a track name,
    // 1022 for a chord name.
    const Json doc = withTexts(1000).build();
    std::string named;
    for (const Kind& k : kinds()) {
        EXPECT_EQ(k.read(doc), textOf(k, k.length).toStdString()) << k.what;
        named += named.empty() ? k.what : std::string(", ") + k.what;
    }
    // In the order the import meets them: the score, markers, tracks, beats, tempos.
    EXPECT_EQ(notices(doc),
              std::vector<std::string>{"Texts longer than a GP5 file can hold were shortened: title, subtitle, "
                                       "artist, album, words, music, copyright, tabber, instructions, markers, "
                                       "track names, chord names, beat texts, tempo texts."});
}

TEST(GpifTexts, TextsThatFitAreKeptWholeWithoutANotice)
{
    // Exactly at the limit, where a cut made one character too early would change the text or
    // raise a notice.
    const Json doc = withTexts(0).build();
    for (const Kind& k : kinds())
        EXPECT_EQ(k.read(doc), textOf(k, k.length).toStdString()) << k.what;
    EXPECT_TRUE(notices(doc).empty());
}

TEST(GpifTexts, TextsAreCutBetweenCharacters)
{
    // With 254 characters in front, the next character is the 255th and last that fits, whatever
    // its width.
    const QString a254(254, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    struct Case {
        QString title;
        std::string kept;
        bool shortened;
    };
    // The limit counts characters, not UTF-16 units or UTF-8 bytes. The first title has 256 units
    // but 255 characters and stays whole. In the last one the b is the 255th character, so the
    // pair after it goes entirely and no half of it is left.
    const Case cases[] = {
        {a254 + smile, (a254 + smile).toStdString(), false},
        {a254 + smile + QLatin1Char('b'), (a254 + smile).toStdString(), true},
        {a254 + QString::fromUtf8("\xC3\xA9\xC3\xA9"), (a254 + QString::fromUtf8("\xC3\xA9")).toStdString(), true},
        {a254 + QLatin1Char('b') + smile, (a254 + QLatin1Char('b')).toStdString(), true},
    };
    for (const Case& c : cases) {
        GpifWriter w;
        w.score = QStringLiteral("<Title>%1</Title>").arg(c.title);
        w.guitar();
        w.simpleBar({w.beat({w.fretted(0, 3)})});
        const Json doc = w.build();
        EXPECT_EQ(doc.at("song").at("title"), c.kept) << c.title.size();
        EXPECT_EQ(notices(doc).size(), c.shortened ? 1u : 0u) << c.title.size();
    }
}

TEST(GpifTexts, LyricsKeepWhatTheGp5WriterStoresForThem)
{
    // Lyrics have a four-byte length in GP5: they keep up to 1 MiB of characters.
    for (const qsizetype length : {qsizetype(300), qsizetype(1048576), qsizetype(1048577)}) {
        // 300 shows that the limit of 255 does not apply here, 1048576 is the longest text kept
        // whole, and 1048577 loses one character and raises the notice. The letter takes one byte,
        // so size() below counts characters.
        GpifWriter w;
        w.guitar(QStringLiteral("<Lyrics><Line><Text>%1</Text></Line></Lyrics>").arg(QString(length, QLatin1Char('l'))));
        w.simpleBar({w.beat({w.fretted(0, 3)})});
        const Json doc = w.build();
        const std::string kept = doc.at("song").at("lyrics").at("lines").at(0).at("lyrics").get<std::string>();
        EXPECT_EQ(kept.size(), std::size_t(std::min<qsizetype>(length, 1048576))) << length;
        EXPECT_EQ(notices(doc).size(), length > 1048576 ? 1u : 0u) << length;
    }
}

TEST(GpifTexts, ATitleOfSixtyMillionCharactersKeepsItsFirst255)
{
    GpifWriter w;
    w.score = QStringLiteral("<Title>%1</Title>").arg(QString(60000000, QLatin1Char('t')));
    w.guitar();
    w.simpleBar({w.beat({w.fretted(0, 3)})});
    const Json doc = w.build();
    EXPECT_EQ(doc.at("song").at("title"), std::string(255, 't'));
    EXPECT_EQ(notices(doc), std::vector<std::string>{"Texts longer than a GP5 file can hold were shortened: title."});
}

} // namespace
