#pragma once

// Where the edit cursor stands in a score: the score view, the window's
// selection snapshots and the piano roll share this one value.

namespace tavlo {

struct Cursor {
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beat = 0;
    int string = 1;  // 1 = the highest string

    friend bool operator==(const Cursor&, const Cursor&) = default;
};

}  // namespace tavlo
