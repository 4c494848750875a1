#pragma once

// The score view widget and the owner of everything the layout produces for
// one view of a score: rows, pages, caches, cursor, selection, playback
// position and the view settings copied from the preferences.

#include "model/json.h"
#include "model/score.h"
#include "score/cursor.h"
#include "score/timeline.h"
#include "view/barlayout.h"
#include "view/glyphs.h"
#include "view/layoutrecords.h"
#include "view/layouttypes.h"
#include "view/notation.h"
#include "view/pagenavigation.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;

namespace tavlo {

// What a playback-position change must repaint, in widget pixels.
struct PlaybackRepaint {
    bool whole = false;
    std::vector<QRect> rects;
};

// Old box r0 and new box r1 (layout units) under the mapping s, m: the whole
// widget when playing started or stopped, nothing when the box did not move,
// else each non-empty box grown by 4 pixels and rounded outwards.
PlaybackRepaint playbackRepaint(const QRectF& r0, const QRectF& r1, bool wasPlaying, bool isPlaying, double s,
                                double m);

// Half away from zero, as every rounding of the page.
int roundAway(double value);

}  // namespace tavlo

class ScorePage;

namespace tavlo {

class PaintFlag;
// Page functions of other view files that reach the page's own state.
void barsMoved(ScorePage& page, int index, int inserted, int removed, long tickShift,
               const std::vector<std::pair<int, int>>& rewritten);
std::unique_ptr<ScorePage> exportPageView(const ScorePage& view, bool vectorOutput);
namespace paint {
class SystemPainter;
}

// Stand-ins for a score page's note-head and notation caches on one pool
// thread: while a scope lives on a thread, the pages it paints there fill
// these instead of their own (see ScorePage::prepareConcurrentPainting).
class ConcurrentPaintScope {
public:
    ConcurrentPaintScope();
    ~ConcurrentPaintScope();
    ConcurrentPaintScope(const ConcurrentPaintScope&) = delete;
    ConcurrentPaintScope& operator=(const ConcurrentPaintScope&) = delete;

    NoteHeadCache heads;
    std::map<std::pair<const ScorePage*, const Bar*>, std::shared_ptr<const BarNotation>> notations;
    // This thread's values of the pages' display flags (see PaintFlag).
    std::vector<std::pair<const PaintFlag*, bool>> flags;
    // This thread's copy of a text laid out on the window's thread, with the
    // same lines. Drawing the window's own layout here would rasterise its
    // glyphs into that thread's font engines while other threads do the same.
    const QTextLayout& textLayout(const QTextLayout& shared);
    // The scope of the calling thread, or null.
    static ConcurrentPaintScope* current();

private:
    ConcurrentPaintScope* outer = nullptr;
    std::map<const QTextLayout*, std::unique_ptr<QTextLayout>> textLayouts;
};

// A display flag of a score page that painting switches from row to row
// (a multitrack page applies each track's options). Inside a
// ConcurrentPaintScope the flag is read and written as the calling thread's
// own copy, taken from the page's value on first use, so pages painted on
// several threads at once never share it; elsewhere it is the page's value.
class PaintFlag {
public:
    explicit PaintFlag(bool value) : value(value) {}
    PaintFlag(const PaintFlag& other) : value(other) {}
    PaintFlag& operator=(const PaintFlag& other) { return *this = static_cast<bool>(other); }
    operator bool() const;
    PaintFlag& operator=(bool value);

private:
    bool& slot(ConcurrentPaintScope& scope) const;
    bool value;
};

struct ScrollRange {
    int minimum = 0;
    int maximum = 0;
};

// Scroll values that bring the cursor into the middle of the viewport; an
// empty value leaves that scroll bar alone.
struct CursorCentring {
    std::optional<int> horizontal;
    std::optional<int> vertical;
};

// Centring on the cursor: the playback cursor while playing, else the edit
// cursor; the multitrack screen views centre the cursor's row instead.
CursorCentring centreOnCursor(const ScorePage& page, int viewportWidth, int viewportHeight, ScrollRange horizontal,
                              ScrollRange vertical);

// Vertical value centring the cursor bar's row (multitrack only); the scroll
// bar clamps it.
std::optional<int> centreOnCursorRow(const ScorePage& page, int viewportHeight);

}  // namespace tavlo

class ScorePage : public QWidget {
    Q_OBJECT
public:
    struct CursorBarLayout {
        int row = -1;
        const tavlo::BarLayout* layout = nullptr;
    };

    ScorePage();
    ~ScorePage() override;

