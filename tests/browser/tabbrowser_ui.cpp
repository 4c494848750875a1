// The tab browser against a fake tab service on 127.0.0.1, from the search
// to the stored and read-back GP5 file.

#include "tabserver.h"

#include "browser/songsterrbrowser.h"
#include "gp/gp.h"
#include "model/score.h"
#include "corpus.h"
#include "peak_memory.h"
#include "model/access.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

using tavlo::test::FakeTabServer;
using tavlo::test::TabAnswer;
using tavlo::test::TabRequest;
using tavlo::test::TestPki;
using tavlo::test::waitUntil;

namespace {

// Creates the one QApplication of the process on the first call and hands the same object back
// afterwards. The static initialiser guarantees that the steps inside run once, even though SetUp
// calls this before each browser test.
QApplication& application()
{
    static QApplication* app = [] {
        // Qt reads the platform name while QApplication is being constructed, so this must be set
        // first. With "offscreen" the widgets work on a machine without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so all
        // three must be static. Plain locals would dangle as soon as the lambda returned.
        static int argc = 1;
        static char name[] = "tabbrowser_tests";
        static char* argv[] = {name, nullptr};
        // downloads() builds its path from this name, so the name decides which folder the tests
        // look in.
        QCoreApplication::setApplicationName(QStringLiteral("Tavlo Guitar Browser Test"));
        // Fixes the language and sorting rules regardless of the machine's settings. SearchReplies
        // relies on this when it sorts titles by the locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The certificate authority, made once per test program; null (with the
// reason) when openssl or TLS support is missing.
const TestPki* pki(QString& missing)
{
    // Must be declared before `made`, whose initialiser writes into it. Because it is static, the
    // reason from the single attempt is still there for later callers, who get it through
    // `missing` along with the null pointer.
    static QString reason;
    static std::unique_ptr<TestPki> made = TestPki::make(reason);
    missing = reason;
    return made.get();
}

// Yields an empty array when the file can't be opened, so a wrong fixture name shows up later as a
// track with an empty body, not as an error here.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(TAVLO_TAB_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Three records that give two rows: the first is taken by its songId 42, the second is dropped
// because a songId of 0 counts as present but invalid, even beside a usable id, and the third has
// no songId and falls back to id 9.
const QByteArray searchReply = R"({"records": [
    {"songId": 42, "title": "C: D?", "artist": "A/B", "tracks": [{}, {}]},
    {"songId": 0, "id": 7, "title": "skipped"},
    {"id": 9, "title": "Nine", "artist": "Z", "tracks": [{}]}]})";
// With song 42, revisionId 7 and image "img", the track requests become /42/7/img/0.json and
// /42/7/img/1.json. Title and artist hold signs that can't stay in a file name.
const QByteArray metaReply = R"({"title":"C: D?","artist":"A/B","revisionId":7,"image":"img","tracks":[{},{}]})";

// Records and closes every "Tab Browser" box.
struct Boxes {
    // Polls the top-level widgets every 10 ms. The timer also fires inside the nested event loop
    // of a modal box, which is how a box that blocks the test gets closed. An instance must
    // therefore exist before the action that may raise a box. The handler holds `this`, so the
    // object must stay where it was built.
    Boxes()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && !seen.contains(box)) {
                    seen << box;
                    titles << box->windowTitle();
                    texts << box->text();
                    // Turns false at the first box that isn't plain text and stays false, so one
                    // check at the end covers all the boxes seen.
                    plain = plain && box->textFormat() == Qt::PlainText;
                    box->done(QMessageBox::Ok);
                }
        });
        timer.start();
    }
    QTimer timer;
    QList<QMessageBox*> seen;
    QStringList titles;
    QStringList texts;
    bool plain = true;
};

