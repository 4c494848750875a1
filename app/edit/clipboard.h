#pragma once

// The score clipboard: one private MIME type holding a JSON envelope
// {"kind","schema","version","payload"}; kinds "notes", "bars" and "piano".
// Any local program can fill the clipboard, so readers check every payload
// before they use it.

#include "model/json.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

class QWidget;

namespace tavlo {

inline constexpr char clipboardMimeType[] = "application/x-tavlo-guitar-clipboard+json";
// Larger clipboard contents are not read, and larger selections not written.
inline constexpr std::size_t clipboardByteLimit = 67108864;
// Contents whose parsed form would take more memory than this are not read
// either: a few bytes of JSON can cost tens of bytes once parsed.
inline constexpr std::size_t clipboardParsedLimit = std::size_t(1) << 30;

struct ClipboardContent {
    QString kind;      // empty without an accepted envelope
    Json payload;      // null without an accepted envelope
    QByteArray bytes;  // the bytes of the MIME type seen by the last read
};

// The envelope bytes of one payload: the members in the order kind, schema,
// version, payload, compact, non-ASCII as raw UTF-8. Throws when a text is
// not valid UTF-8.
QByteArray clipboardEnvelope(const char* kind, const Json& payload);

// Places an envelope on the system clipboard; warns in a "Clipboard" box
// under `parent` and returns false when it cannot.
bool copyToClipboard(const char* kind, const Json& payload, QWidget* parent);

// The current clipboard content, parsed once per distinct byte sequence.
const ClipboardContent& clipboardContent();
// How many byte sequences clipboardContent has parsed in this process.
int clipboardParseCount();
// The clipboard's kind is `kind` and its payload is not null.
bool clipboardHas(const char* kind);

// Puts an envelope of this kind and payload on the clipboard without any
// box; an empty kind clears the clipboard.
void setClipboardContent(ClipboardContent content);

}  // namespace tavlo
