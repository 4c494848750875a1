#pragma once

// Records that relayout produces and the score page keeps. The layout code
// fills them; the page only stores them and replaces them on relayout.

#include "model/json.h"
#include "view/barlayout.h"
#include "view/barmetrics.h"
#include "view/layouttypes.h"
#include "view/paintcache.h"

#include <QFont>
#include <QPointF>
#include <QTextLayout>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace tavlo {

// The lanes of one laid-out row (the staves of one track in one system).
// Positions are page y values in layout units; fingeringHeight is a height.
struct SystemRow {
    double top = 0.0;
    double notationTop = 0.0;
    double tabTop = 0.0;
    double bottom = 0.0;
    double markerY = 0.0;
    double textY = 0.0;
    double chordY = 0.0;
    double tempoY = 0.0;
    double endingY = 0.0;
    double directionY = 0.0;
    double fingeringHeight = 0.0;
    double belowNotationY = 0.0;
    double tripletFeelY = 0.0;
    double aboveTablatureY = 0.0;
    double lyricsY = 0.0;
    std::uint64_t pageIndex = 0;
};

// What the single-track views keep of the rows they measured, so that a
// relayout after an edit measures again only the rows of the edited bars
// and the rows whose systems were broken anew.
struct RowMemo {
    struct Entry {
        QList<BarLayout> bars;  // the system as measured (shared with rowBars)
        double gap = 0.0;
        SystemRow row;  // as measureRow returned it, top 0
        double height = 0.0;
    };
    // Everything besides the bars that the measurement read, as last measured.
    struct Key {
        int track = -1;
        std::int64_t paintGeneration = -1;
        std::int64_t spansVersion = -1;
        bool showNotation = false;
        bool showTablature = false;
        bool diagramsInScore = false;
        bool diagramsAreBelow = false;
        bool forceHorizontal = false;
        bool showRhythm = false;
        bool autoLetRing = false;
        double staffSpace = 0.0;
        double tabLineSpacing = 0.0;
        int transposition = 0;
        QString musicFontFamily;
        std::vector<std::pair<QString, double>> textStyles;  // family and size per role

        friend bool operator==(const Key&, const Key&) = default;
    };
    Key key;
    std::vector<Entry> byFirstBar;  // by the index of the system's first bar
    // Bars edited since the last relayout, and their neighbours: a set of
    // the flags below. A row holding a stale bar is measured again.
    std::vector<char> staleBars;
    static constexpr char stale = 1;
    // Something of the bar may reach past its neighbours' columns (a run of
    // let-ring or vibrato, text, an ottava...): its rows are repainted whole.
    static constexpr char reachesFar = 2;
    // The bar's old and new contents were compared (the edit gave both).
    static constexpr char compared = 4;
    bool valid = false;
};

// One laid-out text block of the page header or footer.
struct HeaderItem {
    int element = 0;  // header/footer element 0..8
    QString text;
    int role = 0;     // score text role
    QRectF rect;
    std::uint64_t pageIndex = 0;
    // How the block was laid out: x, y, width and height are in rect; the
    // painter translates to its top-left, scales and draws the layout at 0.
    QFont font;
    int alignment = 4;  // 1 left, 2 right, 4 centre
    std::shared_ptr<QTextLayout> layout;
    double lineSize = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
};

// A chord diagram placed under the header.
struct DiagramPlacement {
    Json chord;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// A clickable mix-table marker.
struct MixTableMarker {
    QRectF box;
    int track = 0;
    int bar = 0;
    int voice = 0;
    int beat = 0;
    int tick = 0;
    bool greyed = false;
    QString text;
    std::uint64_t pageIndex = 0;
};

struct TempoMark {
    QPointF position;  // top-left of the mark
    int bpm = 120;
    int tick = 0;
    QString tempoName;
    bool hideTempo = false;
    std::uint64_t pageIndex = 0;
};

struct TempoSpan {
    QPointF start;
    QPointF end;
    QString text;  // "accel." or "rall."
    bool startsHere = false;
    std::uint64_t pageIndex = 0;
};

}  // namespace tavlo