// Gives each browser test its own data folder, fake server and dialog. A test sets server->route,
// calls makeBrowser(), then drives the dialog through its child widgets and reads back the
// server's request log, the recorded boxes and the Downloads folder.
class TabBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come first, since the widgets and the event loop used below need an application
        // object.
        application();
        QString missing;
        keys = pki(missing);
        // Skipping in SetUp keeps the test body from running, but TearDown still runs. It
        // therefore has to cope with a null browser and server.
        if (!keys)
            GTEST_SKIP() << "no fake tab service: " << missing.toStdString();
        ASSERT_TRUE(data.isValid());
        // Moves the user data folder into this test's temporary directory, so stored files land
        // there and vanish with the fixture. It must be set before a browser looks up its folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        server = std::make_unique<FakeTabServer>(*keys);
        ASSERT_TRUE(server->listening);
    }

    // The order matters: the dialog goes first, then running pool tasks are waited for, and last
    // the events they queued are delivered. All of this happens while the server and the data
    // folder still exist, because members are destroyed only after TearDown.
    void TearDown() override
    {
        browser.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    // Points both the API and the content host at the one fake server, so the routes tell the two
    // apart by path alone. It reads server->port, so a test that replaces the server must do so
    // before calling this.
    SongsterrBrowser::Endpoints endpoints(int timeoutMs = 30000) const
    {
        SongsterrBrowser::Endpoints e;
        // The host is given by name because the certificate is checked against it; TlsIsVerified
        // shows that one made for "other" is refused.
        e.apiHost = QStringLiteral("localhost");
        e.apiPort = server->port;
        e.contentHost = QStringLiteral("localhost");
        e.contentPort = server->port;
        // Makes the connection accept certificates issued by the test's own authority, which no
        // system store knows.
        e.caCertificates = QSslCertificate::fromPath(keys->caFile());
        e.transferTimeoutMs = timeoutMs;
        return e;
    }

    // Replaces any earlier dialog, so references and widget pointers from before the call become
    // invalid. The parent is null and the fixture owns the dialog.
    SongsterrBrowser& makeBrowser(int timeoutMs = 30000)
    {
        browser = std::make_unique<SongsterrBrowser>(nullptr, endpoints(timeoutMs));
        browser->show();
        return *browser;
    }

    // These lookups go by object name, so the names are part of the agreement with the dialog:
    // renaming one there makes the lookup return null here. They also need a browser to have been
    // made.
    QLineEdit* query() const { return browser->findChild<QLineEdit*>("SongsterrQuery"); }
    QTreeWidget* results() const { return browser->findChild<QTreeWidget*>("SongsterrResults"); }
    QLabel* status() const { return browser->findChild<QLabel*>("SongsterrStatus"); }
    QPushButton* searchButton() const { return browser->findChild<QPushButton*>("SongsterrSearch"); }
    QPushButton* openButton() const { return browser->findChild<QPushButton*>("SongsterrOpen"); }
    QProgressDialog* progress() const { return browser->findChild<QProgressDialog*>("SongsterrProgress"); }
    QString downloads() const { return data.path() + "/" + QCoreApplication::applicationName() + "/Downloads"; }

    // Searches for `text` and waits for the operation's end.
    void searchFor(const QString& text)
    {
        query()->setText(text);
        searchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }));
    }

    // Selects the row of a song id and opens it.
    void openSong(int id)
    {
        for (int i = 0; i < results()->topLevelItemCount(); ++i)
            if (results()->topLevelItem(i)->data(1, Qt::UserRole).toInt() == id)
                results()->setCurrentItem(results()->topLevelItem(i));
        // The button must have been enabled by the selection; clicking a disabled button does
        // nothing, and the caller would then wait for a download that never started.
        ASSERT_TRUE(openButton()->isEnabled());
        openButton()->click();
    }

    // Files and folders left in Downloads, hidden ones included.
    QStringList leftInDownloads() const
    {
        return QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The standard song: search, meta and the two track fixtures.
    void serveSong(QByteArray meta = metaReply)
    {
        server->route = [meta](const TabRequest& r) {
            if (r.path == "/api/search")
                return TabAnswer::ok(searchReply);
            if (r.path == "/api/meta/42")
                return TabAnswer::ok(meta);
            if (r.path.endsWith("/0.json"))
                return TabAnswer::ok(fixture("guitar.json"));
            if (r.path.endsWith("/1.json"))
                return TabAnswer::ok(fixture("drums.json"));
            return TabAnswer::withStatus(404);
        };
    }

    // Not owned: it points at the static object in pki().
    const TestPki* keys = nullptr;
    // Members are destroyed in reverse order, so the browser goes before the server it talks to,
    // and the server before the folder.
    QTemporaryDir data;
    std::unique_ptr<FakeTabServer> server;
    std::unique_ptr<SongsterrBrowser> browser;
};

}  // namespace

