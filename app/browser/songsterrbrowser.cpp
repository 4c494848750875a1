/*
 * Runs one operation at a time, a search or a song download, and keeps it in `current`, from which
 * the controls take their state. Replies and the conversion task carry a shared pointer to their
 * own operation, and a handler whose operation is no longer `current` drops its result. An open
 * goes from the metadata to the track bodies, then to a conversion on the thread pool, and ends
 * with a rename into the downloads folder. Failures on the way are thrown or passed as text and
 * end in failOperation, which ends the operation before it shows the message.
 */
#include "browser/songsterrbrowser.h"

#include "browser/tabnotation.h"
#include "gp/gp.h"
#include "gp/save.h"
#include "model/access.h"
#include "model/score.h"

#include <QBoxLayout>
#include <QCollator>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>
#include <QPushButton>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

#ifndef TAVLO_TAB_API_HOST
#define TAVLO_TAB_API_HOST "api.tabservice.invalid"
#endif
#ifndef TAVLO_TAB_CONTENT_HOST
#define TAVLO_TAB_CONTENT_HOST "content.tabservice.invalid"
#endif

namespace {

// The limit for one reply body, 12 MiB; guardReply applies it while data arrives and
// onReplyFinished once more at the end.
constexpr qint64 maxBodyBytes = 12582912;
constexpr int maxPendingTracks = 4;
const char* const tooLargeText = "Songsterr returned an unexpectedly large notation file.";

// One search result. Song and artist sort by the locale, the other columns
// by their numbers.
class SongsterrResultItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // The other two columns compare the integers stored under Qt::UserRole, because as text
        // "10" would sort before "2".
        if (column == 1 || column == 2) {
            const QCollator collator;  // the locale in force
            return collator.compare(text(column), other.text(column)) < 0;
        }
        return data(column, Qt::UserRole).toInt() < other.data(column, Qt::UserRole).toInt();
    }
};

// Every byte outside the unreserved characters, percent-encoded: the value
// stays one path segment or one query value whatever it holds.
QString encodedComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// `present` tells a member that holds 0 from one that is missing or not a number; both return 0.
int numberMember(const tavlo::Json& object, const char* key, bool& present)
{
    present = object.is_object() && object.contains(key) && object[key].is_number();
    return present ? tavlo::numberAsInt(object, key, 0) : 0;
}

tavlo::Json parseStrict(const QByteArray& body)
{
    // Malformed text throws here. On the dialog's thread onReplyFinished catches it, on the pool
    // convertTracks does.
    return tavlo::Json::parse(body.constBegin(), body.constEnd());
}

// Counts the objects and arrays of track bodies before they are parsed:
// each becomes at least one record of the converted score (a bar, voice,
// beat or note), so more of them than an open score may hold is refused
// without building the parsed documents, which cost far more than the text.
class ContainerCount : public nlohmann::json_sax<tavlo::Json> {
public:
    void add(const QByteArray& body)
    {
        // A body that does not parse stops the count; parseStrict reports it.
        tavlo::Json::sax_parse(body.constBegin(), body.constEnd(), this);
    }

    // Returning true lets the parser go on; only the starts of objects and arrays are counted.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return counted(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return counted(); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool counted()
    {
        // The counter runs on over all add() calls of one instance, so the limit holds for the
        // whole song and not for each track. The exception leaves the parser and becomes the error
        // text of convertTracks.
        if (++containers_ * tavlo::scoreBytesPerNote > tavlo::scoreMemoryLimit)
            throw std::runtime_error(tavlo::scoreTooLargeMessage);
        return true;
    }

    std::uint64_t containers_ = 0;
};

