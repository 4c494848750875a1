/*
 * Tests the update checker from outside, against a fake HTTPS server on the loopback address. A
 * test writes a settings file that points the checker at that server, starts a check and then
 * compares three things: the requests the server counted, the boxes that opened and the settings
 * left in the file. Update dialogs and boxes block in their own event loop, so an Answerer has to
 * exist before the check starts; its timer keeps running inside that loop and closes them. The
 * later tests drive the whole program through start-up hooks and judge it by its exit code, where
 * 5 means that a test timer had to end the run.
 */
#include "updateserver.h"
#include "windowtest.h"

#include "mainwindow/mainwindow.h"
#include "shell/preferences.h"
#include "dialogs/preferencesdialog.h"
#include "startup/startup.h"
#include "startup/updatechecker.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using tavlo::test::application;
using tavlo::test::FakeUpdateServer;
using tavlo::test::ServerReply;
using tavlo::test::SettingsFixture;
using tavlo::test::TestPki;
using tavlo::test::waitUntil;

namespace {

// Also the key by which Answerer recognises the update dialog: if the program's title changes, the
// dialog is left unanswered and its check does not finish.
const QString updateTitle = QStringLiteral("Tavlo Guitar Update Available");
// Ends with the blank line that separates it from the detail, so the detail can be cut out by this
// string's length.
const QString failureText =
    QStringLiteral("Could not connect to the update server. Automatic checks will not retry this session.\n\n");
const QString upToDate = QStringLiteral("Tavlo Guitar is up to date.");
const QString noVersion = QStringLiteral("No valid version was returned by the update server.");

// Takes the URLs that the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Qt keeps one handler for each scheme and calls it by name, so `open` must stay a slot that
    // takes a single QUrl.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    // Qt would otherwise keep calling into an object that is gone.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

// One box or update dialog that opened, as the user saw it.
struct Shown {
    QString title;
    QString text;  // the box text, or the update dialog's label
    // With AutoText Qt guesses whether a string is markup, so the tests compare this with
    // PlainText where text from outside may be shown.
    Qt::TextFormat format = Qt::AutoText;
    // Clears itself when the parent is deleted, so a record can be read after that.
    QPointer<QWidget> parent;
    // Kept as text because the program runs are examined after they have ended, when the parent
    // can no longer be asked.
    QString parentClass;
    // The update dialog only.
    QString checkBox;
    // The state in which the dialog opened, read before the action touches the box.
    bool checked = false;
    QStringList buttons;
    QString openToolTip;
};

// Compares the whole text, so a mnemonic mark in a button's label would keep it from being found.
// Gives null when no button matches.
QPushButton* buttonWithText(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Answers boxes with OK and runs `onUpdateDialog` on the update dialog (by
// default it presses "No"), from a 20 ms timer, recording what it saw.
class Answerer {
public:
    using Action = std::function<void(QDialog&)>;

    static void pressNo(QDialog& dialog)
    {
        if (QPushButton* no = buttonWithText(dialog, QStringLiteral("No")))
            no->click();
    }
    static void pressOpenWebsite(QDialog& dialog)
    {
        if (QPushButton* open = buttonWithText(dialog, QStringLiteral("Open Website")))
            open->click();
    }
    // Sets the check box, then presses `then`.
    static Action tick(bool dontCheck, Action then = pressNo)
    {
        // Both values are captured by copy, since the returned function runs long after tick() has
        // returned. The box is set first because pressing a button ends the dialog and settles the
        // choice.
        return [dontCheck, then](QDialog& dialog) {
            if (auto* box = dialog.findChild<QCheckBox*>())
                box->setChecked(dontCheck);
            then(dialog);
        };
    }

    // The callback captures `this` without a context object; that holds because the timer is a
    // member and dies together with the Answerer.
    explicit Answerer(Action onUpdateDialog = pressNo)
        : action(std::move(onUpdateDialog))
    {
        // Polling is what makes this work: the code that opened a modal dialog is stuck in exec()
        // until somebody closes it, but timers still fire there.
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    QStringList titles() const
    {
        QStringList list;
        for (const Shown& s : shown)
            list << s.title;
        return list;
    }

    QList<Shown> shown;

private:
    static QString className(const QObject* object)
    {
        return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
    }

    // Handles at most one window on each tick, the active modal one. Message boxes are tried first
    // because a QMessageBox is a QDialog too.
    void answer()
    {
        // Null when nothing modal is open; both casts then give null and the tick ends without a
        // record.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            // A box that is not on screen is left for a later tick and is not recorded.
            if (!box->isVisible())
                return;
            // Recorded before done(), which ends the box. The members not listed keep their
            // defaults, as they belong to the update dialog.
            shown << Shown{box->windowTitle(), box->text(), box->textFormat(), box->parentWidget(),
                           className(box->parentWidget())};
            box->done(QMessageBox::Ok);
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(modal);
        // Other dialogs, such as the preferences, stay open and unrecorded. The last condition
        // keeps a dialog that its action did not close from being recorded again 20 ms later.
        if (!dialog || dialog->windowTitle() != updateTitle || dialog == answered)
            return;
        // Set before the action runs, so a tick that fires while the action is still busy does not
        // answer the same dialog twice.
        answered = dialog;
        Shown s{dialog->windowTitle(), {}, Qt::AutoText, dialog->parentWidget(), className(dialog->parentWidget())};
        if (auto* label = dialog->findChild<QLabel*>()) {
            s.text = label->text();
            s.format = label->textFormat();
        }
        if (auto* box = dialog->findChild<QCheckBox*>()) {
            s.checkBox = box->text();
            s.checked = box->isChecked();
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            s.buttons << button->text();
            if (button->text() == QStringLiteral("Open Website"))
                s.openToolTip = button->toolTip();
        }
        // The record is stored before the action, which may delete the dialog along with its
        // parent; nothing may touch the dialog after that call.
        shown << s;
        action(*dialog);
    }

    Action action;
    QTimer timer;
    // Turns null when the dialog is deleted, so a later dialog that gets the same address still
    // counts as new.
    QPointer<QDialog> answered;
};

// The loopback PKI, made once for the whole test program.
const TestPki* pki(QString& missing)
{
    // Filled by make() in the next line and kept, so each later caller gets the same reason. A
    // failed attempt is remembered and not repeated.
    static QString why;
    static std::unique_ptr<TestPki> made = TestPki::make(why);
    missing = why;
    return made.get();
}

// Has to stand in the test body itself: GTEST_SKIP returns from the enclosing function, and `name`
// must stay visible to the lines after it. That is why it is not wrapped in a block. The
// application is created first, since widgets need one.
#define REQUIRE_PKI(name)                                                    \
    application();                                                           \
    QString missing_;                                                        \
    const TestPki* name = pki(missing_);                                     \
    if (!name)                                                               \
        GTEST_SKIP() << "No loopback HTTPS: " << missing_.toStdString();

// A settings file whose update host is the loopback server (and, with `ca`,
// whose CA setting trusts its certificate authority).
struct UpdateSettings : SettingsFixture {
    // The base class is built first, so `path` is ready here. The local QSettings writes its
    // values out when it is destroyed at the end of the constructor, before a checker can read
    // them.
    UpdateSettings(const TestPki& pki, quint16 port, bool ca = true, const QByteArray& extra = {})
        : SettingsFixture(extra)
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Updates/Host"), QStringLiteral("localhost"));
        settings.setValue(QStringLiteral("Updates/Port"), port);
        // Without this setting the server's certificate has an unknown issuer, which the
        // "untrusted certificate" case relies on.
        if (ca)
            settings.setValue(QStringLiteral("Updates/CACertificates"), pki.caFile());
    }

    // Opens the file anew for each read, so it shows what the checker stored. The INI format does
    // not keep types: a stored false can come back as the text "false", so the tests mostly
    // compare strings.
    QVariant value(const QString& key) const { return QSettings(path, QSettings::IniFormat).value(key); }
    void set(const QString& key, const QVariant& v) const
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(key, v);
    }
};

// Runs one check and waits until its answer was handled.
void runCheck(UpdateChecker& checker, bool manual, QWidget* parent)
{
    // check() returns before the answer is there, so the wait below runs the event loop until
    // `busy` falls. A check that declines to start leaves `busy` false and the wait ends at once.
    // ASSERT_TRUE leaves only this helper, not the calling test.
    checker.check(manual, parent);
    ASSERT_TRUE(waitUntil([&] { return !checker.busy; })) << "the check never finished";
}

// A port on 127.0.0.1 on which nobody listens.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; once the probe is closed, a connection to that
    // number is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

TEST(UpdateCheck, RequestIsAnHttpsGetOfTheVersionPage)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    ASSERT_TRUE(server.listening);
    UpdateSettings settings(*keys, server.port);
    UpdateChecker checker(nullptr, settings.path);
    QWidget parent;
    Answerer answerer;
    // A manual check, because an automatic one would stay silent about an up-to-date answer and
    // leave no box to examine.
    runCheck(checker, true, &parent);
    // Fatal on a mismatch, since the lines below read request 0.
    ASSERT_EQ(server.requests(), 1);
    EXPECT_EQ(server.requestLine(0), QByteArray("GET /version.php HTTP/1.1"));
    // The port is not the default one for HTTPS, so the Host header has to carry it.
    EXPECT_EQ(server.header(0, "Host"), "localhost:" + QByteArray::number(server.port));
    EXPECT_EQ(server.header(0, "User-Agent"), QByteArray("TavloGuitar-UpdateCheck"));
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Check for Updates"));
    EXPECT_EQ(answerer.shown[0].text, upToDate);
    EXPECT_EQ(answerer.shown[0].format, Qt::PlainText);
    EXPECT_EQ(answerer.shown[0].parent, &parent);
}

TEST(UpdateCheck, AnswersOfManualAndAutomaticChecks)
{
    REQUIRE_PKI(keys);
    struct Case {
        QByteArray body;
        QString manual;     // title the manual check shows, or the box text
        bool automaticDialog;
    };
    // Versions compare number by number: 1.5.9 is older than the running 1.5.12 because 9 is less
    // than 12, although a comparison as text would put "1.5.9" last.
    const Case cases[] = {
        {"1.6.0", updateTitle, true},
        {"1.5.12", upToDate, false},  // the running version is up to date
        {"1.5.9", upToDate, false},
        {"hello", noVersion, false},
    };
    for (const Case& c : cases) {
        for (const bool manual : {true, false}) {
            SCOPED_TRACE(c.body.toStdString() + (manual ? " manual" : " automatic"));
            // Server, settings and checker are new for each round, so the request count starts at
            // zero and no failure is carried over.
            FakeUpdateServer server(*keys);
            server.reply = ServerReply::ok(c.body);
            UpdateSettings settings(*keys, server.port);
            UpdateChecker checker(nullptr, settings.path);
            QWidget parent;
            Answerer answerer;
            runCheck(checker, manual, &parent);
            EXPECT_EQ(server.requests(), 1);
            // Holds for "hello" as well: the server did answer, so a body without a version does
            // not stop later automatic checks.
            EXPECT_FALSE(checker.unreachable);
            const bool dialog = c.manual == updateTitle;
            // An automatic check speaks up only when there is something newer; the same answers
            // give a manual check a box.
            if (!manual && !c.automaticDialog) {
                EXPECT_TRUE(answerer.shown.isEmpty());
                continue;
            }
            ASSERT_EQ(answerer.shown.size(), 1);
            const Shown& s = answerer.shown[0];
            EXPECT_EQ(s.parent, &parent);
            if (!dialog) {
                EXPECT_EQ(s.title, QStringLiteral("Check for Updates"));
                EXPECT_EQ(s.text, c.manual);
                continue;
            }
            EXPECT_EQ(s.title, updateTitle);
            EXPECT_EQ(s.text, QStringLiteral("Tavlo Guitar 1.6.0 is available for your platform.\n"
                                             "You are running version 1.5.12."));
            EXPECT_EQ(s.checkBox, QStringLiteral("Don't check for updates on startup"));
            EXPECT_TRUE(s.checked);  // the fixture holds "Startup/CheckUpdates" false
            EXPECT_EQ(s.buttons, QStringList({QStringLiteral("Open Website"), QStringLiteral("No")}));
            EXPECT_EQ(s.openToolTip, QStringLiteral("Tavlo Guitar will close if you have no unsaved changes."));
        }
    }
}

TEST(UpdateCheck, DialogBoxFollowsTheStoredSetting)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    // The leading "v" is accepted but not shown: the text expected below says 2.0.0.
    server.reply = ServerReply::ok("v2.0.0");
    // The invalid QVariant stands for a file without the setting.
    for (const QVariant stored : {QVariant(true), QVariant()}) {
        UpdateSettings settings(*keys, server.port);
        settings.set(QStringLiteral("Startup/CheckUpdates"), stored);
        // Writing an invalid QVariant still creates an entry, so the key is removed to make it
        // truly absent.
        if (!stored.isValid())
            QSettings(settings.path, QSettings::IniFormat).remove(QStringLiteral("Startup/CheckUpdates"));
        UpdateChecker checker(nullptr, settings.path);
        QWidget parent;
        Answerer answerer;
        runCheck(checker, false, &parent);
        ASSERT_EQ(answerer.shown.size(), 1);
        // The box says "Don't check", the reverse of the setting. Unticked for both rounds, so a
        // missing setting counts as on.
        EXPECT_FALSE(answerer.shown[0].checked);
        EXPECT_TRUE(answerer.shown[0].text.startsWith(QStringLiteral("Tavlo Guitar 2.0.0 is available")));
    }
}

