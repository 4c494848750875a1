/*
 * Reads the corpus files of six format folders and lays each one out in seven view modes, checking
 * rules that hold whatever the music is. The bar count is compared with reference.jsonl where that
 * lists the file. A file that can't be read is reported and skipped, while an exception during
 * layout ends the test.
 */
#include "corpus.h"
#include "gp/gp.h"
#include "layout_support.h"
#include "view/scorepage.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace tavlo;
using namespace tavlo::layouttest;

namespace {

// "bars" of every file in reference.jsonl, keyed by its relative path.
std::map<std::string, int> referenceBars()
{
    // Blank lines are skipped, a missing "file" or "bars" throws through at(), and a file listed
    // twice keeps its last count.
    std::map<std::string, int> out;
    std::istringstream lines(test::readText(test::corpusDir() / "reference.jsonl"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty())
            continue;
        const nlohmann::json j = nlohmann::json::parse(line);
        out[j.at("file").get<std::string>()] = j.at("bars").get<int>();
    }
    return out;
}

// The first three flags choose the view; with none of them set the score is laid out continuously.
struct Mode {
    const char* name;
    bool page, vertical, horizontal, multitrack, exportCopy;
};

}  // namespace

TEST(CorpusLayout, EveryFileLaysOutInEveryView)
{
    TAVLO_REQUIRE_CORPUS();
    const std::map<std::string, int> bars = referenceBars();
    const Mode modes[] = {
        {"page", true, false, false, false, false},        {"page multitrack", true, false, false, true, false},
        {"vertical", false, true, false, false, false},    {"horizontal multitrack", false, false, true, true, false},
        {"horizontal", false, false, true, false, false},  {"continuous", false, false, false, false, false},
        {"export multitrack", true, false, false, true, true},
    };
    int files = 0;
    for (const char* folder : {"gp3", "gp4", "gp5", "gpx", "gp7", "gp8"}) {
        for (const auto& path : test::corpusFiles(folder)) {
            const std::string name = std::string(folder) + "/" + path.filename().string();
            std::shared_ptr<Score> score;
            try {
                score = std::make_shared<Score>(gp::readScore(QString::fromStdString(path.string())));
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
                continue;
            }
            // Counted only after a successful read, so the final check fails if the folders were
            // empty or nothing could be read.
            ++files;
            for (const Mode& m : modes) {
                // A new page per mode keeps layout state from carrying over; only the score is
                // shared between them.
                ScorePage page;
                page.setScore(score);
                page.setMusicFontFamily(musicFamily());
                page.setLayoutModes(m.page, page.layoutMode().verticalMode, page.layoutMode().horizontalMode);
                page.setLayoutModes(page.layoutMode().pageMode, m.vertical, page.layoutMode().horizontalMode);
                page.setLayoutModes(page.layoutMode().pageMode, page.layoutMode().verticalMode, m.horizontal);
                page.setMultitrack(m.multitrack);
                page.testProbes().exportMode() = m.exportCopy;
                { tavlo::Cursor moved = page.editCursor(); moved.track = static_cast<int>(score->tracks.size()) - 1; page.setCursor(moved); }
                ASSERT_NO_THROW(page.relayout(false, -1)) << name << " " << m.name;
                // The second pass runs on a page that already holds a layout, with the cursor on
                // the last track, and the checks below look at its result.
                ASSERT_NO_THROW(page.relayout(true, page.editCursor().track)) << name << " " << m.name;
                // The key is folder and file name, which must match the spelling in the reference.
                // Files it doesn't list still go through the other checks.
                if (auto it = bars.find(name); it != bars.end()) {
                    EXPECT_EQ(static_cast<int>(page.barRowIndex().size()), it->second) << name;
                }
                for (int row : page.barRowIndex())
                    ASSERT_GE(row, 0) << name << " " << m.name;
                EXPECT_EQ(page.systemRows().size(), page.rowBarLayouts().size()) << name;
                if (m.multitrack) {
                    // Each system has one row per visible track, so three tracks in four systems
                    // give twelve rows. The assertion that follows also guards the modulo and the
                    // division against zero.
                    const std::size_t visible = page.visibleTracks().size();
                    ASSERT_GT(visible, 0u);
                    EXPECT_EQ(page.systemRows().size() % visible, 0u) << name << " " << m.name;
                    EXPECT_EQ(page.systemRows().size() / visible, page.testProbes().mergedGridCache().systems.size()) << name;
                }
                EXPECT_GT(page.width(), 0);
                EXPECT_LE(page.height(), 16777215);
            }
        }
    }
    EXPECT_GT(files, 0);
}
