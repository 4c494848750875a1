/*
 * Fills the header and footer templates of a page from the song's JSON, and spreads lyric lines
 * over the beats of a track. headerFooterText() checks an element against a bit mask and passes
 * its template to expandHeaderTemplate(). assignLyrics() cuts each line with splitLyricSyllables()
 * and hands the pieces in order to sung beats. The small JSON readers return empty text or a
 * fallback when a field is missing or has the wrong type.
 */
#include "score/headerfooter.h"

#include "model/score.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tavlo {

namespace {

QString songText(const Json& song, const char* key)
{
    if (!song.is_object())
        return {};
    auto it = song.find(key);
    if (it == song.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

int intValue(const Json& object, const char* key, int fallback)
{
    if (!object.is_object())
        return fallback;
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    // Enumerations are stored as {"$enum": name, "value": n}.
    const Json* value = &*it;
    if (value->is_object()) {
        auto inner = value->find("value");
        if (inner == value->end())
            return fallback;
        value = &*inner;
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (!value->is_number())
        return fallback;
    // Casting a double outside the int range is undefined, so it is clamped first: 3e9 becomes
    // 2147483647. Fractions are cut off, so 2.7 gives 2.
    return static_cast<int>(std::clamp<double>(value->get<double>(), -2147483648.0, 2147483647.0));
}

QString combinedCredit(const Json& song)
{
    const QString words = songText(song, "words");
    const QString music = songText(song, "music");
    if (wordsEqualMusic(song))
        return words;
    if (!words.isEmpty() && !music.isEmpty())
        return words + QStringLiteral(" / ") + music;
    // At most one of the two is set here, so joining them yields that one, or an empty text.
    return words + music;
}

// The position is both the element number and its bit in the "headerAndFooter" mask:
// "wordsAndMusic" is element 6, bit 64. Reordering the keys would change what stored masks mean.
constexpr std::array<const char*, 9> elementKeys{
    "title", "subtitle", "artist", "album", "words", "music", "wordsAndMusic", "copyright", "pageNumber"};

}  // namespace

// Ignores case and outer spaces. Two empty credits do not count as equal.
bool wordsEqualMusic(const Json& song)
{
    const QString words = songText(song, "words").trimmed();
    const QString music = songText(song, "music").trimmed();
    return !words.isEmpty() && words.compare(music, Qt::CaseInsensitive) == 0;
}

QString expandHeaderTemplate(const Json& song, const QString& text, int page, int pages)
{
    struct Field {
        const char* placeholder;
        QString value;
        bool isField;
    };
    const QString credit = combinedCredit(song);
    const std::array<Field, 11> fields{{
        {"%TITLE%", songText(song, "title"), true},
        {"%SUBTITLE%", songText(song, "subtitle"), true},
        {"%ARTIST%", songText(song, "artist"), true},
        {"%ALBUM%", songText(song, "album"), true},
        {"%WORDS%", songText(song, "words"), true},
        {"%MUSIC%", songText(song, "music"), true},
        {"%COPYRIGHT%", songText(song, "copyright"), true},
        {"%WORDSMUSIC%", credit, true},
        {"%WORDSANDMUSIC%", credit, true},
        {"%N%", QString::number(page), false},
        {"%P%", QString::number(pages), false},
    }};
    // One pass from left to right: inserted values are never scanned again,
    // so a title reading "%ARTIST%" stays as it is.
    QString result;
    result.reserve(text.size());
    bool found = false;
    bool anyValue = false;
    qsizetype i = 0;
    while (i < text.size()) {
        const Field* match = nullptr;
        if (text[i] == QLatin1Char('%')) {
            for (const Field& f : fields) {
                const QLatin1String placeholder(f.placeholder);
                // Placeholders match in any case. A percent sign that starts none of them is
                // copied as ordinary text.
                if (QStringView(text).mid(i, placeholder.size()).compare(placeholder, Qt::CaseInsensitive) == 0) {
                    match = &f;
                    break;
                }
            }
        }
        if (!match) {
            result += text[i++];
            continue;
        }
        if (match->isField) {
            found = true;
            anyValue = anyValue || !match->value.isEmpty();
        }
        result += match->value;
        i += static_cast<qsizetype>(std::strlen(match->placeholder));
    }
    // A template whose song fields are all empty disappears with its fixed text: "Words: %WORDS%"
    // gives nothing when there are no words. Page numbers do not count as fields, so "Page %N%"
    // stays.
    if (found && !anyValue)
        return {};
    return result.trimmed();
}

QString headerFooterText(const Json& song, int element, int page, int pages)
{
    const Json& setup = song.at("pageSetup");
    if (!setup.is_object())
        (void)setup.at("headerAndFooter");  // the JSON library's type error
    // The range check must come before the shift below, which is undefined for a negative count.
    if (element < 0 || element >= static_cast<int>(elementKeys.size()))
        return {};
    // The default 511 has the lowest nine bits set, one for each element key.
    const int mask = intValue(setup, "headerAndFooter", 511);
    if (!(mask & (1 << element)))
        return {};
    const bool same = wordsEqualMusic(song);
    if (element == 6 && !same)
        return {};
    // Separate words and music lines give way to the combined line only if that line is enabled
    // and yields text; otherwise the credit would vanish. The page numbers 1, 1 merely serve this
    // test.
    if ((element == 4 || element == 5) && same && (mask & (1 << 6))
        && !expandHeaderTemplate(song, songText(setup, "wordsAndMusic"), 1, 1).isEmpty())
        return {};
    return expandHeaderTemplate(song, songText(setup, elementKeys[static_cast<std::size_t>(element)]), page, pages);
}

// Spaces and hyphens end a syllable, the hyphen staying with it, while a plus becomes a space
// inside it. Bracketed text is dropped: "Hel-lo [x] a+b" gives "Hel-", "lo", "a b". An unclosed
// bracket drops the rest, and a stray closing one is kept as text.
QStringList splitLyricSyllables(const QString& text)
{
    QStringList syllables;
    QString current;
    int depth = 0;
    auto flush = [&] {
        if (!current.isEmpty())
            syllables.append(current);
        current.clear();
    };
    for (const QChar ch : text) {
        if (ch == QLatin1Char('[')) {
            flush();
            ++depth;
        } else if (ch == QLatin1Char(']') && depth > 0) {
            --depth;
        } else if (depth > 0) {
            continue;
        } else if (ch == QLatin1Char('+')) {
            current += QLatin1Char(' ');
        } else if (ch == QLatin1Char('-')) {
            current += ch;
            flush();
        } else if (ch.isSpace()) {
            flush();
        } else {
            current += ch;
        }
    }
    flush();
    return syllables;
}

LyricSyllables assignLyrics(const Score& score)
{
    LyricSyllables result;
    const Json& document = score.document;
    if (!document.is_object())
        return result;
    auto songIt = document.find("song");
    if (songIt == document.end() || !songIt->is_object())
        return result;
    auto lyricsIt = songIt->find("lyrics");
    if (lyricsIt == songIt->end() || !lyricsIt->is_object())
        return result;
    // The stored track number starts at 1, so a missing or zero choice becomes -1 and yields no
    // lyrics.
    const int track = intValue(*lyricsIt, "trackChoice", 0) - 1;
    if (track < 0 || track >= static_cast<int>(score.tracks.size()))
        return result;
    auto linesIt = lyricsIt->find("lines");
    if (linesIt == lyricsIt->end() || !linesIt->is_array())
        return result;
    const Track& t = score.tracks[static_cast<std::size_t>(track)];
    int lineIndex = 0;
    for (const Json& line : *linesIt) {
        // Taken before any continue, so a skipped line still uses up its number and later lines
        // keep their row.
        const int i = lineIndex++;
        const QStringList syllables = splitLyricSyllables(songText(line, "lyrics"));
        const int firstBar = std::max(intValue(line, "startingMeasure", 1) - 1, 0);
        if (firstBar >= static_cast<int>(t.bars.size()))
            continue;
        qsizetype next = 0;
        for (std::size_t b = static_cast<std::size_t>(firstBar); b < t.bars.size() && next < syllables.size(); ++b) {
            for (const Beat& beat : t.bars[b].beats) {
                if (next >= syllables.size())
                    break;
                if (beat.voice != 0 || beat.status != 1)
                    continue;
                // A beat without notes, or with only notes of type 2, takes no syllable; the next
                // one waits for a later beat.
                const bool sung = std::any_of(beat.notes.begin(), beat.notes.end(),
                                              [](const Note& n) { return n.type != 2; });
                if (!sung)
                    continue;
                QStringList& entry = result[track][beat.start];
                // Pads with empty strings so that the index is the line number: if only the third
                // line reaches a beat, its entry is "", "", syllable.
                while (entry.size() <= i)
                    entry.append(QString());
                entry[i] = syllables[next++];
            }
        }
    }
    return result;
}

}  // namespace tavlo
