// Name, address and quoting checks for the download jobs.
#include "content/SafeNames.h"

#include "core/TextUtil.h"

#include <cctype>
#include <system_error>

namespace varnellobby {

namespace {

// Decides from text alone whether a server-supplied name or address may be used, except that
// SafeDestinationInFolder also asks the file system to resolve links. The address checks build on
// one another: IsAllowedArchiveAddress picks the rule by scheme, IsLoopbackAddress judges the host
// that HostOf cuts out, and IsLoopbackIpv4 handles the numeric form. Letter case is folded for
// ASCII only, so the locale has no influence. No state is kept between calls, and a refusal shows
// as false or an empty string.
std::string LowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The host of "scheme://[user@]host[:port]/..." without brackets or port.
std::string HostOf(std::string_view url)
{
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(schemeEnd + 3);
    std::size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host contains colons itself, so it is cut at the bracket instead; the brackets stay
    // in the result because IsLoopbackAddress compares with "[::1]".
    if (StartsWith(authority, "[")) {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return {};
        return LowerAscii(authority.substr(0, close + 1));
    }
    std::size_t colon = authority.find(':');
    return LowerAscii(authority.substr(0, colon));
}

bool IsLoopbackIpv4(std::string_view host)
{
    // Four decimal parts of at most three digits, the first one 127.
    int parts = 0;
    std::size_t position = 0;
    // The <= lets a trailing dot produce one more, empty part, which is refused: "127.0.0.1."
    // fails, and so does an empty host.
    while (position <= host.size()) {
        std::size_t dot = host.find('.', position);
        std::string_view part = host.substr(position, dot == std::string_view::npos ? std::string_view::npos : dot - position);
        if (part.empty() || part.size() > 3)
            return false;
        // At most three digits reach this sum, so it cannot exceed 999 or overflow.
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        position = dot + 1;
    }
    // Short forms such as "127.1" have too few parts and are refused.
    return parts == 4;
}

} // namespace

bool IsSafeDownloadName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.front() == '-')
        return false;
    for (unsigned char c : name) {
        if (c < 32 || c == 127 || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool SafeDestinationInFolder(const std::filesystem::path& folder, std::string_view name,
    std::filesystem::path& destination, std::string& error)
{
    destination.clear();
    if (!IsSafeDownloadName(name)) {
        error = "refused unsafe file name: " + EscapeControlCharacters(std::string(name));
        return false;
    }
    std::error_code ec;
    std::filesystem::path canonicalFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) {
        error = "cannot resolve folder " + EscapeControlCharacters(folder.string()) + ": " + ec.message();
        return false;
    }
    // Resolving the joined path follows an existing link, so its parent shows where the file would
    // really land; a name that does not exist yet is accepted.
    std::filesystem::path candidate = std::filesystem::weakly_canonical(canonicalFolder / std::string(name), ec);
    if (ec || candidate.parent_path() != canonicalFolder) {
        // A name that is a link pointing elsewhere resolves outside the folder.
        error = "refused file name outside its folder: " + EscapeControlCharacters(std::string(name));
        return false;
    }
    // The caller gets the name itself under the resolved folder, not the link target in candidate.
    destination = canonicalFolder / std::string(name);
    return true;
}

bool IsLoopbackAddress(std::string_view url)
{
    std::string host = HostOf(url);
    return host == "localhost" || host == "[::1]" || IsLoopbackIpv4(host);
}

bool IsAllowedArchiveAddress(std::string_view url)
{
    if (url.empty() || url.front() == '-')
        return false;
    for (unsigned char c : url) {
        if (c <= 32 || c == 127)
            return false;
    }
    std::string lowered = LowerAscii(url);
    if (StartsWith(lowered, "https://"))
        return !HostOf(url).empty();
    if (StartsWith(lowered, "http://"))
        return IsLoopbackAddress(url);
    return false;
}

std::string ShellSingleQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

std::string ParseSha256Digest(std::string_view digest)
{
    // The length test comes first, so both substr calls stay in range and exactly 64 characters
    // remain to be checked.
    if (digest.size() != 7 + 64 || LowerAscii(digest.substr(0, 7)) != "sha256:")
        return {};
    std::string hex = LowerAscii(digest.substr(7));
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
    }
    return hex;
}

} // namespace varnellobby
