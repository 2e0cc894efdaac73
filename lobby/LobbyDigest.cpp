// MD5 and base64 for the lobby's password digest, from the crypto library.
#include "lobby/LobbyDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace varnellobby {

std::array<uint8_t, 16> Md5Digest(const std::string& text)
{
    std::array<uint8_t, 16> digest {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1
        || EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1
        || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("MD5 is not available from the crypto library");
    return digest;
}

std::string Base64Encode(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return {};
    // Four characters per started group of three bytes, plus the closing NUL.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    size_t produced = 0;
    // EVP_EncodeBlock takes an int length; feed the input in pieces that are a
    // whole number of three-byte groups.
    constexpr size_t kPiece = 3 * 1024 * 1024;
    for (size_t offset = 0; offset < size; offset += kPiece) {
        const size_t piece = std::min(kPiece, size - offset);
        produced += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + produced),
            bytes + offset, static_cast<int>(piece)));
    }
    text.resize(produced);
    return text;
}

std::string Base64Encode(const std::string& bytes)
{
    return Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string PasswordDigest(const std::string& password)
{
    const std::array<uint8_t, 16> digest = Md5Digest(password);
    return Base64Encode(digest.data(), digest.size());
}

} // namespace varnellobby
