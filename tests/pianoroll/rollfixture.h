#pragma once

// A piano-roll canvas over a small typed score: the new-score template
// (tuning 64 59 55 50 45 40, 24 frets, no capo) with a red first track, bars
// and beats added through the document's own records.

#include "edit_documents.h"

#include "model/reader.h"
#include "model/score.h"
#include "pianoroll/pianorollcanvas.h"
#include "model/access.h"
#include "document_paths.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace tavlo::test {

inline Json redDocument(int bars, int tracks = 1)
{
    Json document = documentWith(bars, tracks);
    for (Json& track : tavlo::test::songTracks(document)) {
        track["color"] = Json{{"r", 255}, {"g", 0}, {"b", 0}};
        track["fretCount"] = 24;
    }
    return document;
}

inline Json tiedNote(int string, int fret)
{
    return note(string, fret, 2);
}

struct Roll {
    Json document;
    std::shared_ptr<Score> score;
    PianoRollCanvas canvas;

    explicit Roll(int bars = 1, int tracks = 1) : document(redDocument(bars, tracks)) {}

    Json& beats(int bar, int voice = 0, int track = 0) { return beatsOf(document, track, bar, voice); }
    Json& track(int index = 0) { return tavlo::trackRecord(document, index); }

    // Renumbers the time line, reads the typed score and rebuilds the canvas.
    Roll& build()
    {
        editing::rebuildTimeline(document);
        score = std::make_shared<Score>(Reader::fromDocument(document));
        canvas.score = score.get();
        canvas.rebuildModel();
        return *this;
    }

    const PianoRollNote* find(int pitch, int tick) const
    {
        for (const PianoRollNote& n : canvas.notes)
            if (n.pitch == pitch && n.tick == tick)
                return &n;
        return nullptr;
    }
};

// The colour of one pixel of a widget rendered into an image of its size
// (or of `area` of it).
inline QColor pixelOf(QWidget& widget, QPoint at)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.pixelColor(at);
}

inline std::tuple<int, int, int> rgb(QColor c)
{
    return {c.red(), c.green(), c.blue()};
}

}  // namespace tavlo::test
