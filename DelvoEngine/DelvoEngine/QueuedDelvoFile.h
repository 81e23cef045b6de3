#pragma once
// The cache's record of one queued file (entity "QueuedAudioFile"). The queue screens also use the keys
// "queueType", "QueueType" and "id3tag" (with "album" and "trackNumber"), which only the model declares.
// Used on its context's thread.

#include <optional>
#include <string>

#include "DelvoEngine/GenericDelvoFile.h"

namespace delvo {

class QueuedDelvoFile : public GenericDelvoFile {
public:
    std::optional<std::string> filePath();
    void setFilePath(const std::optional<std::string>& path);
};

}  // namespace delvo
