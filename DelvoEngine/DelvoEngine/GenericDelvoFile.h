#pragma once
// The base of the cache's two file records (the abstract entity "GenericAudioFile"): the file's name and
// the app it was found in. Used on its context's thread.

#include <memory>
#include <optional>
#include <string>

#include "coredata/NSManagedObject.h"

namespace delvo {

class DelvoApp;

class GenericDelvoFile : public coredata::NSManagedObject {
public:
    std::optional<std::string> fileName();
    void setFileName(const std::optional<std::string>& name);
    std::shared_ptr<DelvoApp> delvoApp();
    void setDelvoApp(const std::shared_ptr<DelvoApp>& app);
};

}  // namespace delvo