// Holds each stage of one download still, so that its progress text can be read without racing the
// work. Each track reply and the conversion has its own release flag, and the test sets them one
// after another.
TEST_F(TabBrowser, SearchOpenConvertAndStore)
{
    std::atomic<bool> releaseTrack0{false};
    std::atomic<bool> releaseTrack1{false};
    server->route = [&](const TabRequest& r) {
        if (r.path == "/api/search")
            return TabAnswer::ok(searchReply);
        if (r.path == "/api/meta/42")
            return TabAnswer::ok(metaReply);
        TabAnswer a = TabAnswer::ok(fixture(r.path.endsWith("/0.json") ? "guitar.json" : "drums.json"));
        // Whether this is track 0 is worked out now and stored in the lambda, because the request
        // is only a parameter of the route and can't be relied on when holdUntil is asked later.
        a.holdUntil = [&, first = r.path.endsWith("/0.json")] { return first ? releaseTrack0.load() : releaseTrack1.load(); };
        return a;
    };
    SongsterrBrowser& b = makeBrowser();
    std::atomic<bool> converting{false};
    std::atomic<bool> releaseConversion{false};
    // Wraps the real conversion in a wait. It runs on another thread while the test keeps its
    // event loop going, hence the atomic flags, and it leaves the "Converting notation…" label up
    // until releaseConversion is set.
    b.conversionTask = [&](std::shared_ptr<SongsterrBrowser::Operation> op, QString folder) {
        converting = true;
        while (!releaseConversion)
            QThread::msleep(2);
        return SongsterrBrowser::convertTracks(std::move(op), folder);
    };
    Boxes boxes;

    // The spaces around the word must be trimmed before it is sent: the query below is exactly
    // pattern=Canon.
    query()->setText("  Canon ");
    searchButton()->click();
    EXPECT_EQ(status()->text(), "Searching…");
    ASSERT_TRUE(waitUntil([&] { return !b.busy(); }));
    EXPECT_EQ(status()->text(), "2 results");
    ASSERT_EQ(server->requests.size(), 1);
    EXPECT_EQ(server->requests[0].path, "/api/search");
    EXPECT_EQ(server->requests[0].rawQuery, "pattern=Canon&size=50");
    ASSERT_EQ(results()->topLevelItemCount(), 2);
    EXPECT_EQ(results()->topLevelItem(0)->text(1), "C: D?");
    // The third record gets rank 2, since the dropped second one doesn't use up a number.
    EXPECT_EQ(results()->topLevelItem(1)->text(0), "2") << "ranks count accepted records";

    openSong(42);
    ASSERT_NE(progress(), nullptr);
    EXPECT_EQ(progress()->windowTitle(), "Tab Browser");
    EXPECT_EQ(progress()->labelText(), "Loading notation…");
    // Both track requests have arrived and both are held, so the progress can't move on while the
    // label and maximum are read. For two tracks the maximum is 3, one more than the track count.
    ASSERT_TRUE(waitUntil([&] { return server->count("/42/7/img/") == 2; }));
    EXPECT_EQ(progress()->labelText(), "Downloading tracks…");
    EXPECT_EQ(progress()->maximum(), 3);
    // Releasing just one reply makes the "1 of 2" state last until the second flag is set.
    releaseTrack0 = true;
    ASSERT_TRUE(waitUntil([&] { return progress()->labelText() == "Downloaded 1 of 2 tracks…"; }));
    releaseTrack1 = true;
    ASSERT_TRUE(waitUntil([&] { return converting.load(); }));
    EXPECT_EQ(progress()->labelText(), "Converting notation…");
    releaseConversion = true;
    ASSERT_TRUE(waitUntil([&] { return !b.busy(); }));

    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
    EXPECT_EQ(b.result(), QDialog::Accepted);
    // The slash in "A/B" and the colon and question mark in "C: D?" each become an underscore,
    // while the score read back below keeps the original texts.
    const QString stored = downloads() + "/A_B - C_ D_.gp5";
    EXPECT_EQ(b.downloadedPath, stored);
    EXPECT_EQ(leftInDownloads(), QStringList({"A_B - C_ D_.gp5"})) << "no temporary folder remains";

    const tavlo::Score score = tavlo::gp::readScore(stored);
    EXPECT_EQ(score.title, "C: D?");
    EXPECT_EQ(score.artist, "A/B");
    ASSERT_EQ(score.tracks.size(), 2u);
    EXPECT_EQ(tavlo::trackRecord(score.document, 1)["isPercussionTrack"], true);
    EXPECT_EQ(score.barCount, 3);
    EXPECT_EQ(score.document["song"]["measureHeaders"][0]["marker"]["title"], "Intro");
    EXPECT_EQ(score.tempo, 96);

    QStringList paths;
    for (const TabRequest& r : server->requests) {
        paths << QString::fromLatin1(r.path);
        EXPECT_EQ(r.header("User-Agent"), "Mozilla/5.0 TavloGuitar/1.0");
        EXPECT_EQ(r.header("Accept"), "application/json");
    }
    // The tracks are fetched side by side: they may reach the server in either order.
    if (paths.size() == 4)
        std::sort(paths.begin() + 2, paths.end());
    EXPECT_EQ(paths, QStringList({"/api/search", "/api/meta/42", "/42/7/img/0.json", "/42/7/img/1.json"}));

    // A second download takes the next free name and leaves the first file.
    QFile first(stored);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    first.close();
    // The route still looks at these flags, so they must be set or the second download would hang.
    // The conversion flag is still set from the first run.
    releaseTrack0 = releaseTrack1 = true;
    // Accepting the first download closed the dialog. Its rows are still there, so the song can be
    // opened again without a new search.
    b.show();
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return !b.busy(); }));
    EXPECT_EQ(b.downloadedPath, downloads() + "/A_B - C_ D_ (2).gp5");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), firstBytes);
}

// Feeds search replies of various shapes to one dialog and compares the whole table after each,
// then checks blank queries, query encoding and column sorting on the same dialog.
TEST_F(TabBrowser, SearchReplies)
{
    struct Case {
        const char* what;
        QByteArray body;
        QStringList rows;  // "id|title|artist|tracks"
        QString status;
    };
    // In "ids", songId 0, the bare number 5 and songId -1 give no row, while a songId that is text
    // is ignored in favour of id 8. In "kinds", a numeric title becomes empty text and a `tracks`
    // that isn't an array counts as 0. An object without records is an empty result, not an error.
    const Case cases[] = {
        {"bare array", R"([{"songId": 5, "title": "T", "artist": "A", "tracks": [1, 2]}])", {"5|T|A|2"}, "1 results"},
        {"records", R"({"records": [{"songId": 5, "title": "T", "artist": "A", "tracks": [1, 2]}]})", {"5|T|A|2"},
         "1 results"},
        {"other shape", R"({"x": 1})", {}, "0 results"},
        {"ids", R"([{"songId": 0, "id": 7}, {"id": 7}, {"songId": "9", "id": 8}, 5, {"songId": -1}])",
         {"7|||0", "8|||0"}, "2 results"},
        {"kinds", R"([{"id": 3, "title": 12, "artist": "B", "tracks": 4}])", {"3||B|0"}, "1 results"},
    };
    makeBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->route = [&](const TabRequest&) { return TabAnswer::ok(c.body); };
        searchFor("x");
        QStringList rows;
        for (int i = 0; i < results()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = results()->topLevelItem(i);
            rows << QStringLiteral("%1|%2|%3|%4")
                        .arg(item->data(1, Qt::UserRole).toInt())
                        .arg(item->text(1), item->text(2), item->text(3));
            EXPECT_EQ(item->text(0), QString::number(i + 1));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(status()->text(), c.status);
    }

    // Blank queries send nothing; the text reaches the service as typed.
    const int sent = server->requests.size();
    for (const char* blank : {"", "   "}) {
        query()->setText(blank);
        searchButton()->click();
        QMetaObject::invokeMethod(query(), "returnPressed");
        EXPECT_FALSE(browser->busy());
    }
    EXPECT_EQ(server->requests.size(), sent);
    // Still the text left by the last table case, so a blank query doesn't touch the status line
    // either.
    EXPECT_EQ(status()->text(), "1 results");
    // Sent unencoded, "&" would start a new parameter, "#" would cut off the rest and "+" could be
    // read as a space. The decoded value must equal what was typed.
    searchFor("AC/DC & C++ #1");
    EXPECT_EQ(server->requests.last().queryValue("pattern"), "AC/DC & C++ #1");
    EXPECT_EQ(server->requests.last().queryValue("size"), "50");

    // Sorting: numbers as numbers, texts by the locale, relevance restores the order.
    server->route = [](const TabRequest&) {
        // The track counts are 9, 10 and 1. As numbers they sort to ids 3,1,2, but as text "10"
        // would come before "9" and give 3,2,1. Titles sort by locale to a, b, C, thus 2,1,3,
        // whereas plain character codes would put the capital C first.
        return TabAnswer::ok(R"([{"id": 1, "title": "b", "tracks": [1,1,1,1,1,1,1,1,1]},
                                 {"id": 2, "title": "a", "tracks": [1,1,1,1,1,1,1,1,1,1]},
                                 {"id": 3, "title": "C", "tracks": [1]}])");
    };
    searchFor("sort");
    auto order = [&] {
        QStringList ids;
        for (int i = 0; i < results()->topLevelItemCount(); ++i)
            ids << QString::number(results()->topLevelItem(i)->data(1, Qt::UserRole).toInt());
        return ids.join(',');
    };
    results()->sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(order(), "3,1,2");
    results()->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(order(), "2,1,3");
    results()->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(order(), "1,2,3");
}

