/*
 * Plays a sequence on a worker thread that sleeps until the next message is due. The owner's calls
 * on Player leave requests in fields under its mutex and wake the thread; PlayerRun takes them
 * over between batches in mainLoop and does the longer work unlocked. A schedule pairs a tempo map
 * with event times in milliseconds, and `origin` ties those times to the steady clock, so each
 * jump must set it anew. In a loop, the schedule of the following pass is prepared ahead and
 * swapped in by wrap. Messages reach the outputs through PlaybackBooks, which belongs to the
 * worker once it runs.
 */
#include "playback/player.h"

#include "score/mixtimeline.h"
#include "playback/schedule.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace tavlo::midi {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point timeAt(std::int64_t ns)
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

std::int64_t msToNs(double ms) { return std::int64_t(std::llround(ms * 1e6)); }

// Longest sleep of mainLoop while messages are still to come, so the published position keeps
// moving through long rests.
constexpr std::int64_t tenMs = 10'000'000;
// mainLoop prepares the next pass when the coming message is further away than this, to keep the
// work from delaying it.
constexpr std::int64_t slackNs = 35'000'000;
// Events sent in one go before mainLoop looks at the requests again, even when more are due at the
// same time.
constexpr int batchLimit = 64;

}  // namespace

// One playback run on the player's worker thread: the clock, the schedule
// and the requests; the books decide what each message does.
class PlayerRun {
public:
    PlayerRun(Player& player, Sequence&& sequence, std::array<int, 4> ports, std::int64_t startTick,
              std::array<int, 4> delays, bool metronome, std::vector<bool>&& audible);
    void run();

private:
    // Event times for one stretch of playing: `window` lists event indexes with their milliseconds
    // under `map`, built for playing from tick `base`.
    struct Schedule {
        std::int64_t base = 0;
        TempoMap map;
        Window window;
    };

    bool openOutputs();
    bool start();
    void mainLoop();
    void end();

    bool waitUntil(std::int64_t ns);  // false when stopped or failed
    double ms(std::int64_t tick) const { return tempoMapMilliseconds(current.map, tick); }
    void rebuild(std::int64_t base);
    void prepareNext();
    void dispatchBatch(Schedule& schedule, std::size_t& index, int pass);
    void wrap();
    void restartAt(std::int64_t tick);
    void publish(std::int64_t tick);
    template <typename Which>
    void noteOffsWhere(Which&& which);
    void startHeldNotes();
    void restamp();

    void switchMetronome(std::unique_lock<std::mutex>& lock);
    void takeAudible(std::unique_lock<std::mutex>& lock);
    void takeSeamless(std::unique_lock<std::mutex>& lock);
    void takeReplacementOrSeek(std::unique_lock<std::mutex>& lock);
    bool anyRequest() const;

    Player& player;
    Sequence sequence;
    std::array<int, 4> ports;
    std::int64_t startTick;
    std::array<int, 4> delays;
    int lead = 0;
    PlaybackBooks books;
    // What the thread takes over from the owner, held here so that taking
    // it under the mutex only moves pointers and the previous contents are
    // freed outside the lock.
    LiveMap takenLive;
    std::optional<Sequence> takenSequence;
    std::optional<std::vector<bool>> takenAudible;
    PositionState positionScratch;

    Schedule current;
    std::size_t index = 0;
    Schedule next;
    // `next` holds the schedule of pass + 1. While this is false, wrap has to build a schedule
    // itself.
    bool nextPrepared = false;
    // First entry of `next` not yet sent. It is above 0 before the wrap when messages of the
    // coming pass had to go out early.
    std::size_t nextIndex = 0;
    double nextLoopStartMs = 0.0;
    // The loop-start state already went out ahead of such early messages, so wrap must not send it
    // again.
    bool nextStateSent = false;

    std::int64_t origin = 0;  // steady-clock ns of scheduled time 0, before the lead
    int pass = 0;
    std::int64_t position = 0;
    // While `catchingUp` is set, the reported position is held at this tick or later, because the
    // clock can still be behind it after a jump.
    std::int64_t catchUpTick = 0;
    bool catchingUp = true;
};

