#pragma once
// The cache's record of one app that the file search met (entity "AudioApp"). Used on its context's
// thread.
//
// searchComplete and foundInSearch have explicit accessors over their primitive values, so observers of
// the key and the context's change tracking see every write; the other fields are plain key-value
// access. A new record's foundInSearch is YES (the model's default), never NO.

#include <memory>
#include <optional>
#include <string>

#include "coredata/NSManagedObject.h"

namespace delvo {

class DelvoFile;

class DelvoApp : public coredata::NSManagedObject {
public:
    std::optional<std::string> appName();
    void setAppName(const std::optional<std::string>& name);
    std::optional<std::string> bundleID();
    void setBundleID(const std::optional<std::string>& bundleID);
    // The app's found files (a set).
    coredata::ObjectVector delvoFiles();
    void setDelvoFiles(const coredata::ObjectVector& files);

    // Numbers holding a boolean; none when unset.
    std::optional<bool> searchComplete();
    void setSearchComplete(std::optional<bool> value);
    std::optional<bool> foundInSearch();
    void setFoundInSearch(std::optional<bool> value);
    coredata::Value primitiveSearchComplete() { return primitiveValueForKey("searchComplete"); }
    void setPrimitiveSearchComplete(const coredata::Value& v) { setPrimitiveValueForKey(v, "searchComplete"); }
    coredata::Value primitiveFoundInSearch() { return primitiveValueForKey("foundInSearch"); }
    void setPrimitiveFoundInSearch(const coredata::Value& v) { setPrimitiveValueForKey(v, "foundInSearch"); }

    // caseInsensitiveCompare: — the platform's case-insensitive comparison of the two appNames (none
    // sorts first).
    foundation::NSComparisonResult caseInsensitiveCompare(DelvoApp& other);
    std::optional<foundation::NSComparisonResult> compareWithSelector(std::string_view selector,
                                                                     coredata::NSManagedObject& other) override;
};

}  // namespace delvo
