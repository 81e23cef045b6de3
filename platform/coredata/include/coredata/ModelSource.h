#pragma once
// The project's model source format and its compilation into a versioned model folder (".momd").
//
// A model source is a folder "<Name>.datamodel" holding one "<Version>.model" text file per version and
// a file "current-version" with the current version's name. A ".model" file is a list of lines ("#"
// starts a comment):
//
//   entity <Name> [parent <Entity>] [abstract] [class <ClassName>]
//     attribute <name> <type> [optional|required] [default <value>] [indexed <comparison>]
//     relationship <name> to-one|to-many <Entity> [inverse <name>] [delete nullify|cascade|no-action]
//                  [optional|required]
//
// Types: string, integer16, integer32, integer64, double, float, boolean, date, binary. Defaults:
// a "quoted" string, a number, YES or NO. Properties are optional unless marked required. A to-many
// relationship needs a to-one inverse (the store keeps the link on the to-one side).
//
// Compiling checks the model (names, parents, destinations, inverses that point back) and writes each
// version as "<Version>.mom" (an XML property list) with "VersionInfo.plist" beside them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/PlistValue.h"

namespace coredata {

// The property list of one model version from its source text; none with the line and reason in *why.
std::optional<foundation::PlistValue> parseModelSource(std::string_view text, const std::string& versionName,
                                                       std::string* why);

// Compiles the source folder into momdFolder (created or replaced); false with the reason in *why.
// Host paths: this runs at build time and in tests.
[[nodiscard]] bool compileModelSource(const std::filesystem::path& sourceFolder,
                                      const std::filesystem::path& momdFolder, std::string* why);

}  // namespace coredata