    // --- Reading the page -----------------------------------------------------------
    // What the last relayout produced: the rows (one per track of a system
    // in the multitrack page), the bars of each row, each bar's row and each
    // row's track, and the page rectangles (layout units).
    const std::vector<tavlo::SystemRow>& systemRows() const;
    const std::vector<QList<tavlo::BarLayout>>& rowBarLayouts() const;
    const std::vector<int>& barRowIndex() const;
    const std::vector<int>& rowTrackIndex() const;
    const std::vector<QRectF>& pageRects() const;
    // The laid-out height and the width the layout would take unstretched.
    double layoutHeight() const;
    double naturalLayoutWidth() const;
    // The page's proportions (layout units).
    struct Metrics {
        double pageScale = 1.0;
        double marginLeft = 0;
        double marginRight = 0;
        double systemLeft = 0;
        double marginTop = 0;
        double marginBottom = 0;
        double staffSpace = 0;
        double tabLineSpacing = 0;
    };
    Metrics metrics() const;
    struct Colors {
        QColor paperColor;
        QColor textColor;
        QColor staffColor;
        QColor selectionColor;
        QColor activeCursorColor;
        QColor secondaryCursorColor;
        QColor playheadColor;
        int playheadThickness = 1;
    };
    Colors colors() const;
    // The display options of the track being painted or laid out (the
    // current track's outside painting).
    struct StaffFlags {
        bool showNotation = true;
        bool showTablature = true;
        bool showRhythm = false;
        bool extendRhythm = false;
        bool forceHorizontal = false;
        bool diagramsInScore = false;
        bool diagramsAreBelow = false;
        bool diagramsBelowStaff = false;
    };
    StaffFlags staffFlags() const;
    struct LayoutMode {
        bool pageMode = true;
        bool verticalMode = false;
        bool horizontalMode = false;
        bool exportMode = false;
        bool multitrack = false;
    };
    LayoutMode layoutMode() const;
    struct Spacing {
        double zoom = 1.0;
        int noteSpacingPercent = 100;
        int progressiveScalingPercent = 100;
    };
    Spacing spacing() const;
    QSize viewportSize() const;
    const std::shared_ptr<tavlo::Score>& shownScore() const;
    const std::set<int>& hiddenTrackSet() const;
    const QString& musicFont() const;
    bool isDarkTheme() const;
    bool isPrintQuality() const;
    bool isPlaybackDimmingOff() const;
    const tavlo::Json& songOverrideRecord() const;
    int entryTicks() const;
    // The notation staff's cursor and how the last note was entered.
    struct StaffCursor {
        bool cursorOnNotation = false;
        bool cursorOnNote = false;
        int cursorStaffStep = 38;
        int cursorAccidental = 0;
        bool lastEntryInNotation = false;
    };
    StaffCursor staffCursor() const;
    // A drag or a keyboard extension of the selection under way.
    bool isDragSelecting() const;
    bool isKeySelecting() const;
    // The cursor tail placeholder as last laid out (-1: none).
    struct CursorTail {
        int tailBar = -1;
        int tailTick = -1;
        int tailTicks = 0;
    };
    CursorTail cursorTail() const;
    // The playback position (-1: not playing) and the performance position
    // the automation is read at.
    struct PlaybackPosition {
        long playbackTick = -1;
        int playbackBar = -1;
        long performanceTick = 0;
    };
    PlaybackPosition playbackPosition() const;
    // The loop range as painted (setLoopMarks).
    struct LoopMarks {
        long loopStartTick = -1;
        long loopEndTick = -1;
        long loopLastTick = -1;
        bool loopWholeBars = false;
    };
    LoopMarks loopMarks() const;
    // The performance the page follows and the marks laid out from it.
    const tavlo::midi::Timeline& playedTimeline() const;
    const tavlo::MixTimeline& mixChangeTimeline() const;
    const std::vector<tavlo::MixTableMarker>& mixMarkers() const;
    const std::vector<tavlo::TempoMark>& tempoMarkList() const;
    const std::vector<tavlo::TempoSpan>& tempoSpanList() const;
    // By track index, as last laid out (see notationTransposition).
    const std::vector<int>& notationTranspositionList() const;
    // The bar count of the last relayout (-1: none yet).
    int laidOutBarCount() const;
    // Whether the cursor's tick is cached (a beat past the bar's end pins it).
    bool cursorTickCached() const;

    // --- Settings ----------------------------------------------------------------
    // Each takes effect at the next relayout or repaint, which the caller asks for.
    // A new score to show: its lyrics are collected again at the next relayout.
    void setScore(std::shared_ptr<tavlo::Score> score);
    tavlo::PageDisplayOptions displayOptions() const;
    // Hiding the notation also shows the tablature and moves the cursor off the staff.
    void setDisplayOptions(const tavlo::PageDisplayOptions& options);
    void setCursorColors(const QColor& selection, const QColor& activeCursor, const QColor& secondaryCursor);
    void setPlayheadStyle(const QColor& color, int thickness);
    void setPaperColors(const QColor& paper, const QColor& text, const QColor& staff);
    void setDarkTheme(bool dark);
    void setMusicFontFamily(const QString& family);
    // The song settings a dialog is previewing (null: the score's own).
    void setSongOverride(tavlo::Json song);
    // The screen views: page (Page and the piano roll), vertical or
    // horizontal; neither of the three is the continuous page.
    void setLayoutModes(bool pageMode, bool verticalMode, bool horizontalMode);
    void setLayoutDeferred(bool deferred);
    void setMultitrack(bool on);
    void setTrackHidden(int track, bool hidden);
    void setHiddenTracks(std::set<int> tracks);
    // Zoom factor and the spacing percentages, for the next relayout (setZoom
    // lays out itself).
    void setSpacing(double zoom, int noteSpacingPercent, int progressiveScalingPercent);
    void setViewportSize(int width, int height);
    // The screen views follow the viewport: a new width lays the page out
    // again, a new height only a multitrack page; a single track stretches its
    // last page instead. True when the page was laid out again.
    bool followViewportSize(int width, int height);
    // The loop range painted, in score ticks [start, end); a negative start
    // shows none.
    void setLoopMarks(long start, long end, bool wholeBars);
    // Curve `curve` of a track's mix timeline starts at a new value (a mixer
    // edit shown until the next relayout collects the curves again); a track
    // out of range is left alone.
    void setMixCurveStart(int track, std::size_t curve, double value);
    // The playback position forgotten without a repaint (a new score).
    void clearPlaybackPosition();
    // The entry duration the cursor tail is sized by.
    void setInputTicks(int ticks);
    void setCursorOnNotation(bool onNotation);
    void setCursorOnNote(bool onNote);
    void setStaffStep(int step);
    void setStaffAccidental(int accidental);
    void setLastEntryInNotation(bool inNotation);

