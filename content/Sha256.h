// SHA-256 digests of memory blocks and files, used to check downloaded archives
// against the digest their release metadata publishes. Self-contained.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnellobby {

// Incremental SHA-256: feed any number of blocks, then take the digest once.
class Sha256 {
public:
    Sha256();

    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // Ends the computation; further updates need a fresh object.
    std::array<std::uint8_t, 32> Finish();
    // Finish() written as 64 lower-case hexadecimal digits.
    std::string FinishHex();

private:
    void ProcessBlock(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state {};
    std::array<std::uint8_t, 64> m_buffer {};
    std::size_t m_buffered { 0 };
    std::uint64_t m_totalBytes { 0 };
};

// Digest of a text as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

// Digest of a whole file. False with the system's error text when the file
// cannot be opened or read.
bool Sha256FileHex(const std::filesystem::path& file, std::string& hex, std::string& error);

} // namespace varnellobby
