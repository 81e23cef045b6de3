#pragma once
// Uniform type identifiers over the host's shared MIME database (GIO's content types): a filename
// extension gives the database's MIME type, named by the platform's reverse-DNS identifier where it has
// one ("public.mp3", "public.jpeg", ...) and otherwise by a dynamic identifier ("dyn." ...) that carries
// the MIME type, or only the extension when the database knows none. Extensions always come from the
// database, so one it does not list (".caf" on a stock database) gets a dynamic identifier without a
// MIME type.
//
// Thread-safety: every operation may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr const char* kUTTagClassFilenameExtension = "public.filename-extension";
inline constexpr const char* kUTTagClassMIMEType = "public.mime-type";

// The preferred identifier for a tag. Answers for kUTTagClassFilenameExtension (without the dot,
// compared without regard to case); none for other tag classes. conformingTo is not used.
std::optional<std::string> UTTypeCreatePreferredIdentifierForTag(std::string_view tagClass, std::string_view tag,
                                                                 std::optional<std::string_view> conformingTo = {});
// The preferred tag of an identifier. Answers for kUTTagClassMIMEType; none for other tag classes, for
// identifiers without a MIME type and for unknown ones.
std::optional<std::string> UTTypeCopyPreferredTagWithClass(std::string_view identifier, std::string_view tagClass);

}  // namespace foundation
