// Sha256: the SHA-256 digest (FIPS 180-4) of bytes, for the document's fingerprint (Invoice),
// so that core computes it without a library of its own. Internal to core/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void add(std::string_view bytes);
    // The digest of everything added, as 64 lower-case hexadecimal digits; the object is spent.
    std::string hex();

private:
    void block(const unsigned char* data);

    std::array<std::uint32_t, 8> m_state;
    std::array<unsigned char, 64> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0; // bytes added
};