// Runs on the thread that calls play, before the worker exists, so the tables get their storage
// here and not while notes are playing.
PlayerRun::PlayerRun(Player& player, Sequence&& sequence, std::array<int, 4> ports, std::int64_t startTick,
                     std::array<int, 4> delays, bool metronome, std::vector<bool>&& audible)
    : player(player),
      sequence(std::move(sequence)),
      ports(ports),
      startTick(startTick),
      delays(clampDelays(delays)),
      books({nullptr, nullptr, nullptr, nullptr}, ports, [this](int code) {
          // A failed send ends up here and takes the mutex, which is not recursive. books.send
          // must therefore not be called while this thread holds it.
          std::lock_guard<std::mutex> lock(this->player.mutex);
          this->player.errorText = midiErrorText(code);
      })
{
    books.metronome = metronome;
    books.audible = std::move(audible);
    books.reserveTables();
    takenLive.reserve(256);
    positionScratch.channels.reserve(4096);
    positionScratch.held.reserve(4096);
    // Counting starts at the passes the trainer has already done, because speedPercentAt derives
    // the speed from the same count.
    pass = this->sequence.trainerPasses;
    // `baseTempo` keeps the unscaled tempos, from which wrap computes the speed of each trainer
    // pass.
    if (this->sequence.baseTempo.empty())
        this->sequence.baseTempo = this->sequence.tempo;
    // A loop without length would wrap for ever.
    if (this->sequence.loop && this->sequence.loopEnd <= this->sequence.loopStart)
        this->sequence.loop = false;
}

void PlayerRun::run()
{
    // end runs after a failed or stopped start too, since it is what clears `running`.
    if (openOutputs() && start())
        mainLoop();
    end();
}

bool PlayerRun::openOutputs()
{
    // The player owns the connections and the books borrow these pointers, so the connections must
    // outlive the run.
    std::array<OutputConnection*, 4> raw{};
    for (size_t k = 0; k < 4; ++k) {
        player.outputs[k].reset();
        // A slot without a port stays null, and the books drop its messages without an error.
        if (ports[k] < 0)
            continue;
        int error = 0;
        player.outputs[k] = openOutput(ports[k], error, {});
        if (!player.outputs[k]) {
            std::lock_guard<std::mutex> lock(player.mutex);
            player.errorText = midiErrorText(error);
            return false;
        }
        raw[k] = player.outputs[k].get();
    }
    books.setOutputs(raw);
    return true;
}

bool PlayerRun::start()
{
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        if (player.stopRequested)
            return false;
        // A seek that came before the start simply moves the start. With a replacement pending it
        // is left for mainLoop, because the target has to be clamped to the new sequence.
        if (player.seekRequested && !player.pendingReplacement) {
            startTick = std::clamp<std::int64_t>(player.seekTarget, 0, std::max<std::int64_t>(0, sequence.endTick));
            player.seekRequested = false;
        }
    }
    lead = leadOf(delays, ports);
    rebuild(startTick);
    books.computeLoopStartState(sequence);
    if (sequence.loop) {
        prepareNext();
        // Wraps swap the two schedules and copy one into the other.
        for (Schedule* s : {&current, &next}) {
            s->window.reserve(sequence.eventList().size());
            s->map.reserve(std::max(current.map.size(), next.map.size()));
        }
    }
    // From here on end resets the outputs, also when the count-in is stopped.
    player.started.store(true);

    if (sequence.countInBeats > 0) {
        const CountIn plan = countInPlan(sequence, startTick, lead);
        // `metronomePort` counts from 1; a value outside 1 to 4 is pulled in, so 0 gives slot 0
        // and 9 gives slot 3.
        const int port = std::clamp(sequence.metronomePort, 1, 4) - 1;
        // All click times are measured from this one moment, so late wake-ups do not add up over
        // the count-in.
        const std::int64_t t0 = nowNs();
        for (std::size_t k = 0; k < plan.clicks.size(); ++k) {
            if (!waitUntil(t0 + msToNs(plan.clicks[k].first)))
                return false;
            const int key = sequence.clickKeys[k == 0 ? 0 : 1] & 0x7F;
            const int velocity = sequence.clickVelocities[k == 0 ? 0 : 1] & 0x7F;
            // Status 0x99 is a note-on on channel 10, the percussion channel of General MIDI.
            // Track -2 marks clicks, which the audible mask does not touch.
            books.send(packMessage(0x99, key, velocity, port), -2);
            if (!waitUntil(t0 + msToNs(plan.clicks[k].second)))
                return false;
            books.send(packMessage(0x89, key, 0, port), -2);
        }
        if (!waitUntil(t0 + msToNs(plan.length)))
            return false;

        const int p = sequence.metronomePort - 1;
        // With the metronome off, the click port may have served the count-in alone. It is
        // silenced and announced in `releasedSlot` if no other slot shares its output and no
        // audible track plays on it.
        if (!books.metronome && p >= 0 && p <= 3 && ports[size_t(p)] >= 0) {
            bool shared = false;
            for (size_t k = 0; k < 4; ++k)
                shared = shared || (int(k) != p && ports[k] == ports[size_t(p)]);
            bool used = false;
            for (size_t t = 0; t < sequence.trackPorts.size(); ++t)
                used = used || (sequence.trackPorts[t] == sequence.metronomePort && books.isAudible(int(t)));
            if (!shared && !used) {
                std::lock_guard<std::mutex> lock(player.mutex);
                // A metronome switched on during the count-in still needs the port, so the check
                // and the release happen under one lock.
                if (!(player.metronomeChanged && player.metronome)) {
                    books.silencedPort = p;
                    player.releasedSlot.store(p);
                }
            }
        }
    }

    // Places the start tick relative to the present moment. With lead 0 and a start tick at 2000
    // ms, `origin` lies two seconds in the past and the elapsed time begins at 2000.
    origin = nowNs() + msToNs(lead - ms(startTick));
    player.originNanoseconds.store(origin + msToNs(lead));
    catchUpTick = startTick;
    catchingUp = true;
    position = startTick;
    bool sendState = false;
    {
        std::lock_guard<std::mutex> lock(player.mutex);
        // A seek made during the count-in sends its own state from mainLoop. Storing the old start
        // here would also overwrite the position that seekIfRunning has shown.
        if (!player.seekRequested && !player.stopRequested) {
            player.position.store(startTick);
            sendState = startTick > 0;
        }
    }
    if (sendState) {
        PositionState& state = positionScratch;
        books.stateInto(sequence, startTick, state);
        books.resend(state.channels, false);
        // Without a loop, notes that began before the start tick and are still held are struck
        // now; in a loop they are left out.
        if (!sequence.loop) {
            books.held = state.held;
            for (const auto& [id, m] : books.held) {
                books.stamps[id] = pass;
                books.send(m, id.first);
            }
        }
    }
    return !books.error;
}

