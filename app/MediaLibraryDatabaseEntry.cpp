#include "app/MediaLibraryDatabaseEntry.h"

#include <algorithm>
#include <cstring>

namespace lumarc {

namespace {

constexpr std::size_t kHeaderBytes = MediaLibraryDatabaseEntry::kTextCount * sizeof(std::uint32_t);

std::uint32_t endOffset(const char* buffer, std::size_t field) {
    std::uint32_t end = 0;
    std::memcpy(&end, buffer + field * sizeof(std::uint32_t), sizeof end);
    return end;
}

std::size_t bufferSize(const char* buffer) {
    return buffer ? kHeaderBytes + endOffset(buffer, MediaLibraryDatabaseEntry::kTextCount - 1) : 0;
}

}  // namespace

MediaLibraryDatabaseEntry::MediaLibraryDatabaseEntry(const MediaLibraryDatabaseEntry& other)
    : textSet_(other.textSet_),
      integerSet_(other.integerSet_),
      realSet_(other.realSet_),
      artworkType_(other.artworkType_),
      integers_(other.integers_),
      reals_(other.reals_) {
    if (other.texts_) {
        const std::size_t size = bufferSize(other.texts_.get());
        texts_ = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(texts_.get(), other.texts_.get(), size);
    }
}

MediaLibraryDatabaseEntry& MediaLibraryDatabaseEntry::operator=(const MediaLibraryDatabaseEntry& other) {
    if (this != &other) *this = MediaLibraryDatabaseEntry(other);
    return *this;
}

std::optional<std::string> MediaLibraryDatabaseEntry::text(Text field) const {
    const auto i = static_cast<std::size_t>(field);
    if (!((textSet_ >> i) & 1u)) return std::nullopt;
    const char* buffer = texts_.get();
    const std::uint32_t begin = i == 0 ? 0 : endOffset(buffer, i - 1);
    const std::uint32_t end = endOffset(buffer, i);
    return std::string(buffer + kHeaderBytes + begin, end - begin);
}

void MediaLibraryDatabaseEntry::setTexts(
    std::initializer_list<std::pair<Text, std::optional<std::string_view>>> values) {
    // The new value of every field: the given one (the last, if given twice), else the current one.
    std::array<std::optional<std::string_view>, kTextCount> next;
    const char* old = texts_.get();
    for (std::size_t i = 0; i < kTextCount; ++i) {
        if ((textSet_ >> i) & 1u) {
            const std::uint32_t begin = i == 0 ? 0 : endOffset(old, i - 1);
            next[i] = std::string_view(old + kHeaderBytes + begin, endOffset(old, i) - begin);
        }
    }
    for (const auto& [field, value] : values) next[static_cast<std::size_t>(field)] = value;

    std::size_t characters = 0;
    std::uint16_t set = 0;
    for (std::size_t i = 0; i < kTextCount; ++i) {
        if (next[i]) {
            characters += next[i]->size();
            set = static_cast<std::uint16_t>(set | (1u << i));
        }
    }
    if (set == 0) {
        texts_.reset();
        textSet_ = 0;
        return;
    }
    // Offsets are 32-bit: longer texts are cut rather than wrapping around.
    constexpr std::size_t kMaxCharacters = 0xFFFFFFFFu - kHeaderBytes;
    auto buffer = std::make_unique_for_overwrite<char[]>(kHeaderBytes + std::min(characters, kMaxCharacters));
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < kTextCount; ++i) {
        if (next[i]) {
            const std::size_t n = std::min<std::size_t>(next[i]->size(), kMaxCharacters - end);
            std::memcpy(buffer.get() + kHeaderBytes + end, next[i]->data(), n);
            end += static_cast<std::uint32_t>(n);
        }
        std::memcpy(buffer.get() + i * sizeof(std::uint32_t), &end, sizeof end);
    }
    texts_ = std::move(buffer);  // the views into the old buffer are not used after this
    textSet_ = set;
}

void MediaLibraryDatabaseEntry::setInteger(IntegerField f, std::optional<std::int64_t> v) {
    integers_[f] = v.value_or(0);
    integerSet_ = static_cast<std::uint16_t>(v ? integerSet_ | (1u << f) : integerSet_ & ~(1u << f));
}

void MediaLibraryDatabaseEntry::setReal(RealField f, std::optional<double> v) {
    reals_[f] = v.value_or(0);
    realSet_ = static_cast<std::uint8_t>(v ? realSet_ | (1u << f) : realSet_ & ~(1u << f));
}

std::string MediaLibraryDatabaseEntry::description() const {
    return "<MediaLibraryDatabaseEntry: " + identifier().value_or("(null)") + " " + title().value_or("(null)") + ">";
}

}  // namespace lumarc