TEST(UpdateCheck, FailuresAreReportedToManualChecksOnly)
{
    REQUIRE_PKI(keys);
    struct Case {
        const char* what;
        QString certificate;  // empty: the one for localhost
        ServerReply reply = ServerReply::ok("1.6.0");
        bool ca = true;
        bool refused = false;
        QString detail;  // a part of Qt's error text, or the whole "HTTP" text
    };
    // The 404 reply carries a newer version in its body, which must not be offered because the
    // status decides. The redirect leads from HTTPS to plain HTTP and must end in an error instead
    // of being followed.
    const Case cases[] = {
        {"connection refused", {}, {}, true, true, QStringLiteral("Connection refused")},
        {"404", {}, ServerReply::status(404, "Not Found", "1.6.0"), true, false, QStringLiteral("Not Found")},
        {"redirect to http", {},
         ServerReply::status(302, "Found", "", "Location: http://127.0.0.1:1/version.php\r\n"), true, false,
         QStringLiteral("Insecure redirect")},
        {"untrusted certificate", {}, {}, false, false, QStringLiteral("issuer certificate")},
        {"certificate for another name", QStringLiteral("other"), {}, true, false,
         QStringLiteral("host name did not match")},
        // No network error: the status stands in for the error text.
        {"204", {}, ServerReply::status(204, "No Content"), true, false, QStringLiteral("HTTP 204")},
    };
    for (const Case& c : cases) {
        for (const bool manual : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (manual ? " manual" : " automatic"));
            FakeUpdateServer server(*keys, c.certificate.isEmpty() ? QStringLiteral("localhost") : c.certificate);
            server.reply = c.reply;
            // In the refused case the fake server still runs, but the settings name a port where
            // nobody listens.
            const quint16 port = c.refused ? closedPort() : server.port;
            UpdateSettings settings(*keys, port, c.ca);
            UpdateChecker checker(nullptr, settings.path);
            QWidget parent;
            Answerer answerer;
            runCheck(checker, manual, &parent);
            // Set by both kinds of check; they differ only in whether the user is told.
            EXPECT_TRUE(checker.unreachable);
            if (!manual) {
                EXPECT_TRUE(answerer.shown.isEmpty());
                continue;
            }
            ASSERT_EQ(answerer.shown.size(), 1);
            EXPECT_EQ(answerer.shown[0].title, QStringLiteral("Check for Updates"));
            EXPECT_EQ(answerer.shown[0].format, Qt::PlainText);
            const QString text = answerer.shown[0].text;
            // Fatal, because the cut below makes sense only when the fixed part really is there.
            ASSERT_TRUE(text.startsWith(failureText)) << text.toStdString();
            const QString detail = text.mid(failureText.size());
            // The "HTTP 204" text is compared whole. The other details are Qt's or the TLS
            // library's wording, so only a telling part of them is looked for.
            if (c.detail.startsWith(QStringLiteral("HTTP ")))
                EXPECT_EQ(detail, c.detail);
            else
                EXPECT_TRUE(detail.contains(c.detail)) << detail.toStdString();
        }
    }
}