bool PlayerRun::waitUntil(std::int64_t ns)
{
    std::unique_lock<std::mutex> lock(player.mutex);
    // Requests other than a stop wake the thread, but the predicate sends it back to sleep. During
    // the count-in they therefore stay pending until mainLoop.
    player.wake.wait_until(lock, timeAt(ns), [&] { return player.stopRequested; });
    return !player.stopRequested && !books.error;
}

void PlayerRun::rebuild(std::int64_t base)
{
    current.base = base;
    // wrap writes the trainer's speed into `sequence.tempo` itself, so scaling it here again would
    // apply the percentage twice.
    current.map = tempoMap(sequence.tempo, 100);
    current.window = buildWindow(sequence, current.map, base, delays);
    index = 0;
}

void PlayerRun::prepareNext()
{
    const int now = speedPercentAt(sequence, pass);
    const int following = speedPercentAt(sequence, pass + 1);
    // A new window is built when the current one starts elsewhere, as in the first pass of a run
    // begun before the loop. If the speed alone changes, say from 50 to 60 percent, the present
    // window is copied and retimed. Otherwise a plain copy will do.
    if (sequence.loopStart != current.base || (sequence.speedTrainer && following != now)) {
        Schedule s;
        s.base = sequence.loopStart;
        s.map = tempoMap(sequence.baseTempo, sequence.speedTrainer ? following : 100);
        if (sequence.loopStart == current.base) {
            s.window = current.window;
            retime(s.window, sequence, s.map, delays);
        } else {
            s.window = buildWindow(sequence, s.map, sequence.loopStart, delays);
        }
        next = std::move(s);
    } else {
        next = current;
    }
    nextLoopStartMs = tempoMapMilliseconds(next.map, sequence.loopStart);
    nextIndex = 0;
    nextPrepared = true;
    nextStateSent = false;
}

void PlayerRun::dispatchBatch(Schedule& schedule, std::size_t& at, int passNumber)
{
    const std::vector<Event>& events = sequence.eventList();
    const double time = schedule.window[at].milliseconds;
    // Sends the entries that share the first one's time and leaves `at` on the first unsent entry.
    // Of 100 simultaneous events 64 go out, then the requests get a look, then the other 36
    // follow.
    for (int n = 0; n < batchLimit && at < schedule.window.size() && schedule.window[at].milliseconds == time
                    && !books.error;
         ++n, ++at)
        books.dispatch(sequence, events[schedule.window[at].index], passNumber);
}