    // --- Selection ----------------------------------------------------------------
    // The selected range of the current track: from the anchor to the end,
    // ticks inclusive; whole bars when made by bar.
    struct Selection {
        int anchorBar = 0;
        long anchorTick = 0;
        int endBar = 0;
        long endTick = 0;
        bool active = false;
        bool wholeBars = false;
        friend bool operator==(const Selection&, const Selection&) = default;
    };
    Selection selection() const;
    // The range and its kind; a drag or a keyboard extension under way stays.
    void setSelection(const Selection& selection);
    // No selection, and no drag or keyboard extension under way.
    void clearSelection();
    // The selection and its whole-bar kind off; a drag under way goes on.
    void dropSelection();
    // Only whether the range shows; its ends and kind stay.
    void setSelectionActive(bool active);
    // A drag selection under way ends where it is.
    void endDragSelection();

    // --- Geometry -----------------------------------------------------------
    // Layout units to widget pixels: x * scale() + viewMargin().
    double scale() const;
    double viewMargin() const;
    // Rows belong to pages whose rectangles clip them.
    bool pageLayoutActive() const;

    std::vector<int> visibleTracks() const;
    void rebuildBarToRow();
    double rowBottom(const tavlo::SystemRow& row) const;
    QRectF toWidgetRect(const QRectF& rect) const;
    // The layout of a bar of the current track, or null when it is not laid out.
    const tavlo::BarLayout* barLayoutOf(int bar) const;
    // First and last row of the system holding `row` for a number of visible tracks.
    std::pair<int, int> systemRowRange(int row, int visibleTrackCount) const;

    // --- Cursor and playback ---------------------------------------------------
    tavlo::Cursor editCursor() const { return {currentTrack, cursorBar, cursorVoice, cursorBeat, cursorString}; }
    // Moves the edit cursor: its cached tick is dropped and the cursor boxes
    // repainted where they were last painted and where they go now; the
    // whole page when the track or voice changed (other voices are dimmed),
    // while playing, or when the selection or cursor kind changed since the
    // overlays were last painted.
    void setCursor(const tavlo::Cursor& cursor);
    using QWidget::setCursor;  // the mouse pointer's shape
    // What paintOverlays draws besides the cursor boxes' places.
    struct OverlayState {
        bool hasScore = false;
        bool playing = false;
        bool selectionActive = false;
        bool wholeBarSelection = false;
        int selectionAnchorBar = 0;
        long selectionAnchorTick = 0;
        int selectionEndBar = 0;
        long selectionEndTick = 0;
        bool cursorOnNotation = false;
        bool cursorOnNote = false;
        bool showTablature = false;
        bool showNotation = false;
        double scale = 0;
        friend bool operator==(const OverlayState&, const OverlayState&) = default;
    };
    OverlayState overlayState() const;
    // The pixels the edit cursor's boxes (tablature box and notation caret)
    // cover now, pen and rounding included.
    QRegion cursorBoxes() const;
    long cursorTick() const;
    bool selectionContains(int bar, long tick) const;
    QRectF cursorRect() const;
    QRectF playbackCursorRect() const;
    // What the playhead line covers at the stored playback position with the
    // current thickness (layout units); empty without a position or layout.
    QRectF playheadRect() const;
    // A new zoom factor: without a relayout when only the page size changes.
    void setZoom(double zoom);
    // Whether the laid-out cursor tail (empty slot after a bar's last beat)
    // still matches the cursor: the test of updateLayoutForCursor.
    bool cursorTailUnchanged() const;
    // The playback position: a score tick and, when known, the bar being
    // played (-1: the bar holding the tick). An overfull bar plays past its
    // time signature's end, on score ticks that the next bar shares.
    void setPlaybackTick(long tick, int bar = -1);
    // The edit cursor onto the beat at the tick, in the given bar when set.
    void moveCursorToTick(long tick, int bar = -1);
    void setVoiceAtTick(int voice, long tick);
    // On the notation staff: the staff position and accidental become those
    // of the note on the cursor string in the cursor voice's beat at the
    // cursor tick. False (nothing changed) off the staff or without a note.
    bool followNoteOnStaff();
    // On the notation staff: whether the staff position belongs to a note of
    // the cursor voice's beat, found again after the cursor, the staff
    // position or the score changed. The note on the cursor string wins,
    // then one written with the cursor's accidental; the cursor string and
    // accidental become those of the note found.
    void settleStaffCursor();
    std::optional<std::tuple<int, int, int>> barRect(int bar) const;