// About six seconds: the transfer timeout runs out.
TEST(UpdateCheck, ServerThatNeverAnswersTimesOut)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    server.reply = ServerReply::silent();
    UpdateSettings settings(*keys, server.port);
    UpdateChecker checker(nullptr, settings.path);
    QWidget parent;
    Answerer answerer;
    runCheck(checker, true, &parent);
    // The request did arrive, so the failure comes from the missing answer and not from the
    // connection.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(checker.unreachable);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_TRUE(answerer.shown[0].text.startsWith(failureText));
    // Strictly longer means that some error detail follows the fixed part; its wording is left
    // open.
    EXPECT_GT(answerer.shown[0].text.size(), failureText.size());
}

TEST(UpdateCheck, UnreachableServerAndBusyChecker)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    server.reply = ServerReply::status(404, "Not Found");
    UpdateSettings settings(*keys, server.port);
    UpdateChecker checker(nullptr, settings.path);
    QWidget parent;
    Answerer answerer;

    // A failed automatic check keeps later automatic ones from asking.
    runCheck(checker, false, &parent);
    EXPECT_EQ(server.requests(), 1);
    checker.check(false, &parent);
    // Read right after the call, before any event could run: false shows that no request was
    // started, not that one has already finished.
    EXPECT_FALSE(checker.busy);
    // A manual one still asks.
    runCheck(checker, true, &parent);
    EXPECT_EQ(server.requests(), 2);
    // The single box belongs to the manual check; neither automatic call showed anything.
    EXPECT_EQ(answerer.shown.size(), 1);

    // A 200 answer lets automatic checks run again.
    server.reply = ServerReply::ok("1.5.12");
    runCheck(checker, true, &parent);
    EXPECT_FALSE(checker.unreachable);
    runCheck(checker, false, &parent);
    // Request 1 was the failed automatic check, 2 the failed manual one, 3 the manual one that got
    // a 200, and 4 the automatic one allowed again by it.
    EXPECT_EQ(server.requests(), 4);

    // Two manual checks in quick succession send one request.
    checker.check(true, &parent);
    // The first check is still busy, so this call is dropped and the wait covers the first one.
    // The count goes from 4 to 5, not to 6.
    runCheck(checker, true, &parent);
    EXPECT_EQ(server.requests(), 5);
    EXPECT_EQ(answerer.titles().size(), 3);  // failure, up to date, up to date
}