void showWarning(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Tab Browser"), text, QMessageBox::Ok, parent);
    // Messages can carry text from a reply or an exception; as plain text, markup in them is shown
    // and not interpreted.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

SongsterrBrowser::Endpoints SongsterrBrowser::builtInEndpoints()
{
    Endpoints e;
    e.apiHost = QStringLiteral(TAVLO_TAB_API_HOST);
    e.contentHost = QStringLiteral(TAVLO_TAB_CONTENT_HOST);
    return e;
}

SongsterrBrowser::SongsterrBrowser(QWidget* parent, Endpoints endpoints)
    : QDialog(parent), conversionTask(&SongsterrBrowser::convertTracks), ends(std::move(endpoints))
{
    setObjectName(QStringLiteral("SongsterrBrowser"));
    setWindowTitle(QStringLiteral("Tab Browser"));
    resize(790, 490);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    query = new QLineEdit(this);
    query->setObjectName(QStringLiteral("SongsterrQuery"));
    query->setPlaceholderText(QStringLiteral("Search by artist or song"));
    searchButton = new QPushButton(QStringLiteral("Search"), this);
    searchButton->setObjectName(QStringLiteral("SongsterrSearch"));
    // Enter in the query field already reaches search() through returnPressed; without
    // auto-default the dialog does not make this its default button and click it for the same key.
    searchButton->setAutoDefault(false);
    row->addWidget(query);
    row->addWidget(searchButton);
    layout->addLayout(row);

    results = new QTreeWidget(this);
    results->setObjectName(QStringLiteral("SongsterrResults"));
    results->setColumnCount(4);
    results->setHeaderLabels({QStringLiteral("Relevance"), QStringLiteral("Song"), QStringLiteral("Artist"),
                              QStringLiteral("Tracks")});
    QHeaderView* header = results->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    header->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    results->setSortingEnabled(true);
    results->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(results);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("SongsterrStatus"));
    status->setTextFormat(Qt::PlainText);
    layout->addWidget(status);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    openButton = buttons->addButton(QStringLiteral("Open in Tavlo Guitar"), QDialogButtonBox::AcceptRole);
    openButton->setObjectName(QStringLiteral("SongsterrOpen"));
    openButton->setEnabled(false);
    layout->addWidget(buttons);

    connect(searchButton, &QPushButton::clicked, this, [this] { search(); });
    connect(query, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(results, &QTreeWidget::itemSelectionChanged, this, [this] { updateControls(); });
    // Accepting and rejecting both emit finished, so a running operation is ended whichever way
    // the dialog closes.
    connect(this, &QDialog::finished, this, [this](int result) { onFinished(result); });
    connect(results, &QTreeWidget::itemDoubleClicked, this, [this] { openSelected(); });
    connect(openButton, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

SongsterrBrowser::~SongsterrBrowser()
{
    // Outstanding replies go with the network manager; none may reach this
    // half-destroyed dialog.
    for (QNetworkReply* reply : network.findChildren<QNetworkReply*>())
        reply->disconnect(this);
    // A conversion on the pool holds its own reference to the operation and can outlive the
    // dialog; the flag makes it stop at its next check.
    if (current)
        current->cancelled = true;
    current.reset();
}

// ---- the dialog -------------------------------------------------------------

void SongsterrBrowser::updateControls()
{
    // search, openSelected and finishOperation call this after they change `current`; a new place
    // that changes it must do so too, or the buttons show the wrong state.
    const bool running = current != nullptr;
    query->setReadOnly(running);
    searchButton->setEnabled(!running);
    openButton->setEnabled(!running && results->currentItem() != nullptr);
}

void SongsterrBrowser::search()
{
    if (current)
        return;
    const QString text = query->text().trimmed();
    if (text.isEmpty())
        return;
    auto op = std::make_shared<Operation>();
    current = op;
    updateControls();
    status->setText(QStringLiteral("Searching…"));

    QUrl url = apiUrl(QStringLiteral("/api/search"));
    // The text is already percent-encoded, "a&b" as "a%26b", so it stays one value and does not
    // begin a second parameter.
    url.setQuery(QStringLiteral("pattern=%1&size=50").arg(encodedComponent(text)), QUrl::StrictMode);
    startRequest(op, url, [this](const QByteArray& body) { showResults(body); });
}

void SongsterrBrowser::openSelected()
{
    if (current || !results->currentItem())
        return;
    // Cleared before the run so that a failed or cancelled open leaves no path from an earlier
    // one.
    downloadedPath.clear();
    auto op = std::make_shared<Operation>();
    current = op;
    updateControls();
    // showResults stored the song's id under the user role of column 1.
    op->songId = results->currentItem()->data(1, Qt::UserRole).toInt();

    // A range of 0 to 0 shows a busy bar; readMeta sets the real maximum once the number of tracks
    // is known.
    auto* progress = new QProgressDialog(QStringLiteral("Loading notation…"), QStringLiteral("Cancel"), 0, 0, this);
    progress->setObjectName(QStringLiteral("SongsterrProgress"));
    progress->setWindowTitle(QStringLiteral("Tab Browser"));
    // The window must stay up through the conversion, so it neither closes nor resets by itself;
    // finishOperation hides and deletes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    op->progress = progress;
    // The connection keeps only a weak reference, and the comparison with `current` keeps a late
    // cancel from ending a newer operation.
    std::weak_ptr<Operation> weak = op;
    connect(progress, &QProgressDialog::canceled, this, [this, weak] {
        if (auto op = weak.lock(); op && op == current)
            finishOperation();
    });
    progress->show();

    startRequest(op, apiUrl(QStringLiteral("/api/meta/%1").arg(op->songId)),
                 [this, op](const QByteArray& body) { readMeta(op, body); });
}

// Ends the running operation whether it succeeded, failed or was cancelled. With nothing running
// it returns at once, so callers need not check first.
void SongsterrBrowser::finishOperation()
{
    if (!current)
        return;
    // `current` is cleared before the replies are aborted: abort() emits finished at once, and
    // onReplyFinished must then find that its operation is no longer the current one.
    const std::shared_ptr<Operation> op = std::move(current);
    current.reset();
    op->cancelled = true;
    if (op->progress) {
        op->progress->hide();
        op->progress->deleteLater();
        op->progress = nullptr;
    }
    // The loop runs over a copy because onReplyFinished removes each aborted reply from
    // op->pending.
    const QSet<QNetworkReply*> pending = op->pending;
    for (QNetworkReply* reply : pending)
        reply->abort();
    updateControls();
}

// An operation that has already ended or been replaced reports nothing, so several failing replies
// of one download lead to one message box.
void SongsterrBrowser::failOperation(const std::shared_ptr<Operation>& op, const QString& message)
{
    if (!op || op != current)
        return;
    // This must come before finishOperation, which clears `progress`, the mark that tells a
    // download from a search.
    if (!op->progress)
        status->setText(QStringLiteral("Search failed"));
    finishOperation();
    showWarning(this, message);
}

void SongsterrBrowser::onFinished(int)
{
    // Closing during a search replaces the "Searching…" text with the count of the results still
    // listed. After a stored download `current` is already empty and nothing happens here.
    if (current && !current->progress)
        status->setText(QStringLiteral("%1 results").arg(results->topLevelItemCount()));
    finishOperation();
}

// ---- the protocol -----------------------------------------------------------

QUrl SongsterrBrowser::apiUrl(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(ends.apiHost);
    url.setPort(ends.apiPort);
    url.setPath(path);
    return url;
}

void SongsterrBrowser::startRequest(const std::shared_ptr<Operation>& op, const QUrl& url, Completion completion)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0 TavloGuitar/1.0"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(ends.transferTimeoutMs);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!ends.caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(ends.caCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network.get(request);
    op->pending.insert(reply);
    // Both handlers hold the operation by shared pointer, so its counters stay valid until the
    // reply is deleted, even after `current` has moved on.
    connect(reply, &QNetworkReply::readyRead, this, [this, op, reply] { guardReply(op, reply); });
    connect(reply, &QNetworkReply::finished, this,
            [this, op, reply, completion = std::move(completion)] { onReplyFinished(op, reply, completion); });
}

void SongsterrBrowser::guardReply(const std::shared_ptr<Operation>& op, QNetworkReply* reply)
{
    // Nothing is read before the reply finishes, so the unread bytes are the whole body received
    // so far. With the default budget of 67108864, 60000000 bytes stored and 8000000 arriving, the
    // sum passes the budget and the reply is aborted although the body alone is below the limit
    // for one reply.
    const qint64 unread = reply->bytesAvailable();
    if (unread > maxBodyBytes || op->storedBytes + unread > ends.bodyBudget) {
        // The flag is set before abort(), which runs onReplyFinished at once; without it the user
        // would see the network's cancel message instead of the size message.
        op->sizeRefused = true;
        reply->abort();
    }
}

void SongsterrBrowser::onReplyFinished(const std::shared_ptr<Operation>& op, QNetworkReply* reply,
                                       const Completion& completion)
{
    // This happens for stale replies too, and before the completion runs, so that requestTracks
    // sees the freed slot when storeTrack calls it.
    op->pending.remove(reply);
    reply->deleteLater();
    if (op != current)
        return;
    const qint64 unread = reply->bytesAvailable();
    // The size is tested before the network error, since a reply aborted for its size also reports
    // an error.
    if (op->sizeRefused || unread > maxBodyBytes || op->storedBytes + unread > ends.bodyBudget) {
        failOperation(op, QString::fromUtf8(tooLargeText));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failOperation(op, reply->errorString());
        return;
    }
    // Completions report bad data by throwing. The exception must be caught here because Qt does
    // not support exceptions leaving a slot.
    try {
        completion(reply->readAll());
    } catch (const std::exception& e) {
        failOperation(op, QString::fromUtf8(e.what()));
    }
}

void SongsterrBrowser::showResults(const QByteArray& body)
{
    // A body that does not parse throws before the list is touched, so a failed search keeps the
    // earlier results.
    const tavlo::Json reply = parseStrict(body);
    const tavlo::Json* records = nullptr;
    // Either a bare array or an object with a "records" array is accepted; any other reply gives
    // an empty list.
    if (reply.is_array())
        records = &reply;
    else if (reply.is_object() && reply.contains("records") && reply["records"].is_array())
        records = &reply["records"];

    // With sorting on, each text set below could move the item while the list is being filled.
    results->setSortingEnabled(false);
    results->clear();
    int rank = 0;
    if (records) {
        for (const tavlo::Json& record : *records) {
            if (!record.is_object())
                continue;
            bool present = false;
            // "id" is read only when "songId" is not a number. A record with neither has id 0 and
            // is skipped, as are negative ids, and takes no rank.
            int id = numberMember(record, "songId", present);
            if (!present)
                id = numberMember(record, "id", present);
            if (id <= 0)
                continue;
            const auto& tracks = tavlo::arrayField(record, "tracks");
            auto* item = new SongsterrResultItem(results);
            item->setText(0, QString::number(++rank));
            item->setData(0, Qt::UserRole, rank);
            item->setTextAlignment(0, Qt::AlignCenter);
            item->setText(1, tavlo::stringField(record, "title", QString()));
            item->setData(1, Qt::UserRole, id);
            item->setText(2, tavlo::stringField(record, "artist", QString()));
            item->setText(3, QString::number(tracks.size()));
            item->setData(3, Qt::UserRole, int(tracks.size()));
        }
    }
    results->setSortingEnabled(true);
    // A new search goes back to the order of relevance whatever column the user had sorted by.
    results->sortByColumn(0, Qt::AscendingOrder);
    status->setText(QStringLiteral("%1 results").arg(results->topLevelItemCount()));
    finishOperation();
}

void SongsterrBrowser::readMeta(const std::shared_ptr<Operation>& op, const QByteArray& body)
{
    op->meta = parseStrict(body);
    const tavlo::Json& meta = op->meta;
    bool present = false;
    // A missing revision is 0 and is used in the path as it is.
    const int revision = numberMember(meta, "revisionId", present);
    const QString image = tavlo::stringField(meta, "image", QString());
    const std::size_t count = tavlo::arrayField(meta, "tracks").size();
    if (count < 1 || count > 100 || image.isEmpty())
        throw std::runtime_error("The song has no usable track metadata.");
    // The image names one folder of the content server: never a separator
    // or a dot segment; every other byte is encoded into that one segment.
    if (image.contains(QLatin1Char('/')) || image.contains(QLatin1String("..")) || image == QLatin1String("."))
        throw std::runtime_error("Invalid Songsterr CDN path.");

    QUrl base;
    base.setScheme(QStringLiteral("https"));
    base.setHost(ends.contentHost);
    base.setPort(ends.contentPort);
    base.setPath(QStringLiteral("/%1/%2/%3/").arg(op->songId).arg(revision).arg(encodedComponent(image)),
                 QUrl::StrictMode);
    op->baseUrl = base;
    // One empty slot per track lets each body land at its own index, in whatever order the replies
    // finish.
    op->tracks.assign(count, QByteArray());
    if (op->progress) {
        // The extra step stands for the conversion: after the last track the value is `count`, one
        // short of the maximum.
        op->progress->setMaximum(int(count) + 1);
        op->progress->setValue(0);
        op->progress->setLabelText(QStringLiteral("Downloading tracks…"));
    }
    requestTracks(op);
}

// Starts requests until four are pending or no track is left; storeTrack calls it again after each
// body. With ten tracks, 0 to 3 start at once and 4 starts when the first of them is stored.
void SongsterrBrowser::requestTracks(const std::shared_ptr<Operation>& op)
{
    const int count = int(op->tracks.size());
    while (op->nextTrack < count) {
        if (op->pending.size() >= maxPendingTracks)
            return;
        const int index = op->nextTrack++;
        QUrl url = op->baseUrl;
        // The folder's path is taken in its encoded form, as strict mode expects, so the encoded
        // image name is passed on unchanged.
        url.setPath(op->baseUrl.path(QUrl::FullyEncoded) + QStringLiteral("%1.json").arg(index), QUrl::StrictMode);
        startRequest(op, url, [this, op, index, count](const QByteArray& body) { storeTrack(op, index, count, body); });
    }
}

void SongsterrBrowser::storeTrack(const std::shared_ptr<Operation>& op, int index, int count, const QByteArray& body)
{
    // guardReply and onReplyFinished add this sum to the size of the next bodies to keep the whole
    // download within the budget.
    op->storedBytes += body.size();
    op->tracks[std::size_t(index)] = body;
    ++op->finishedTracks;
    if (op->progress)
        op->progress->setValue(op->finishedTracks);
    // Finished bodies are counted, not requested ones, so the conversion starts once, when the
    // last slot is filled.
    if (op->finishedTracks == count) {
        convertDownload(op);
        return;
    }
    if (op->progress)
        op->progress->setLabelText(QStringLiteral("Downloaded %1 of %2 tracks…").arg(op->finishedTracks).arg(count));
    requestTracks(op);
}

// ---- conversion and storage -------------------------------------------------

QString SongsterrBrowser::downloadsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Downloads");
}

QString SongsterrBrowser::fileBaseName(const tavlo::Json& meta)
{
    QString name = tavlo::stringField(meta, "artist", QString()) + QStringLiteral(" - ") +
                   tavlo::stringField(meta, "title", QString());
    // Control characters and the characters Windows forbids in names become "_". With artist and
    // title both missing, the name is "-" after trimming.
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    // At most 150 UTF-16 units and 243 bytes of UTF-8 (255 less
    // " (10000).gp5"), cut between code points.
    constexpr qsizetype maxUnits = 150;
    constexpr qsizetype maxBytes = 243;
    qsizetype units = 0;
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        // A surrogate pair counts as 2 units and 4 bytes and is kept or dropped whole; a lone
        // surrogate counts as 1 unit and 3 bytes. A name of 100 three-byte characters is cut to 81
        // by the byte limit, 81 * 3 = 243.
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(name[i], name[i + 1]) : name[i].unicode();
        const qsizetype width = pair ? 2 : 1;
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (units + width > maxUnits || bytes + size > maxBytes)
            break;
        units += width;
        bytes += size;
        i += width;
    }
    name.truncate(i);
    return name;
}

