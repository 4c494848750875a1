/*
 * Looks up the latest release over HTTPS and offers the website when it is later than the running
 * one. A check builds its URL from the settings file, starts one request and gathers the body in
 * current; the end of the transfer or a full body leads through endRequest to handleReply, which
 * parses the version and picks the box to show. busy admits one request at a time, and unreachable
 * holds back automatic checks after a failure. Boxes run nested event loops, so widgets are held
 * in QPointer.
 */
#include "startup/updatechecker.h"
#include "shell/version.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const char hostKey[] = "Updates/Host";
const char portKey[] = "Updates/Port";
const char caKey[] = "Updates/CACertificates";
const char websiteKey[] = "Updates/Website";
const char checkUpdatesKey[] = "Startup/CheckUpdates";

constexpr int defaultHttpsPort = 443;

}  // namespace

namespace tavlo {

namespace {

// Three decimal numbers separated by dots, with an optional leading v.
const QRegularExpression& versionPattern()
{
    // The capture leaves out the leading v, so "v1.6.0" yields 1.6.0, while "1.6" and "1.6.0-beta"
    // do not match. The static object is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[vV]?(\\d+\\.\\d+\\.\\d+)$"));
    return pattern;
}

QVersionNumber versionOfMember(const QJsonObject& object, const QString& name)
{
    return versionFromJson(object.value(name));
}

}  // namespace

QVersionNumber runningVersion()
{
    return QVersionNumber::fromString(QStringLiteral(TAVLO_VERSION));
}

bool isNewerThanRunning(const QVersionNumber& version)
{
    return !version.isNull() && QVersionNumber::compare(version, runningVersion()) > 0;
}

QVersionNumber versionFromText(const QString& text)
{
    const QRegularExpressionMatch match = versionPattern().match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const QString digits = match.captured(1);
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(digits, &end);
    // A number too large for a segment ends the parse early: no version then.
    if (end != digits.size() || version.segmentCount() != 3)
        return {};
    return version;
}

QVersionNumber versionFromJson(const QJsonValue& value)
{
    if (value.isString())
        return versionFromText(value.toString());
    if (value.isObject()) {
        // The lookup goes one level deep: a member version that is itself an object gives a null
        // version.
        const QJsonValue inner = value.toObject().value(QStringLiteral("version"));
        if (inner.isString())
            return versionFromText(inner.toString());
    }
    return {};
}

// A format that fails leads to the next. A body of 1.6.0 is an XML error and then matches as plain
// text; a JSON object fails both and reaches the last step. XML that breaks off after a valid
// version still gives that version, because the loop returns as soon as it has one.
QVersionNumber parseUpdateReply(const QByteArray& body)
{
    const QString platform = QString::fromLatin1(updatePlatformWord);
    const QString mac = QStringLiteral("mac");
    const QString versionName = QStringLiteral("version");

    // 1. XML: <windows><version>…</version></windows> (names with case).
    QXmlStreamReader xml(body);
    // The platform element the reader is inside, empty outside both; it tells a version under
    // windows from one under mac.
    QString platformElement;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.hasError())
            break;
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == platform || name == mac) {
                platformElement = name.toString();
            } else if (name == versionName && platformElement == platform) {
                // readElementText reads up to the closing tag and raises an error when it meets
                // child elements. Text that is no version leaves the search running for a later
                // element.
                const QVersionNumber version = versionFromText(xml.readElementText());
                if (!version.isNull())
                    return version;
                if (xml.hasError())
                    break;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == platform || name == mac)
                platformElement.clear();
        }
    }

    // 2. Plain text: the whole body.
    const QVersionNumber plain = versionFromText(QString::fromUtf8(body));
    if (!plain.isNull())
        return plain;

    // 3. A JSON object.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    // The names go from specific to general. An entry without a valid version counts as absent, so
    // a windows member of "soon" beside a version member of "1.6.0" gives 1.6.0.
    QVersionNumber version = versionOfMember(object, platform);
    if (version.isNull())
        version = versionOfMember(object, QStringLiteral("latest_") + platform);
    if (version.isNull()) {
        const QJsonValue versions = object.value(QStringLiteral("versions"));
        if (versions.isObject())
            version = versionOfMember(versions.toObject(), platform);
    }
    if (version.isNull())
        version = versionOfMember(object, versionName);
    return version;
}

QString builtInUpdateHost()
{
    return QStringLiteral(TAVLO_UPDATE_HOST);
}

QUrl builtInWebsiteUrl()
{
    return QUrl(QStringLiteral(TAVLO_WEBSITE_URL));
}

