#pragma once
// The cache's record of one found file (entity "AudioFile"). Used on its context's thread.

#include <cstdint>
#include <optional>
#include <string>

#include "DelvoEngine/GenericDelvoFile.h"

namespace delvo {

class DelvoFile : public GenericDelvoFile {
public:
    // The folder below the search pass's root folder; "" for a file directly in it.
    std::optional<std::string> fileRelativePath();
    void setFileRelativePath(const std::optional<std::string>& path);
    // 1: found in the app's bundle; 2: in its data container. None when unset.
    std::optional<std::int64_t> locationType();
    void setLocationType(std::optional<std::int64_t> type);

    // caseInsensitiveCompare: — the same comparison on fileName.
    foundation::NSComparisonResult caseInsensitiveCompare(DelvoFile& other);
    std::optional<foundation::NSComparisonResult> compareWithSelector(std::string_view selector,
                                                                     coredata::NSManagedObject& other) override;
};

}  // namespace delvo
