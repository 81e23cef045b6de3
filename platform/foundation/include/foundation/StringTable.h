#pragma once
// A string table: the contents of a ".strings" file, from key to translation.
//
// Two forms are read. The text form, in UTF-8 (with or without a byte-order mark) or UTF-16 (with a
// byte-order mark, or without one when the text starts with an ASCII character):
//     /* comment */  // comment to the end of the line
//     "key" = "value";
//     key2 = value_without_spaces;     (unquoted: letters, digits and _ $ / : . -)
//     "key3";                          (the key is its own value)
// with the escapes \" \' \\ \n \t \r \a \b \f \v, \Uxxxx and \uxxxx (up to four hex digits; a surrogate
// pair makes one character) and octal \ooo (a Latin-1 character); any other escaped character stands
// for itself. The whole file may be wrapped in { }. A later entry replaces an earlier one with the same
// key. The last entry may go without its ";".
// The plist form: an XML or binary property list whose top level is a dictionary; its string values
// are the entries and other values are left out.
// A file that breaks these rules gives none as a whole, as on the phone.
//
// Immutable once built; safe to share between threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

class StringTable {
public:
    using Entries = std::map<std::string, std::string, std::less<>>;

    StringTable() = default;
    explicit StringTable(Entries entries) : entries_(std::move(entries)) {}

    // Parses either form from the file's bytes. None when malformed.
    static std::optional<StringTable> parse(std::span<const std::uint8_t> bytes);
    // Reads and parses a device file (resolved through DeviceRoot); none when missing, unreadable or
    // malformed.
    static std::optional<StringTable> tableWithContentsOfFile(std::string_view devicePath);
    static std::optional<StringTable> tableAtHostPath(const std::filesystem::path& hostPath);

    // The translation of key, none when the table has no entry for it.
    std::optional<std::string> lookup(std::string_view key) const;
    const Entries& entries() const { return entries_; }
    size_t count() const { return entries_.size(); }

private:
    Entries entries_;
};

}  // namespace foundation
