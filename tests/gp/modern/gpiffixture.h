/*
 * Builds GPIF XML as text and can run it through the parser and the document builder. Rhythms,
 * notes, beats, voices and bars each go into their own list, and the index in that list is the id
 * a method returns. A test therefore works from the bottom up, passing note ids to a beat, beat
 * ids to a voice, voice ids to a bar and bar ids to a master bar. xml() joins the lists into one
 * document, and build() hands that text to parseGpif and then buildGpifDocument. References are
 * written as given, with no check that the id exists.
 */
#pragma once

// A small GPIF document writer for the converter tests: ids are handed out
// in order, every collection is written only when it holds something.

#include "gp/modern/gpif.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace tavlo::test {

class GpifWriter {
public:
    // A null string leaves <GPVersion> out, while an empty but non-null one still writes an empty
    // element.
    QString version = QStringLiteral("7");
    QString score;        // inner XML of <Score>
    QString masterExtra;  // extra XML inside <MasterTrack>
    QString trackIds;     // text of MasterTrack/Tracks; empty: every track in order
    QStringList tracks;   // inner XML of each <Track>
    // Holds whole <MasterBar> elements, unlike `tracks`, which holds inner XML that xml() wraps
    // later.
    QStringList masterBars;

    // A guitar track; `inner` follows its name and properties, `properties`
    // joins the tuning inside its Properties.
    int guitar(const QString& inner = {}, const QString& pitches = QStringLiteral("40 45 50 55 59 64"),
               const QString& properties = {})
    {
        return track(QStringLiteral("<Name>Guitar</Name><Properties><Property name=\"Tuning\"><Pitches>") + pitches +
                     QStringLiteral("</Pitches></Property>") + properties + QStringLiteral("</Properties>") + inner);
    }
    int drums(const QString& inner = {})
    {
        return track(QStringLiteral("<Name>Drums</Name><InstrumentSet><Type>drumKit</Type></InstrumentSet>") + inner);
    }
    int track(const QString& inner)
    {
        // The returned index is the id that xml() writes on the <Track>, because it numbers the
        // list by position.
        tracks.append(inner);
        return int(tracks.size() - 1);
    }

    // Equal rhythms share one element, compared by their inner XML. Asking for "Quarter", "Eighth"
    // and "Quarter" returns 0, 1 and 0, but the same note value with a different `extra` gets a
    // new id.
    int rhythm(const QString& noteValue, const QString& extra = {})
    {
        const QString inner = QStringLiteral("<NoteValue>") + noteValue + QStringLiteral("</NoteValue>") + extra;
        const auto found = rhythmIds_.find(inner);
        if (found != rhythmIds_.end())
            return found->second;
        const int id = add(rhythms_, QStringLiteral("Rhythm"), inner);
        rhythmIds_[inner] = id;
        return id;
    }
    int note(const QString& inner) { return add(notes_, QStringLiteral("Note"), inner); }
    // A note on GPIF string r (0 = lowest) at the fret.
    int fretted(int r, int fret, const QString& extra = {}, const QString& properties = {})
    {
        // `properties` lands inside <Properties> and `extra` after it. Both are joined on after
        // the arg() calls have run, so a percent sign in them is not taken for a placeholder.
        return note(props(QStringLiteral("<Property name=\"String\"><String>%1</String></Property>"
                                         "<Property name=\"Fret\"><Fret>%2</Fret></Property>")
                              .arg(r)
                              .arg(fret) +
                          properties) +
                    extra);
    }
    int midi(int number, const QString& extra = {})
    {
        return note(props(QStringLiteral("<Property name=\"Midi\"><Number>%1</Number></Property>").arg(number)) + extra);
    }
    static QString props(const QString& inner)
    {
        return QStringLiteral("<Properties>") + inner + QStringLiteral("</Properties>");
    }