QUrl updateRequestUrl(const QString& host, int port)
{
    if (host.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // Strict mode refuses a host text that holds a path, query, fragment,
    // user info or a space rather than repairing it.
    url.setHost(host, QUrl::StrictMode);
    if (url.host().isEmpty() || !url.isValid())
        return {};
    // A port of 0 becomes 1 and 70000 becomes 65535; 443 is left out of the URL because https
    // implies it.
    port = std::clamp(port, 1, 65535);
    if (port != defaultHttpsPort)
        url.setPort(port);
    url.setPath(QStringLiteral("/version.php"));
    if (!url.isValid())
        return {};
    return url;
}

QUrl updateRequestUrl(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    // The built-in host stands in for a missing key alone: a key that is present but empty gives
    // an empty host, and with it an invalid URL.
    const QString host = settings.value(QLatin1String(hostKey), builtInUpdateHost()).toString();
    bool ok = false;
    int port = settings.value(QLatin1String(portKey), defaultHttpsPort).toInt(&ok);
    if (!ok)
        port = defaultHttpsPort;
    return updateRequestUrl(host, port);
}

QUrl updateWebsiteUrl(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const QVariant stored = settings.value(QLatin1String(websiteKey));
    if (stored.isValid()) {
        const QUrl url(stored.toString(), QUrl::StrictMode);
        // The result goes to QDesktopServices::openUrl, so a setting with another scheme, no host
        // or embedded user info gives way to the built-in address.
        if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
            url.userInfo().isEmpty())
            return url;
    }
    return builtInWebsiteUrl();
}

}  // namespace tavlo

UpdateChecker::UpdateChecker(QObject* parent, QString settings)
    : QObject(parent)
    , settingsFile(std::move(settings))
{
    clock.start();
}

// Disconnecting keeps the finished handler from calling into a checker whose members are being
// destroyed.
UpdateChecker::~UpdateChecker()
{
    // A request still running is abandoned with the network manager.
    if (current.reply)
        disconnect(current.reply, nullptr, this, nullptr);
}

void UpdateChecker::check(bool manual, QWidget* parent)
{
    // Recorded before the tests below, so skipped calls appear in the list as well.
    checks.append(Check{manual, parent, clock.elapsed()});
    // A manual check passes even while unreachable is set, and its success clears the flag for
    // later automatic checks.
    if (busy || (!manual && unreachable))
        return;

    const QUrl url = tavlo::updateRequestUrl(settingsFile);
    if (!url.isValid()) {
        unreachable = true;
        if (manual)
            showFailure(parent, QStringLiteral("Invalid update host setting."));
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(tavlo::updateTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TavloGuitar-UpdateCheck"));
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        const QString caFile = settings.value(QLatin1String(caKey)).toString();
        if (!caFile.isEmpty()) {
            // Extra trust anchors for this request only, beside the system store.
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            // setCaCertificates replaces the list, so the system certificates are put back beside
            // those from the file.
            tls.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                  QSslCertificate::fromPath(caFile, QSsl::Pem));
            request.setSslConfiguration(tls);
        }
    }

    busy = true;
    QNetworkReply* reply = network.get(request);
    // Qt keeps no more of the body than the checker reads.
    reply->setReadBufferSize(tavlo::maxUpdateReplyBytes);
    current = Request{reply, {}, manual, parent};
    connect(reply, &QNetworkReply::readyRead, this, &UpdateChecker::readBody);
    connect(reply, &QNetworkReply::finished, this, [this] { endRequest(false); });
}

// Runs on each readyRead and takes at most what still fits: with 60000 bytes held, room is 5536.
// Reaching 65536 ends the request at once instead of waiting for the server to finish.
void UpdateChecker::readBody()
{
    QNetworkReply* reply = current.reply;
    if (!reply)
        return;
    // A reply whose status is not 200 is read no further.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    const qint64 room = tavlo::maxUpdateReplyBytes - current.body.size();
    if (room > 0)
        current.body += reply->read(room);
    if (current.body.size() >= tavlo::maxUpdateReplyBytes)
        endRequest(true);
}

// Common end of a transfer, reached from finished or from a full body. The request is moved out of
// current first, so a second call finds no reply and returns, and a check started while a box is
// open has current to itself.
void UpdateChecker::endRequest(bool stoppedAtLimit)
{
    Request request = std::move(current);
    current = Request{};
    QNetworkReply* reply = request.reply;
    if (!reply)
        return;
    // abort emits finished before it returns; with the connections still in place that would enter
    // endRequest again.
    disconnect(reply, nullptr, this, nullptr);
    if (stoppedAtLimit)
        reply->abort();
    handleReply(reply, std::move(request.body), stoppedAtLimit, request.manual, request.parent);
}