template <typename Which>
void PlayerRun::noteOffsWhere(Which&& which)
{
    // send erases from `sounding`, so the walk needs a copy. `held` is left alone: a caller that
    // wants the notes gone for good must erase them there too.
    books.soundingCopy = books.sounding;
    for (const auto& [id, m] : books.soundingCopy)
        if (which(id))
            books.send(noteOffOf(m), id.first);
}

void PlayerRun::startHeldNotes()
{
    // Iterating `held` directly is possible because send does not change it. Notes of muted tracks
    // are dropped by send.
    for (const auto& [id, m] : books.held)
        if (!books.sounding.count(id))
            books.send(m, id.first);
}

void PlayerRun::restamp()
{
    // Early messages may have left stamps of the next pass, and dispatch would then ignore
    // note-offs after a jump. The held notes alone get a stamp again, for the current pass.
    books.stamps.clear();
    for (const auto& [id, m] : books.held)
        books.stamps[id] = pass;
}

void PlayerRun::publish(std::int64_t tick)
{
    position = tick;
    catchUpTick = tick;
    catchingUp = true;
    player.position.store(tick);
}

void PlayerRun::wrap()
{
    const int following = pass + 1;
    // Must be read before the swap below, while `current` still has the map of the ending pass.
    const double loopEndMs = ms(sequence.loopEnd);
    books.soundingCopy = books.sounding;
    // Notes of the ending pass stop here. Notes stamped with the following pass were started early
    // for it and sound on.
    for (const auto& [id, m] : books.soundingCopy) {
        auto stamp = books.stamps.find(id);
        if (stamp == books.stamps.end() || stamp->second < following) {
            books.send(noteOffOf(m), id.first);
            books.stamps.erase(id);
            books.held.erase(id);
        }
    }
    // Notes that are not sounding, such as muted ones, can have old stamps too.
    books.stamps.eraseIf([&](const auto& s) { return s.second < following; });
    const int before = speedPercentAt(sequence, sequence.trainerPasses);
    ++sequence.trainerPasses;
    const int after = speedPercentAt(sequence, sequence.trainerPasses);
    if (after != before) {
        // Scaling starts from the base tempo each time, so percentages and rounding do not pile
        // up: 120 bpm gives 60 at 50 percent and then 72 at 60 percent, not 36.
        sequence.tempo = sequence.baseTempo;
        for (TempoPoint& p : sequence.tempo)
            p.bpm = std::max(1, int(std::llround(p.bpm * double(after) / 100.0)));
    }
    pass = following;
    player.speedTrainerPercent.store(after);
    player.loopPass.store(pass);
    if (!nextStateSent)
        books.resend(books.loopStartState, true);
    double loopStartMs = 0.0;
    if (nextPrepared) {
        // Swapping keeps the storage of both schedules for later passes. `nextIndex` skips the
        // entries that were sent early.
        std::swap(current, next);
        index = nextIndex;
        loopStartMs = nextLoopStartMs;
    } else {
        rebuild(sequence.loopStart);
        loopStartMs = ms(sequence.loopStart);
    }
    // Makes the loop start of the new pass fall on the loop end of the old one. With the end at
    // 8000 ms and the start at 2000 ms, `origin` moves 6000 ms later.
    origin += msToNs(loopEndMs - loopStartMs);
    player.originNanoseconds.store(origin + msToNs(lead));
    // Events on the loop start are due at this very moment and go out before anything else; the
    // tiny margin absorbs rounding in the times.
    while (index < current.window.size() && current.window[index].milliseconds <= loopStartMs + 0.000001
           && !books.error)
        dispatchBatch(current, index, pass);
    publish(sequence.loopStart);
    nextPrepared = false;
    // At an unchanged speed this is a mere copy, so it is done at once. Retiming or building is
    // left to mainLoop, which waits for a gap.
    if (current.base == sequence.loopStart && speedPercentAt(sequence, pass + 1) == speedPercentAt(sequence, pass))
        prepareNext();
}

bool PlayerRun::anyRequest() const
{
    // Call with the mutex held. A kept-alive player sleeps on this condition after the end, so a
    // new kind of request must be added here or it would not wake the thread.
    return player.stopRequested || player.pendingReplacement || player.pendingSeamless || player.seekRequested
           || player.pendingAudible || player.metronomeChanged || !player.live.empty();
}

