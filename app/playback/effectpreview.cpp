// The preview of the effect dialogs: the cursor bar of the dialog's working
// song with the effect as the dialog shows it now, played on the preview
// player as an edited bar is.

#include "playback/effectpreview.h"

#include "edit/commandframe.h"
#include "model/access.h"
#include "playback/transport.h"
#include "shell/calllog.h"

namespace tavlo::midi {

void Transport::previewBeatEffect(const EffectPreviewContext& context, const char* key, bool beatEffect,
                                  const Json& effect, std::optional<bool> rasgueado)
{
    previewSide.stop();
    QStringList call{QString::fromLatin1(key), QString::fromStdString(effect.dump())};
    if (rasgueado)
        call << (*rasgueado ? QStringLiteral("rasgueado") : QStringLiteral("no rasgueado"));
    recordCall(QStringLiteral("previewBeatEffect"), call);
    if (context.appended || !context.song || (!beatEffect && !context.note))
        return;
    const Cursor& at = context.selection;
    Json bar = context.song->at("tracks").at(size_t(at.track)).at("measures").at(size_t(at.bar));
    Json& beat = bar.at("voices").at(size_t(at.voice)).at("beats").at(size_t(at.beat));
    if (beatEffect) {
        setEffectMember(beat, key, effect);
        if (rasgueado)
            setEffectMember(beat, "hasRasgueado", *rasgueado);
    } else if (beat.contains("notes") && beat["notes"].is_array()) {
        for (Json& note : beat["notes"])
            if (intField(note, "string", 0) == at.string)
                setEffectMember(note, key, effect);
    }
    const int start = intField(beat, "start", 0);
    previewEditedBar(bar, start);
}

void Transport::stopEffectPreview()
{
    previewSide.stop();
    recordCall(QStringLiteral("stopEffectPreview"));
}

}  // namespace tavlo::midi