void UpdateChecker::handleReply(QNetworkReply* reply, QByteArray body, bool stoppedAtLimit, bool manual,
                                const QPointer<QWidget>& parent)
{
    // Cleared before a box opens, because the box runs an event loop in which another check may
    // start.
    busy = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An abort at the limit leaves a cancel error on the reply, so that case skips this test and
    // its first 65536 bytes are parsed. Otherwise a network error or a status other than 200 is a
    // failure; a 204 without an error is reported as HTTP 204.
    if (!stoppedAtLimit && (reply->error() != QNetworkReply::NoError || status != 200)) {
        const QString detail = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                        : QStringLiteral("HTTP %1").arg(status);
        reply->deleteLater();
        unreachable = true;
        if (manual)
            showFailure(parent, detail);
        return;
    }
    if (!stoppedAtLimit) {
        // Bytes that arrived after the last readyRead are still in the reply when it finishes.
        const qint64 room = tavlo::maxUpdateReplyBytes - body.size();
        if (room > 0)
            body += reply->read(room);
    }
    reply->deleteLater();
    // The server answered, so automatic checks may run again even if the body holds no version.
    unreachable = false;

    const QVersionNumber version = tavlo::parseUpdateReply(body);
    if (version.isNull()) {
        if (manual)
            showInformation(parent, QStringLiteral("No valid version was returned by the update server."));
        return;
    }
    if (!tavlo::isNewerThanRunning(version)) {
        if (manual)
            showInformation(parent, QStringLiteral("Tavlo Guitar is up to date."));
        return;
    }
    showUpdateDialog(parent, version);
}

void UpdateChecker::showFailure(const QPointer<QWidget>& parent, const QString& detail)
{
    showInformation(parent, QStringLiteral("Could not connect to the update server. Automatic checks will not "
                                           "retry this session.\n\n") +
                                detail);
}

void UpdateChecker::showInformation(const QPointer<QWidget>& parent, const QString& text)
{
    if (!parent)
        return;
    // On the heap: the parent may go while the box is open, and takes the box along.
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    // If the parent was destroyed during exec, box is null by now and the delete does nothing.
    delete box.data();
}

void UpdateChecker::showUpdateDialog(const QPointer<QWidget>& parent, const QVersionNumber& version)
{
    if (!parent)
        return;
    // exec runs an event loop in which the checker, the parent or the dialog may be destroyed, so
    // all three are watched and tested afterwards.
    const QPointer<UpdateChecker> self(this);
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Tavlo Guitar Update Available"));
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QStringLiteral("Tavlo Guitar %1 is available for your platform.\nYou are running "
                                            "version %2.")
                                 .arg(version.toString(), tavlo::runningVersion().toString()),
                             dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* dontCheck = new QCheckBox(QStringLiteral("Don't check for updates on startup"), dialog);
    // The box states the opposite of the setting: a missing key means checks are on and leaves it
    // unticked.
    dontCheck->setChecked(!QSettings(settingsFile, QSettings::IniFormat).value(QLatin1String(checkUpdatesKey), true).toBool());
    layout->addWidget(dontCheck);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* open = buttons->addButton(QStringLiteral("Open Website"), QDialogButtonBox::AcceptRole);
    open->setToolTip(QStringLiteral("Tavlo Guitar will close if you have no unsaved changes."));
    buttons->addButton(QStringLiteral("No"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const int result = dialog->exec();
    if (!self || !parent || !dialog)
        return;
    // Read before the dialog is deleted, since the checkbox is its child. The choice is stored
    // whichever button closed the dialog.
    const bool checkUpdates = !dontCheck->isChecked();
    delete dialog.data();

    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(checkUpdatesKey), checkUpdates);
    // sync writes the file now, so that status shows a failed write and the callback is told of
    // stored values alone.
    settings.sync();
    if (settings.status() == QSettings::NoError && checkUpdatesChanged)
        checkUpdatesChanged(checkUpdates);
    if (QCheckBox* box = parent ? parent->findChild<QCheckBox*>(QStringLiteral("CheckUpdatesOnStartup")) : nullptr)
        box->setChecked(checkUpdates);

    if (result != QDialog::Accepted)
        return;
    // A website that could not be opened leaves the program running.
    if (QDesktopServices::openUrl(tavlo::updateWebsiteUrl(settingsFile)) && closeApplication) {
        std::function<void()> close = closeApplication;
        // The zero timer runs close from the event loop after this function has returned, and the
        // context object cancels it if the checker is destroyed first.
        QTimer::singleShot(0, this, [close] { close(); });
    }
}