void PlayerRun::mainLoop()
{
    std::unique_lock<std::mutex> lock(player.mutex, std::defer_lock);
    // Each turn works out the next due time, publishes the position and then does one thing: take
    // a request, sleep, or send a batch.
    while (!books.error) {
        const double endMs = ms(sequence.endTick);
        double due = index < current.window.size() ? current.window[index].milliseconds : endMs;
        double loopEndMs = 0.0;
        double lookahead = 0.0;
        bool lookaheadLeft = false;
        if (sequence.loop) {
            loopEndMs = ms(sequence.loopEnd);
            due = std::min(due, loopEndMs);
            if (nextPrepared && nextIndex < next.window.size()) {
                lookaheadLeft = true;
                // Translates a time of the next schedule into the current one. An entry at 1990 ms
                // with loop start 2000 and loop end 8000 gives 7990, so it has to go out 10 ms
                // before the wrap.
                lookahead = next.window[nextIndex].milliseconds + loopEndMs - nextLoopStartMs;
                if (lookahead < loopEndMs)
                    due = std::min(due, lookahead);
            }
        }

        lock.lock();
        const std::int64_t now = nowNs();
        const double elapsed = double(now - origin) / 1e6 - lead;
        std::int64_t p = elapsed <= 0 ? 0 : std::clamp<std::int64_t>(tempoMapTick(current.map, elapsed), 0,
                                                                        std::max<std::int64_t>(0, sequence.endTick));
        if (catchingUp) {
            if (p < catchUpTick)
                p = catchUpTick;
            else
                catchingUp = false;
        }
        position = p;
        // While a seek waits, the position may already show its target, and the clock must not
        // pull it back.
        if (!player.seekRequested)
            player.position.store(p);

        if (player.stopRequested)
            break;
        // Every request branch below has to release the lock before it continues, because the next
        // turn locks it again. One request per turn is enough, as the others stay pending.
        if (player.metronomeChanged) {
            switchMetronome(lock);
            continue;
        }
        if (!player.live.empty()) {
            // `takenLive` is empty at this point, so the swap hands the owner an empty table whose
            // storage can be reused.
            takenLive.swap(player.live);
            lock.unlock();
            books.applyLive(sequence, takenLive);
            takenLive.clear();
            continue;
        }
        if (player.pendingAudible) {
            takeAudible(lock);
            continue;
        }
        // If a replacement or a seek waits as well, the branch after this one takes over and
        // discards the seamless sequence.
        if (player.pendingSeamless && !player.pendingReplacement && !player.seekRequested) {
            takeSeamless(lock);
            continue;
        }
        if (player.pendingReplacement || player.seekRequested) {
            takeReplacementOrSeek(lock);
            continue;
        }

        const std::int64_t dueNs = origin + msToNs(due + lead);
        if (now < dueNs) {
            if (sequence.loop && !nextPrepared && dueNs - now > slackNs) {
                lock.unlock();
                prepareNext();
                continue;
            }
            // No predicate is needed: whatever ends the sleep, the next turn checks requests and
            // times afresh.
            player.wake.wait_until(lock, timeAt(std::min(dueNs, now + tenMs)));
            lock.unlock();
            continue;
        }
        // The last event is out and the end tick has been reached, since `due` falls back to the
        // end time once the window is used up.
        if (!sequence.loop && index >= current.window.size()) {
            publish(sequence.endTick);
            if (!player.keepAlive)
                break;
            player.wake.wait(lock, [&] { return anyRequest(); });
            lock.unlock();
            continue;
        }
        lock.unlock();

        if (!sequence.loop) {
            dispatchBatch(current, index, pass);
            continue;
        }
        // Entries at or after the loop end are not played in this pass.
        const bool currentLeft = index < current.window.size() && current.window[index].milliseconds < loopEndMs;
        // Early messages of the coming pass win a tie with the current pass.
        if (lookaheadLeft && lookahead < loopEndMs
            && (!currentLeft || lookahead <= current.window[index].milliseconds)) {
            // The loop-start state has to precede the first early message, or that note would
            // sound with the controllers of the loop's end.
            if (!nextStateSent) {
                books.resend(books.loopStartState, true);
                nextStateSent = true;
            }
            const double time = next.window[nextIndex].milliseconds;
            const std::vector<Event>& events = sequence.eventList();
            // Sent with the coming pass number, so that wrap can tell these notes from the ones it
            // must end.
            for (int n = 0; n < batchLimit && nextIndex < next.window.size()
                            && next.window[nextIndex].milliseconds == time && !books.error;
                 ++n, ++nextIndex)
                books.dispatch(sequence, events[next.window[nextIndex].index], pass + 1);
        } else if (currentLeft) {
            dispatchBatch(current, index, pass);
        } else {
            wrap();
        }
    }
    // A break leaves the loop with the mutex locked, and end would block for ever trying to lock
    // it again.
    if (lock.owns_lock())
        lock.unlock();
}

