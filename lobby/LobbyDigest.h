// The password digest of the lobby protocol: MD5 (RFC 1321) written in
// standard base64 (RFC 4648), both from the system's crypto library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varnellobby {

std::array<uint8_t, 16> Md5Digest(const std::string& text);
std::string Base64Encode(const std::string& bytes);
std::string Base64Encode(const uint8_t* bytes, size_t size);
// What LOGIN and REGISTER send instead of the password: always 24 characters.
std::string PasswordDigest(const std::string& password);

} // namespace varnellobby