// Runs on a pool thread, so it touches the operation and its arguments but no widget. While it
// runs, the dialog's thread speaks to it through the atomic `cancelled` flag. A cancelled run
// returns an empty result, which finishConversion drops because the operation is no longer
// current.
SongsterrBrowser::Conversion SongsterrBrowser::convertTracks(std::shared_ptr<Operation> op, const QString& downloads)
{
    Conversion result;
    try {
        ContainerCount count;
        std::uint64_t sourceBytes = 0;
        // All bodies are counted before the first is parsed into a document, and their sizes are
        // summed here because the next loop empties them.
        for (const QByteArray& body : op->tracks) {
            if (op->cancelled)
                return {};
            count.add(body);
            sourceBytes += std::uint64_t(body.size());
        }
        std::vector<tavlo::Json> documents;
        documents.reserve(op->tracks.size());
        for (QByteArray& body : op->tracks) {
            if (op->cancelled)
                return {};
            documents.push_back(parseStrict(body));
            // Each text is released once its document exists, so the two forms of the whole song
            // are not held together.
            body = QByteArray();
        }
        tavlo::Json score = tavlo::songsterr::convert(op->meta, documents, sourceBytes);
        documents = {};
        if (op->cancelled)
            return {};
        if (!QDir().mkpath(downloads))
            throw std::runtime_error("Unable to create downloads directory.");
        result.baseName = fileBaseName(op->meta);
        // The folder lies inside the downloads folder, so finishConversion can rename the file
        // into place without moving it to another file system.
        result.directory = std::make_shared<QTemporaryDir>(downloads + QStringLiteral("/.tavlo-XXXXXX"));
        if (!result.directory->isValid())
            throw std::runtime_error("Unable to prepare the downloaded tab.");
        const QString file = result.directory->filePath(QStringLiteral("tab.gp5"));
        tavlo::gp::saveFile(score, file, QString(), nullptr, false, 1, false);
        // The file is read back on its own: the converted score is not kept
        // beside the score read from it.
        score = tavlo::Json();
        // A file the main window cannot open is never stored.
        tavlo::gp::readScore(file);
    } catch (const std::exception& e) {
        // Errors travel as text in the result; an exception leaving the task would be thrown again
        // by result() on the dialog's thread. The folder may already exist then, so
        // finishConversion removes it.
        result.error = QString::fromUtf8(e.what());
    } catch (...) {
        result.error = QStringLiteral("Could not convert the downloaded tab.");
    }
    return result;
}