void PlayerRun::switchMetronome(std::unique_lock<std::mutex>& lock)
{
    const bool on = player.metronome;
    player.metronomeChanged = false;
    lock.unlock();
    // Switching off ends a sounding click at once and forgets it as held, so nothing starts it
    // again.
    if (books.metronome && !on) {
        noteOffsWhere([](const NoteId& id) { return id.first == -2; });
        books.held.eraseIf([](const auto& h) { return h.first.first == -2; });
    }
    // Checkpoints were built with or without the click events and do not fit the other setting.
    if (on != books.metronome)
        books.clearCheckpoints();
    books.metronome = on;
}

void PlayerRun::takeAudible(std::unique_lock<std::mutex>& lock)
{
    takenAudible.swap(player.pendingAudible);
    lock.unlock();
    books.audible.swap(*takenAudible);
    takenAudible.reset();
    // Muted tracks fall silent now, but their notes stay in `held`, so unmuting in the middle of a
    // long note brings it back.
    noteOffsWhere([&](const NoteId& id) {
        return id.first >= 0 && size_t(id.first) < books.audible.size() && !books.audible[size_t(id.first)];
    });
    for (const auto& [id, m] : books.held)
        if (books.isAudible(id.first) && !books.sounding.count(id))
            books.send(m, id.first);
}

void PlayerRun::takeSeamless(std::unique_lock<std::mutex>& lock)
{
    takenSequence.swap(player.pendingSeamless);
    lock.unlock();
    // Sounding notes and controllers are left as they are; the new sequence takes over at the
    // current position without any state being sent.
    std::swap(sequence, *takenSequence);
    takenSequence.reset();
    if (sequence.baseTempo.empty())
        sequence.baseTempo = sequence.tempo;
    const std::int64_t at = std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(0, sequence.endTick));
    const std::vector<Event>& events = sequence.eventList();
    // Without click events in the new sequence, no note-off would come for a click that is still
    // sounding.
    if (std::none_of(events.begin(), events.end(), [](const Event& e) { return e.track == -2; })) {
        noteOffsWhere([](const NoteId& id) { return id.first == -2; });
        books.held.eraseIf([](const auto& h) { return h.first.first == -2; });
    }
    // A loop that ends at or before the position could not be played through from here, so
    // playback goes on without it.
    if (sequence.loop && (sequence.loopEnd <= at || sequence.loopEnd <= sequence.loopStart))
        sequence.loop = false;
    books.clearCheckpoints();
    rebuild(0);
    books.computeLoopStartState(sequence);
    nextPrepared = false;
    if (sequence.loop)
        prepareNext();
    restamp();
    const double atMs = ms(at);
    // Entries at exactly `atMs` count as already played; the first later one comes next.
    index = size_t(std::upper_bound(current.window.begin(), current.window.end(), atMs,
                                    [](double t, const WindowEntry& e) { return t < e.milliseconds; })
                   - current.window.begin());
    origin = nowNs() + msToNs(lead - atMs);
    player.originNanoseconds.store(origin + msToNs(lead));
    publish(at);
}

void PlayerRun::takeReplacementOrSeek(std::unique_lock<std::mutex>& lock)
{
    const bool replacement = player.pendingReplacement.has_value();
    if (replacement)
        takenSequence.swap(player.pendingReplacement);
    // Moving the obsolete sequence out under the lock lets it be freed after the unlock, so the
    // owner does not wait for that.
    std::optional<Sequence> dropped;
    dropped.swap(player.pendingSeamless);
    const bool seek = player.seekRequested;
    const std::int64_t target = player.seekTarget;
    player.seekRequested = false;
    lock.unlock();
    dropped.reset();
    if (replacement) {
        books.clearCheckpoints();
        // Live overrides belong to the replaced sequence. A plain seek keeps them.
        books.overrides.clear();
        std::swap(sequence, *takenSequence);
        takenSequence.reset();
        if (sequence.baseTempo.empty())
            sequence.baseTempo = sequence.tempo;
        if (sequence.loop && sequence.loopEnd <= sequence.loopStart)
            sequence.loop = false;
    }
    const std::int64_t at =
        std::clamp<std::int64_t>(seek ? target : position, 0, std::max<std::int64_t>(0, sequence.endTick));
    PositionState& state = positionScratch;
    books.stateInto(sequence, at, state);
    // A seek ends every note and strikes the held ones anew. A replacement in place lets a note
    // ring on if the new sequence holds it here too and its track is audible.
    noteOffsWhere([&](const NoteId& id) {
        return seek || !state.held.count(id) || !books.isAudible(id.first);
    });
    books.resend(state.channels, false);
    books.held = state.held;
    startHeldNotes();
    const bool equalDelays = std::all_of(delays.begin(), delays.end(), [&](int d) { return d == delays[0]; });
    // A plain seek can reuse the window when it reaches back far enough. This takes equal delays
    // on all slots: with different ones, the order by time is not the order by tick, and a single
    // index could not divide played from unplayed entries.
    if (!replacement && !sequence.loop && at >= current.base && equalDelays) {
        const std::vector<Event>& events = sequence.eventList();
        index = size_t(std::find_if(current.window.begin(), current.window.end(),
                                    [&](const WindowEntry& e) { return events[e.index].tick >= at; })
                       - current.window.begin());
    } else {
        rebuild(at);
    }
    books.computeLoopStartState(sequence);
    nextPrepared = false;
    if (sequence.loop)
        prepareNext();
    restamp();
    // The present moment now stands for `at`, apart from the lead.
    origin = nowNs() + msToNs(lead - ms(at));
    player.originNanoseconds.store(origin + msToNs(lead));
    publish(at);
}

