/*
 * Builds a MIDI file as nested byte strings. The event helpers put a variable-length delta time
 * before the status and data bytes, callers join the results into a track body, and smf puts each
 * body in a length-prefixed chunk behind one header. No end of track is added, so a body that
 * needs one must include endOfTrack itself.
 */
#pragma once

// A tiny writer of Standard MIDI File bytes for reader tests.

#include <QByteArray>

#include <initializer_list>
#include <utility>

namespace tavlo::test {

inline QByteArray be32(quint32 v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
    return out;
}

inline QByteArray be16(quint32 v)
{
    return QByteArray(1, char((v >> 8) & 0xff)) + QByteArray(1, char(v & 0xff));
}

// Seven bits per byte, high group first, with the top bit set on all but the last: 300 becomes 82
// 2C. Zero still gives one byte.
inline QByteArray vlq(quint32 v)
{
    QByteArray out(1, char(v & 0x7f));
    for (v >>= 7; v; v >>= 7)
        out.prepend(char(0x80 | (v & 0x7f)));
    return out;
}

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// One event: its delta time and its bytes (status included).
inline QByteArray event(quint32 delta, std::initializer_list<int> data)
{
    return vlq(delta) + bytes(data);
}

inline QByteArray noteOn(quint32 delta, int channel, int key, int velocity = 100)
{
    return event(delta, {0x90 | channel, key, velocity});
}

inline QByteArray noteOff(quint32 delta, int channel, int key)
{
    return event(delta, {0x80 | channel, key, 0});
}

inline QByteArray meta(quint32 delta, int type, const QByteArray& data)
{
    return vlq(delta) + bytes({0xff, type}) + vlq(quint32(data.size())) + data;
}

inline QByteArray endOfTrack(quint32 delta = 0)
{
    return meta(delta, 0x2f, {});
}

inline QByteArray chunk(const QByteArray& body)
{
    return "MTrk" + be32(quint32(body.size())) + body;
}

// A length above 6 is filled up with zero bytes, so the header really has the size it states;
// below 6 only the stated length changes.
inline QByteArray header(int format, int tracks, int division, quint32 length = 6)
{
    return "MThd" + be32(length) + be16(quint32(format)) + be16(quint32(tracks)) + be16(quint32(division)) +
           QByteArray(int(length > 6 ? length - 6 : 0), '\0');
}

// A whole file of the given chunk bodies.
inline QByteArray smf(int format, int division, std::initializer_list<QByteArray> bodies)
{
    QByteArray out = header(format, int(bodies.size()), division);
    for (const QByteArray& body : bodies)
        out += chunk(body);
    return out;
}

}  // namespace tavlo::test