    // --- Input ---------------------------------------------------------------------
    // Widget points in pixels. The hit test moves the edit cursor to the point.
    bool placeCursorAt(double x, double y);
    // Index into mixTableMarkers of the marker under the point, or -1.
    int mixTableMarkerAt(double x, double y) const;
    // Bar and tick of the current track nearest to the point (drag selection).
    std::optional<std::pair<int, long>> positionAt(double x, double y) const;
    void dragSelectTo(double x, double y);

    // --- Invalidation ---------------------------------------------------------------
    // After bar `current` (as it now stands in the score) replaced `previous`:
    // drops or marks exactly the cached layout data of that bar. Runs no relayout.
    void invalidateBar(int track, const tavlo::Bar& current, const tavlo::Bar& previous);
    // After bars of the score changed in place, each named by (track, bar):
    // drops what was laid out for them (spacing, the cursor's tick) and lays
    // the page out again, keeping what is still valid. invalidateBar has
    // already compared each bar with its previous content.
    void barsChanged(const std::set<std::pair<int, int>>& keys);
    // After an edit that adds, removes or reorders bars or tracks, or whose
    // effect reaches every bar: everything is laid out afresh.
    void allBarsChanged();
    // Whether the caches were built for the score's present bars: after a bar
    // was inserted or removed they would be taken for other bars, so relayout
    // then lays out afresh even when asked to keep them.
    bool layoutCachesFitScore() const;
    // Bar `bar` of `track` changed: its row and its neighbours' are measured
    // again. Unless `onlyNear`, their rows are also repainted whole.
    void markRowsStale(int track, int bar, bool onlyNear = false);
    // The bars whose columns a repaint after the edits must cover, by bar
    // index of the current track; empty when whole rows must be repainted.
    const std::vector<char>& damagedBars();
    // After a cursor, voice or input-rhythm change: relayouts when the cursor
    // tail placeholder must appear, move or disappear.
    void updateLayoutForCursor();

    // --- Notation -----------------------------------------------------------------
    std::shared_ptr<const tavlo::BarNotation> barNotation(const tavlo::Track& track, const tavlo::Bar& bar,
                                                          const std::map<int, double>& xByTick, double barX);
    double stemX(const QPainter& painter, const tavlo::Track& track, const tavlo::Bar& bar, const tavlo::Beat& beat,
                 bool up, double barX, const std::map<int, double>& beatX);
    double tickX(const tavlo::BarLayout& layout, int tick) const;
    CursorBarLayout cursorBarLayout() const;
    QRectF notationCaretRect() const;

    // --- Glyph and text painters ---------------------------------------------------
    void drawGlyph(QPainter& painter, QChar glyph, double x, double y, double size) const;
    void drawKeyAndTimeSignature(QPainter& painter, const tavlo::Track& track, const tavlo::BarLayout& layout,
                                 const tavlo::KeyTimeChange& change, double x, double y) const;
    void drawOttavaBracket(QPainter& painter, int kind, double y, double startX, double endX) const;
    void drawScoreText(QPainter& painter, const QString& text, int pixelSize, bool bold, bool italic, double x,
                       double y, int role) const;

