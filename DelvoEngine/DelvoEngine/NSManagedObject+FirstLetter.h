#pragma once
// The section key of the engine's fetched-results lists, available on every record as the key
// "uppercaseFirstLetterOfName": the first UTF-16 unit of the upper-cased appName, or of fileName for
// records without appName ("ßtest" gives "S", "3D Sounds" gives "3"). None for a name that is none, ""
// for an empty name.

#include <optional>
#include <string>

#include "coredata/NSManagedObject.h"

namespace delvo {

std::optional<std::string> uppercaseFirstLetterOfName(coredata::NSManagedObject& object);

// Makes the cache's records of the engine's classes and answers "uppercaseFirstLetterOfName" on every
// record. Safe to call again; CoreDataHelper calls it before it loads the model.
void registerCacheRecords();

}  // namespace delvo
