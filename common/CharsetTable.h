// The MIME charset names the header decoder knows, with the code page each stands
// for, and the iconv name of each code page.
#pragma once

#include <array>
#include <cstdint>

namespace modEMailEncoding {

struct CharsetName {
    const char *name; // lower case
    std::int32_t codePage;
};

inline constexpr std::size_t kCharsetNames = 255;
extern const std::array<CharsetName, kCharsetNames> CharsetTable;

// The iconv (glibc) charset for a code page of the table; nullptr for the pages that
// are not converted (1200, 1201) and for those glibc has no converter for.
// Code page 0, the system code page, is UTF-8.
const char *strIconvName(std::int32_t codePage);

} // namespace modEMailEncoding
