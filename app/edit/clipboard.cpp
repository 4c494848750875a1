/*
 * Carries score selections through the system clipboard as JSON text under one private MIME type.
 * Writers build an envelope and hand it to place; readers go through clipboardContent, which
 * fetches the bytes, estimates their parsed size, parses them and keeps the result in a static
 * cache. Content that is missing, too large, damaged or of another schema ends as an empty kind
 * and a null payload, so readers need no error path.
 */
#include "edit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include <exception>

namespace tavlo {

namespace {

int parses = 0;

void warn(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Clipboard"), text, QMessageBox::Ok, parent);
    box.exec();
}

// Without a GUI application there is no clipboard to ask, and the result is empty, just as when
// the MIME type is absent.
QByteArray currentBytes()
{
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasFormat(QLatin1String(clipboardMimeType)))
        return {};
    return data->data(QLatin1String(clipboardMimeType));
}

void place(const QByteArray& bytes)
{
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setData(QLatin1String(clipboardMimeType), bytes);
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

// What the parsed document of a clipboard text would take, counted before it
// is built: about 64 bytes for every object, array or text and 48 for every
// other member and value (a real payload costs about six bytes a byte of text; one made of
// empty brackets over twenty). Parsing stops once the limit is passed.
class ParsedCost : public nlohmann::json_sax<Json> {
public:
    // False means either malformed text or a cost over the limit. cost_ is not reset, so an object
    // serves one check only. "[[],[]]" is 7 bytes of text and costs 3 * 64 = 192.
    bool within(const QByteArray& bytes)
    {
        return Json::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), this);
    }

    bool null() override { return add(48); }
    bool boolean(bool) override { return add(48); }
    bool number_integer(number_integer_t) override { return add(48); }
    bool number_unsigned(number_unsigned_t) override { return add(48); }
    bool number_float(number_float_t, const string_t&) override { return add(48); }
    bool string(string_t& s) override { return add(64 + s.size()); }
    bool binary(binary_t&) override { return add(48); }
    bool start_object(std::size_t) override { return add(64); }
    bool key(string_t&) override { return add(48); }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return add(64); }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool add(std::size_t bytes)
    {
        // A cost equal to the limit still passes; returning false makes the parser stop at once.
        cost_ += bytes;
        return cost_ <= clipboardParsedLimit;
    }

    std::size_t cost_ = 0;
};

}  // namespace

QByteArray clipboardEnvelope(const char* kind, const Json& payload)
{
    Json head = Json::object();
    head["schema"] = "tavlo.clipboard";
    head["version"] = 1;
    head["kind"] = kind;
    std::string text = head.dump();
    // The closing brace is taken off so that the payload's text can be appended as the last
    // member, without copying the payload into another Json.
    text.pop_back();
    text += ",\"payload\":";
    text += payload.dump();
    text += '}';
    return QByteArray::fromStdString(text);
}

bool copyToClipboard(const char* kind, const Json& payload, QWidget* parent)
{
    QByteArray bytes;
    try {
        bytes = clipboardEnvelope(kind, payload);
    } catch (const std::exception&) {
        warn(parent, QStringLiteral("Could not prepare this selection for copying."));
        return false;
    }
    if (std::size_t(bytes.size()) > clipboardByteLimit) {
        warn(parent, QStringLiteral("This selection is too large for the clipboard."));
        return false;
    }
    place(bytes);
    // place returns nothing and does nothing when there is no clipboard, so reading the bytes back
    // is what tells whether the copy arrived.
    if (currentBytes() != bytes) {
        warn(parent, QStringLiteral("Could not copy this selection to the clipboard."));
        return false;
    }
    return true;
}

// The reference leads to the static cache, which a later call overwrites once the clipboard has
// changed; copy whatever must outlive that.
const ClipboardContent& clipboardContent()
{
    static ClipboardContent cache;
    QByteArray bytes = currentBytes();
    if (std::size_t(bytes.size()) > clipboardByteLimit)
        bytes.clear();
    // The clipboard usually hands back the very buffer seen last time.
    const bool shared = bytes.size() == cache.bytes.size() && bytes.constData() == cache.bytes.constData();
    // cache.bytes keeps its buffer alive, so an equal address and size mean equal content and
    // spare comparing up to 64 MiB.
    if (shared || bytes == cache.bytes)
        return cache;
    cache = ClipboardContent{};
    if (bytes.isEmpty())
        return cache;
    // The bytes are stored before any check, so rejected content is remembered too and not parsed
    // again on the next call.
    cache.bytes = bytes;
    ++parses;
    if (!ParsedCost().within(bytes))
        return cache;  // damaged, or too costly to build
    try {
        Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!root.is_object())
            return cache;
        // value() throws when a member has the wrong type, such as a text for "version"; the
        // handler below then leaves the cache without kind and payload.
        const std::string schema = root.value("schema", std::string());
        const int version = root.value("version", 0);
        auto payload = root.find("payload");
        if (schema != "tavlo.clipboard" || version != 1 || payload == root.end())
            return cache;
        const QString kind = QString::fromStdString(root.value("kind", std::string()));
        cache.payload = std::move(*payload);
        cache.kind = kind;
    } catch (const std::exception&) {
        cache.kind.clear();
        cache.payload = Json();
    }
    return cache;
}

int clipboardParseCount()
{
    return parses;
}

bool clipboardHas(const char* kind)
{
    const ClipboardContent& content = clipboardContent();
    return content.kind == QLatin1String(kind) && !content.payload.is_null();
}

void setClipboardContent(ClipboardContent content)
{
    if (content.kind.isEmpty()) {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    // content.bytes plays no part: the envelope is built anew from kind and payload, and an
    // exception from building it reaches the caller.
    place(clipboardEnvelope(content.kind.toUtf8().constData(), content.payload));
}

}  // namespace tavlo
