#pragma once

#include "model/json.h"

#include <QString>
#include <QStringList>

#include <map>

namespace tavlo {

struct Score;

// Lyric syllables per track: beat start tick -> entry i = syllable of line i.
using LyricSyllables = std::map<int, std::map<int, QStringList>>;

// The text of one header or footer element (0 title, 1 subtitle, 2 artist,
// 3 album, 4 words, 5 music, 6 words and music, 7 copyright, 8 page number)
// for page `page` of `pages`; empty when the element is not printed.
// Throws the JSON library's error when the song has no "pageSetup" object.
QString headerFooterText(const Json& song, int element, int page, int pages);

// True when the trimmed "words" and "music" are equal ignoring case and not empty.
bool wordsEqualMusic(const Json& song);

// A header template with its field placeholders and %N% / %P% expanded.
QString expandHeaderTemplate(const Json& song, const QString& text, int page, int pages);

// Splits a lyrics text into syllables ("+" joins words, "-" ends a syllable,
// bracketed text is a comment).
QStringList splitLyricSyllables(const QString& text);

// Assigns the song's lyric lines to the sung beats of the lyrics track.
LyricSyllables assignLyrics(const Score& score);

}  // namespace tavlo