void SongsterrBrowser::convertDownload(const std::shared_ptr<Operation>& op)
{
    if (op->progress)
        op->progress->setLabelText(QStringLiteral("Converting notation…"));
    const QString downloads = downloadsFolder();
    auto* watcher = new QFutureWatcher<Conversion>(this);
    // The signal is connected before the future is set, so that a task which ends quickly is not
    // missed.
    connect(watcher, &QFutureWatcher<Conversion>::finished, this,
            [this, watcher, op, downloads] { finishConversion(watcher, op, downloads); });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), conversionTask, op, downloads));
}

void SongsterrBrowser::finishConversion(QFutureWatcher<Conversion>* watcher, const std::shared_ptr<Operation>& op,
                                        const QString& downloads)
{
    watcher->deleteLater();
    const Conversion result = watcher->result();
    // The future keeps its copy until the watcher goes: remove the folder
    // with whatever is left in it at once, before any box or the accept.
    auto dropFolder = [&result] {
        if (result.directory)
            result.directory->remove();
    };
    // The user cancelled or closed the dialog during the conversion; only the folder is left to
    // clear.
    if (op != current) {
        dropFolder();
        return;
    }
    if (!result.error.isEmpty()) {
        dropFolder();
        failOperation(op, result.error);
        return;
    }
    if (result.directory) {
        const QString converted = result.directory->filePath(QStringLiteral("tab.gp5"));
        // Tries "name.gp5", then "name (2).gp5" and so on. QFile::rename does not overwrite, so if
        // another program creates the candidate between the test and the rename, the next number
        // is tried; if the rename fails and no such file exists, the cause is something else and
        // the loop stops.
        for (int n = 1; n <= 10000; ++n) {
            const QString candidate = downloads + QLatin1Char('/') + result.baseName +
                                      (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".gp5");
            if (QFile::exists(candidate))
                continue;
            if (QFile::rename(converted, candidate)) {
                // The path is set before accept(), for the caller that reads it when the dialog
                // returns. The operation ends first as well, so onFinished finds nothing left to
                // do.
                downloadedPath = candidate;
                dropFolder();
                finishOperation();
                accept();
                return;
            }
            if (!QFile::exists(candidate))
                break;
        }
    }
    dropFolder();
    failOperation(op, QStringLiteral("Unable to create a new tab file in Downloads."));
}