    // --- Layout -------------------------------------------------------------------
    // The semitones the notation of a track is moved by as last laid out; 0
    // for a track out of range or not part of this page's score.
    int notationTransposition(int track) const;
    int notationTransposition(const tavlo::Track& track) const;
    // Lays the score out again; keepCaches keeps what invalidation left valid,
    // changedTrack names the one edited track of a multitrack relayout.
    void relayout(bool keepCaches, int changedTrack);
    tavlo::TrackDisplayOptions trackDisplayOptions(int track) const;
    void applyTrackDisplayOptions(const tavlo::TrackDisplayOptions& options);
    int cursorTailBar() const;
    tavlo::TrackPaintCache& trackPaintCache(int track);
    const tavlo::BarVerticalMetrics& barMetrics(const tavlo::Track& track, const tavlo::Bar& bar,
                                                const tavlo::BarLayout& layout, bool isLast,
                                                const tavlo::TrackPaintCache& cache);
    // A row's lanes relative to its top, and its height (gap included).
    std::pair<tavlo::SystemRow, double> measureRow(const QList<tavlo::BarLayout>& bars, int track,
                                                   bool firstOfSystem, double gap,
                                                   const std::vector<long>& tempoEnds);
    // The same with the track's "autoLetRing" setting already read.
    std::pair<tavlo::SystemRow, double> measureRow(const QList<tavlo::BarLayout>& bars, int track,
                                                   bool firstOfSystem, double gap,
                                                   const std::vector<long>& tempoEnds, bool autoLetRing);
    const QList<tavlo::HeaderItem>& footerItems(int page);
    void layOutTempoAndMixMarks();
    // `lengths`: how long each bar plays (playedBarLengths), when known.
    tavlo::midi::Timeline buildPerformanceTimeline(const tavlo::Score& score, const tavlo::AutomationCurve& tempo,
                                                   const std::vector<std::int64_t>* lengths = nullptr) const;
    void drawTuningHeader(QPainter& painter, const tavlo::Track& track, bool showTuning, const QString& family,
                          double x, double y, const QColor& color) const;
    void drawTuningHeaderText(QPainter& painter, const QString& text, bool raiseHalf, double x, double y,
                              const QColor& color) const;
    // --- Painting -------------------------------------------------------------------
    // Fills, on the page's own thread, every cache that painting would fill
    // (paint caches of the painted tracks, footers, icons), so that render
    // may then run on several threads at once, each inside a
    // ConcurrentPaintScope, until the page is laid out again. False when the
    // page has no score.
    bool prepareConcurrentPainting();
    // The note-head cache painting uses: the page's own, or the calling
    // thread's ConcurrentPaintScope's.
    tavlo::NoteHeadCache& paintHeadCache();
    // Paints everything that may touch `area` (layout units); the painter maps
    // layout units to the device and is left as it was found.
    void render(QPainter* painter, const QRectF& area);
    using QWidget::render;  // the widget's own render into a device stays visible
    void clipToPage(QPainter* painter, unsigned pageIndex) const;
    QPointF snapToDevicePixels(QPainter* painter, QRectF glyphBounds, double x, double y) const;
    void drawHeaderItem(QPainter* painter, const tavlo::HeaderItem& item, QColor fallback);
    void applyTrackDisplayOptions(int track);
    std::pair<std::size_t, std::size_t> systemGroup(std::size_t system, std::size_t groupSize) const;
    QString repeatCountText(const tavlo::Track& track, int bar) const;
    void drawRepeatDots(QPainter* painter, double x, double centreY, double gap);
    void drawTie(QPainter* painter, bool up, bool notationTie, double x0, double y0, double x1, double y1);
    void drawSlur(QPainter* painter, bool up, double x0, double y0, double x1, double y1);
    void drawTempoMark(QPainter& painter, QPointF topLeft, const QColor& color, const QString& tempoName,
                       bool hideTempo, int bpm);
    // The box a tempo mark takes (layout units): from its position over the
    // name (and 6.375 after it) and, unless hidden, the quarter note and
    // "= bpm"; as high as the mark's font, stretched by 1.06 as it is drawn.
    QRectF tempoMarkBox(const tavlo::TempoMark& mark) const;
    // One system of `rows`, its bars culled in the horizontal screen view.
    void paintSystem(QPainter* painter, std::size_t system, const QRectF& area);
    // Selection, cursors, loop range and playhead (screen only).
    void paintOverlays(QPainter* painter, const QRectF& area);
    void drawDiagramPlacement(QPainter* painter, const tavlo::DiagramPlacement& placement);
    // Overlay boxes: the border is `border` when `color` equals `reference`.
    void fillHighlightRect(QPainter* painter, QRectF rect, QColor color, int alpha, QColor reference,
                           QColor border);
    // One rectangle per row of the current track that a tick range touches.
    QList<QRectF> rangeRects(int barA, long tickA, int barB, long tickB, bool wholeBars, bool endsOnly,
                             const QRectF* area) const;
    QList<QRectF> tickRangeRects(long tickFrom, long tickTo, bool wholeBars) const;
    // How far above its top line (the notation staff's, or the tablature's
    // when notation is hidden) a staff's bar numbers, clefs and key
    // signatures reach.
    double staffFurnitureHeight() const;
    // A possibly multi-line text in a score-font role; returns its height.
    double drawTextBlock(QPainter* painter, int role, const QString& text, double size, bool bold, int style,
                         QPointF at, QColor color);
    // One beam between two stem ends; level 1 is the main beam.
    void drawBeam(QPainter& painter, bool up, int level, double x1, double y1, double x2, double y2);

    // What the page did and holds, for tests and benchmarks.
    struct TestProbes {
        // Calls of relayout.
        int relayoutCount = 0;
        // Rows measured by measureRow, per track.
        std::map<int, long long> measuredRowCounts;
        // What the last setCursor asked to repaint, in widget pixels.
        bool lastCursorRepaintsAll = true;
        QRegion lastCursorRepaint;
        // What the last relayout asked to repaint, in widget pixels: the whole
        // widget, or the rows it laid out differently and the rows of edited bars.
        bool lastRelayoutRepaintsAll = true;
        QRegion lastRelayoutRepaint;