// Checks how revisionId and image from the meta reply turn into a track address, and which values
// stop the download before any track request is sent.
TEST_F(TabBrowser, MetaRepliesAndTrackAddresses)
{
    struct Case {
        const char* what;
        QByteArray meta;
        QString error;          // empty: downloads
        QByteArray firstTrack;  // the first track path asked for
    };
    // The refused cases come first, so no earlier download in the shared dialog has set
    // downloadedPath when they expect it empty. A missing revisionId becomes 0. Other signs are
    // percent-encoded into a single path segment: in "a%2Fb" the percent sign itself is encoded,
    // giving a%252Fb, so it can't turn into a slash.
    const Case cases[] = {
        {"no tracks", R"({"revisionId": 7, "image": "img", "tracks": []})", "The song has no usable track metadata.", ""},
        {"no image", R"({"revisionId": 7, "tracks": [{}]})", "The song has no usable track metadata.", ""},
        {"a slash", R"({"revisionId": 7, "image": "a/b", "tracks": [{}]})", "Invalid Songsterr CDN path.", ""},
        {"two dots", R"({"revisionId": 7, "image": "a..b", "tracks": [{}]})", "Invalid Songsterr CDN path.", ""},
        {"dot dot", R"({"revisionId": 7, "image": "..", "tracks": [{}]})", "Invalid Songsterr CDN path.", ""},
        {"one dot", R"({"revisionId": 7, "image": ".", "tracks": [{}]})", "Invalid Songsterr CDN path.", ""},
        {"no revision", R"({"image": "img", "tracks": [{}]})", "", "/42/0/img/0.json"},
        {"question mark", R"({"revisionId": 7, "image": "a?b", "tracks": [{}]})", "", "/42/7/a%3Fb/0.json"},
        {"hash", R"({"revisionId": 7, "image": "a#b", "tracks": [{}]})", "", "/42/7/a%23b/0.json"},
        {"encoded slash", R"({"revisionId": 7, "image": "a%2Fb", "tracks": [{}]})", "", "/42/7/a%252Fb/0.json"},
        {"space", R"({"revisionId": 7, "image": "a b", "tracks": [{}]})", "", "/42/7/a%20b/0.json"},
    };
    makeBrowser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->route = [&](const TabRequest& r) {
            if (r.path == "/api/search")
                return TabAnswer::ok(searchReply);
            if (r.path == "/api/meta/42")
                return TabAnswer::ok(c.meta);
            return TabAnswer::ok(fixture("guitar.json"));
        };
        searchFor("x");
        // Counted after the search, so `sent` holds just the requests caused by opening the song:
        // the meta request and, if accepted, one track.
        const int before = server->requests.size();
        Boxes boxes;
        openSong(42);
        ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }));
        const QList<TabRequest> sent = server->requests.mid(before);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(boxes.texts, QStringList({c.error}));
            EXPECT_EQ(boxes.titles, QStringList({"Tab Browser"}));
            EXPECT_EQ(sent.size(), 1) << "no track request";
            EXPECT_TRUE(browser->downloadedPath.isEmpty());
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
            ASSERT_EQ(sent.size(), 2);
            EXPECT_EQ(sent[1].path, c.firstTrack);
            // A successful download closes the dialog, so it is shown again for the next case.
            browser->show();
        }
    }
}

