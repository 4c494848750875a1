// The MIDI input port: one sequencer port connected from the chosen device,
// drained without blocking.

#include "playback/output.h"

#include <alsa/asoundlib.h>

namespace tavlo::midi {

int openInput(std::unique_ptr<AlsaPort>& owner, int port)
{
    owner = std::make_unique<AlsaPort>();
    if (port < 1) {
        owner.reset();
        return -EINVAL;
    }
    AlsaPort& input = *owner;
    const auto fail = [&owner](int code) {
        owner.reset();
        return code;
    };
    int rc = snd_seq_open(&input.seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        input.seq = nullptr;
        return fail(rc);
    }
    if ((rc = snd_seq_set_client_name(input.seq, "Tavlo Guitar")) < 0)
        return fail(rc);
    rc = snd_seq_create_simple_port(input.seq, "Input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (rc < 0)
        return fail(rc);
    input.ownPort = rc;
    if ((rc = snd_midi_event_new(32, &input.coder)) < 0) {
        input.coder = nullptr;
        return fail(rc);
    }
    snd_midi_event_no_status(input.coder, 1);
    rc = snd_seq_connect_from(input.seq, input.ownPort, port >> 8, port & 0xFF);
    if (rc < 0)
        return fail(rc);
    input.source = port;
    return rc;
}

std::uint32_t decodeInputEvent(snd_midi_event_t* coder, const snd_seq_event_t& event, int source)
{
    // Any local client may write to the port: only the connected device counts.
    if ((int(event.source.client) << 8 | int(event.source.port)) != source || !coder)
        return 0;
    unsigned char bytes[3] = {0, 0, 0};
    snd_midi_event_reset_decode(coder);
    snd_seq_event_t copy = event;
    const long count = snd_midi_event_decode(coder, bytes, sizeof bytes, &copy);
    if (count < 2 || bytes[0] < 0x80 || bytes[0] > 0xEF)
        return 0;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1] & 0x7F) << 8
           | (count >= 3 ? std::uint32_t(bytes[2] & 0x7F) << 16 : 0u);
}

std::vector<std::uint32_t> pollInput(const std::unique_ptr<AlsaPort>& owner)
{
    std::vector<std::uint32_t> messages;
    if (!owner || !owner->seq)
        return messages;
    for (int n = 0; n < 4096; ++n) {
        snd_seq_event_t* event = nullptr;
        if (snd_seq_event_input(owner->seq, &event) < 0 || !event)
            break;
        if (const std::uint32_t message = decodeInputEvent(owner->coder, *event, owner->source))
            messages.push_back(message);
    }
    return messages;
}

}  // namespace tavlo::midi
