#pragma once

// Small helpers for the codec's byte-fixture tests.

#include "gp/stream.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlo::gp::test {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.push_back(static_cast<char>(v & 0xFF));
    return out;
}

// `clean` with one to four bytes at or after `from` set to random values.
inline QByteArray seededDamage(const QByteArray& clean, qsizetype from, std::mt19937& random)
{
    QByteArray damaged = clean;
    const int changes = 1 + int(random() % 4);
    for (int k = 0; k < changes; ++k) {
        const qsizetype at = from + qsizetype(random() % std::uint32_t(clean.size() - from));
        damaged[at] = char(random() % 256);
    }
    return damaged;
}

inline QByteArray le32(int v)
{
    const auto u = static_cast<unsigned>(v);
    return bytes({int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF), int((u >> 24) & 0xFF)});
}

inline QByteArray le16(int v)
{
    return bytes({v & 0xFF, (v >> 8) & 0xFF});
}

// The message of the exception that fn throws, or "(no exception)".
inline std::string thrownMessage(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

inline GpStream readerOf(const QByteArray& data, int major = 5, bool is510 = true)
{
    GpStream s = GpStream::reader(data);
    s.majorVersion = major;
    s.is510 = is510;
    return s;
}

inline GpStream writerOf(bool is510 = true)
{
    GpStream s = GpStream::writer();
    s.is510 = is510;
    return s;
}

inline QByteArray hex(const QByteArray& b)
{
    return b.toHex(' ');
}

// A text in the IntAndByte layout.
inline QByteArray textIB(const QByteArray& t)
{
    return le32(int(t.size()) + 1) + bytes({int(t.size())}) + t;
}

inline QByteArray fixedText(const QByteArray& t, int width)
{
    return bytes({int(t.size())}) + t + QByteArray(width - t.size(), '\0');
}

// A minimal GP3 or GP4 file: one track, the given measure headers (raw
// bytes) and bars (raw bytes; one s32 beat count of 0 when not given).
struct ClassicFile {
    int major = 4;
    std::vector<QByteArray> headers;
    std::vector<QByteArray> bars;
    int strings = 6;
    int storedChannel = 1;
    int tripletFeel = 0;

    QByteArray build() const
    {
        QByteArray out = fixedText(major == 3 ? "FICHIER GUITAR PRO v3.00" : "FICHIER GUITAR PRO v4.00", 30);
        for (int i = 0; i < 8; ++i)
            out += textIB({});
        out += le32(0); // notice lines
        out += bytes({tripletFeel});
        if (major == 4) {
            out += le32(0);
            for (int i = 0; i < 5; ++i)
                out += le32(1) + le32(0);
        }
        out += le32(120) + le32(0);
        if (major == 4)
            out += bytes({0});
        for (int i = 0; i < 64; ++i)
            out += le32(25) + bytes({13, 8, 0, 0, 0, 0, 0, 0});
        out += le32(int(headers.size())) + le32(1);
        for (const auto& h : headers)
            out += h;
        out += bytes({0}) + fixedText("Guitar", 40) + le32(strings);
        for (int k = 0; k < 7; ++k)
            out += le32(k < strings ? 64 - 5 * k : 0);
        out += le32(1) + le32(storedChannel) + le32(storedChannel + 1) + le32(24) + le32(0) + bytes({255, 0, 0, 0});
        for (std::size_t m = 0; m < headers.size(); ++m)
            out += m < bars.size() ? bars[m] : le32(0);
        return out;
    }
};

} // namespace tavlo::gp::test
