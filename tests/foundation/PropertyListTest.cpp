#include "foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "foundation/DeviceRoot.h"

namespace foundation {
// Names the format in test output.
void PrintTo(PlistFormat f, std::ostream* os) { *os << (f == PlistFormat::Xml ? "Xml" : "Binary"); }
}  // namespace foundation

namespace fs = std::filesystem;
using foundation::PlistFormat;
using foundation::PlistValue;

namespace {

class TempFolder {
public:
    TempFolder() {
        std::string t = (fs::temp_directory_path() / "plist-test-XXXXXX").string();
        path_ = ::mkdtemp(t.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::vector<std::uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

void writeBytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A value holding every kind a property list can carry, with the awkward corners of each.
PlistValue everyKind() {
    PlistValue::Dictionary d;
    d["yes"] = true;
    d["no"] = false;
    d["zero"] = 0;
    d["negative"] = -5;
    d["min"] = std::numeric_limits<long long>::min();
    d["max"] = std::numeric_limits<long long>::max();
    d["tenth"] = 0.1;
    d["tiny"] = -2.5e-7;
    d["huge"] = 1e300;
    d["text"] = "a<b & c>d \"q\" 'é' 😀 \t\n";
    d["empty text"] = "";
    d["data"] = PlistValue::Data{0, 1, 0xFF, 0, 0x7F};
    d["empty data"] = PlistValue::Data{};
    d["date"] = PlistValue::Date{-86400.0};
    d["later date"] = PlistValue::Date{456789012.0};
    d["array"] = PlistValue::Array{1, "two", PlistValue::Array{}, PlistValue::Dictionary{}};
    d["nested"] = PlistValue::Dictionary{{"inner", PlistValue::Dictionary{{"k", PlistValue::Array{true, 2.5}}}}};
    d["ключ ü"] = "unicode key";
    return PlistValue(std::move(d));
}

// A binary plist of `count` arrays, each holding the next; `cycle` makes the last hold the first.
std::vector<std::uint8_t> chainedBinaryPlist(std::uint32_t count, bool cycle) {
    std::vector<std::uint8_t> b = bytesOf("bplist00");
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i) {
        offsets.push_back(static_cast<std::uint32_t>(b.size()));
        const bool last = i + 1 == count;
        if (last && !cycle) {
            b.push_back(0xA0);
            continue;
        }
        const std::uint32_t next = last ? 0 : i + 1;
        b.push_back(0xA1);
        for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(next >> (8 * k)));
    }
    const auto tableAt = static_cast<std::uint64_t>(b.size());
    for (auto o : offsets)
        for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(o >> (8 * k)));
    std::uint8_t trailer[32] = {};
    trailer[6] = 4;
    trailer[7] = 4;
    for (int k = 0; k < 8; ++k) {
        trailer[8 + k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(count) >> (8 * (7 - k)));
        trailer[24 + k] = static_cast<std::uint8_t>(tableAt >> (8 * (7 - k)));
    }
    b.insert(b.end(), trailer, trailer + 32);
    return b;
}

}  // namespace

class PropertyListFormatTest : public ::testing::TestWithParam<PlistFormat> {};

TEST_P(PropertyListFormatTest, EveryKindSurvivesARoundTrip) {
    const PlistValue v = everyKind();
    auto bytes = foundation::serializePropertyList(v, GetParam());
    ASSERT_TRUE(bytes);
    auto back = foundation::parsePropertyList(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);

    // A top-level array and a lone string are property lists too.
    PlistValue array(PlistValue::Array{"x", 1});
    EXPECT_EQ(foundation::parsePropertyList(*foundation::serializePropertyList(array, GetParam())), array);
    PlistValue text("only");
    EXPECT_EQ(foundation::parsePropertyList(*foundation::serializePropertyList(text, GetParam())), text);
}

TEST_P(PropertyListFormatTest, NullCannotBeWrittenAnywhereInTheTree) {
    EXPECT_FALSE(foundation::serializePropertyList(PlistValue(), GetParam()));
    PlistValue nested(PlistValue::Dictionary{{"a", PlistValue::Array{1, PlistValue()}}});
    EXPECT_FALSE(foundation::serializePropertyList(nested, GetParam()));
}