        // The page's caches and the state it keeps for itself, to inspect or
        // to set up a case directly: writable, even through a const page, so
        // only tests and benchmarks reach them.
        auto& noteHeadCache() const { return page_->noteHeadCache; }
        auto& lyricSyllables() const { return page_->lyricSyllables; }
        auto& lyricWidths() const { return page_->lyricWidths; }
        auto& trackPaintCaches() const { return page_->trackPaintCaches; }
        auto& barMetricsCache() const { return page_->barMetricsCache; }
        auto& barNotationCache() const { return page_->barNotationCache; }
        auto& pageSpacingCache() const { return page_->pageSpacingCache; }
        auto& pageSpacingCacheTrack() const { return page_->pageSpacingCacheTrack; }
        auto& trackSpacingCaches() const { return page_->trackSpacingCaches; }
        auto& mergedGridCache() const { return page_->mergedGridCache; }
        auto& mixChangesDirty() const { return page_->mixChangesDirty; }
        auto& lyricsDirty() const { return page_->lyricsDirty; }
        auto& automationDirty() const { return page_->automationDirty; }
        auto& barPassesDirty() const { return page_->barPassesDirty; }
        auto& cachedCursorTick() const { return page_->cachedCursorTick; }
        auto& cachedCursorKey() const { return page_->cachedCursorKey; }
        auto& hoveredMixTableMarker() const { return page_->hoveredMixTableMarker; }
        // State the page's own code sets, written directly by tests.
        auto& exportMode() const { return page_->exportMode; }
        auto& printQuality() const { return page_->printQuality; }
        auto& playbackDimmingOff() const { return page_->playbackDimmingOff; }
        auto& playbackTick() const { return page_->playbackTick; }
        auto& performanceTick() const { return page_->performanceTick; }
        auto& loopStartTick() const { return page_->loopStartTick; }
        auto& loopEndTick() const { return page_->loopEndTick; }
        auto& loopLastTick() const { return page_->loopLastTick; }
        auto& loopWholeBars() const { return page_->loopWholeBars; }
        auto& dragSelecting() const { return page_->dragSelecting; }
        auto& keySelecting() const { return page_->keySelecting; }
        auto& showNotation() const { return page_->showNotation; }
        auto& showTablature() const { return page_->showTablature; }
        auto& showRhythm() const { return page_->showRhythm; }
        auto& extendRhythm() const { return page_->extendRhythm; }
        auto& forceHorizontal() const { return page_->forceHorizontal; }
        auto& diagramsInScore() const { return page_->diagramsInScore; }
        auto& diagramsAreBelow() const { return page_->diagramsAreBelow; }
        auto& diagramsBelowStaff() const { return page_->diagramsBelowStaff; }
        auto& fixedTransposition() const { return page_->fixedTransposition; }
        auto& fixedTranspositionSemitones() const { return page_->fixedTranspositionSemitones; }
        auto& capoRelativeNotation() const { return page_->capoRelativeNotation; }
        auto& showDynamics() const { return page_->showDynamics; }
        auto& hideStandardNotation() const { return page_->hideStandardNotation; }
        auto& hideTablature() const { return page_->hideTablature; }
        auto& dimOtherVoices() const { return page_->dimOtherVoices; }
        auto& tailBar() const { return page_->tailBar; }
        auto& tailTick() const { return page_->tailTick; }
        auto& tailTicks() const { return page_->tailTicks; }
        auto& pageScale() const { return page_->pageScale; }
        auto& systemLeft() const { return page_->systemLeft; }
        auto& staffSpace() const { return page_->staffSpace; }
        auto& tabLineSpacing() const { return page_->tabLineSpacing; }
        auto& marginLeft() const { return page_->marginLeft; }
        auto& marginRight() const { return page_->marginRight; }
        auto& marginTop() const { return page_->marginTop; }
        auto& marginBottom() const { return page_->marginBottom; }
        auto& tempoMarks() const { return page_->tempoMarks; }
        auto& mixTableMarkers() const { return page_->mixTableMarkers; }
        auto& rows() const { return page_->rows; }
        auto& rowBars() const { return page_->rowBars; }
        auto& barToRow() const { return page_->barToRow; }
        auto& rowTracks() const { return page_->rowTracks; }
        auto& pages() const { return page_->pages; }
        auto& performanceTimeline() const { return page_->performanceTimeline; }
        auto& mixTimeline() const { return page_->mixTimeline; }
        auto& tempoSpans() const { return page_->tempoSpans; }
        auto& hiddenTracks() const { return page_->hiddenTracks; }

    private:
        friend class ScorePage;
        ScorePage* page_ = nullptr;
    };
    const TestProbes& testProbes() const { return probes_; }

signals:
    // A double click on a mix table marker.
    void mixTableActivated(int track, int bar, int voice, int beat);
    // The context menu is asked for (the cursor has moved to the click).
    void contextMenuRequested(const QPoint& globalPosition);
    // A key the page does not handle itself; unconnected, the key goes on to
    // the parent widget.
    void keyPressed(int key, Qt::KeyboardModifiers modifiers);
    // The mouse or Escape moved the cursor or changed the selection.
    void cursorMoved();
    // A relayout or a zoom step changed the page's size or rows.
    void layoutChanged();
    void mouseReleased();
    // A press or double click began a drag selection.
    void dragStarted();
    // A drag moved the end of the selection.
    void selectionDragged();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintRect(QPainter& painter, const QRect& rect);
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const tavlo::Track* currentTrackPtr() const;
    // The head rectangle (centred on 0) of a note's head as the painter draws it.
    QRectF headRect(const tavlo::Track& track, const tavlo::Bar& bar, const tavlo::Beat& beat,
                    const tavlo::Note* note) const;
    friend void tavlo::barsMoved(ScorePage&, int, int, int, long, const std::vector<std::pair<int, int>>&);
    friend bool tavlo::extendSelection(ScorePage&, int, bool);
    friend std::optional<std::pair<int, long>> tavlo::moveCursorToEdge(ScorePage&, bool, bool, bool);
    friend std::unique_ptr<ScorePage> tavlo::exportPageView(const ScorePage&, bool);
    friend class tavlo::paint::SystemPainter;

    mutable tavlo::NoteHeadCache caretHeadCache_;
    TestProbes probes_;

