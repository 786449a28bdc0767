#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace taldor {

// Little-endian whole numbers in the bytes of a legacy workbook; the caller checks that they lie
// within `bytes`.
inline std::uint16_t u16_at(std::string_view bytes, std::size_t offset) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

inline std::uint32_t u32_at(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(u16_at(bytes, offset)) |
           (static_cast<std::uint32_t>(u16_at(bytes, offset + 2)) << 16);
}

} // namespace taldor
