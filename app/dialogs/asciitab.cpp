/*
 * Turns the JSON record of one track into fixed-width text, one voice at a time. asciiTabText
 * writes the title and track name, looks for a used second voice and calls renderAsciiTab once or
 * twice. That function builds each bar as one cell string per tablature line and appends the bar
 * to the current AsciiBlock. joinAsciiLines moves a full block to the output and starts a new one,
 * so the lines of a block must grow by equal widths to stay aligned.
 */
#include "dialogs/asciitab.h"

#include "model/score.h"

#include <algorithm>

namespace tavlo {

namespace {

// A number stored as a boolean, an integer or a floating value (truncated);
// an enumeration through its "value" member.
long long numberOf(const Json& value)
{
    // Only one level is unwrapped: {"value": 2} gives 2, and a plain 2 gives the same.
    const Json& v = value.is_object() ? value.at("value") : value;
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_number_float())
        return static_cast<long long>(v.get<double>());
    return v.get<long long>();  // throws for anything but a number
}

// The fallback covers a missing key only. A key that is present but null still reaches numberOf
// and throws.
long long numberAt(const Json& object, const char* key, long long fallback)
{
    auto it = object.find(key);
    return it == object.end() ? fallback : numberOf(*it);
}

QString stringOf(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

void resetBlock(AsciiBlock& block, int strings)
{
    block.strings.clear();
    for (int i = 1; i <= strings; ++i)
        block.strings << QString::number(i) + QLatin1Char('|');
    // Two spaces match the width of the "1|" prefix, so note values start above the first cell.
    block.rhythm = QStringLiteral("  ");
}

}  // namespace

void joinAsciiLines(AsciiBlock& block, bool rhythm)
{
    if (rhythm)
        block.output += block.rhythm + QLatin1Char('\n');
    for (const QString& line : std::as_const(block.strings))
        block.output += line + QLatin1Char('\n');
    block.output += QLatin1Char('\n');
    // The string count is passed by value before resetBlock clears the list it came from.
    resetBlock(block, static_cast<int>(block.strings.size()));
}

QString renderAsciiTab(const Json& song, int track, int columns, bool rhythm, int voice)
{
    const Json& trackRecord = song.at("tracks").at(static_cast<std::size_t>(track));
    const int stringCount = static_cast<int>(trackRecord.at("strings").size());
    const Json& headers = song.contains("measureHeaders") ? song.at("measureHeaders") : Json::array();
    AsciiBlock block;
    resetBlock(block, stringCount);
    // A line longer than its two-character prefix means that at least one bar has been added. A
    // track without strings never counts as holding one.
    auto blockHoldsBar = [&] { return stringCount > 0 && block.strings[0].size() > 2; };

    for (const Json& measure : trackRecord.at("measures")) {
        const long long headerIndex = numberAt(measure, "headerIndex", 0);
        if (headerIndex >= 0 && headers.is_array() && headerIndex < static_cast<long long>(headers.size())) {
            const Json& header = headers.at(static_cast<std::size_t>(headerIndex));
            auto marker = header.find("marker");
            if (marker != header.end() && marker->is_object()) {
                const QString title = marker->contains("title") ? stringOf(marker->at("title")) : QString();
                if (!title.isEmpty()) {
                    // The bars before a marker are flushed first, so the bracketed title stands
                    // above the bar it belongs to.
                    if (blockHoldsBar())
                        joinAsciiLines(block, rhythm);
                    block.output += QLatin1Char('[') + title + QStringLiteral("]\n");
                }
            }
        }

        const Json& voices = measure.at("voices");
        const Json empty = Json::array();
        // A bar that lacks this voice is treated as one without beats. The named empty array gives
        // the reference something to bind to that lives through the loop body.
        const Json& beats = static_cast<int>(voices.size()) > voice
            ? voices.at(static_cast<std::size_t>(voice)).at("beats") : empty;

        QStringList cells(stringCount);
        QString rhythmCell;
        if (beats.empty()) {
            for (QString& cell : cells)
                cell = QStringLiteral("----");
            rhythmCell = QStringLiteral("    ");
        }
        for (const Json& beat : beats) {
            // A beat is at least three characters wide, and wider when a note needs it: fret 5
            // gives "5--", fret 12 gives "12-" and a three-digit value takes four. Each string and
            // the rhythm line are padded to this width.
            qsizetype width = 3;
            QStringList column(stringCount, QStringLiteral("-"));
            for (const Json& note : beat.at("notes")) {
                const long long type = numberAt(note, "type", 1);
                QString text;
                if (type == 3)
                    text = QStringLiteral("x");
                else if (type == 2)
                    text = QStringLiteral("~");
                else
                    text = QString::number(numberOf(note.at("value")));
                const long long string = numberOf(note.at("string"));
                if (string < 1 || string > stringCount)
                    continue;  // outside the track's strings: not shown
                // When two notes name the same string, the later one is shown.
                column[static_cast<qsizetype>(string - 1)] = text;
                width = std::max(width, text.size() + 1);
            }
            for (int s = 0; s < stringCount; ++s)
                cells[s] += column[s].leftJustified(width, QLatin1Char('-'));
            const Json& duration = beat.at("duration");
            QString value = QString::number(numberOf(duration.at("value")));
            if (duration.contains("isDotted") && duration.at("isDotted").get<bool>())
                value += QLatin1Char('.');
            rhythmCell += value.leftJustified(width, QLatin1Char(' '));
        }

        // The closing "|" is not in the sum, hence ">=". At 80 columns a line of 60 takes a
        // 19-character bar and ends at exactly 80; a 20-character bar starts a new block. Without
        // the blockHoldsBar test an overwide first bar would flush an empty block.
        if (stringCount > 0 && block.strings[0].size() + cells[0].size() >= columns && blockHoldsBar())
            joinAsciiLines(block, rhythm);
        for (int s = 0; s < stringCount; ++s)
            block.strings[s] += cells[s] + QLatin1Char('|');
        // The extra space stands under the "|" that closes the bar on the string lines.
        block.rhythm += rhythmCell + QLatin1Char(' ');
    }
    // The last bar is still in the block when the loop ends. A track without measures gives the
    // bare string prefixes.
    joinAsciiLines(block, rhythm);
    return block.output;
}

QString asciiTabText(const Json& song, int track, int columns, bool rhythm)
{
    const Json& trackRecord = song.at("tracks").at(static_cast<std::size_t>(track));
    const QString title = song.contains("title") ? stringOf(song.at("title")) : QString();
    QString text = title + QLatin1Char('\n') + stringOf(trackRecord.at("name")) +
                   QStringLiteral("\n\n");
    bool secondVoice = false;
    for (const Json& measure : trackRecord.at("measures")) {
        const Json& voices = measure.at("voices");
        if (voices.size() < 2)
            continue;
        for (const Json& beat : voices.at(1).at("beats"))
            if (numberAt(beat, "status", 1) != BeatStatus::empty) {
                secondVoice = true;
                break;
            }
        if (secondVoice)
            break;
    }
    if (secondVoice)
        text += QStringLiteral("Voice 1\n");
    // Voice 1 is rendered in either case; the headings appear only when there are two voices to
    // tell apart.
    text += renderAsciiTab(song, track, columns, rhythm, 0);
    if (secondVoice)
        text += QStringLiteral("Voice 2\n") + renderAsciiTab(song, track, columns, rhythm, 1);
    return text;
}

}  // namespace tavlo
