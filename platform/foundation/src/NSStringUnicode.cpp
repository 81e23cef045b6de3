// NSString's case mapping, comparisons and case-insensitive search, on ICU.

#include <unicode/ucasemap.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <map>
#include <memory>
#include <mutex>

#include "Utf.h"
#include "foundation/NSString.h"

namespace foundation {

namespace {

// ICU passes ill-formed UTF-8 through unchanged; the phone's strings cannot hold it, so it becomes U+FFFD first.
std::string wellFormed(std::string_view s) {
    if (utf::isValid(s)) return std::string(s);
    return utf::fromUtf16(utf::toUtf16(s));
}

using CaseFunction = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

// Runs one UTF-8 case mapping with the root locale (locale-independent, as NSString's own mappings are).
std::string mapCase(std::string_view text, uint32_t options, bool title, CaseFunction fn) {
    std::string src = wellFormed(text);
    if (src.empty()) return src;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(ucasemap_open("", options, &err), ucasemap_close);
    if (U_FAILURE(err)) return src;
    std::string out(src.size() * 3 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        err = U_ZERO_ERROR;
        int32_t n = title ? ucasemap_utf8ToTitle(map.get(), out.data(), static_cast<int32_t>(out.size()), src.data(),
                                                 static_cast<int32_t>(src.size()), &err)
                          : fn(map.get(), out.data(), static_cast<int32_t>(out.size()), src.data(),
                               static_cast<int32_t>(src.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(err)) return src;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return src;
}

NSComparisonResult fromOrder(int order) {
    return order < 0 ? NSComparisonResult::Ascending
                     : (order > 0 ? NSComparisonResult::Descending : NSComparisonResult::Same);
}

NSComparisonResult normalizedCompare(std::string_view a, std::string_view b, uint32_t options) {
    std::u16string ua = utf::toUtf16(a);
    std::u16string ub = utf::toUtf16(b);
    UErrorCode err = U_ZERO_ERROR;
    int32_t order = unorm_compare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                  static_cast<int32_t>(ub.size()), options, &err);
    if (U_FAILURE(err)) order = ua.compare(ub);
    return fromOrder(order);
}

std::u16string foldCase(std::u16string_view s) {
    if (s.empty()) return {};
    std::u16string out(s.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()),
                              U_FOLD_CASE_DEFAULT, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(n), u'\0');
        err = U_ZERO_ERROR;
        n = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s.data(), static_cast<int32_t>(s.size()),
                          U_FOLD_CASE_DEFAULT, &err);
    }
    if (U_FAILURE(err)) return std::u16string(s);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Collators by language, made once. ucol_strcoll on a collator that no one changes is safe from several
// threads; the map itself is guarded by `mutex`.
class Collators {
public:
    static Collators& shared() {
        static Collators* instance = new Collators;  // never destroyed: comparisons may run at exit
        return *instance;
    }

    void setLanguage(std::string language) {
        std::lock_guard lock(mutex_);
        language_ = std::move(language);
    }
    std::string language() {
        std::lock_guard lock(mutex_);
        return language_;
    }

