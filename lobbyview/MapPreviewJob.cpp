// The map preview's preparation job: runs the preparation steps on a worker
// and posts the result, or the error it ended with, to the main thread.
#include "lobbyview/MapPreviewJob.h"

#include "core/JobSystem.h"
#include "lobbyview/MapPreview.h"
#include "maps/MapPreviewPrepare.h"

#include <exception>

void PrepareMapPreview(MapPreviewJob job)
{
    auto result = std::make_shared<MapPreviewResult>();
    result->view = job.view;
    result->alive = job.alive;
    result->generation = job.generation;
    result->key = job.key;
    try {
        result->error = job.prepare ? job.prepare(job.archivePath, job.archive, result->prepared)
                                    : mappreview::PrepareMapPreviewData(job.archivePath, job.archive, result->prepared);
    } catch (const std::exception& exception) {
        result->prepared = PreparedMapPreview {};
        result->error = std::string("map viewer unavailable: preparation failed: ") + exception.what();
    } catch (...) {
        result->prepared = PreparedMapPreview {};
        result->error = "map viewer unavailable: preparation failed";
    }
    if (job.jobs != nullptr)
        job.jobs->PostToMainThread([result] { UploadMapPreview(*result); });
}
