/*
 * Builds a zip archive in memory from name and data pairs, then finds and edits fields in its raw
 * bytes. The helpers that patch or locate an entry start from centralRecord, which turns an entry
 * name into an offset, and use little-endian fields at fixed distances from it. They need the
 * finished bytes and a name that is in the archive.
 */
#pragma once

// Zip archives for the tests, written with libzip, and patches of their
// central directory.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace tavlo::test {

inline QByteArray writeZip(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate = true)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    int error = 0;
    zip_t* zip = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return {};
    for (const auto& [name, data] : entries) {
        // libzip reads this buffer in place (last argument 0), so entries must stay alive until
        // zip_close has written the archive.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // The archive owns a source only after a successful add. On failure, such as a repeated
        // name, it is freed here and the entry is left out.
        if (index < 0) {
            zip_source_free(source);
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline std::uint32_t le(const QByteArray& b, qsizetype at, int size)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, so 34 12 gives 0x1234. The unsigned cast keeps bytes from 0x80
    // up from sign-extending.
    for (int k = size - 1; k >= 0; --k)
        v = (v << 8) | std::uint8_t(b[at + k]);
    return v;
}

inline void putLe32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((v >> (8 * k)) & 0xff);
}

// Offset of the central directory record of the named entry, or -1.
inline qsizetype centralRecord(const QByteArray& zip, const std::string& name)
{
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto length = qsizetype(le(zip, at + 28, 2));
        // The signature may also turn up inside entry data, so a hit counts only when the name
        // stored 46 bytes on matches too.
        if (zip.mid(at + 46, length).toStdString() == name)
            return at;
    }
    return -1;
}

// Declares another uncompressed size for the entry in the central directory.
inline void patchDeclaredSize(QByteArray& zip, const std::string& name, std::uint32_t size)
{
    // The local header keeps the true size, so the two headers disagree afterwards.
    putLe32(zip, centralRecord(zip, name) + 24, size);
}

// Offset and length of the entry's compressed data.
inline std::pair<qsizetype, qsizetype> compressedData(const QByteArray& zip, const std::string& name)
{
    const qsizetype central = centralRecord(zip, name);
    const auto local = qsizetype(le(zip, central + 42, 4));
    // The data follows the 30-byte local header and that header's own name and extra field, whose
    // lengths can differ from the central ones.
    const qsizetype data = local + 30 + qsizetype(le(zip, local + 26, 2)) + qsizetype(le(zip, local + 28, 2));
    return {data, qsizetype(le(zip, central + 20, 4))};
}

} // namespace tavlo::test