TEST_P(PropertyListFormatTest, InvalidUtf8IsReplacedNotMangled) {
    PlistValue v(PlistValue::Dictionary{{"k", std::string("ok\xFF\xC3")}});
    auto back = foundation::parsePropertyList(*foundation::serializePropertyList(v, GetParam()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->objectForKey("k")->asString(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_P(PropertyListFormatTest, EveryTruncationGivesNoneOrAValueButNeverACrash) {
    auto bytes = *foundation::serializePropertyList(everyKind(), GetParam());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        auto r = foundation::parsePropertyList(std::span(bytes.data(), cut));
        // A binary plist lives on its trailer, so every truncation of it is malformed.
        if (GetParam() == PlistFormat::Binary) {
            EXPECT_FALSE(r) << cut;
        }
    }
    // Random corruption of single bytes must not crash either.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        auto copy = bytes;
        for (int k = 0; k < 3; ++k) copy[rng() % copy.size()] = static_cast<std::uint8_t>(rng());
        (void)foundation::parsePropertyList(copy);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormatTest, ::testing::Values(PlistFormat::Xml, PlistFormat::Binary),
                         [](const auto& info) { return info.param == PlistFormat::Xml ? "Xml" : "Binary"; });

TEST(PropertyListTest, DatesKeepTheirFractionInBinaryAndWholeSecondsInXml) {
    PlistValue v(PlistValue::Array{PlistValue::Date{1.25}, PlistValue::Date{-1.5}, PlistValue::Date{-3600.0}});
    auto bin = foundation::parsePropertyList(*foundation::serializePropertyList(v, PlistFormat::Binary));
    EXPECT_EQ(bin, v);
    auto xml = foundation::parsePropertyList(*foundation::serializePropertyList(v, PlistFormat::Xml));
    ASSERT_TRUE(xml);
    EXPECT_EQ((*xml->asArray())[0].asDate()->secondsSinceReferenceDate, 1.0);
    EXPECT_EQ((*xml->asArray())[2].asDate()->secondsSinceReferenceDate, -3600.0);
}

namespace {
// A binary plist holding one date, the seconds since 2001 as a big-endian double.
std::vector<std::uint8_t> binaryDate(double seconds) {
    std::vector<std::uint8_t> b = bytesOf("bplist00");
    b.push_back(0x33);
    std::uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int k = 7; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
    b.push_back(8);  // the offset table: the date at offset 8
    std::uint8_t trailer[32] = {};
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;   // one object
    trailer[31] = 17;  // the offset table's place
    b.insert(b.end(), trailer, trailer + 32);
    return b;
}
}  // namespace

// libplist hands dates out as 32-bit seconds: a far date came out on the wrong side of 2001 (2100 as
// 1932), the half second before 2001 as the half second after it, and a date the reader gave could
// not be written, so a preferences file holding one could never be saved again.
TEST(PropertyListTest, DatesOutsideTheWritableRangeKeepTheirSideAndCanBeWrittenBack) {
    const double kMax = 2147483647.0, kMin = -2147483648.0;
    const std::pair<double, double> cases[] = {
        {-0.5, -0.5}, {0.25, 0.25}, {-123456.75, -123456.75}, {kMax, kMax}, {kMin, kMin},
        {3e9, kMax}, {63113904000.0, kMax} /* distantFuture */, {1e300, kMax}, {-3e9, kMin},
        {-63114076800.0, kMin} /* distantPast */,
    };
    for (const auto& [stored, read] : cases) {
        auto v = foundation::parsePropertyList(binaryDate(stored));
        ASSERT_TRUE(v && v->asDate()) << stored;
        EXPECT_EQ(v->asDate()->secondsSinceReferenceDate, read) << stored;
        for (auto format : {PlistFormat::Xml, PlistFormat::Binary}) {
            auto bytes = foundation::serializePropertyList(*v, format);
            ASSERT_TRUE(bytes) << stored;
            auto back = foundation::parsePropertyList(*bytes);
            ASSERT_TRUE(back) << stored;
            const double expected = format == PlistFormat::Xml ? std::trunc(read) : read;
            EXPECT_EQ(back->asDate()->secondsSinceReferenceDate, expected) << stored;
        }
    }
    // XML dates past 2069 and before 1932 as well.
    auto xml = foundation::parsePropertyList(bytesOf(
        "<plist><array><date>2100-12-31T23:59:59Z</date><date>1900-01-01T00:00:00Z</date></array></plist>"));
    ASSERT_TRUE(xml);
    EXPECT_EQ((*xml->asArray())[0].asDate()->secondsSinceReferenceDate, kMax);
    EXPECT_EQ((*xml->asArray())[1].asDate()->secondsSinceReferenceDate, kMin);
    // A date made in code is written the same way; only NaN cannot be.
    PlistValue far(PlistValue::Dictionary{{"until", PlistValue::Date{63113904000.0}}});
    auto written = foundation::parsePropertyList(*foundation::serializePropertyList(far, PlistFormat::Binary));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->objectForKey("until")->asDate()->secondsSinceReferenceDate, kMax);
    EXPECT_FALSE(foundation::serializePropertyList(PlistValue(PlistValue::Date{std::nan("")}), PlistFormat::Xml));
}

TEST(PropertyListTest, MalformedInputGivesNone) {
    const char* cases[] = {
        "",
        "garbage",
        "bplist00",
        "bplist00 this is not a binary plist at all, only text that is long enough",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>",
        "<plist><dict><key>a</key><string>x</dict></plist>",
        "<plist><integer>12</string></plist>",
        "<plist><dict><string>value without key</string></dict></plist>",
        "\xFF\xFE<\0p\0l\0i\0s\0t\0",
    };
    for (const char* c : cases) EXPECT_FALSE(foundation::parsePropertyList(bytesOf(c))) << c;
}

TEST(PropertyListTest, DeepOrCyclicInputIsRefused) {
    std::string xml = "<plist>";
    for (int i = 0; i < 100000; ++i) xml += "<array>";
    for (int i = 0; i < 100000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(foundation::parsePropertyList(bytesOf(xml)));

    EXPECT_FALSE(foundation::parsePropertyList(chainedBinaryPlist(100000, false)));
    EXPECT_FALSE(foundation::parsePropertyList(chainedBinaryPlist(3, true)));
    // The same shape at a sane depth reads, so the refusal is the depth's doing.
    auto shallow = foundation::parsePropertyList(chainedBinaryPlist(20, false));
    ASSERT_TRUE(shallow);
    EXPECT_TRUE(shallow->isArray());
}

TEST(PropertyListTest, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
    TempFolder dir;
    const fs::path file = dir.path() / "prefs.plist";
    PlistValue first(PlistValue::Dictionary{{"n", 1}});
    PlistValue second(PlistValue::Dictionary{{"n", 2}});
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(first, file));
    ASSERT_TRUE(foundation::writePropertyListAtHostPath(second, file, PlistFormat::Binary));
    EXPECT_EQ(foundation::readPropertyListAtHostPath(file), second);
    std::vector<fs::path> entries(fs::directory_iterator(dir.path()), fs::directory_iterator{});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].filename(), "prefs.plist");

    // Failures leave the folder as it was: no folder to write into, a folder in the way, no value.
    EXPECT_FALSE(foundation::writePropertyListAtHostPath(first, dir.path() / "missing" / "x.plist"));
    fs::create_directory(dir.path() / "taken.plist");
    EXPECT_FALSE(foundation::writePropertyListAtHostPath(first, dir.path() / "taken.plist"));
    EXPECT_FALSE(foundation::writePropertyListAtHostPath(PlistValue(), file));
    EXPECT_EQ(foundation::readPropertyListAtHostPath(file), second);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2);
}

