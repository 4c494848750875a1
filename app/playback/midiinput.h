#pragma once

// The MIDI keyboard input: the input port, its 10 ms poll and the collection
// of notes struck together into one chord for note entry.

#include "playback/output.h"
#include "score/cursor.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavlo::midi {

class MidiInput : public QObject {
    Q_OBJECT

public:
    struct Note {
        int key = 0;
        int velocity = 0;
        int channel = 0;
    };
    // The chord being collected: at most 16 notes, whether more came, and
    // the cursor and its tick when its first note came.
    struct Chord {
        std::vector<Note> notes;
        bool overflow = false;
        tavlo::Cursor cursor;
        std::int64_t tick = 0;
    };
    // What the editor says when note-ons arrive: whether it takes notes now,
    // where its cursor stands and how long a chord stays open (ms, 0..300).
    struct Reception {
        bool accepting = false;
        tavlo::Cursor cursor;
        std::int64_t tick = 0;
        int chordWindowMs = 0;
    };

    explicit MidiInput(QObject* parent = nullptr);
    ~MidiInput() override;

    // Set by the owner. `reception` is asked on every poll that brought
    // note-ons; `feed` may supply the messages instead of the port (it fills
    // `messages` and returns true).
    std::function<Reception()> reception;
    std::function<bool(std::vector<std::uint32_t>& messages)> feed;

    // Starts the 10 ms poll.
    void start();
    // Stops the poll and the chord window, closes the port and drops the chord.
    void shutdown();

    // Connects the input from the port named `wanted` (none when empty),
    // dropping the chord under way; `ports` is asked only when the device
    // changes. Returns the text to show when the device is missing or does
    // not open (the input then stays closed), else an empty string.
    QString open(const QString& wanted, const std::function<std::vector<PortInfo>()>& ports);
    void close();
    bool isOpen() const;
    // The device the open input is connected from (empty when closed).
    QString device() const;

    // Reads the waiting messages and collects their note-ons. A failing read
    // drops the chord and reports inputFailed.
    void poll();
    // Collects the note-ons of `messages` into the chord and (re)starts the
    // chord window; nothing while the editor does not take notes.
    void collect(const std::vector<std::uint32_t>& messages);

    // The chord under way, and the same handed over (the collection starts afresh).
    Chord chord() const;
    Chord takeChord();
    // Replaces the chord under way.
    void setChord(Chord chord);

    QTimer& chordTimer() { return chordWindow; }
    const QTimer& pollTimer() const { return pollClock; }

signals:
    // The chord window closed: the collected notes wait in takeChord().
    void chordComplete();
    // A read from the port failed ("MIDI input error: ...").
    void inputFailed(const QString& text);

private:
    void dropChord();

    std::unique_ptr<AlsaPort> port;
    QString connectedDevice;
    mutable std::mutex mutex;  // guards `port` and `pending`
    Chord pending;
    QTimer pollClock;
    QTimer chordWindow;
};

}  // namespace tavlo::midi