void PlayerRun::end()
{
    if (!books.error && player.started.load()) {
        {
            std::unique_lock<std::mutex> lock(player.mutex);
            // Gives the last notes time to fade before the outputs are reset; a stop cuts the wait
            // short.
            if (sequence.tailMs > 0 && !player.stopRequested)
                player.wake.wait_until(lock, timeAt(nowNs() + std::int64_t(sequence.tailMs) * 1'000'000),
                                       [&] { return player.stopRequested; });
        }
        // Bends are centred so that whatever uses the channels next does not start out of tune.
        // The copy is needed because send changes `channels`.
        books.channelsCopy = books.channels;
        for (const auto& [key, m] : books.channelsCopy)
            if ((m & 0xF0) == 0xE0 && !(data1Of(m) == 0 && data2Of(m) == 64))
                books.send((m & 0xFF00000F) | 0xE0 | 64u << 16, -1);
    }
    if (player.started.load()) {
        std::array<OutputConnection*, 4> reset{};
        std::size_t count = 0;
        // Several slots can hold the same connection, which is reset once.
        for (const auto& out : player.outputs)
            if (out && std::find(reset.begin(), reset.begin() + count, out.get()) == reset.begin() + count) {
                reset[count++] = out.get();
                out->reset();
            }
    }
    player.running.store(false);
}

Player::Player(bool keepAlive) : keepAlive(keepAlive) {}

Player::~Player()
{
    // Clearing the callback keeps it from being called while the object is going away.
    stopped = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    running.store(false);
    // The worker uses raw pointers to these connections, so they are closed after the join.
    for (size_t k = 4; k-- > 0;)
        outputs[k].reset();
    if (worker.joinable())
        std::terminate();
}

namespace {

bool allNegative(const std::array<int, 4>& ports)
{
    return std::all_of(ports.begin(), ports.end(), [](int p) { return p < 0; });
}

}  // namespace

void Player::play(Sequence&& sequence, std::array<int, 4> ports, std::int64_t startTick, std::array<int, 4> delays,
                  bool metronomeOn, std::vector<bool>&& audible)
{
    // With no output and no audible mask there is nothing to run, so this amounts to a stop.
    if (audible.empty() && allNegative(ports)) {
        stop();
        return;
    }
    startTick = std::clamp<std::int64_t>(startTick, 0, std::max<std::int64_t>(0, sequence.endTick));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A kept-alive run on the same ports goes on with its outputs open. The new sequence is
        // handed over as a replacement, with a seek so that it starts at `startTick` and not at
        // the present position.
        if (keepAlive && running.load() && !stopRequested && ports == portIds) {
            if (pendingReplacement)
                *pendingReplacement = std::move(sequence);
            else
                pendingReplacement.emplace(std::move(sequence));
            pendingSeamless.reset();
            seekTarget = startTick;
            seekRequested = true;
            metronome = metronomeOn;
            metronomeChanged = true;
            lock.unlock();
            wakeAll();
            return;
        }
    }
    // Joins the old worker, so that the fields below can be set up without a run still using them.
    stop();
    started.store(false);
    releasedSlot.store(-1);
    loopPass.store(sequence.trainerPasses);
    speedTrainerPercent.store(sequence.speedPercent());
    position.store(startTick);
    portIds = ports;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = false;
        // With an empty mask, one left earlier by setAudible stays pending and mainLoop applies
        // it.
        if (!audible.empty())
            pendingAudible.reset();
        errorText.clear();
        pendingReplacement.reset();
        pendingSeamless.reset();
        live.clear();
        metronomeChanged = false;
        seekRequested = false;
    }
    // Set before the thread exists, so that requests made right after play are accepted.
    running.store(true);
    if (worker.joinable())
        std::terminate();
    auto run = std::make_unique<PlayerRun>(*this, std::move(sequence), ports, startTick, delays, metronomeOn,
                                           std::move(audible));
    worker = std::thread([run = std::move(run)] { run->run(); });
}

