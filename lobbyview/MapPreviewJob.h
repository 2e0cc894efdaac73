// The map preview's preparation job: what it captures when submitted, what its
// continuation receives on the main thread, and the job itself, which runs the
// preparation steps and posts exactly one result back to the viewer.
#pragma once

#include "content/MapArchive.h"
#include "maps/MapFileData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class JobSystem;
class MapPreview;

// What the job captures when it is submitted.
struct MapPreviewJob {
    MapPreview* view { nullptr };    // carried only; examined on the main thread
    JobSystem* jobs { nullptr };
    std::weak_ptr<bool> alive;       // the viewer's alive token
    std::int64_t generation { 0 };
    std::string key;
    std::string archivePath;         // packed archive file or unpacked map folder
    varnellobby::MapArchiveOptions archive;
    // The preparation steps; empty: mappreview::PrepareMapPreviewData.
    std::function<std::string(const std::string&, const varnellobby::MapArchiveOptions&, PreparedMapPreview&)> prepare;
};

// What the continuation on the main thread receives.
struct MapPreviewResult {
    MapPreview* view { nullptr };
    std::weak_ptr<bool> alive;
    std::int64_t generation { 0 };
    std::string key;
    std::string error; // empty on success; starts with "map viewer unavailable: "
    PreparedMapPreview prepared;
};

// The job: runs PrepareMapPreviewData and posts exactly one MapPreviewResult
// whose continuation is UploadMapPreview, also when the preparation throws
// (the error then names the exception).
void PrepareMapPreview(MapPreviewJob job);