// Runs a small and a large song and reads from the server how many requests were open at the same
// time. Comparing the full list of paths also catches a track that was left out or fetched twice.
TEST_F(TabBrowser, AtMostFourTracksInFlight)
{
    for (int count : {10, 100}) {
        SCOPED_TRACE(count);
        QByteArray meta = R"({"revisionId": 1, "image": "i", "tracks": [{})";
        for (int i = 1; i < count; ++i)
            meta += ",{}";
        meta += "]}";
        server->route = [&](const TabRequest& r) {
            if (r.path == "/api/search")
                return TabAnswer::ok(searchReply);
            if (r.path.startsWith("/api/meta/"))
                return TabAnswer::ok(meta);
            // Drum tracks: a song has at most 60 melodic ones.
            TabAnswer a = TabAnswer::ok(R"({"instrumentId": 1024, "measures": [{}]})");
            // With 10 tracks each reply takes 50 ms, so requests overlap and a missing limit would
            // show up in maxInFlight. The 100-track round answers at once and tests the refilling
            // of free places.
            a.delayMs = count == 10 ? 50 : 0;
            return a;
        };
        // The server is shared by both rounds, so its log and its highest count must start afresh.
        server->requests.clear();
        server->maxInFlight = 0;
        makeBrowser();
        searchFor("x");
        Boxes boxes;
        openSong(42);
        ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }, 60000));
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
        EXPECT_FALSE(browser->downloadedPath.isEmpty());
        QList<QByteArray> tracks;
        for (const TabRequest& r : server->requests)
            if (r.path.startsWith("/42/1/i/"))
                tracks << r.path;
        // Every track fetched once, in whatever order the replies came back.
        QList<QByteArray> expected;
        for (int i = 0; i < count; ++i)
            expected << "/42/1/i/" + QByteArray::number(i) + ".json";
        // Both lists are sorted as text, where "10.json" comes before "2.json". That is fine
        // because they are sorted the same way.
        std::sort(tracks.begin(), tracks.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tracks, expected);
        EXPECT_LE(server->maxInFlight, 4);
    }
}

// Checks two separate limits: the size of one body and the sum of all bodies of a song.
TEST_F(TabBrowser, BodyLimits)
{
    const QByteArray track = fixture("guitar.json");
    struct Case {
        const char* what;
        qint64 budget;
        int tracks;
        qint64 size;  // every track body padded with spaces to this size
        bool stored;
    };
    // 12 MiB is 12 × 1,048,576 = 12,582,912 bytes and is still accepted; one byte more is not. In
    // the third case each body is small, and two make 800,000 bytes, but three make 1,200,000,
    // which is over the budget of 1,048,576.
    const Case cases[] = {
        {"exactly 12 MiB", 67108864, 1, 12582912, true},
        {"one byte more", 67108864, 1, 12582913, false},
        {"three bodies past the budget", 1048576, 3, 400000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spaces after a JSON value are legal, so padding changes the size and not the content.
        // The fixture must be smaller than each case's size, or the count of spaces would be
        // negative.
        const QByteArray body = track + QByteArray(c.size - track.size(), ' ');
        QByteArray meta = R"({"revisionId": 1, "image": "i", "tracks": [{})";
        for (int i = 1; i < c.tracks; ++i)
            meta += ",{}";
        meta += "]}";
        server->route = [&](const TabRequest& r) {
            if (r.path == "/api/search")
                return TabAnswer::ok(searchReply);
            if (r.path.startsWith("/api/meta/"))
                return TabAnswer::ok(meta);
            return TabAnswer::ok(body);
        };
        // Built by hand instead of through makeBrowser(), because the budget has to be in the
        // endpoints when the dialog is constructed.
        SongsterrBrowser::Endpoints e = endpoints();
        e.bodyBudget = c.budget;
        browser = std::make_unique<SongsterrBrowser>(nullptr, e);
        browser->show();
        searchFor("x");
        Boxes boxes;
        openSong(42);
        ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }, 60000));
        if (c.stored) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("; ").toStdString();
            EXPECT_FALSE(browser->downloadedPath.isEmpty());
            // Removed here so that the check for an empty Downloads folder below holds for stored
            // and refused cases alike.
            QFile::remove(browser->downloadedPath);
        } else {
            EXPECT_EQ(boxes.texts, QStringList({"Songsterr returned an unexpectedly large notation file."}));
            EXPECT_TRUE(browser->downloadedPath.isEmpty());
        }
        EXPECT_TRUE(leftInDownloads().isEmpty()) << leftInDownloads().join(", ").toStdString();
    }

    // The built-in settings must carry the full limits and no extra certificates; the test
    // authority comes in through endpoints() alone.
    const SongsterrBrowser::Endpoints builtIn = SongsterrBrowser::builtInEndpoints();
    EXPECT_EQ(builtIn.apiPort, 443);
    EXPECT_EQ(builtIn.contentPort, 443);
    EXPECT_TRUE(builtIn.caCertificates.isEmpty());
    EXPECT_EQ(builtIn.transferTimeoutMs, 30000);
    EXPECT_EQ(builtIn.bodyBudget, 67108864);
    EXPECT_FALSE(builtIn.apiHost.isEmpty());
}

