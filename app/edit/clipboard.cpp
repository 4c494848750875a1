#include "edit/clipboard.h"

namespace tavlo {

namespace {

ClipboardContent& current()
{
    static ClipboardContent content;
    return content;
}

}  // namespace

const ClipboardContent& clipboardContent()
{
    return current();
}

void setClipboardContent(ClipboardContent content)
{
    current() = std::move(content);
}

bool clipboardHas(const char* kind)
{
    return current().kind == QLatin1String(kind) && !current().payload.is_null();
}

}  // namespace tavlo
