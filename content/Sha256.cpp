// SHA-256 through the crypto library's message digest interface.
#include "content/Sha256.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace varnellobby {

// Computes SHA-256 digests incrementally, so a file is hashed block by block without being held in
// memory. Each Sha256 owns one library context, set up in the constructor, fed by Update and
// closed by Finish; FinishHex calls Finish, so use just one of them, once, as the last call.
struct Sha256::Context {
    EVP_MD_CTX* digest { EVP_MD_CTX_new() };
    ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256::Sha256()
    : m_context(std::make_unique<Context>())
{
    // Throwing here still frees the context, because m_context is already constructed.
    if (!m_context->digest || EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available from the crypto library");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context->digest, data, size);
}

std::array<std::uint8_t, 32> Sha256::Finish()
{
    std::array<std::uint8_t, 32> digest {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->digest, digest.data(), &length);
    return digest;
}

std::string Sha256::FinishHex()
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (std::uint8_t byte : Finish()) {
        // High half first: byte 0xa7 gives "a7", so 32 bytes make 64 characters.
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0f]);
    }
    return hex;
}

std::string Sha256Hex(std::string_view data)
{
    Sha256 hash;
    hash.Update(data);
    return hash.FinishHex();
}

bool Sha256FileHex(const std::filesystem::path& file, std::string& hex, std::string& error)
{
    hex.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = std::strerror(errno ? errno : ENOENT);
        return false;
    }
    Sha256 hash;
    std::vector<char> block(65536);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and ends the loop, yet its bytes count: 65540 bytes
        // arrive as 65536 and then 4.
        std::streamsize got = in.gcount();
        if (got > 0)
            hash.Update(block.data(), static_cast<std::size_t>(got));
    }
    // Reaching the end sets only the eof and fail bits, so bad() singles out a real read error;
    // hex then stays empty.
    if (in.bad()) {
        error = "read error";
        return false;
    }
    hex = hash.FinishHex();
    return true;
}

} // namespace varnellobby
