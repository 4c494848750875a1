#pragma once

// The score clipboard as the edit commands see it: the kind of the last
// copied content ("notes", "bars", "piano") and its payload. This build keeps
// the content in process; the copy commands fill it.

#include "model/json.h"

#include <QString>

namespace tavlo {

struct ClipboardContent {
    QString kind;
    Json payload;  // null without valid content
};

const ClipboardContent& clipboardContent();
void setClipboardContent(ClipboardContent content);
// The clipboard's kind is `kind` and its payload is not null.
bool clipboardHas(const char* kind);

}  // namespace tavlo