TEST(PropertyListTest, DeviceFilesReadAsDictionaryOrArrayOnlyWhenTheyAreOne) {
    TempFolder root;
    foundation::DeviceRoot::setCurrent(root.path());
    fs::create_directories(root.path() / "Library");
    PlistValue dict(PlistValue::Dictionary{{"k", "v"}});
    PlistValue array(PlistValue::Array{1, 2});
    ASSERT_TRUE(foundation::writePropertyList(dict, "/Library/d.plist", PlistFormat::Binary));
    ASSERT_TRUE(foundation::writePropertyList(array, "/Library/a.plist"));
    writeBytes(root.path() / "Library" / "bad.plist", bytesOf("<plist><dict>"));
    writeBytes(root.path() / "Library" / "empty.plist", {});

    EXPECT_TRUE(fs::exists(root.path() / "Library" / "d.plist"));
    EXPECT_EQ(foundation::dictionaryWithContentsOfFile("/Library/d.plist"), *dict.asDictionary());
    EXPECT_EQ(foundation::arrayWithContentsOfFile("/Library/a.plist"), *array.asArray());
    EXPECT_FALSE(foundation::dictionaryWithContentsOfFile("/Library/a.plist"));
    EXPECT_FALSE(foundation::arrayWithContentsOfFile("/Library/d.plist"));
    for (const char* p : {"/Library/bad.plist", "/Library/empty.plist", "/Library/none.plist", "/Library", "relative.plist"})
        EXPECT_FALSE(foundation::dictionaryWithContentsOfFile(p)) << p;
}
