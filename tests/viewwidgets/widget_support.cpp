#include "widget_support.h"

#include "model/defaults.h"
#include "shell/musicfont.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavlo::widgettest {

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "viewwidget_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

QString musicFamily()
{
    static const QString family =
        theme::registerMusicFontFile(QStringLiteral(TAVLO_TEST_PROGRAM_DIR "/assets/Tavlo.ttf"));
    return family;
}

Track guitar(int bars, const std::string& name)
{
    Track t;
    t.name = name;
    t.tuning = {64, 59, 55, 50, 45, 40};
    t.stringCount = 6;
    for (int i = 0; i < bars; ++i)
        addBar(t);
    return t;
}

Bar& addBar(Track& track, int numerator, int denominator)
{
    Bar b;
    b.numerator = numerator;
    b.denominator = denominator;
    b.length = barLength(numerator, denominator);
    b.start = track.bars.empty() ? 960 : track.bars.back().start + track.bars.back().length;
    b.headerIndex = static_cast<int>(track.bars.size());
    track.bars.push_back(std::move(b));
    return track.bars.back();
}

Beat& addBeat(Bar& bar, int value, std::initializer_list<std::pair<int, int>> notes, int voice, int status)
{
    int start = bar.start;
    for (const Beat& b : bar.beats)
        if (b.voice == voice)
            start = std::max(start, b.start + b.ticks);
    Beat beat;
    beat.voice = voice;
    beat.start = start;
    beat.value = value;
    beat.ticks = beatTicks(value, false, 1, 1);
    beat.status = status;
    for (auto [string, fret] : notes) {
        Note n;
        n.string = string;
        n.fret = fret;
        n.type = 1;
        beat.notes.push_back(n);
    }
    auto pos = bar.beats.end();
    if (voice == 0)
        pos = std::find_if(bar.beats.begin(), bar.beats.end(), [](const Beat& b) { return b.voice == 1; });
    return *bar.beats.insert(pos, std::move(beat));
}

std::shared_ptr<Score> scoreWith(std::initializer_list<Track> tracks)
{
    auto score = std::make_shared<Score>();
    score->tracks = tracks;
    score->barCount = score->tracks.empty() ? 0 : static_cast<int>(score->tracks.front().bars.size());
    Json song = gp::defaultObject("Song");
    for (std::size_t i = 0; i < score->tracks.size(); ++i) {
        Json record = gp::defaultObject("Track");
        record["name"] = score->tracks[i].name;
        record.erase("color");  // tests that need a colour add one
        song["tracks"].push_back(std::move(record));
    }
    score->document = Json::object();
    score->document["song"] = std::move(song);
    return score;
}

Json& trackRecord(Score& score, int track)
{
    return score.document["song"]["tracks"][static_cast<std::size_t>(track)];
}

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QString toolTipAt(QWidget& target, const QPoint& pos)
{
    // A tip that stays up means the event showed none (hiding takes a timer).
    static const QString sentinel = QStringLiteral("no tool tip");
    QToolTip::showText(target.mapToGlobal(pos), sentinel, &target);
    QHelpEvent event(QEvent::ToolTip, pos, target.mapToGlobal(pos));
    QCoreApplication::sendEvent(&target, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    return text == sentinel ? QString() : text;
}

QString richToPlain(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace tavlo::widgettest