    // Layout and input state of the page's own code.
    std::vector<tavlo::DiagramPlacement> diagramPlacements;
    double diagramBlockHeight = 0;
    std::vector<tavlo::HeaderItem> headerItems;
    double headerBottom = 0;
    std::map<int, QList<tavlo::HeaderItem>> footerCache;
    double headerBottomMark = 0;
    double tempoMarkY = 0;
    std::vector<tavlo::MixTableChangeRef> mixChanges;
    std::int64_t paintCacheGeneration = 0;
    double barNotationSystemLeft = 0;  // the system's left edge the records were computed at
    int tailVoice = -1;
    int keyAnchorBar = 0;
    long keyAnchorTick = 0;
    QPointF pressPosition{0, 0};
    // Set by paintOverlays: the state and cursor boxes last painted.
    std::optional<OverlayState> shownOverlayState;
    QRegion shownCursorBoxes;
    // Set while another view (the piano roll) stands in the page's place:
    // changed bars are only marked, the page is laid out when it shows again.
    bool layoutDeferred = false;
    // The distinct chord diagrams of the page's chord list, for the track
    // named (-1: to be collected again).
    std::vector<tavlo::Json> chordDiagramList;
    int chordDiagramListTrack = -1;
    // The measured rows of the single-track views, kept between relayouts.
    tavlo::RowMemo rowMemo;
    // Set by relayout when zoom x pageScale would make the widget larger than
    // Qt allows; scale() never exceeds it (0: no limit).
    double scaleLimit = 0.0;

    // The page's state, in declaration order.
    std::vector<tavlo::SystemRow> rows;
    std::map<int, std::map<int, QStringList>> lyricSyllables;
    std::map<int, std::map<int, double>> lyricWidths;
    std::vector<QRectF> pages;
    tavlo::NoteHeadCache noteHeadCache;
    double pageScale = 1.0;
    double marginLeft = 75;
    double marginRight = 75;
    double systemLeft = 115;
    double marginTop = 50;
    double marginBottom = 45;
    tavlo::PaintFlag showRhythm{false};
    tavlo::PaintFlag extendRhythm{false};
    tavlo::PaintFlag diagramsAreBelow{false};
    QColor paperColor = Qt::white;
    QColor textColor = Qt::black;
    QColor staffColor = QColor(QStringLiteral("#808080"));
    bool printQuality = false;
    tavlo::PaintFlag showNotation{true};
    tavlo::PaintFlag showTablature{true};
    tavlo::PaintFlag forceHorizontal{false};
    tavlo::PaintFlag diagramsInScore{false};
    tavlo::PaintFlag diagramsBelowStaff{false};
    double staffSpace = 5.858267784118652;
    double tabLineSpacing = 9.070866584777832;
    QColor selectionColor = QColor(130, 200, 255);
    QColor activeCursorColor = QColor(255, 235, 0);
    QColor secondaryCursorColor = QColor(105, 105, 105);
    QColor playheadColor = QColor(0, 180, 0);
    int playheadThickness = 1;
    long loopStartTick = -1;
    long loopEndTick = -1;
    long loopLastTick = -1;
    bool loopWholeBars = false;
    tavlo::Json songOverride;
    tavlo::midi::Timeline performanceTimeline;  // its segments in played order are the bar passes
    // How long each bar plays, as performanceTimeline was built with; after a
    // bar structure step, the same moved with their bars for the next build.
    std::vector<std::int64_t> playedLengths;
    std::vector<std::int64_t> movedPlayedLengths;
    tavlo::MixTimeline mixTimeline;
    std::vector<tavlo::MixTableMarker> mixTableMarkers;
    std::vector<tavlo::TempoMark> tempoMarks;
    std::vector<tavlo::TempoSpan> tempoSpans;
    int hoveredMixTableMarker = -1;
    std::map<int, tavlo::TrackPaintCache> trackPaintCaches;
    std::unordered_map<const tavlo::Bar*, tavlo::BarVerticalMetrics> barMetricsCache;
    // Shared records: a caller holding one keeps it alive when the cache is
    // emptied (relayout, bar invalidation or the 2048-entry bound).
    std::map<const tavlo::Bar*, std::shared_ptr<const tavlo::BarNotation>> barNotationCache;
    tavlo::LayoutSpacingCache pageSpacingCache;
    int pageSpacingCacheTrack = -1;
    std::map<int, tavlo::LayoutSpacingCache> trackSpacingCaches;
    tavlo::MergedGridCache mergedGridCache;
    bool mixChangesDirty = true;
    bool lyricsDirty = true;
    bool automationDirty = true;
    bool barPassesDirty = true;
    bool multitrack = false;
    std::set<int> hiddenTracks;
    std::vector<int> rowTracks;
    std::shared_ptr<tavlo::Score> score;
    // Semitones each track's notation is written away from its sounding
    // pitch (fixed or automatic transposition, less the capo when notation is
    // capo-relative), by track index; filled by relayout.
    std::vector<int> notationTranspositions;
    int currentTrack = 0;
    double zoom = 1.0;
    int noteSpacingPercent = 100;
    int progressiveScalingPercent = 100;
    bool darkTheme = false;
    bool pageMode = true;
    bool exportMode = false;
    bool verticalMode = false;
    bool horizontalMode = false;
    int viewportWidth = 1000;
    int viewportHeight = 650;
    double contentHeight = 0;
    double naturalWidth = 900.0;
    std::vector<QList<tavlo::BarLayout>> rowBars;
    std::vector<int> barToRow;
    QString musicFontFamily;
    int inputTicks = 960;
    int tailBar = -1;
    int tailTick = -1;
    int tailTicks = 0;
    long playbackTick = -1;
    int playbackBar = -1;  // the bar being played when the tick alone does not say (setPlaybackTick)
    long performanceTick = 0;
    bool fixedTransposition = false;
    bool capoRelativeNotation = false;
    int fixedTranspositionSemitones = 0;
    bool showDynamics = false;
    bool hideStandardNotation = false;
    bool hideTablature = false;
    bool dimOtherVoices = true;
    bool playbackDimmingOff = false;
    long cachedCursorTick = -1;
    std::pair<int, int> cachedCursorKey{-1, -1};
    int cursorBar = 0;
    int cursorVoice = 0;
    int cursorBeat = 0;
    int cursorString = 1;
    bool cursorOnNotation = false;
    bool cursorOnNote = false;
    int cursorStaffStep = 38;
    int cursorAccidental = 0;
    // The last note was entered from the notation staff (drawing of the cursor).
    bool lastEntryInNotation = false;
    int selectionAnchorBar = 0;
    long selectionAnchorTick = 0;
    int selectionEndBar = 0;
    long selectionEndTick = 0;
    bool selectionActive = false;
    bool dragSelecting = false;
    bool wholeBarSelection = false;
    bool keySelecting = false;
    int cachedLayoutBarCount = -1;  // bar count of the last relayout
};