TEST(UpdateCheck, NothingReachesAParentThatIsGone)
{
    REQUIRE_PKI(keys);
    // Deleted while the request runs: no dialog, no box, no setting written.
    for (const QByteArray& body : {QByteArray("1.6.0"), QByteArray("hello")}) {
        SCOPED_TRACE(body.toStdString());
        FakeUpdateServer server(*keys);
        server.reply = ServerReply::ok(body);
        UpdateSettings settings(*keys, server.port);
        UpdateChecker checker(nullptr, settings.path);
        Answerer answerer;
        auto parent = std::make_unique<QWidget>();
        checker.check(true, parent.get());
        // No event has run since check(), so the answer can only be handled after the parent is
        // gone.
        parent.reset();
        ASSERT_TRUE(waitUntil([&] { return !checker.busy; }));
        EXPECT_EQ(server.requests(), 1);
        EXPECT_TRUE(answerer.shown.isEmpty());
        // Still the value the fixture put there.
        EXPECT_EQ(settings.value(QStringLiteral("Startup/CheckUpdates")), QVariant(QStringLiteral("false")));
    }

    // Deleted while the update dialog is open: the dialog ends, nothing is written.
    FakeUpdateServer server(*keys);
    server.reply = ServerReply::ok("1.6.0");
    UpdateSettings settings(*keys, server.port);
    // With the key gone, any write by the checker would show up as a key that exists again.
    QSettings(settings.path, QSettings::IniFormat).remove(QStringLiteral("Startup/CheckUpdates"));
    UpdateChecker checker(nullptr, settings.path);
    bool told = false;
    checker.checkUpdatesChanged = [&told](bool) { told = true; };
    // Deleted by the action below and not by this scope; the QPointer then shows that it is gone.
    QPointer<QWidget> parent = new QWidget;
    // Ticks the box first, so there is a choice that could wrongly be saved, and then deletes the
    // parent. That takes the dialog with it while its own exec() is still running, and the check
    // must still come to its end.
    Answerer answerer([&parent](QDialog& dialog) {
        if (auto* box = dialog.findChild<QCheckBox*>())
            box->setChecked(true);
        delete parent.data();
    });
    runCheck(checker, true, parent);
    EXPECT_TRUE(parent.isNull());
    EXPECT_EQ(answerer.titles(), QStringList{updateTitle});
    EXPECT_FALSE(settings.value(QStringLiteral("Startup/CheckUpdates")).isValid());
    EXPECT_FALSE(told);
}

