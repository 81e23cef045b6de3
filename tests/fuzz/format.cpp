// The format-specifier formatter with a format text from outside, as a string table or a setting
// gives one. Input: the format, a zero byte, then the arguments, each a kind byte and its value
// (none, signed, unsigned, real, text). Format.h promises a defined text for every format and every
// argument list, widths and precisions cut to 4096, and (checked here) UTF-8 in gives UTF-8 out.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "foundation/Format.h"

using foundation::FormatArg;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input = fuzzsupport::asText(data, size);
    const size_t zero = input.find('\0');
    const std::string_view format = input.substr(0, zero);
    fuzzsupport::ByteReader reader(data + format.size(), size - format.size());
    reader.byte();  // the zero byte

    std::vector<FormatArg> args;
    bool textsAreUtf8 = true;
    size_t longestText = 0;
    while (!reader.empty() && args.size() < 64) {
        switch (reader.byte() % 5) {
        case 0: args.emplace_back(); break;
        case 1: args.emplace_back(reader.value<std::int64_t>()); break;
        case 2: args.emplace_back(reader.value<std::uint64_t>()); break;
        case 3: args.emplace_back(reader.value<double>()); break;
        default: {
            std::string text = reader.text();
            textsAreUtf8 = textsAreUtf8 && fuzzsupport::isUtf8(text);
            longestText = std::max(longestText, text.size());
            args.emplace_back(std::move(text));
        }
        }
    }

    const std::string out = foundation::formatWithArguments(format, args);
    FUZZ_CHECK(out == foundation::formatWithArguments(format, args));
    if (fuzzsupport::isUtf8(format) && textsAreUtf8) FUZZ_CHECK(fuzzsupport::isUtf8(out));
    // Each conversion takes at least two characters of the format and gives at most its padding or
    // precision (4096 each, so a real's digits fit twice over) plus its argument's text.
    const size_t conversions = std::count(format.begin(), format.end(), '%');
    FUZZ_CHECK(out.size() <= format.size() + conversions * (2 * 4096 + 512 + longestText));
    if (format.find('%') == std::string_view::npos) FUZZ_CHECK(out == format);
    return 0;
}