void Player::playOn(Sequence&& sequence, int port, std::int64_t startTick)
{
    // All four slots name the same output, so the books fold their messages onto port 0.
    play(std::move(sequence), {port, port, port, port}, startTick, {0, 0, 0, 0}, false, {});
}

bool Player::stop()
{
    // Read before the join, because the worker clears `running` as it ends. Since it joins, stop
    // must not be called from the worker itself.
    const bool wasRunning = running.load();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wakeAll();
    if (worker.joinable())
        worker.join();
    running.store(false);
    if (stopped)
        stopped();
    return wasRunning;
}

void Player::sendLive(const std::vector<std::uint32_t>& messages, int tag)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running.load())
            return;
        // A newer message replaces a waiting one with the same key: volume 80 followed by 90
        // before the worker looks sends 90 alone.
        for (std::uint32_t m : messages)
            live[m & 0xFF00FFFF] = LiveMessage{m, tag};
    }
    wakeAll();
}

void Player::requestSeek(std::int64_t tick)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        seekTarget = long(tick);
        // `running` is not checked here; a request left over from an idle time is cleared when
        // play starts a new run.
        seekRequested = true;
    }
    wakeAll();
}

void Player::replaceSequence(Sequence&& sequence)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pendingReplacement)
            *pendingReplacement = std::move(sequence);
        else
            pendingReplacement.emplace(std::move(sequence));
        // The replacement rebuilds everything, so a seamless sequence still waiting is obsolete.
        pendingSeamless.reset();
    }
    wakeAll();
}

void Player::continueWith(Sequence&& sequence)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pendingSeamless)
            *pendingSeamless = std::move(sequence);
        else
            pendingSeamless.emplace(std::move(sequence));
    }
    wakeAll();
}

void Player::setAudible(std::vector<bool>&& audible)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pendingAudible = std::move(audible);
    }
    wakeAll();
}

void Player::switchMetronome(bool on)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        metronome = on;
        metronomeChanged = true;
    }
    wakeAll();
}

bool Player::seekIfRunning(std::int64_t tick)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running.load())
            return false;
        seekTarget = long(tick);
        seekRequested = true;
        // Readers see the target at once, before the worker has acted on the seek.
        position.store(long(tick));
    }
    wakeAll();
    return true;
}

bool Player::switchMetronomeIfRunning(bool on)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running.load())
            return false;
        metronome = on;
        metronomeChanged = true;
    }
    wakeAll();
    return true;
}

bool Player::handOverIfRunning(Sequence&& sequence, bool rebuildState)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running.load())
            return false;
        // A replacement sends the controller state and held notes anew, while the seamless way
        // leaves the outputs untouched.
        if (rebuildState) {
            pendingSeamless.reset();
            pendingReplacement = std::move(sequence);
        } else {
            pendingSeamless = std::move(sequence);
        }
    }
    wakeAll();
    return true;
}

std::string Player::takeError()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string text = std::move(errorText);
    // A moved-from string has no specified content, so it is cleared to make the next call report
    // no error.
    errorText.clear();
    return text;
}

void Player::wakeAll()
{
    ++wakeups;
    wake.notify_all();
}

namespace testing {
PendingRequests PlayerProbe::requests(const Player& player)
{
    std::lock_guard<std::mutex> lock(player.mutex);
    return {player.seekRequested,   player.seekTarget,
            player.metronome,       player.metronomeChanged,
            bool(player.pendingReplacement), bool(player.pendingSeamless)};
}

void PlayerProbe::clearRequests(Player& player)
{
    std::lock_guard<std::mutex> lock(player.mutex);
    player.seekRequested = false;
    player.metronomeChanged = false;
}

LiveMap PlayerProbe::live(const Player& player)
{
    std::lock_guard<std::mutex> lock(player.mutex);
    return player.live;
}

void PlayerProbe::clearLive(Player& player)
{
    std::lock_guard<std::mutex> lock(player.mutex);
    player.live.clear();
}

std::int64_t runOrigin(const Player& player) { return player.originNanoseconds.load(); }
}  // namespace testing

}  // namespace tavlo::midi