    // None when ICU cannot make one (then callers fall back to code unit order).
    const UCollator* collator(bool ignoreCase) {
        std::lock_guard lock(mutex_);
        auto& slot = collators_[{language_, ignoreCase}];
        if (!slot) {
            UErrorCode err = U_ZERO_ERROR;
            UCollator* c = ucol_open(language_.c_str(), &err);
            if (U_FAILURE(err)) return nullptr;
            // Secondary strength: base letters and accents count, case does not.
            if (ignoreCase) ucol_setStrength(c, UCOL_SECONDARY);
            slot.reset(c);
        }
        return slot.get();
    }

private:
    struct Closer {
        void operator()(UCollator* c) const { ucol_close(c); }
    };
    std::mutex mutex_;
    std::string language_ = "en";
    std::map<std::pair<std::string, bool>, std::unique_ptr<UCollator, Closer>> collators_;
};

NSComparisonResult collate(std::string_view a, std::string_view b, bool ignoreCase) {
    const UCollator* c = Collators::shared().collator(ignoreCase);
    if (!c) return normalizedCompare(a, b, ignoreCase ? U_COMPARE_IGNORE_CASE : 0);
    std::string sa = wellFormed(a);
    std::string sb = wellFormed(b);
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = ucol_strcollUTF8(c, sa.data(), static_cast<int32_t>(sa.size()), sb.data(),
                                          static_cast<int32_t>(sb.size()), &err);
    if (U_FAILURE(err)) return normalizedCompare(a, b, ignoreCase ? U_COMPARE_IGNORE_CASE : 0);
    return fromOrder(r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0));
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::string NSString::uppercaseString(std::string_view s) { return mapCase(s, 0, false, ucasemap_utf8ToUpper); }

std::string NSString::lowercaseString(std::string_view s) { return mapCase(s, 0, false, ucasemap_utf8ToLower); }

std::string NSString::capitalizedString(std::string_view s) {
    const NSCharacterSet separators = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    std::string src = wellFormed(s);
    std::string out;
    out.reserve(src.size());
    std::size_t wordStart = std::string::npos;
    auto flushWord = [&](std::size_t end) {
        if (wordStart == std::string::npos) return;
        // Each word is title-cased as a whole, so only whitespace starts a new word.
        out += mapCase(std::string_view(src).substr(wordStart, end - wordStart), U_TITLECASE_WHOLE_STRING, true,
                       nullptr);
        wordStart = std::string::npos;
    };
    std::size_t i = 0;
    while (i < src.size()) {
        std::size_t at = i;
        char32_t cp = utf::decodeOne(src, i);
        if (separators.characterIsMember(cp)) {
            flushWord(at);
            out += std::string_view(src).substr(at, i - at);
        } else if (wordStart == std::string::npos) {
            wordStart = at;
        }
    }
    flushWord(src.size());
    return out;
}

NSComparisonResult NSString::compare(std::string_view a, std::string_view b) { return normalizedCompare(a, b, 0); }

NSComparisonResult NSString::caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return normalizedCompare(a, b, U_COMPARE_IGNORE_CASE);
}

NSComparisonResult NSString::localizedCompare(std::string_view a, std::string_view b) { return collate(a, b, false); }

NSComparisonResult NSString::localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return collate(a, b, true);
}

void NSString::setCollationLanguage(std::string language) { Collators::shared().setLanguage(std::move(language)); }

std::string NSString::collationLanguage() { return Collators::shared().language(); }

NSRange NSString::rangeOfStringOptions(std::string_view s, std::string_view search, NSStringCompareOptions options) {
    const bool fold = hasOption(options, NSStringCompareOptions::CaseInsensitiveSearch);
    const bool backwards = hasOption(options, NSStringCompareOptions::BackwardsSearch);
    const bool anchored = hasOption(options, NSStringCompareOptions::AnchoredSearch);
    std::u16string hay = utf::toUtf16(s);
    std::u16string needle = utf::toUtf16(search);
    if (fold) needle = foldCase(needle);
    if (needle.empty() || hay.empty()) return {};

    // The end of a match that starts at i, or npos.
    auto matchAt = [&](std::size_t i) -> std::size_t {
        if (!fold) return hay.compare(i, needle.size(), needle) == 0 ? i + needle.size() : std::u16string::npos;
        std::size_t pos = 0;
        std::size_t j = i;
        while (pos < needle.size() && j < hay.size()) {
            std::size_t len = isHighSurrogate(hay[j]) && j + 1 < hay.size() && isLowSurrogate(hay[j + 1]) ? 2 : 1;
            std::u16string folded = foldCase(std::u16string_view(hay).substr(j, len));
            if (needle.compare(pos, folded.size(), folded) != 0) return std::u16string::npos;
            pos += folded.size();
            j += len;
        }
        return pos == needle.size() ? j : std::u16string::npos;
    };

    const std::size_t count = hay.size();
    for (std::size_t step = 0; step < count; ++step) {
        std::size_t i = backwards ? count - 1 - step : step;
        if (isLowSurrogate(hay[i]) && i > 0 && isHighSurrogate(hay[i - 1])) continue;  // inside a pair
        std::size_t end = matchAt(i);
        if (end != std::u16string::npos && (!anchored || (backwards ? end == count : i == 0))) return {i, end - i};
        if (anchored && !backwards) break;
    }
    return {};
}

}  // namespace foundation