TEST(UpdateCheck, DialogChoiceIsWrittenAndShownInThePreferences)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    server.reply = ServerReply::ok("1.6.0");
    struct Case {
        QVariant stored;
        bool dontCheck;
        QString written;
    };
    // The dialog's box is the reverse of the setting. With true stored and the box ticked, "false"
    // is written, the box in the preferences loses its tick and the callback gets false. The third
    // case leaves the value as it was, yet it is written and told all the same.
    const Case cases[] = {
        {QVariant(true), true, QStringLiteral("false")},
        {QVariant(false), false, QStringLiteral("true")},
        {QVariant(false), true, QStringLiteral("false")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + (c.dontCheck ? " ticked" : " unticked"));
        UpdateSettings settings(*keys, server.port);
        settings.set(QStringLiteral("Startup/CheckUpdates"), c.stored);
        UpdateChecker checker(nullptr, settings.path);
        QList<bool> told;
        checker.checkUpdatesChanged = [&told](bool on) { told << on; };
        // An open preferences dialog with its own check box.
        PreferencesDialog preferences(Preferences{}, settings.path);
        // Found by its object name, so renaming the box in the dialog breaks this test and not the
        // program.
        auto* own = preferences.findChild<QCheckBox*>(QStringLiteral("CheckUpdatesOnStartup"));
        ASSERT_NE(own, nullptr);
        // The dialog was built from default preferences, so its box is first brought in line with
        // the stored value; otherwise the comparison below could pass without any update.
        own->setChecked(c.stored.toBool());
        Answerer answerer(Answerer::tick(c.dontCheck));
        runCheck(checker, true, &preferences);
        ASSERT_EQ(answerer.titles(), QStringList{updateTitle});
        EXPECT_EQ(answerer.shown[0].parent, &preferences);
        EXPECT_EQ(settings.value(QStringLiteral("Startup/CheckUpdates")).toString(), c.written);
        EXPECT_EQ(own->isChecked(), !c.dontCheck);
        // Exactly one call, with the new value of the setting and not the state of the dialog's
        // box.
        EXPECT_EQ(told, QList<bool>{!c.dontCheck});
    }
}

