// SHA-256 digests of memory blocks and files, used to check downloaded archives
// against the digest their release metadata publishes. Computed by the
// system's crypto library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace varnellobby {

// Incremental SHA-256: feed any number of blocks, then take the digest once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // Ends the computation; further updates need a fresh object.
    std::array<std::uint8_t, 32> Finish();
    // Finish() written as 64 lower-case hexadecimal digits.
    std::string FinishHex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Digest of a text as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

// Digest of a whole file. False with the system's error text when the file
// cannot be opened or read.
bool Sha256FileHex(const std::filesystem::path& file, std::string& hex, std::string& error);

} // namespace varnellobby
