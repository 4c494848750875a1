#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVersionNumber>
#include <QWidget>

#include <functional>

class QNetworkReply;

namespace tavlo {

// The platform whose entry of an update reply names the latest version.
inline constexpr char updatePlatformWord[] = "windows";
// At most this many bytes of a reply body are kept; the transfer stops there.
inline constexpr qint64 maxUpdateReplyBytes = 65536;
// A request that has not finished after this long fails.
inline constexpr int updateTransferTimeoutMs = 6000;

// The version of this program ("1.5.12").
QVersionNumber runningVersion();
// True when `version` is a later release than the running one (numbers
// compared segment by segment, so 1.10.0 is later than 1.5.12).
bool isNewerThanRunning(const QVersionNumber& version);

// Removes one leading "v" or "V" and parses the rest; a null version unless
// the text (trimmed) is exactly three decimal numbers separated by dots.
QVersionNumber versionFromText(const QString& text);
// The version held by a JSON member: a string that is a version, or an object
// whose member "version" is such a string; else a null version.
QVersionNumber versionFromJson(const QJsonValue& value);
// The latest version of the platform in a reply body (XML, plain text or a
// JSON object, tried in this order); a null version when there is none.
QVersionNumber parseUpdateReply(const QByteArray& body);

// The request URL from the settings file: https, the host of "Updates/Host"
// (the built-in host when absent), the port of "Updates/Port" (1..65535,
// 443 when absent) and the path "/version.php". An invalid (empty) URL when
// the host setting is refused: it must be a plain host name or address.
QUrl updateRequestUrl(const QString& settingsFile);
// The same from explicit values; `port` outside 1..65535 is clamped.
QUrl updateRequestUrl(const QString& host, int port);
// The maker's website: "Updates/Website" when it is a valid https URL
// without user info, else the built-in address.
QUrl updateWebsiteUrl(const QString& settingsFile);
// The built-in update host and website (build settings).
QString builtInUpdateHost();
QUrl builtInWebsiteUrl();

}  // namespace tavlo

// Asks the maker's server for the latest version and offers the website when
// a newer one exists. Requests are HTTPS GETs with the system's certificate
// checks (plus the trust anchors of "Updates/CACertificates" when set), no
// redirect to a less safe scheme, a 6000 ms transfer timeout and at most
// 65536 bytes of body. An automatic check shows nothing unless a newer
// version exists; a manual one always answers.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    // One call of `check`, kept for the tests: when (since the checker was
    // made), manual or automatic, and for which parent.
    struct Check {
        bool manual = false;
        QPointer<QWidget> parent;
        qint64 elapsedMs = 0;
    };

    UpdateChecker(QObject* parent, QString settingsFile);
    ~UpdateChecker() override;

    // Starts a check unless one runs, or, for an automatic check, unless the
    // last request failed. Boxes and the update dialog open over `parent`;
    // nothing is shown once it is gone.
    void check(bool manual, QWidget* parent);

    QNetworkAccessManager network;
    QString settingsFile;
    // The last request failed; automatic checks are skipped until a request
    // gets a status 200 answer.
    bool unreachable = false;
    // A request is running.
    bool busy = false;
    // Closes the program when that is safe; run after "Open Website".
    std::function<void()> closeApplication;
    // Told the new value of "Startup/CheckUpdates" after the update dialog
    // wrote it, so that a record held elsewhere keeps it.
    std::function<void(bool checkUpdates)> checkUpdatesChanged;
    QList<Check> checks;

private:
    // The running request and what its answer goes to.
    struct Request {
        QPointer<QNetworkReply> reply;
        QByteArray body;  // at most maxUpdateReplyBytes
        bool manual = false;
        QPointer<QWidget> parent;
    };

    void readBody();
    void endRequest(bool stoppedAtLimit);
    void handleReply(QNetworkReply* reply, QByteArray body, bool stoppedAtLimit, bool manual,
                     const QPointer<QWidget>& parent);
    void showFailure(const QPointer<QWidget>& parent, const QString& detail);
    void showInformation(const QPointer<QWidget>& parent, const QString& text);
    void showUpdateDialog(const QPointer<QWidget>& parent, const QVersionNumber& version);

    Request current;
    QElapsedTimer clock;
};