    // A negative rhythmId stands for a quarter, which rhythm() creates on first use and then
    // reuses. With no note ids the <Notes> element is left out altogether rather than written
    // empty.
    int beat(const std::vector<int>& noteIds, const QString& extra = {}, int rhythmId = -1)
    {
        if (rhythmId < 0)
            rhythmId = rhythm(QStringLiteral("Quarter"));
        QString inner = QStringLiteral("<Rhythm ref=\"%1\"/>").arg(rhythmId);
        if (!noteIds.empty())
            inner += QStringLiteral("<Notes>") + join(noteIds) + QStringLiteral("</Notes>");
        return add(beats_, QStringLiteral("Beat"), inner + extra);
    }
    int voice(const std::vector<int>& beatIds)
    {
        return add(voices_, QStringLiteral("Voice"), QStringLiteral("<Beats>") + join(beatIds) + QStringLiteral("</Beats>"));
    }
    // A bar with the given voice ids (-1 for an empty slot).
    int bar(const std::vector<int>& voiceIds, const QString& extra = {})
    {
        return add(bars_, QStringLiteral("Bar"), QStringLiteral("<Voices>") + join(voiceIds) + QStringLiteral("</Voices>") + extra);
    }
    // A master bar naming one bar per staff (-1 for none).
    void masterBar(const std::vector<int>& barIds, const QString& extra = {})
    {
        masterBars.append(QStringLiteral("<MasterBar>") + extra + QStringLiteral("<Bars>") + join(barIds) +
                          QStringLiteral("</Bars></MasterBar>"));
    }
    // One bar of one voice holding the beats, on a single-staff score.
    void simpleBar(const std::vector<int>& beatIds, const QString& extra = {})
    {
        // Each call adds a new voice and a new bar with four voice slots, the first one filled.
        // The innermost call runs first, so the voice id exists before the bar names it.
        masterBar({bar({voice(beatIds), -1, -1, -1})}, extra);
    }

    // Changes nothing in the writer, so a test can take the XML, add more elements and take it
    // again.
    QByteArray xml() const
    {
        QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><GPIF>");
        if (!version.isNull())
            out += QStringLiteral("<GPVersion>") + version + QStringLiteral("</GPVersion>");
        out += QStringLiteral("<Score>") + score + QStringLiteral("</Score>");
        out += QStringLiteral("<MasterTrack><Tracks>") + trackIds + QStringLiteral("</Tracks>") + masterExtra +
               QStringLiteral("</MasterTrack>");
        out += QStringLiteral("<Tracks>");
        for (qsizetype i = 0; i < tracks.size(); ++i)
            out += QStringLiteral("<Track id=\"%1\">").arg(i) + tracks[i] + QStringLiteral("</Track>");
        out += QStringLiteral("</Tracks><MasterBars>") + masterBars.join(QString()) + QStringLiteral("</MasterBars>");
        out += collection(QStringLiteral("Bars"), bars_) + collection(QStringLiteral("Voices"), voices_) +
               collection(QStringLiteral("Beats"), beats_) + collection(QStringLiteral("Notes"), notes_) +
               collection(QStringLiteral("Rhythms"), rhythms_);
        return (out + QStringLiteral("</GPIF>")).toUtf8();
    }

    // Parses and converts; the context stays available for inspection.
    Json build(gp::GpifContext& context) const
    {
        gp::parseGpif(context, xml(), false);
        Json document = Json::object();
        gp::buildGpifDocument(document, context);
        return document;
    }
    // Drops the context on return, for tests that need just the converted document.
    Json build() const
    {
        gp::GpifContext context;
        return build(context);
    }

    // Ids are separated by single spaces and -1 is written like any other number: {3, -1, -1}
    // becomes "3 -1 -1". An empty list gives an empty string.
    static QString join(const std::vector<int>& ids)
    {
        QStringList parts;
        for (int id : ids)
            parts.append(QString::number(id));
        return parts.join(QLatin1Char(' '));
    }

private:
    static int add(QStringList& list, const QString& tag, const QString& inner)
    {
        // list.size() is read before the append takes effect, so the first element gets id 0, the
        // same value as the index returned below.
        list.append(QStringLiteral("<%1 id=\"%2\">").arg(tag).arg(list.size()) + inner + QStringLiteral("</") + tag +
                    QLatin1Char('>'));
        return int(list.size() - 1);
    }
    static QString collection(const QString& tag, const QStringList& items)
    {
        return items.isEmpty() ? QString() : QLatin1Char('<') + tag + QLatin1Char('>') + items.join(QString()) +
                                                 QStringLiteral("</") + tag + QLatin1Char('>');
    }
    // Each entry is a complete element with its tag and id, so collection() just has to join them.
    QStringList rhythms_, notes_, beats_, voices_, bars_;
    std::map<QString, int> rhythmIds_;
};

// One beat of a converted document.
inline const Json& beatOf(const Json& doc, std::size_t track, std::size_t measure, std::size_t voice,
                          std::size_t beat)
{
    // The indices are zero-based positions in the converted document, not the ids that GpifWriter
    // hands out.
    return doc.at("song").at("tracks").at(track).at("measures").at(measure).at("voices").at(voice).at("beats").at(beat);
}

} // namespace tavlo::test
