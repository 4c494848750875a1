// Writes every page of a score's export page view as a PNG file:
//   render_pages <score> <out-dir> [--track N] [--multitrack] [--factor F]
// The files are named after the score with "-%1.png" (page number from 1).

#include "gp/gp.h"
#include "shell/musicfont.h"
#include "view/pageimage.h"
#include "view/scorepage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    // Has to happen before QApplication is constructed, because that is when the platform plugin
    // is chosen. Offscreen needs no display; a value set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The first entry is the program name, so three entries mean both paths are there. Bad usage
    // exits with 2, later failures with 1.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: render_pages <score> <out-dir> [--track N] [--multitrack] [--factor F]\n");
        return 2;
    }
    int track = 0;
    bool multitrack = false;
    double factor = 0.0;
    for (int i = 3; i < args.size(); ++i) {
        // An option that lacks its value fails the bounds test and ends in the unknown option
        // branch. Text that is not a number converts to 0.
        if (args[i] == QLatin1String("--track") && i + 1 < args.size()) {
            track = args[++i].toInt();
        } else if (args[i] == QLatin1String("--multitrack")) {
            multitrack = true;
        } else if (args[i] == QLatin1String("--factor") && i + 1 < args.size()) {
            factor = args[++i].toDouble();
        } else {
            std::fprintf(stderr, "render_pages: unknown option %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    // The font file is registered only if no family is available yet; its path is relative to the
    // executable, not to the working directory.
    QString family = tavlo::theme::musicFontFamily();
    if (family.isEmpty())
        family = tavlo::theme::registerMusicFontFile(QCoreApplication::applicationDirPath()
                                                     + QStringLiteral("/../bin/assets/Tavlo.ttf"));
    try {
        auto score = std::make_shared<tavlo::Score>(tavlo::gp::readScore(args[1]));
        // The track becomes the cursor's track below, so it is checked against the score first.
        if (track < 0 || track >= static_cast<int>(score->tracks.size())) {
            std::fprintf(stderr, "render_pages: no track %d\n", track);
            return 1;
        }
        ScorePage view;
        view.setScore(score);
        view.setMusicFontFamily(family);
        { tavlo::Cursor moved = view.editCursor(); moved.track = track; view.setCursor(moved); }
        view.setMultitrack(multitrack);
        auto page = tavlo::exportPageView(view, false);
        // The page rectangles are read only after this layout.
        page->relayout(false, -1);
        if (page->pageRects().empty()) {
            std::fprintf(stderr, "render_pages: There are no pages to export.\n");
            return 1;
        }
        const QDir out(args[2]);
        if (!out.exists() && !QDir().mkpath(args[2])) {
            std::fprintf(stderr, "render_pages: cannot create %s\n", qPrintable(args[2]));
            return 1;
        }
        // Only the last suffix is dropped: "song.v2.gp5" gives "song.v2-1.png".
        const QString base = QFileInfo(args[1]).completeBaseName();
        for (std::size_t i = 0; i < page->pageRects().size(); ++i) {
            const tavlo::PageImage image = tavlo::renderPageImage(*page, i, factor);
            if (image.image.isNull()) {
                std::fprintf(stderr, "render_pages: %s\n", qPrintable(image.error));
                return 1;
            }
            // QSaveFile puts the data in a temporary file and replaces the target on commit. If a
            // page fails, an older file of that name survives, while pages already committed stay.
            QSaveFile file(out.filePath(base + QStringLiteral("-%1.png").arg(i + 1)));
            if (!file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "render_pages: %s\n", qPrintable(file.errorString()));
                return 1;
            }
            QImageWriter writer(&file, "PNG");
            if (!writer.write(image.image) || !file.commit()) {
                std::fprintf(stderr, "render_pages: %s\n", qPrintable(writer.errorString()));
                return 1;
            }
        }
        // Standard output carries just the page count and messages go to stderr, so a script can
        // read the number.
        std::printf("%zu\n", page->pageRects().size());
    } catch (const std::exception& e) {
        // Exceptions from reading, layout or rendering end here as a message and exit code 1.
        std::fprintf(stderr, "render_pages: %s\n", e.what());
        return 1;
    }
    return 0;
}