TEST(UpdateCheck, HostSettingsThatAreRefusedSendNothing)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    // Pasted into a URL, each of these would mean more than a host: "/x?" starts a path and a
    // query that would swallow the rest, "user@" names a user, "#a" starts a fragment, and a space
    // is not allowed in a host name.
    for (const QString& host : {QStringLiteral("evil.example/x?"), QStringLiteral("user@localhost"),
                                QStringLiteral("local host"), QStringLiteral("localhost#a")}) {
        SCOPED_TRACE(host.toStdString());
        UpdateSettings settings(*keys, server.port);
        settings.set(QStringLiteral("Updates/Host"), host);
        UpdateChecker checker(nullptr, settings.path);
        QWidget parent;
        Answerer answerer;
        runCheck(checker, true, &parent);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown[0].text, failureText + QStringLiteral("Invalid update host setting."));
        // An automatic check with such a host does not start either.
        checker.check(false, &parent);
        EXPECT_FALSE(checker.busy);
    }
    // One server is shared by all rounds, so a single count at the end covers every host.
    EXPECT_EQ(server.requests(), 0);
}

TEST(UpdateCheck, BodyIsReadUpToItsLimit)
{
    REQUIRE_PKI(keys);
    struct Case {
        const char* what;
        ServerReply reply;
        QString shown;
    };
    // The limit is 65536 bytes. 65531 spaces and the five characters of "1.6.0" fill it exactly,
    // so the version is read. After 65536 spaces the version lies wholly beyond it, and the answer
    // counts as having none. The last case offers 64 << 20 = 67108864 bytes.
    const Case cases[] = {
        {"65536 bytes", ServerReply::ok(QByteArray(65531, ' ') + "1.6.0"), updateTitle},
        {"the version after the limit", ServerReply::ok(QByteArray(65536, ' ') + "1.6.0"), noVersion},
        {"64 MiB", ServerReply::paced(qint64(64) << 20), updateTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUpdateServer server(*keys);
        server.reply = c.reply;
        UpdateSettings settings(*keys, server.port);
        UpdateChecker checker(nullptr, settings.path);
        QWidget parent;
        Answerer answerer;
        runCheck(checker, true, &parent);
        // A body longer than the limit is cut off, not treated as a failed connection.
        EXPECT_FALSE(checker.unreachable);
        ASSERT_EQ(answerer.shown.size(), 1);
        if (c.shown == updateTitle) {
            EXPECT_EQ(answerer.shown[0].title, updateTitle);
            EXPECT_TRUE(answerer.shown[0].text.startsWith(QStringLiteral("Tavlo Guitar 1.6.0 is available")));
        } else {
            EXPECT_EQ(answerer.shown[0].text, c.shown);
        }
        if (c.reply.pacedBytes > 0) {
            // The checker may be done before the server notices the closed connection, so the test
            // waits until the server has seen one of the two ends.
            ASSERT_TRUE(waitUntil([&] { return server.closedBeforeComplete || server.pacedComplete; }));
            // The checker hung up once it had enough instead of taking in the whole body.
            EXPECT_TRUE(server.closedBeforeComplete);
            EXPECT_LT(server.pacedSent, c.reply.pacedBytes);
        }
    }
}

namespace {

// A start-up of the program whose update host is the loopback server.
struct StartupRun {
    // Stays -1 until runProgram() has returned a code.
    int code = -1;
    bool windowOpen = false;
    int requests = 0;
};

// Runs the program with `arguments`; `started` runs once the start-up timers
// are set. The run ends by itself or after `quitAfterMs` (code 5).
StartupRun runStartup(const QString& ini, const QStringList& arguments, int quitAfterMs,
                      const std::function<void(MainWindow&, UpdateChecker&)>& started = {})
{
    TavloApplication& app = application();
    StartupRun run;
    tavlo::StartupHooks hooks;
    hooks.settingsFile = ini;
    // Capturing by reference works because runProgram() returns only after the run, while this
    // function's locals still exist.
    hooks.started = [&](MainWindow& window, UpdateChecker& checker) {
        if (started)
            started(window, checker);
        // The window is the context object, so the timer is dropped if the window goes first. Code
        // 5 tells this ending apart from a normal exit with 0.
        QTimer::singleShot(quitAfterMs, &window, [&app] { app.exit(5); });
    };
    // Read in the hook, while the window can still be asked.
    hooks.finished = [&](MainWindow& window, UpdateChecker&) { run.windowOpen = window.isVisible(); };
    run.code = tavlo::runProgram(app, QStringList{QStringLiteral("tavloguitar")} + arguments, hooks);
    return run;
}

}  // namespace

TEST(UpdateCheck, StartUpSendsOneRequestUnlessCaptureOrPreferences)
{
    REQUIRE_PKI(keys);
    struct Case {
        QStringList arguments;
        bool checkUpdates;
        int requests;
    };
    SettingsFixture scratch;
    // Only named, never created: its absence at the end shows that no capture was taken.
    const QString capture = scratch.dir.filePath(QStringLiteral("never.png"));
    const Case cases[] = {
        {{}, true, 1},
        {{QStringLiteral("--capture"), capture}, true, 0},
        {{QStringLiteral("--preferences")}, true, 0},
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (c.checkUpdates ? " check" : " no check"));
        FakeUpdateServer server(*keys);
        UpdateSettings settings(*keys, server.port);
        settings.set(QStringLiteral("Startup/CheckUpdates"), c.checkUpdates);
        Answerer answerer;
        // Long enough for the 500 ms timer; a run that asks ends once answered
        // (the bound only stops a check that never comes, on a loaded machine).
        const StartupRun run = runStartup(settings.path, c.arguments, c.requests ? 60000 : 1500,
                                          [&](MainWindow& window, UpdateChecker& checker) {
                                              // Stopped so that the capture does not end the run
                                              // early; the run then lasts its full 1500 ms and an
                                              // unwanted request would have time to arrive. Runs
                                              // without "--capture" may have no such timer, hence
                                              // the test for null.
                                              if (auto* poll = window.findChild<QTimer*>(
                                                      QStringLiteral("CapturePollTimer")))
                                                  poll->stop();
                                              auto* done = new QTimer(&window);
                                              QObject::connect(done, &QTimer::timeout, &window, [&] {
                                                  // `busy` is also false before the check has begun,
                                                  // so a counted request is needed as well to know
                                                  // that it is over.
                                                  if (server.requests() > 0 && !checker.busy)
                                                      QCoreApplication::exit(0);
                                              });
                                              done->start(20);
                                          });
        // Runs that ask are ended with 0 by the timer above; the others last until the quit timer
        // gives 5.
        EXPECT_EQ(run.code, c.requests ? 0 : 5);
        EXPECT_EQ(server.requests(), c.requests);
        EXPECT_TRUE(answerer.shown.isEmpty());  // "1.5.12" is up to date
    }
    EXPECT_FALSE(QFileInfo::exists(capture));
}