// Lets each case fail at a different stage, from transfer and parsing to conversion and storing,
// and expects the same outcome: one plain-text box, an idle dialog, no stored path and no
// leftovers.
TEST_F(TabBrowser, FailuresShowOneBoxAndLeaveNothing)
{
    struct Case {
        const char* what;
        std::function<TabAnswer(const TabRequest&)> track;  // answers of the track requests
        QString text;  // empty: any text (the reply's own)
        bool blockDownloads = false;
    };
    const Case cases[] = {
        {"a track answered 500", [](const TabRequest&) { return TabAnswer::withStatus(500, "boom"); }, ""},
        {"a silent track",
         [](const TabRequest&) {
             TabAnswer a;
             // This request gets no reply, so the case ends through the 300 ms transfer timeout
             // passed to makeBrowser() below.
             a.silent = true;
             return a;
         },
         ""},
        {"not json", [](const TabRequest&) { return TabAnswer::ok("not json"); }, ""},
        {"empty bars", [](const TabRequest&) { return TabAnswer::ok(R"({"measures": []})"); },
         "Invalid Songsterr measure count."},
        {"Downloads is a file", [](const TabRequest& r) { return TabAnswer::ok(fixture(r.path.endsWith("/0.json") ? "guitar.json" : "drums.json")); },
         "Unable to create downloads directory.", true},
        {"a redirect to http",
         [](const TabRequest&) { return TabAnswer::withStatus(302, "", "Location: http://127.0.0.1:1/x.json\r\n"); }, ""},
        {"4097 beats in one bar",
         [](const TabRequest&) {
             QByteArray beats = R"({"type": 64, "notes": [{"string": 0, "fret": 1}]})";
             QByteArray all = beats;
             // One beat is already in `all`, so the loop adds 4096 more, for 4097 in a single bar.
             for (int i = 1; i < 4097; ++i)
                 all += "," + beats;
             return TabAnswer::ok(R"({"measures": [{"voices": [{"beats": [)" + all + "]}]}]}");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->route = [&](const TabRequest& r) {
            if (r.path == "/api/search")
                return TabAnswer::ok(searchReply);
            if (r.path == "/api/meta/42")
                return TabAnswer::ok(metaReply);
            return c.track(r);
        };
        // Downloads may be a folder or, for the blocked case, a plain file, so both kinds of
        // removal are tried and the one that doesn't fit has no effect.
        QDir(downloads()).removeRecursively();
        QFile::remove(downloads());
        if (c.blockDownloads) {
            // The parent folder must exist before the file can be created in place of Downloads.
            // The file is closed at the end of this block.
            QDir().mkpath(QFileInfo(downloads()).path());
            QFile file(downloads());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        makeBrowser(300);
        searchFor("x");
        Boxes boxes;
        openSong(42);
        // Waits for the box as well as for the idle state, since the two needn't come at the same
        // moment.
        ASSERT_TRUE(waitUntil([&] { return !browser->busy() && !boxes.texts.isEmpty(); }, 60000));
        // Gives events still queued a chance to run before the boxes are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.titles.value(0), "Tab Browser");
        EXPECT_TRUE(boxes.plain);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(boxes.texts.value(0), c.text);
        } else {
            EXPECT_FALSE(boxes.texts.value(0).isEmpty());
        }
        EXPECT_TRUE(browser->downloadedPath.isEmpty());
        EXPECT_TRUE(searchButton()->isEnabled()) << "idle again";
        // In the blocked case Downloads is a file, so there is no folder to list.
        if (!c.blockDownloads)
            EXPECT_TRUE(leftInDownloads().isEmpty()) << leftInDownloads().join(", ").toStdString();
        QFile::remove(downloads());
    }
}

// A search that fails must leave the earlier results visible and usable, and say so in the status
// line.
TEST_F(TabBrowser, FailedSearchKeepsTheRows)
{
    serveSong();
    makeBrowser();
    searchFor("x");
    ASSERT_EQ(results()->topLevelItemCount(), 2);
    // The "{" is sent as a successful reply with broken JSON, while the empty entry marks the case
    // where the server answers 500.
    for (const QByteArray& bad : {QByteArray("{"), QByteArray()}) {
        server->route = [&](const TabRequest&) {
            return bad.isEmpty() ? TabAnswer::withStatus(500, "err") : TabAnswer::ok(bad);
        };
        Boxes boxes;
        query()->setText("y");
        searchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !browser->busy() && !boxes.texts.isEmpty(); }));
        EXPECT_EQ(status()->text(), "Search failed");
        EXPECT_EQ(results()->topLevelItemCount(), 2);
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    // The failing route has to be replaced, or the meta request of the kept row would fail too.
    serveSong();
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }));
    EXPECT_FALSE(browser->downloadedPath.isEmpty()) << "the old rows can still be opened";
}

// Goes through interruptions on one dialog: cancelling a download, closing during a search and
// closing during the conversion. After each, late replies or results must change nothing.
TEST_F(TabBrowser, Lifecycle)
{
    std::atomic<bool> release{false};
    serveSong();
    makeBrowser();
    searchFor("x");
    const int sent = server->requests.size();

    // A held meta reply: nothing else starts meanwhile.
    server->route = [&](const TabRequest& r) {
        TabAnswer a = TabAnswer::ok(r.path == "/api/meta/42" ? metaReply : fixture("guitar.json"));
        a.holdUntil = [&] { return release.load(); };
        return a;
    };
    Boxes boxes;
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return server->requests.size() == sent + 1; }));
    // Tries four ways to start something. click() does nothing on a disabled button, but the two
    // signals reach their handlers directly, so the handlers themselves must refuse work while
    // busy.
    searchButton()->click();
    QMetaObject::invokeMethod(query(), "returnPressed");
    openButton()->click();
    emit results()->itemDoubleClicked(results()->topLevelItem(0), 0);
    EXPECT_TRUE(query()->isReadOnly());
    EXPECT_FALSE(searchButton()->isEnabled());

    // Cancel in the progress window: no box, idle, nothing left.
    ASSERT_NE(progress()->findChild<QPushButton*>(), nullptr);
    // Without a name, findChild returns the first push button in the progress window, its cancel
    // button. The dialog must be idle by the time the click returns.
    progress()->findChild<QPushButton*>()->click();
    EXPECT_FALSE(browser->busy());
    // Only now may the held meta answer go out, after the cancel. Waiting until the server has
    // nothing in flight and then running events shows that it starts no track request and raises
    // no box.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return server->inFlight == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(server->requests.size(), sent + 1) << "nothing was sent while busy";
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(query()->isReadOnly());

    // A later open starts from scratch.
    serveSong();
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return !browser->busy(); }));
    EXPECT_FALSE(browser->downloadedPath.isEmpty());
    // Deleted so that the final check of Downloads speaks only for the interrupted conversion.
    QFile::remove(browser->downloadedPath);

    // Closing while a search runs: the earlier rows' count, and no box.
    release = false;
    server->route = [&](const TabRequest&) {
        TabAnswer a = TabAnswer::ok(searchReply);
        a.holdUntil = [&] { return release.load(); };
        return a;
    };
    browser->show();
    query()->setText("z");
    searchButton()->click();
    // The search is still held here, so the status must fall back from the running search to the
    // two rows found earlier.
    browser->reject();
    EXPECT_EQ(status()->text(), "2 results");
    release = true;
    ASSERT_TRUE(waitUntil([&] { return server->inFlight == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Closing while the conversion runs: rejected, nothing stored.
    serveSong();
    std::atomic<bool> converting{false};
    std::atomic<bool> releaseConversion{false};
    browser->conversionTask = [&](std::shared_ptr<SongsterrBrowser::Operation> op, QString folder) {
        converting = true;
        while (!releaseConversion)
            QThread::msleep(2);
        return SongsterrBrowser::convertTracks(std::move(op), folder);
    };
    browser->show();
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return converting.load(); }));
    // The conversion is on a worker thread and can't finish before the flag below is set, so the
    // dialog is surely closed while it runs.
    browser->reject();
    EXPECT_EQ(browser->result(), QDialog::Rejected);
    releaseConversion = true;
    // Waits for the worker first, since its result is handled afterwards on this thread. Several
    // rounds of events follow because handling one event may queue another.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The first download in this test had set this path, so it must have been cleared since, and
    // the late conversion result must not set it again.
    EXPECT_TRUE(browser->downloadedPath.isEmpty());
    EXPECT_TRUE(leftInDownloads().isEmpty()) << leftInDownloads().join(", ").toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

