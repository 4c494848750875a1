#pragma once

// The tab browser: searches the online tab service, downloads one song's
// notation (one file per track, at most four at once), converts it on the
// thread pool and stores it as a GP5 file in the program's Downloads folder.
// Everything the service sends is untrusted: bodies are bounded, addresses
// are built from parts and TLS is verified as usual.

#include "model/json.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QNetworkReply;
class QProgressDialog;
class QPushButton;
class QTreeWidget;
template <typename T>
class QFutureWatcher;

class SongsterrBrowser : public QDialog {
public:
    // Where the service is reached. Always HTTPS; the extra certificates are
    // trusted beside the system's, for this browser's requests only.
    struct Endpoints {
        QString apiHost;
        int apiPort = 443;
        QString contentHost;
        int contentPort = 443;
        QList<QSslCertificate> caCertificates;
        int transferTimeoutMs = 30000;
        // The sum of all track bodies of one open.
        qint64 bodyBudget = 67108864;
    };
    // The program's own hosts, port 443, the system's trust only.
    static Endpoints builtInEndpoints();

    // One search or one song download.
    struct Operation {
        QSet<QNetworkReply*> pending;
        QProgressDialog* progress = nullptr;  // null for a search
        std::atomic<bool> cancelled{false};
        int songId = 0;
        int nextTrack = 0;
        int finishedTracks = 0;
        tavlo::Json meta;
        QUrl baseUrl;
        std::vector<QByteArray> tracks;
        // Bytes of the track bodies kept so far, and whether a reply was
        // aborted for its size.
        qint64 storedBytes = 0;
        bool sizeRefused = false;
    };

    // The result of the conversion task.
    struct Conversion {
        std::shared_ptr<QTemporaryDir> directory;  // holds "tab.gp5"
        QString baseName;
        QString error;
    };
    using ConversionTask = std::function<Conversion(std::shared_ptr<Operation>, QString)>;

    explicit SongsterrBrowser(QWidget* parent, Endpoints endpoints = builtInEndpoints());
    ~SongsterrBrowser() override;

    // The stored file after an accepted run; empty otherwise.
    QString downloadedPath;

    // The conversion run on the thread pool (convertTracks unless a test
    // holds it).
    ConversionTask conversionTask;

    const Endpoints& endpoints() const { return ends; }
    // True while a search or an open runs.
    bool busy() const { return current != nullptr; }

    // The task body: parses the bodies, converts, writes "tab.gp5" into a new
    // hidden folder of `downloads` and proves that it reads back.
    static Conversion convertTracks(std::shared_ptr<Operation> op, const QString& downloads);
    // The base name of a stored file: "artist - title" made safe for a file
    // name of at most 150 UTF-16 units and 243 bytes of UTF-8.
    static QString fileBaseName(const tavlo::Json& meta);
    // The Downloads folder of the program's data folder.
    static QString downloadsFolder();

private:
    using Completion = std::function<void(const QByteArray&)>;

    void search();
    void openSelected();
    void updateControls();
    void finishOperation();
    void failOperation(const std::shared_ptr<Operation>& op, const QString& message);
    void onFinished(int result);

    void startRequest(const std::shared_ptr<Operation>& op, const QUrl& url, Completion completion);
    void onReplyFinished(const std::shared_ptr<Operation>& op, QNetworkReply* reply, const Completion& completion);
    void guardReply(const std::shared_ptr<Operation>& op, QNetworkReply* reply);
    void showResults(const QByteArray& body);
    void readMeta(const std::shared_ptr<Operation>& op, const QByteArray& body);
    void requestTracks(const std::shared_ptr<Operation>& op);
    void storeTrack(const std::shared_ptr<Operation>& op, int index, int count, const QByteArray& body);
    void convertDownload(const std::shared_ptr<Operation>& op);
    void finishConversion(QFutureWatcher<Conversion>* watcher, const std::shared_ptr<Operation>& op,
                          const QString& downloads);
    QUrl apiUrl(const QString& path) const;

    QNetworkAccessManager network;
    QLineEdit* query = nullptr;
    QTreeWidget* results = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* searchButton = nullptr;
    QLabel* status = nullptr;
    std::shared_ptr<Operation> current;
    Endpoints ends;
};