// The page's getters.
inline const std::vector<tavlo::SystemRow>& ScorePage::systemRows() const
{
    return rows;
}

inline const std::vector<QList<tavlo::BarLayout>>& ScorePage::rowBarLayouts() const
{
    return rowBars;
}

inline const std::vector<int>& ScorePage::barRowIndex() const
{
    return barToRow;
}

inline const std::vector<int>& ScorePage::rowTrackIndex() const
{
    return rowTracks;
}

inline const std::vector<QRectF>& ScorePage::pageRects() const
{
    return pages;
}

inline double ScorePage::layoutHeight() const
{
    return contentHeight;
}

inline double ScorePage::naturalLayoutWidth() const
{
    return naturalWidth;
}

inline ScorePage::Metrics ScorePage::metrics() const
{
    return {pageScale, marginLeft, marginRight, systemLeft, marginTop, marginBottom, staffSpace, tabLineSpacing};
}

inline ScorePage::Colors ScorePage::colors() const
{
    return {paperColor, textColor, staffColor, selectionColor, activeCursorColor, secondaryCursorColor, playheadColor, playheadThickness};
}

inline ScorePage::StaffFlags ScorePage::staffFlags() const
{
    return {showNotation, showTablature, showRhythm, extendRhythm, forceHorizontal, diagramsInScore, diagramsAreBelow, diagramsBelowStaff};
}

inline ScorePage::LayoutMode ScorePage::layoutMode() const
{
    return {pageMode, verticalMode, horizontalMode, exportMode, multitrack};
}

inline ScorePage::Spacing ScorePage::spacing() const
{
    return {zoom, noteSpacingPercent, progressiveScalingPercent};
}

inline QSize ScorePage::viewportSize() const
{
    return {viewportWidth, viewportHeight};
}

inline const std::shared_ptr<tavlo::Score>& ScorePage::shownScore() const
{
    return score;
}

inline const std::set<int>& ScorePage::hiddenTrackSet() const
{
    return hiddenTracks;
}

inline const QString& ScorePage::musicFont() const
{
    return musicFontFamily;
}

inline bool ScorePage::isDarkTheme() const
{
    return darkTheme;
}

inline bool ScorePage::isPrintQuality() const
{
    return printQuality;
}

inline bool ScorePage::isPlaybackDimmingOff() const
{
    return playbackDimmingOff;
}

inline const tavlo::Json& ScorePage::songOverrideRecord() const
{
    return songOverride;
}

inline int ScorePage::entryTicks() const
{
    return inputTicks;
}

inline ScorePage::StaffCursor ScorePage::staffCursor() const
{
    return {cursorOnNotation, cursorOnNote, cursorStaffStep, cursorAccidental, lastEntryInNotation};
}

inline bool ScorePage::isDragSelecting() const
{
    return dragSelecting;
}

inline bool ScorePage::isKeySelecting() const
{
    return keySelecting;
}

inline ScorePage::CursorTail ScorePage::cursorTail() const
{
    return {tailBar, tailTick, tailTicks};
}

inline ScorePage::PlaybackPosition ScorePage::playbackPosition() const
{
    return {playbackTick, playbackBar, performanceTick};
}

inline ScorePage::LoopMarks ScorePage::loopMarks() const
{
    return {loopStartTick, loopEndTick, loopLastTick, loopWholeBars};
}

inline const tavlo::midi::Timeline& ScorePage::playedTimeline() const
{
    return performanceTimeline;
}

inline const tavlo::MixTimeline& ScorePage::mixChangeTimeline() const
{
    return mixTimeline;
}

inline const std::vector<tavlo::MixTableMarker>& ScorePage::mixMarkers() const
{
    return mixTableMarkers;
}

inline const std::vector<tavlo::TempoMark>& ScorePage::tempoMarkList() const
{
    return tempoMarks;
}

inline const std::vector<tavlo::TempoSpan>& ScorePage::tempoSpanList() const
{
    return tempoSpans;
}

inline const std::vector<int>& ScorePage::notationTranspositionList() const
{
    return notationTranspositions;
}

inline int ScorePage::laidOutBarCount() const
{
    return cachedLayoutBarCount;
}

inline bool ScorePage::cursorTickCached() const
{
    return cachedCursorTick >= 0;
}