// Calls the conversion directly, without a dialog or server, and checks that oversized input is
// refused with little memory used and no folder left.
TEST(TabStorage, BodiesOfMoreRecordsThanAScoreHoldsAreRefusedBeforeParsing)
{
    // Bodies of about 12 MB: one bar of four million "{}" beats, or four
    // million empty arrays. Parsed whole they would take gigabytes.
    const auto body = [](const char* item) {
        QByteArray list;
        list.reserve(12 * 1024 * 1024);
        list += item;
        for (int i = 1; i < 4000000; ++i) {
            list += ',';
            list += item;
        }
        return R"({"measures": [{"voices": [{"beats": [)" + list + "]}]}]}";
    };
    struct Case {
        const char* what;
        std::vector<QByteArray> bodies;
    };
    const Case cases[] = {
        {"five tracks of tiny beats", std::vector<QByteArray>(5, body("{}"))},
        {"one track of empty arrays", {body("[]")}},
    };
    QTemporaryDir downloads;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto op = std::make_shared<SongsterrBrowser::Operation>();
        op->meta = tavlo::Json::parse(R"({"title": "T", "artist": "A"})");
        op->tracks = c.bodies;
        // Reset after the bodies are built, so that building them doesn't set the peak that is
        // compared below.
        tavlo::test::resetPeakMemory();
        const SongsterrBrowser::Conversion result = SongsterrBrowser::convertTracks(op, downloads.path());
        EXPECT_EQ(result.error, QString::fromUtf8(tavlo::scoreTooLargeMessage));
        EXPECT_FALSE(result.directory);
        // The limit is checked only where the platform support can measure the peak. The bound is
        // 2^30 bytes, or 1 GiB.
        if (tavlo::test::peakMemoryCounts) {
            EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
        }
    }
    EXPECT_TRUE(QDir(downloads.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(TabStorage, PaddedTracksAreRefusedByTheBytesOfTheirNotation)
{
    // ../shared/crafted/tab-pad-30x10000.tab: a meta document, then 30 track
    // bodies, each after a line "@@": one of 10,000 bars written as "{}",
    // the others of none, padded to 10,000 bars each by the converter.
    TAVLO_REQUIRE_CRAFTED();
    QFile file(QString::fromStdString((tavlo::test::craftedDir() / "tab-pad-30x10000.tab").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Part 0 is the meta document, followed by pairs of marker and body at 1 and 2, 3 and 4, and
    // so on. The loop's condition i + 1 < size leaves out the empty part that a final line break
    // produces.
    const QList<QByteArray> parts = file.readAll().split('\n');
    auto op = std::make_shared<SongsterrBrowser::Operation>();
    op->meta = tavlo::Json::parse(parts.value(0).toStdString());
    for (qsizetype i = 1; i + 1 < parts.size(); i += 2) {
        ASSERT_EQ(parts[i], "@@");
        op->tracks.push_back(parts[i + 1]);
    }
    ASSERT_EQ(op->tracks.size(), 30u);
    QTemporaryDir downloads;
    tavlo::test::resetPeakMemory();
    const SongsterrBrowser::Conversion result = SongsterrBrowser::convertTracks(op, downloads.path());
    // Only the start and end of the message are compared, so the computed byte count in the middle
    // may change without breaking the test.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("This song would build a score of at least ")))
        << result.error.toStdString();
    EXPECT_TRUE(result.error.endsWith(QStringLiteral(" bytes of notation, far more than its size explains.")))
        << result.error.toStdString();
    EXPECT_FALSE(result.directory);
    if (tavlo::test::peakMemoryCounts) {
        EXPECT_LT(tavlo::test::peakMemoryBytes(), std::uint64_t(1) << 30);
    }
    EXPECT_TRUE(QDir(downloads.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Checks replaced signs, trimming and the two length limits of a name: 150 UTF-16 units and 243
// UTF-8 bytes. The bytes leave room for the longest ending, " (10000).gp5" with 12 bytes, within
// the 255 that common file systems allow.
TEST(TabStorage, FileNames)
{
    struct Case {
        const char* what;
        QString artist;
        QString title;
        QString expected;
    };
    const QString cjk = QString(120, QChar(0x4E2D));
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUtf8("\U0001F3B8");
    // A CJK sign takes 3 bytes, so "- " and 80 of them make 242 and one more would be too many. An
    // emoji takes 4 bytes and two UTF-16 units: "a - " plus 59 gives 240 bytes (118 units), and "-
    // a" plus 60 gives exactly 243 (120 units). The ASCII name hits the other limit at 2 + 148 =
    // 150.
    const Case cases[] = {
        {"signs", "A/B", "C: D?", "A_B - C_ D_"},
        {"empty", "", "", "-"},
        {"a tab", "X", "a\tb", "X - a_b"},
        {"CJK", "", cjk, "- " + cjk.left(80)},
        {"emoji after an artist", "a", emoji, "a - " + emoji.left(118)},
        {"emoji after a letter", "", "a" + emoji, "- a" + emoji.left(120)},
        {"ASCII", "", QString(200, 'x'), "- " + QString(148, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavlo::Json meta = tavlo::Json::object();
        meta["artist"] = c.artist.toStdString();
        meta["title"] = c.title.toStdString();
        const QString name = SongsterrBrowser::fileBaseName(meta);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), 150);
        EXPECT_LE(name.toUtf8().size(), 243);
        // The empty check comes first because back() needs a character. A high surrogate at the
        // end would mean that an emoji was cut in half.
        EXPECT_FALSE(name.isEmpty() || name.back().isHighSurrogate());
    }
}

// Checks that the dialog refuses a server whose certificate doesn't fit, although that server
// would answer the search correctly.
TEST_F(TabBrowser, TlsIsVerified)
{
    QString missing;
    const std::unique_ptr<TestPki> otherCa = TestPki::make(missing);
    ASSERT_TRUE(otherCa) << missing.toStdString();
    struct Case {
        const char* what;
        const TestPki* serverKeys;
        QString certificate;
    };
    // Each case breaks one condition and keeps the other: the right host name from an unknown
    // authority, then the known authority with the wrong host name.
    const Case cases[] = {
        {"a certificate of another authority", otherCa.get(), "localhost"},
        {"a certificate for another host", keys, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The new server has its own port and no route yet, so serveSong() and makeBrowser() must
        // follow it in each round.
        server = std::make_unique<FakeTabServer>(*c.serverKeys, c.certificate);
        serveSong();
        makeBrowser();
        Boxes boxes;
        query()->setText("x");
        searchButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !browser->busy() && !boxes.texts.isEmpty(); }));
        EXPECT_EQ(status()->text(), "Search failed");
        EXPECT_EQ(boxes.texts.size(), 1);
        EXPECT_FALSE(boxes.texts.value(0).isEmpty());
        // The server had two records ready, so an empty table shows that no reply was used.
        EXPECT_EQ(results()->topLevelItemCount(), 0);
    }
}

// Three tracks stay under the limit of four, so all are requested together. Track 0 then fails
// while the other two are still open, and these must be closed by the dialog.
TEST_F(TabBrowser, OneFailedTrackAbortsTheOthers)
{
    FakeTabServer* tracks = server.get();
    server->route = [tracks](const TabRequest& r) {
        if (r.path == "/api/search")
            return TabAnswer::ok(searchReply);
        if (r.path == "/api/meta/42")
            return TabAnswer::ok(R"({"revisionId": 7, "image": "img", "tracks": [{}, {}, {}]})");
        if (r.path.endsWith("/0.json")) {
            // The failure comes once all three tracks were asked for, however
            // slowly the machine delivers the requests.
            TabAnswer failure = TabAnswer::withStatus(500, "boom");
            failure.holdUntil = [tracks] { return tracks->count("/42/7/img/") == 3; };
            return failure;
        }
        TabAnswer held;
        // The condition stays false, so this request can end only when the client closes it.
        held.holdUntil = [] { return false; };
        return held;
    };
    makeBrowser();
    searchFor("x");
    Boxes boxes;
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return !boxes.texts.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return server->inFlight == 0; }));
    int held = 0;
    for (const TabRequest& r : server->requests)
        held += r.path.startsWith("/42/") && !r.path.endsWith("/0.json") ? 1 : 0;
    EXPECT_EQ(held, 2);
    // Both held requests, tracks 1 and 2, must be counted as closed without an answer.
    EXPECT_EQ(server->closedUnanswered, held) << "the other track requests were closed";
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(leftInDownloads().isEmpty());
}

// Occupies the plain name and the numbers 2 to 10000, which makes 10,000 files, so the dialog has
// to give up with its own message instead of searching on or overwriting one.
TEST_F(TabBrowser, NoFreeFileName)
{
    serveSong();
    QDir().mkpath(downloads());
    for (int n = 1; n <= 10000; ++n) {
        // Must match the names the dialog makes for this song, including the missing number on the
        // first; otherwise a free name would remain and the download would succeed.
        QFile file(downloads() + "/A_B - C_ D_" + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + ".gp5");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    makeBrowser();
    searchFor("x");
    Boxes boxes;
    openSong(42);
    ASSERT_TRUE(waitUntil([&] { return !browser->busy() && !boxes.texts.isEmpty(); }, 60000));
    EXPECT_EQ(boxes.texts, QStringList({"Unable to create a new tab file in Downloads."}));
    EXPECT_TRUE(browser->downloadedPath.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(leftInDownloads().size(), 10000) << "no temporary folder remains";
}
