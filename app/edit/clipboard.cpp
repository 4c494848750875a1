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
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

}  // namespace

QByteArray clipboardEnvelope(const char* kind, const Json& payload)
{
    Json head = Json::object();
    head["schema"] = "tavlo.clipboard";
    head["version"] = 1;
    head["kind"] = kind;
    std::string text = head.dump();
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
    if (currentBytes() != bytes) {
        warn(parent, QStringLiteral("Could not copy this selection to the clipboard."));
        return false;
    }
    return true;
}

const ClipboardContent& clipboardContent()
{
    static ClipboardContent cache;
    QByteArray bytes = currentBytes();
    if (std::size_t(bytes.size()) > clipboardByteLimit)
        bytes.clear();
    // The clipboard usually hands back the very buffer seen last time.
    const bool shared = bytes.size() == cache.bytes.size() && bytes.constData() == cache.bytes.constData();
    if (shared || bytes == cache.bytes)
        return cache;
    cache = ClipboardContent{};
    if (bytes.isEmpty())
        return cache;
    cache.bytes = bytes;
    ++parses;
    try {
        Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!root.is_object())
            return cache;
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
    place(clipboardEnvelope(content.kind.toUtf8().constData(), content.payload));
}

}  // namespace tavlo
