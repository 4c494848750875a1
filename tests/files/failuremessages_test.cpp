// The boxes about a score that did not open or save name the file (and the
// folder of a save), say in words what is wrong and keep the detail below.

#include "files/failuremessages.h"

#include <gtest/gtest.h>

using tavlo::files::openFailureMessage;
using tavlo::files::saveFailureMessage;

// Checks how a path and a technical detail become the text of a message box. Each table pairs a
// detail with the plain cause expected for it, and the test assembles the full text from heading,
// cause, blank line and detail. Opening names the file alone, while saving also names its folder.
// A save detail without a known cause comes back bare, without a heading.
TEST(FailureMessages, OpenNamesTheFileAndThePlainCause)
{
    struct Case {
        const char* detail;
        const char* cause;
    };
    // Several details may share one cause, as the first two do. In the third the system's reason
    // follows the colon, and it survives in the detail below the cause.
    const Case cases[] = {
        {"Invalid packed string length", "This file is not a Guitar Pro score or is damaged."},
        {"Unexpected end of score data", "This file is not a Guitar Pro score or is damaged."},
        {"Could not open score: Permission denied",
         "The file cannot be read. Check that it exists and that you may read it."},
        {"Score exceeds 128 MB limit", "The file is larger than a score can be (128 MB)."},
        {"Unsupported Guitar Pro version", "This version of the Guitar Pro format is not supported."},
    };
    for (const Case& c : cases) {
        // The folders of the path are left out: "/home/me/scores/notes.gp5" shows as "notes.gp5".
        const QString text = openFailureMessage(QStringLiteral("/home/me/scores/notes.gp5"), QLatin1String(c.detail));
        EXPECT_EQ(text, QStringLiteral("Could not open \"notes.gp5\".\n") + QLatin1String(c.cause)
                            + QStringLiteral("\n\n") + QLatin1String(c.detail));
    }
    // The program's own sentence about a score that was read needs no cause.
    EXPECT_EQ(openFailureMessage(QStringLiteral("/p/Drum Patterns.gp5"), QStringLiteral("Keep one drum track."), false),
              QStringLiteral("Could not open \"Drum Patterns.gp5\".\nKeep one drum track."));
}

TEST(FailureMessages, SaveNamesTheFileAndTheFolderForFileSystemFailures)
{
    const QString target = QStringLiteral("/srv/shared/song.gp5");
    // The folder stands without a trailing slash.
    const QString head = QStringLiteral("Could not save \"song.gp5\" in the folder /srv/shared.\n");
    struct Case {
        const char* detail;
        const char* cause;  // null: the detail comes back as it is
    };
    // The same kind of save step can lead to different causes: a refused preparation points to
    // permissions, a commit without space to a full disk. The last two details already tell the
    // user what to do, so they get neither heading nor cause.
    const Case cases[] = {
        {"Could not prepare GP5 save: Operation not permitted",
         "The folder cannot be written to, or the file is read-only."},
        {"Could not write complete GP5 score", "The file could not be written completely; the disk may be full."},
        {"Could not commit GP5 save: No space left on device",
         "The file could not be written completely; the disk may be full."},
        {"Could not prepare automatic backup.",
         "The automatic backup beside the score could not be written, so the score was not saved."},
        {"Could not open the Backups folder beside the score.",
         "The automatic backup beside the score could not be written, so the score was not saved."},
        {"Could not read the existing score before saving.",
         "The score already in the folder cannot be read, so it was not replaced."},
        {"The opened score changed on disk. Reopen it or use Save As.", nullptr},
        {"Track 1 (Guitar), bar 2: fret 70 produces MIDI pitch 134. Correct this note before saving.", nullptr},
    };
    for (const Case& c : cases) {
        const QString detail = QLatin1String(c.detail);
        // The plus signs bind tighter than the conditional, so a null cause selects the detail
        // alone and is not turned into a string.
        const QString expected =
            c.cause ? head + QLatin1String(c.cause) + QStringLiteral("\n\n") + detail : detail;
        EXPECT_EQ(saveFailureMessage(target, detail), expected) << c.detail;
    }
    // Without a target there is no file to name, so even a detail that has a cause in the table
    // above comes back unchanged.
    EXPECT_EQ(saveFailureMessage(QString(), QStringLiteral("Could not write complete GP5 score")),
              QStringLiteral("Could not write complete GP5 score"));
}