TEST(UpdateCheck, ChoiceSurvivesTheNextWholeRecordSave)
{
    REQUIRE_PKI(keys);
    FakeUpdateServer server(*keys);
    server.reply = ServerReply::ok("1.6.0");
    UpdateSettings settings(*keys, server.port);
    settings.set(QStringLiteral("Startup/CheckUpdates"), true);
    Answerer answerer(Answerer::tick(true));
    bool saved = false;
    // Starts as true, so only the value read from the window's record can make it false.
    bool record = true;
    // "--preferences" keeps the automatic check out of the way. The check is
    // asked for from the open Preferences, as its button does: asked for
    // earlier, the Preferences opening later would cover the update dialog.
    runStartup(settings.path, {QStringLiteral("--preferences")}, 60000, [&](MainWindow& window, UpdateChecker& checker) {
        // The timer callbacks run after this hook has returned, so they get copies of these
        // pointers and not references to its parameters.
        MainWindow* w = &window;
        UpdateChecker* c = &checker;
        auto* ask = new QTimer(w);
        QObject::connect(ask, &QTimer::timeout, w, [w, ask] {
            if (!qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget()))
                return;
            // Stopped before asking, since the next tick would ask again 20 ms later.
            ask->stop();
            w->services.checkForUpdates(true);
        });
        ask->start(20);
        auto* poll = new QTimer(w);
        QObject::connect(poll, &QTimer::timeout, w, [&, w, c, poll] {
            // Until the dialog's choice reached the file.
            if (c->busy || answerer.shown.isEmpty() ||
                settings.value(QStringLiteral("Startup/CheckUpdates")).toString() != QStringLiteral("false"))
                return;
            poll->stop();
            // The window's record in memory must have followed the choice. If only the file had
            // changed, this would still be true and the save below would write the old value back
            // over it.
            record = w->preferences.checkUpdates;
            // What a zoom or appearance change does: save the record whole.
            saved = savePreferences(w->preferences, w->settingsFile);
            QCoreApplication::exit(0);
        });
        poll->start(20);
    });
    EXPECT_EQ(answerer.titles(), QStringList{updateTitle});
    EXPECT_TRUE(saved);
    EXPECT_FALSE(record);
    // Read again after the save, which rewrote the setting from the record.
    EXPECT_EQ(settings.value(QStringLiteral("Startup/CheckUpdates")).toString(), QStringLiteral("false"));
}

