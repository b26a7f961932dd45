#pragma once

// Input of both fuzz targets: one byte for the symbol type (-1 to 15), then
// the library, then optionally the bytes FF FE and the add file.

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzInput {
    int type;
    std::string library;
    std::string add;
};

inline FuzzInput DecodeFuzzInput(const std::uint8_t* data, std::size_t size) {
    const int type = static_cast<int>(data[0] % 17) - 1;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t separator = rest.find("\xFF\xFE");
    return {type, rest.substr(0, separator),
            separator == std::string::npos ? "" : rest.substr(separator + 2)};
}
