#pragma once
// The engine's text lookup. Engine texts are translated from the engine's own resource bundle,
// "DelvoEngine.bundle" in the main bundle's resource folder, never from the main bundle's tables,
// so the translations travel with the engine to every product of the family.
//
// The English text is the key: a key without an entry comes back unchanged. A key may be a format
// ("Loading %@"); the caller fills in the returned translation.
//
// The bundle is opened at the first call and kept for the rest of the process. While there is no
// bundle to open, every call gives "" (silently) and the next call tries to open it again.
//
// Thread-safety: safe from any thread (the screens call it on the main thread, the file search on its
// work queue); two first calls at once open the bundle once.

#include <string>
#include <string_view>

namespace delvo {

// comment: a note for translators; not used at run time.
std::string DelvoLocalizedString(std::string_view key, std::string_view comment = {});

}  // namespace delvo
