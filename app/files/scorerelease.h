#pragma once

// Dropping a score off the GUI thread. Freeing a large document takes about
// as long as building it (a 20,000-bar score: many seconds), so the window
// hands its last reference to a worker instead of freeing it in place.

#include <QThreadPool>

#include <memory>

namespace tavlo::files {

class ScoreReleaser {
public:
    ScoreReleaser();
    ScoreReleaser(const ScoreReleaser&) = delete;
    ScoreReleaser& operator=(const ScoreReleaser&) = delete;
    // Waits until every handed-over reference is dropped.
    ~ScoreReleaser();

    // Takes the reference and drops it on the worker thread. The object is
    // freed there when this was its last reference; otherwise its last other
    // owner frees it. A null pointer is ignored.
    void release(std::shared_ptr<const void> owner);
    // Blocks until the worker has dropped everything handed over so far.
    void waitForDone();

    // For the teardown of a program that exits next: keeps the reference to
    // the end of the process, whose exit gives all its memory back at once,
    // where freeing a large score object by object takes seconds. Only for
    // objects that hold no file or other resource the exit would not end.
    static void keepUntilExit(std::shared_ptr<const void> owner);

private:
    QThreadPool worker; // one thread, so releases run in order
};

} // namespace tavlo::files
