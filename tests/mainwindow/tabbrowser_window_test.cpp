// The tab browser from the main window: the command opens the browser, a
// stored download is opened, and the browser is kept for the next use.

#include "commandtest.h"

#include "../browser/tabserver.h"

#include "browser/songsterrbrowser.h"

#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

using tavlo::test::CommandWindow;
using tavlo::test::FakeTabServer;
using tavlo::test::TabAnswer;
using tavlo::test::TabRequest;
using tavlo::test::TestPki;
using tavlo::test::waitUntil;

namespace {

// A fixture that cannot be opened gives an empty array instead of an error here, so the mistake
// shows up later, as a served part with no content.
QByteArray tabFixture(const char* name)
{
    QFile file(QStringLiteral(TAVLO_TAB_FIXTURES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(TabBrowserWindow, DownloadIsOpenedAndTheBrowserKept)
{
    QString missing;
    const std::unique_ptr<TestPki> keys = TestPki::make(missing);
    if (!keys)
        GTEST_SKIP() << "no fake tab service: " << missing.toStdString();
    // The window first: the server must listen after the window is built.
    CommandWindow w;
    FakeTabServer server(*keys);
    ASSERT_TRUE(server.listening);
    // The title and artist hold characters that a file name cannot carry everywhere, which the
    // check of the stored path relies on. Part 0 is the guitar, and any request not matched above
    // gets the drums.
    server.route = [](const TabRequest& r) {
        if (r.path == "/api/search")
            return TabAnswer::ok(R"([{"songId": 42, "title": "C: D?", "artist": "A/B", "tracks": [{}, {}]}])");
        if (r.path == "/api/meta/42")
            return TabAnswer::ok(R"({"title":"C: D?","artist":"A/B","revisionId":7,"image":"img","tracks":[{},{}]})");
        return TabAnswer::ok(tabFixture(r.path.endsWith("/0.json") ? "guitar.json" : "drums.json"));
    };

    // Stays null until the command calls the factory. The factory and the driver share it by
    // reference, so the driver can find the dialog while the command is still running.
    SongsterrBrowser* made = nullptr;
    w.window->services.tabBrowserFactory = [&](MainWindow* parent) {
        SongsterrBrowser::Endpoints e;
        e.apiHost = e.contentHost = QStringLiteral("127.0.0.1");
        e.apiPort = e.contentPort = server.port;
        e.caCertificates = QSslCertificate::fromPath(keys->caFile());
        made = new SongsterrBrowser(parent, e);
        return made;
    };

    // Drives the modal browser: search, then open the first row.
    int step = 0;
    // The command does not return while the modal browser is open, so the clicks must come from a
    // timer that fires inside the dialog's own event loop.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!made || !made->isVisible())
            return;
        auto* query = made->findChild<QLineEdit*>("SongsterrQuery");
        auto* results = made->findChild<QTreeWidget*>("SongsterrResults");
        // The driver moves 0 to 1 to 2 during the first command and then idles. The test sets 3
        // before the second command, and the driver answers with 4.
        if (step == 0) {
            query->setText("Canon");
            made->findChild<QPushButton*>("SongsterrSearch")->click();
            step = 1;
        } else if (step == 1 && !made->busy() && results->topLevelItemCount() == 1) {
            results->setCurrentItem(results->topLevelItem(0));
            made->findChild<QPushButton*>("SongsterrOpen")->click();
            step = 2;
        } else if (step == 3) {
            // Nothing is typed or searched on the second showing, so the text and the row can only
            // be left over from the first.
            EXPECT_EQ(query->text(), "Canon");
            EXPECT_EQ(results->topLevelItemCount(), 1);
            made->reject();
            step = 4;
        }
    });
    driver.start();
    tavlo::test::BoxCloser closer;  // a failure shows its box instead of hanging the test

    w.trigger("Tools_BrowseSongsterr");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(closer.texts.isEmpty()) << closer.texts.join("; ").toStdString();
    EXPECT_EQ(made->parent(), w.window.get());
    const QString stored = made->downloadedPath;
    // Each of the slash, colon and question mark becomes an underscore: "A/B - C: D?" is stored as
    // "A_B - C_ D_.gp5".
    EXPECT_TRUE(stored.endsWith("/Downloads/A_B - C_ D_.gp5")) << stored.toStdString();
    // Loading may still be running when the command returns, so the score is read only once it is
    // there.
    ASSERT_TRUE(waitUntil([&] { return !w.window->session.isLoading() && w.window->session.score(); }));
    EXPECT_EQ(w.window->session.score()->tracks.size(), 2u);
    EXPECT_EQ(w.window->session.score()->title, "C: D?");

    SongsterrBrowser* first = made;
    // Must be set before the trigger, which blocks until the driver rejects the dialog.
    step = 3;
    w.trigger("Tools_BrowseSongsterr");
    EXPECT_EQ(step, 4);
    EXPECT_EQ(made, first) << "the same browser object";
    QFile::remove(stored);
}
