#pragma once
// File names made unique within one set (one export, one archive): the first "Intro.mp3" keeps its
// name, the second becomes "Intro (2).mp3", the third "Intro (3).mp3", so that no file hides another in
// a folder or an archive. Names compare exactly (byte for byte). A value type; not thread-safe.

#include <optional>
#include <set>
#include <string>

namespace delvo {

class UniqueFileNames {
public:
    // The first free one of "<base>.<extension>", "<base> (2).<extension>", ...; with no extension
    // (none) the names have no dot. The name returned is taken from then on.
    std::string claim(const std::string& base, const std::optional<std::string>& extension);
    // The same for a whole file name, split before its path extension as NSString splits it
    // ("a.b.mp3": "a.b" and "mp3"; ".profile" and "README" have none).
    std::string claim(const std::string& fileName);

private:
    std::set<std::string> taken_;
};

}  // namespace delvo
