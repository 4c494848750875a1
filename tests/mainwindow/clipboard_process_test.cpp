// Copy in one program, paste in another: the X selection between two
// processes on a private Xvfb display.

#include "windowtest.h"

#include "edit/template.h"
#include "edit_documents.h"
#include "gp/save.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string>

using tavlo::Json;
using namespace tavlo::test;

namespace {

// Builds bars of three quarters whose frets follow from bar and offset, so a bar can be recognised
// after the paste. Bar index 1 with offset 0 holds 6, 7, 8; with offset 2 it holds 8, 9, 10. The
// timeline is rebuilt last, since the beats are replaced after documentWith() made the document.
Json scoreOf(int bars, int offset)
{
    Json document = documentWith(bars);
    for (int b = 0; b < bars; ++b)
        beatsOf(document, 0, b) = quarters({offset + 5 * b + 1, offset + 5 * b + 2, offset + 5 * b + 3});
    tavlo::editing::rebuildTimeline(document);
    return document;
}

// The bar without its places; the clipboard carries bars as GP5 records,
// which store an empty voice as one empty beat (status 0, no notes).
Json withoutPlaces(Json measure)
{
    measure.erase("headerIndex");
    for (Json& voice : measure["voices"]) {
        Json& beats = voice["beats"];
        // The size is tested before beats[0] is read, so a voice stored as an empty array passes
        // through unharmed. Both sides of a comparison go through here, which makes the two forms
        // of an empty voice equal.
        if (beats.size() == 1 && beats[0]["status"]["value"] == 0 && beats[0]["notes"].empty())
            beats = Json::array();
        for (Json& beat : beats)
            beat.erase("start");
    }
    return measure;
}

bool readLine(QProcess& process, QByteArray& line)
{
    // waitForReadyRead() returns on partial output too, hence the loop until a whole line is
    // there. The 60 seconds count for one wait, not for the line; a process that ends or fails to
    // start gives false.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(60000))
            return false;
    line = process.readLine().trimmed();
    return true;
}

}  // namespace

TEST(ClipboardProcesses, BarsCopiedInOneProgramPasteInAnother)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs xvfb)";
    application();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.gp5"));
    const QString target = dir.filePath(QStringLiteral("target.gp5"));
    Json problem;
    const Json sourceDocument = scoreOf(4, 0);
    tavlo::gp::saveFile(sourceDocument, source, QString(), &problem, false, 1, false);
    tavlo::gp::saveFile(scoreOf(3, 2), target, QString(), &problem, false, 1, false);
    const QString ini = dir.filePath(QStringLiteral("TavloGuitar.ini"));
    writeFile(ini, "[Playback]\nDevice=@none\n[Startup]\nCheckUpdates=false\nReopenLastFile=false\n"
                   "[MIDIInput]\nEnabled=false\n" + QByteArray(loopbackUpdateHost));

    // -displayfd 1: Xvfb writes its display number to standard output.
    QProcess server;
    server.setProgram(xvfb);
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.start();
    // A failed ASSERT returns from the test early, and this destructor still ends the server then.
    // Declared after server and before the two peers, it runs once their QProcess objects are gone
    // and while its reference is still valid.
    struct Stop {
        QProcess& process;
        ~Stop()
        {
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                process.waitForFinished(10000);
            }
        }
    } stopServer{server};
    QByteArray display;
    ASSERT_TRUE(server.waitForStarted(10000));
    ASSERT_TRUE(readLine(server, display)) << "Xvfb gave no display";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Xvfb reports a bare number, so 99 becomes the display name ":99".
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // With the variables of the surrounding desktop session removed and the xcb platform set, both
    // peers meet on the private display.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // libxkbcommon-x11 hands strndup strings without a terminator; the
    // sanitizer's strndup check reads past them (not a fault of this program).
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("intercept_strndup=0"));

    QProcess copier;
    copier.setProcessEnvironment(environment);
    // Errors go straight to the test's log, while standard output stays readable as the line
    // protocol between peer and test.
    copier.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copier.start(QStringLiteral(TAVLO_CLIPBOARD_PEER), {QStringLiteral("copy"), source, ini});
    QByteArray line;
    ASSERT_TRUE(readLine(copier, line));
    ASSERT_EQ(line, QByteArray("copied"));

    QProcess paster;
    paster.setProcessEnvironment(environment);
    paster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString out = dir.filePath(QStringLiteral("pasted.json"));
    paster.start(QStringLiteral(TAVLO_CLIPBOARD_PEER), {QStringLiteral("paste"), target, ini, out});
    ASSERT_TRUE(readLine(paster, line));
    EXPECT_EQ(line, QByteArray("pasted 1"));
    EXPECT_TRUE(paster.waitForFinished(60000));
    EXPECT_EQ(paster.exitCode(), 0);

    // An X selection is served by the process that owns it, so the copier has to live until the
    // paste is done. Closing its standard input now lets it end, which the next line waits for.
    copier.closeWriteChannel();
    EXPECT_TRUE(copier.waitForFinished(60000));
    EXPECT_EQ(copier.exitCode(), 0);

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Json pasted = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    const Json& measures = pasted.at("song").at("tracks").at(0).at("measures");
    const Json& copied = sourceDocument.at("song").at("tracks").at(0).at("measures");
    // Still three bars: the two copied ones replaced bars 1 and 2 of the target and inserted
    // nothing.
    ASSERT_EQ(measures.size(), 3u);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(withoutPlaces(measures[size_t(k)]), withoutPlaces(copied[size_t(k)])) << k;
    // The third bar is the target's own: offset 2 + 5 * 2 + 1 = 13, where the source's third bar
    // begins with 11.
    EXPECT_EQ(measures[2].at("voices").at(0).at("beats").at(0).at("notes").at(0).at("value"), 2 + 11);
}
