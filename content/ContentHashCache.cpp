// Content hash cache: lookups, pruning and the text file.
#include "content/ContentHashCache.h"

#include "core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

namespace varnellobby {

namespace {

// Remembers the outcome of an earlier archive test per path, tied to the file identity it was
// taken from, and carries it between runs in a text file. A scan calls BeginScan, asks Find for an
// archive, calls Store with a fresh result when Find gives null, and finishes with EndScan. Save
// writes this header line, one line per entry and an end line with the count; Load accepts that
// layout alone, so a change to one needs the same change to the other. The functions here do not
// lock the mutex member; the scan that uses them holds it.
constexpr std::string_view kHeader = "ombrix-content-hash-cache 1";

// Reads one unsigned or signed decimal field ending in a blank.
template<typename Number>
bool ReadField(std::string_view& line, Number& value)
{
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    const auto [end, error] = std::from_chars(line.data(), line.data() + blank, value);
    // The number must fill the whole field: "12x ", an empty field and a value too large for the
    // type all fail.
    if (error != std::errc() || end != line.data() + blank)
        return false;
    // Takes the blank too, so after the last number the line holds exactly the path, which may
    // contain blanks itself.
    line.remove_prefix(blank + 1);
    return true;
}

bool IsHash(std::string_view text)
{
    if (text.size() != 16)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

const ContentHashCache::Entry* ContentHashCache::Find(const std::string& path, const FileIdentity& identity)
{
    const auto found = m_entries.find(path);
    // An entry with another identity stays unseen, so EndScan drops it unless Store replaces it
    // first.
    if (found == m_entries.end() || !(found->second.entry.identity == identity))
        return nullptr;
    found->second.seen = true;
    return &found->second.entry;
}

void ContentHashCache::Store(const std::string& path, Entry entry)
{
    // A line break would end the entry's line in the file.
    if (path.find('\n') != std::string::npos)
        return;
    m_entries[path] = Slot { std::move(entry), true };
    m_dirty = true;
}

void ContentHashCache::BeginScan()
{
    for (auto& [path, slot] : m_entries)
        slot.seen = false;
}

void ContentHashCache::EndScan()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.seen) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
}

bool ContentHashCache::Load(const std::filesystem::path& file)
{
    // Cleared first, so that a failing return further down leaves the cache empty.
    m_entries.clear();
    m_dirty = false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    std::string text;
    // Asked of the open descriptor, not the path, so the answer concerns the very file being read.
    // On a mismatch the text stays empty and the header check refuses it.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t count = ::read(fd, text.data() + done, text.size() - done);
            if (count <= 0)
                break;
            done += static_cast<size_t>(count);
        }
        text.resize(done);
    }
    ::close(fd);

    std::string_view rest(text);
    auto nextLine = [&rest](std::string_view& line) {
        const size_t end = rest.find('\n');
        // A last line without its line break does not count, so a file cut off inside the end line
        // is refused.
        if (end == std::string_view::npos)
            return false;
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kHeader)
        return false;
    std::unordered_map<std::string, Slot> entries;
    size_t declared = 0;
    bool ended = false;
    while (nextLine(line)) {
        // No valid entry looks like this, as entries start with 16 hex digits or "-".
        if (line.rfind("end ", 0) == 0) {
            std::string_view count = line.substr(4);
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), declared);
            ended = error == std::errc() && end == count.data() + count.size() && rest.empty();
            break;
        }
        Slot slot;
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos)
            return false;
        const std::string_view hash = line.substr(0, blank);
        line.remove_prefix(blank + 1);
        int valid = 0;
        FileIdentity& id = slot.entry.identity;
        if (!ReadField(line, valid) || !ReadField(line, id.size) || !ReadField(line, id.modifiedNs)
            || !ReadField(line, id.inode) || !ReadField(line, id.device) || line.empty() || valid < 0 || valid > 1)
            return false;
        slot.entry.passesMapTest = valid == 1;
        if (slot.entry.passesMapTest) {
            if (!IsHash(hash))
                return false;
            slot.entry.hash = std::string(hash);
        } else if (hash != "-") {
            return false;
        }
        entries[std::string(line)] = std::move(slot);
    }
    // The map counts distinct paths: three lines, two of them for the same path, leave two entries
    // and fail against "end 3".
    if (!ended || declared != entries.size())
        return false;
    m_entries = std::move(entries);
    return true;
}

bool ContentHashCache::Save(const std::filesystem::path& file)
{
    std::string text(kHeader);
    text += '\n';
    text.reserve(m_entries.size() * 96);
    for (const auto& [path, slot] : m_entries) {
        const Entry& entry = slot.entry;
        text += entry.passesMapTest ? entry.hash : std::string("-");
        text += entry.passesMapTest ? " 1 " : " 0 ";
        text += std::to_string(entry.identity.size) + ' ' + std::to_string(entry.identity.modifiedNs) + ' '
            + std::to_string(entry.identity.inode) + ' ' + std::to_string(entry.identity.device) + ' ' + path + '\n';
    }
    text += "end " + std::to_string(m_entries.size()) + '\n';
    if (!WriteFileAtomic(file, std::string_view(text)))
        return false;
    // Cleared only after the write succeeded, so a failed save still counts as unsaved.
    m_dirty = false;
    return true;
}

} // namespace varnellobby