TEST(UpdateCheck, OpenWebsiteClosesTheProgramWhenNothingIsUnsaved)
{
    REQUIRE_PKI(keys);
    struct Case {
        const char* what;
        bool openWebsite;
        bool edit;
        int preferences;  // 0: none open, 1: open and clean, 2: open with changes
        bool closes;
    };
    // The program closes only after "Open Website", and only when neither the score nor an open
    // preferences dialog holds unsaved changes.
    const Case cases[] = {
        {"clean", true, false, 0, true},
        {"after one edit", true, true, 0, false},
        {"over clean preferences", true, false, 1, true},
        {"over changed preferences", true, false, 2, false},
        {"No", false, false, 0, false},
    };
    // An https address, so UrlCatcher takes it and no browser is started.
    const QUrl website(QStringLiteral("https://localhost/download"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUpdateServer server(*keys);
        server.reply = ServerReply::ok("1.6.0");
        UpdateSettings settings(*keys, server.port);
        settings.set(QStringLiteral("Updates/Website"), website.toString());
        UrlCatcher catcher;
        // The cast gives both branches of the conditional a common type; a bare function pointer
        // and pressNo would do as well, but the parameter is an Action.
        Answerer answerer(c.openWebsite ? Answerer::Action(Answerer::pressOpenWebsite) : Answerer::pressNo);
        // The window is the dialog's parent and deletes it, so this may be null after the run.
        QPointer<PreferencesDialog> preferences;
        int preferencesRejected = 0;
        // The runs that stay open end 1500 ms after the dialog was answered
        // (code 5), however long the check took to arrive; the quit timer of
        // the run only bounds a check that never comes. The fixture holds
        // "Startup/CheckUpdates" false, so no automatic check runs.
        const StartupRun run = runStartup(
            settings.path, {}, 60000, [&](MainWindow& window, UpdateChecker&) {
                MainWindow* w = &window;
                auto* answered = new QTimer(w);
                QObject::connect(answered, &QTimer::timeout, w, [&answerer, answered, w] {
                    if (answerer.shown.isEmpty())
                        return;
                    answered->stop();
                    // Leaves the program time to close by itself: a run that closes ends with 0
                    // before this fires, one that stays open gets 5.
                    QTimer::singleShot(1500, w, [] { QCoreApplication::exit(5); });
                });
                answered->start(20);
                // The command's function does nothing, so the score stays as it is, but the push
                // alone counts as an unsaved edit.
                if (c.edit)
                    w->session.undoStack().push(new ScoreEditCommand(QStringLiteral("Edit"), [](bool) {}, 0));
                // Deferred to the event loop so that the hook can return; exec() below would
                // otherwise block inside it.
                QTimer::singleShot(0, w, [&, w] {
                    if (c.preferences == 0) {
                        w->services.checkForUpdates(true);
                        return;
                    }
                    preferences = new PreferencesDialog(w->preferences, w->settingsFile, {}, {}, w);
                    // A dirty dialog holds an edit the user has not accepted.
                    if (c.preferences == 2)
                        preferences->findChild<QCheckBox*>(QStringLiteral("ReopenLastFile"))->toggle();
                    // Makes sure that the toggle really made the dialog dirty, or the case would
                    // test the clean path twice. A failure here leaves only this callback.
                    ASSERT_EQ(preferences->isDirty(), c.preferences == 2);
                    QObject::connect(preferences, &QDialog::rejected, [&] { ++preferencesRejected; });
                    // The preferences' "Check for Updates" button, once the dialog runs.
                    QTimer::singleShot(0, preferences, [w] { w->services.checkForUpdates(true); });
                    preferences->exec();
                });
            });
        ASSERT_EQ(answerer.titles(), QStringList{updateTitle});
        // The website is opened even when unsaved changes keep the program running; only "No"
        // opens nothing.
        EXPECT_EQ(catcher.urls, c.openWebsite ? QList<QUrl>{website} : QList<QUrl>{});
        EXPECT_EQ(run.code, c.closes ? 0 : 5);
        EXPECT_EQ(run.windowOpen, !c.closes);
        if (c.preferences) {
            // The dialog opened over the preferences.
            EXPECT_EQ(answerer.shown[0].parentClass, QStringLiteral("PreferencesDialog"));
            // Clean preferences are rejected once to clear the way for closing. Changed ones are
            // not rejected, so the edit is not thrown away.
            EXPECT_EQ(preferencesRejected, c.preferences == 1 ? 1 : 0);
        }
    }
}

#include "updatecheck_test.moc"
