// The content hash, its reading in large blocks and the side-by-side hashing
// of several files (see ContentHash.h).
#include "content/ContentHash.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace varnellobby {

namespace {

// Files hashed side by side. The multiplier takes a new product every cycle
// but each product needs a few cycles, so four independent chains keep it busy.
constexpr size_t kLanes = 4;
constexpr size_t kHeadBytes = 8;

ssize_t ReadRetrying(int fd, unsigned char* buffer, size_t size)
{
    while (true) {
        const ssize_t count = ::read(fd, buffer, size);
        if (count < 0 && errno == EINTR)
            continue;
        return count;
    }
}

// One file on its way through a lane: its job, the open file, the hash so far
// and the bytes of the lane's buffer not hashed yet.
struct Lane {
    ArchiveHashJob* job { nullptr };
    int fd { -1 };
    uint64_t state { kContentHashSeed };
    uint64_t total { 0 };
    bool atEnd { false };
    bool failed { false };
    unsigned char* buffer { nullptr };
    size_t begin { 0 };
    size_t end { 0 };
};

void CloseLane(Lane& lane)
{
    if (lane.fd >= 0)
        ::close(lane.fd);
    lane.fd = -1;
    lane.job = nullptr;
    lane.begin = lane.end = 0;
}

void FinishLane(Lane& lane)
{
    // A partial hash would look like a different file.
    lane.job->hash = lane.failed ? std::string() : FormatContentHash(lane.state);
    CloseLane(lane);
}

// Reads the next block into the lane's buffer. A read that stops short of the
// block exactly at the size the caller's stat saw is the end of the file, which
// spares the read that would return nothing.
void ReadBlock(Lane& lane, size_t offset)
{
    const ssize_t count = ReadRetrying(lane.fd, lane.buffer + offset, kContentReadBlock - offset);
    if (count < 0) {
        lane.failed = true;
        lane.atEnd = true;
        return;
    }
    if (count == 0) {
        lane.atEnd = true;
        return;
    }
    lane.end = offset + static_cast<size_t>(count);
    lane.total += static_cast<uint64_t>(count);
    if (lane.end < kContentReadBlock && lane.total == lane.job->identity.size)
        lane.atEnd = true;
}

// Opens the job's file in the lane, reads its first block and applies the map
// test; the lane is free again when the job ended there.
void StartJob(Lane& lane, ArchiveHashJob& job)
{
    lane.job = &job;
    lane.state = kContentHashSeed;
    lane.total = 0;
    lane.atEnd = false;
    lane.failed = false;
    lane.begin = lane.end = 0;
    job.hash.clear();
    lane.fd = ::openat(job.folderFd, job.path.c_str(), O_RDONLY | O_CLOEXEC);
    job.vanished = lane.fd < 0 && errno == ENOENT;
    if (lane.fd >= 0 && !job.identityKnown) {
        struct stat info {};
        job.identityKnown = ::fstat(lane.fd, &info) == 0;
        if (job.identityKnown)
            job.identity = IdentityOf(info);
    }
    job.opened = lane.fd >= 0 && job.identityKnown;
    if (!job.opened) {
        job.passes = !job.testAsMap;
        CloseLane(lane);
        return;
    }
    // The map test needs the first bytes; a short first read is continued.
    while (!lane.atEnd && lane.end < kHeadBytes)
        ReadBlock(lane, lane.end);
    const size_t got = std::min(lane.end, kHeadBytes);
    job.passes = !job.testAsMap || MapArchiveHeadPasses(job.identity.size, lane.buffer, got, job.lowerExtension);
    if (!job.passes || lane.failed)
        CloseLane(lane);
}

// Hashes `size` bytes of every lane given, the lanes' chains interleaved.
template <size_t N>
void HashLanes(Lane* const* lanes, size_t size)
{
    std::array<uint64_t, N> state;
    std::array<const unsigned char*, N> data;
    for (size_t i = 0; i < N; ++i) {
        state[i] = lanes[i]->state;
        data[i] = lanes[i]->buffer + lanes[i]->begin;
    }
    for (size_t k = 0; k < size; ++k) {
        for (size_t i = 0; i < N; ++i)
            state[i] = (state[i] ^ data[i][k]) * kContentHashPrime;
    }
    for (size_t i = 0; i < N; ++i) {
        lanes[i]->state = state[i];
        lanes[i]->begin += size;
    }
}

void HashLanes(Lane* const* lanes, size_t count, size_t size)
{
    static_assert(kLanes == 4);
    switch (count) {
    case 4: HashLanes<4>(lanes, size); break;
    case 3: HashLanes<3>(lanes, size); break;
    case 2: HashLanes<2>(lanes, size); break;
    default: HashLanes<1>(lanes, size); break;
    }
}

} // namespace

uint64_t ContentHashUpdate(uint64_t state, const unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        state ^= data[i];
        state *= kContentHashPrime;
    }
    return state;
}

std::string FormatContentHash(uint64_t state)
{
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(state));
    return text;
}

std::string ContentHashOfFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kContentReadBlock]);
    uint64_t state = kContentHashSeed;
    bool failed = false;
    while (true) {
        const ssize_t count = ReadRetrying(fd, buffer.get(), kContentReadBlock);
        if (count <= 0) {
            failed = count < 0;
            break;
        }
        state = ContentHashUpdate(state, buffer.get(), static_cast<size_t>(count));
    }
    ::close(fd);
    return failed ? std::string() : FormatContentHash(state);
}

bool MapArchiveHeadPasses(uint64_t size, const unsigned char* head, size_t got, const std::string& lowerExtension)
{
    if (size <= 1023)
        return false;
    if (lowerExtension == ".vdz")
        return got >= 4 && head[0] == 'P' && head[1] == 'K';
    if (lowerExtension == ".vd7") {
        static constexpr unsigned char kSignature[6] { 0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C };
        return got >= 6 && std::equal(kSignature, kSignature + 6, head);
    }
    if (lowerExtension == ".vdp")
        return size > 4096;
    return true;
}

void TestAndHashArchives(std::span<ArchiveHashJob> jobs)
{
    if (jobs.empty())
        return;
    // Not cleared: only what a read put there is hashed.
    const std::unique_ptr<unsigned char[]> buffers(new unsigned char[kLanes * kContentReadBlock]);
    std::array<Lane, kLanes> lanes;
    for (size_t i = 0; i < kLanes; ++i)
        lanes[i].buffer = buffers.get() + i * kContentReadBlock;
    size_t next = 0;
    while (true) {
        // Every lane gets bytes to hash: the rest of its block, the next block
        // of its file, or the first block of the next file.
        std::array<Lane*, kLanes> ready {};
        size_t readyCount = 0;
        for (Lane& lane : lanes) {
            while (lane.begin == lane.end) {
                if (lane.job == nullptr) {
                    if (next == jobs.size())
                        break;
                    StartJob(lane, jobs[next++]);
                } else if (lane.atEnd) {
                    FinishLane(lane);
                } else {
                    lane.begin = lane.end = 0;
                    ReadBlock(lane, 0);
                }
            }
            if (lane.job != nullptr)
                ready[readyCount++] = &lane;
        }
        if (readyCount == 0)
            break;
        size_t span = kContentReadBlock;
        for (size_t i = 0; i < readyCount; ++i)
            span = std::min(span, ready[i]->end - ready[i]->begin);
        HashLanes(ready.data(), readyCount, span);
    }
}

} // namespace varnellobby
