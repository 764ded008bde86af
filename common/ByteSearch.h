// Finding a short byte sequence such as a line end in a server reply. QByteArray::indexOf
// sets up a general search on every call; for the few bytes of a line end, scanning for
// the first byte with memchr is several times cheaper, and replies are searched per line.
#pragma once

#include <QByteArrayView>
#include <cstring>

namespace ByteSearch {

// Where needle (not empty) first stands in text at or after from; -1 when it does not.
// The same answer as QByteArray::indexOf(needle, from) for from in 0..text.size().
inline qsizetype indexOf(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    const char *const begin = text.data();
    const qsizetype lastStart = text.size() - needle.size();
    while (from <= lastStart) {
        const void *hit = std::memchr(begin + from, needle[0], static_cast<std::size_t>(lastStart - from + 1));
        if (!hit)
            return -1;
        const qsizetype at = static_cast<const char *>(hit) - begin;
        if (std::memcmp(begin + at, needle.data(), static_cast<std::size_t>(needle.size())) == 0)
            return at;
        from = at + 1;
    }
    return -1;
}

} // namespace ByteSearch
