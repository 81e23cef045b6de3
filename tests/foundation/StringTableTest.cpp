#include "foundation/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/DeviceRoot.h"
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::PlistValue;
using foundation::StringTable;
using Entries = StringTable::Entries;

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

std::optional<Entries> parseText(std::string_view s) {
    auto t = StringTable::parse(bytesOf(s));
    if (!t) return std::nullopt;
    return t->entries();
}

// UTF-8 text as UTF-16 code units, with or without a byte-order mark.
std::vector<std::uint8_t> utf16(std::string_view utf8, bool bigEndian, bool mark) {
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    std::vector<std::uint8_t> out;
    if (mark) units.insert(units.begin(), u'\uFEFF');
    for (char16_t u : units) {
        const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

}  // namespace

TEST(StringTableTest, TextFormEntriesEscapesAndComments) {
    struct Case { const char* name; const char* text; Entries expected; };
    const Case cases[] = {
        {"plain", R"("Albums" = "Alben";)", {{"Albums", "Alben"}}},
        {"comments and spacing",
         "/* a comment with \"quotes\" and = ; */\n// line comment \"x\" = \"y\";\n  \"a\"\t=\n\"b\" ;/**/\"c\"=\"d\";",
         {{"a", "b"}, {"c", "d"}}},
        {"escapes", R"("k" = "q\" s\\ n\n t\t r\r a\a b\b f\f v\v ap\' other\q";)",
         {{"k", "q\" s\\ n\n t\t r\r a\a b\b f\f v\v ap' otherq"}}},
        {"unicode escapes", R"("k" = "\U00e9\u00FC\U20AC \UD83D\UDE00 \U41\Uzz";)",
         {{"k", "éü€ 😀 AUzz"}}},
        {"lone surrogate", R"("k" = "\UD83Dx";)", {{"k", "\xEF\xBF\xBDx"}}},
        {"octal", R"("k" = "\101\102C \351 \0end";)", {{"k", std::string("ABC é \0end", 11)}}},
        {"format keys keep their placeholders", R"("Loading %@" = "Lade %@"; "%@\n%i of %i" = "%1$@\n%2$i von %3$i";)",
         {{"Loading %@", "Lade %@"}, {"%@\n%i of %i", "%1$@\n%2$i von %3$i"}}},
        {"unquoted words", "Key_1 = value.with-dots/and:colons$;", {{"Key_1", "value.with-dots/and:colons$"}}},
        {"key is its own value", R"("Solo"; "x" = "y";)", {{"Solo", "Solo"}, {"x", "y"}}},
        {"single quotes", R"('it\'s' = 'a "b"';)", {{"it's", "a \"b\""}}},
        {"later entry wins", R"("k" = "1"; "k" = "2";)", {{"k", "2"}}},
        {"last semicolon optional", "\"a\" = \"1\";\n\"b\" = \"2\"\n", {{"a", "1"}, {"b", "2"}}},
        {"braces", R"({ "a" = "1"; "b" = "2" })", {{"a", "1"}, {"b", "2"}}},
        {"value spans lines", "\"k\" = \"one\ntwo\";", {{"k", "one\ntwo"}}},
        {"empty strings", R"("" = ""; "e" = "";)", {{"", ""}, {"e", ""}}},
        {"empty file", "", {}},
        {"only comments", "/* nothing */ // here\n", {}},
        {"UTF-8 text", "\"Künstler\" = \"Artistes 🎨\";", {{"Künstler", "Artistes 🎨"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseText(c.text), c.expected) << c.name;
}

TEST(StringTableTest, MalformedTextGivesNoTableAtAll) {
    const char* cases[] = {
        R"("a" = "1" "b" = "2";)",   // missing semicolon between entries
        R"("a" = ;)",                // no value
        R"("a" = "unterminated;)",   // no closing quote
        R"("a" = "1"; /* open)",     // comment never ends
        R"(= "1";)",                 // no key
        R"({ "a" = "1";)",           // brace never closed
        R"("a" = "1"; })",           // closing brace without an opening one
        R"("a" = "1";; )",           // stray semicolon
        "\"a\" = \"1\"; <junk>",
        R"("a" = "1" = "2";)",
    };
    for (const char* c : cases) EXPECT_FALSE(StringTable::parse(bytesOf(c))) << c;
}

TEST(StringTableTest, Utf16AndByteOrderMarksDecodeToTheSameTable) {
    const std::string text = "/* é */ \"Songs\" = \"Titel ü 😀\";\n\"Artists\" = \"Künstler\";\n";
    const Entries expected{{"Songs", "Titel ü 😀"}, {"Artists", "Künstler"}};
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };
    std::vector<std::uint8_t> utf8Mark{0xEF, 0xBB, 0xBF};
    utf8Mark.insert(utf8Mark.end(), text.begin(), text.end());
    const Case cases[] = {
        {"UTF-16LE with mark", utf16(text, false, true)},
        {"UTF-16BE with mark", utf16(text, true, true)},
        {"UTF-16LE without mark", utf16(text, false, false)},
        {"UTF-16BE without mark", utf16(text, true, false)},
        {"UTF-8 with mark", utf8Mark},
    };
    for (const auto& c : cases) {
        auto t = StringTable::parse(c.bytes);
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->entries(), expected) << c.name;
    }
}

TEST(StringTableTest, PlistFormKeepsStringEntriesOnly) {
    PlistValue dict(PlistValue::Dictionary{{"Albums", "Alben"}, {"Count", 3}, {"Nested", PlistValue::Array{"x"}}});
    for (auto format : {foundation::PlistFormat::Xml, foundation::PlistFormat::Binary}) {
        auto t = StringTable::parse(*foundation::serializePropertyList(dict, format));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->entries(), (Entries{{"Albums", "Alben"}}));
        EXPECT_EQ(t->lookup("Albums"), "Alben");
        EXPECT_FALSE(t->lookup("Count"));
    }
    // An XML plist in UTF-16, as old tools wrote them.
    auto xml = *foundation::serializePropertyList(dict, foundation::PlistFormat::Xml);
    auto t = StringTable::parse(utf16(std::string(xml.begin(), xml.end()), false, true));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->lookup("Albums"), "Alben");

    PlistValue array(PlistValue::Array{"a", "b"});
    EXPECT_FALSE(StringTable::parse(*foundation::serializePropertyList(array, foundation::PlistFormat::Xml)));
    EXPECT_FALSE(StringTable::parse(bytesOf("<plist><dict><key>a</key>")));
}

TEST(StringTableTest, DeviceFilesAndMissingKeys) {
    std::string tmp = (fs::temp_directory_path() / "strings-test-XXXXXX").string();
    const fs::path root = ::mkdtemp(tmp.data());
    foundation::DeviceRoot::setCurrent(root);
    fs::create_directories(root / "App.app/de.lproj");
    std::ofstream(root / "App.app/de.lproj/Localizable.strings") << "\"Songs\" = \"Titel\";";

    auto t = StringTable::tableWithContentsOfFile("/App.app/de.lproj/Localizable.strings");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count(), 1u);
    EXPECT_EQ(t->lookup("Songs"), "Titel");
    EXPECT_FALSE(t->lookup("songs")) << "keys are compared exactly";
    EXPECT_FALSE(t->lookup("Albums"));
    EXPECT_FALSE(StringTable::tableWithContentsOfFile("/App.app/fr.lproj/Localizable.strings"));
    EXPECT_FALSE(StringTable::tableWithContentsOfFile("/App.app/de.lproj")) << "a folder is no table";

    foundation::DeviceRoot::clearCurrent();
    fs::remove_all(root);
}
