#include "foundation/NSURL.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/DeviceRoot.h"
#include "foundation/NSString.h"
#include "support/TempFolder.h"

using foundation::NSURL;

// RFC 3986, 5.4: the normal and abnormal examples.
TEST(NSURLTest, RelativeReferencesResolveAsRfc3986) {
    auto base = NSURL::URLWithString("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
    };
    for (const auto& [relative, absolute] : cases) {
        auto url = NSURL::URLWithStringRelativeToURL(relative, base);
        ASSERT_TRUE(url) << relative;
        EXPECT_EQ(url->absoluteString(), absolute) << relative;
        EXPECT_EQ(url->relativeString(), relative);
    }
}

// A base without an authority can resolve to a path that begins with "//"; written out, that path must
// not turn into a host.
TEST(NSURLTest, ResolvedPathStartingWithTwoSlashesStaysAPath) {
    struct Case { const char* base; const char* relative; const char* absolute; const char* path; };
    const Case cases[] = {
        {"a:b/c", "..//x", "a:////x", "//x"},
        {"a:/b/c", "..//evil.example/p", "a:////evil.example/p", "//evil.example/p"},
        {"http://h/b/c", "..//x", "http://h//x", "//x"},  // with an authority there is nothing to mend
    };
    for (const auto& c : cases) {
        auto url = NSURL::URLWithStringRelativeToURL(c.relative, NSURL::URLWithString(c.base));
        ASSERT_TRUE(url) << c.relative;
        EXPECT_EQ(url->absoluteString(), c.absolute) << c.base;
        EXPECT_EQ(url->path(), c.path) << c.base;
        auto absolute = url->absoluteURL();
        EXPECT_EQ(absolute->host(), url->host()) << c.base;
        EXPECT_EQ(absolute->path(), c.path) << c.base;
    }
    // Appending to a URL without an authority the same way.
    auto appended = NSURL::URLWithString("a:")->URLByAppendingPathComponent("//x");
    EXPECT_EQ(appended->host(), std::nullopt);
    EXPECT_EQ(appended->path(), "//x");
}

// A relative path whose first segment looks like a scheme must not become one when written out.
TEST(NSURLTest, RelativePathWithAColonInItsFirstSegmentStaysRelative) {
    auto appended = NSURL::URLWithString("#frag")->URLByAppendingPathComponent("cover:front.jpg");
    EXPECT_EQ(appended->scheme(), std::nullopt);
    EXPECT_EQ(appended->absoluteString(), "./cover:front.jpg#frag");
    EXPECT_EQ(appended->lastPathComponent(), "cover:front.jpg");

    auto resolved = NSURL::URLWithStringRelativeToURL("./b:c", NSURL::URLWithString("x"));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->absoluteURL()->scheme(), std::nullopt);
    EXPECT_EQ(resolved->absoluteURL()->lastPathComponent(), "b:c");
    // A colon after the first segment, or a first segment that is no scheme, needs nothing.
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("./a/b:c", NSURL::URLWithString("x"))->absoluteString(), "a/b:c");
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("./1:c", NSURL::URLWithString("x"))->absoluteString(), "1:c");
}

// The search-completed flag file lies beside the store: a name taken relative to the store folder's URL.
TEST(NSURLTest, NameRelativeToAFolderURL) {
    auto folder = NSURL::initWithSchemeHostPath("file", "localhost", "/var/mobile/Library/Caches/com.x.y/");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->absoluteString(), "file://localhost/var/mobile/Library/Caches/com.x.y/");
    EXPECT_EQ(folder->host(), "localhost");
    auto flag = NSURL::URLWithStringRelativeToURL(".TX+searchCompleted", folder);
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->path(), "/var/mobile/Library/Caches/com.x.y/.TX+searchCompleted");
    EXPECT_EQ(flag->description(), ".TX+searchCompleted -- file://localhost/var/mobile/Library/Caches/com.x.y/");
    EXPECT_TRUE(flag->isFileURL());

    auto bare = NSURL::URLWithStringRelativeToURL(".TX+searchCompleted", nullptr);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->path(), ".TX+searchCompleted");
    EXPECT_EQ(bare->scheme(), std::nullopt);
    EXPECT_FALSE(bare->isFileURL());

    auto store = folder->URLByAppendingPathComponent("Lumarc Pro.sqldata");
    EXPECT_EQ(store->absoluteString(), "file://localhost/var/mobile/Library/Caches/com.x.y/Lumarc%20Pro.sqldata");
    EXPECT_EQ(store->path(), "/var/mobile/Library/Caches/com.x.y/Lumarc Pro.sqldata");
    EXPECT_EQ(store->lastPathComponent(), "Lumarc Pro.sqldata");
    EXPECT_EQ(store->pathExtension(), "sqldata");
    EXPECT_EQ(store->URLByDeletingLastPathComponent()->absoluteString(),
              "file://localhost/var/mobile/Library/Caches/com.x.y/");
    EXPECT_EQ(folder->URLByDeletingLastPathComponent()->path(), "/var/mobile/Library/Caches");
}

TEST(NSURLTest, PartsOfAnAbsoluteURL) {
    auto asset = NSURL::URLWithString("assets-library://asset/asset.JPG?id=1E5A-99&ext=JPG#top");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->scheme(), "assets-library");
    EXPECT_EQ(asset->host(), "asset");
    EXPECT_EQ(asset->path(), "/asset.JPG");
    EXPECT_EQ(asset->query(), "id=1E5A-99&ext=JPG");
    EXPECT_EQ(asset->fragment(), "top");
    EXPECT_EQ(asset->lastPathComponent(), "asset.JPG");
    EXPECT_EQ(asset->absoluteString(), asset->relativeString());

    auto search = NSURL::URLWithString("https://user@[::1]:8080/search?tbm=isch&q=Its%20Here");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->host(), "::1");
    EXPECT_EQ(search->query(), "tbm=isch&q=Its%20Here");
    EXPECT_EQ(NSURL::URLWithString("http://example.com")->path(), "");
    EXPECT_EQ(NSURL::URLWithString("http://example.com?q")->query(), "q");
    EXPECT_EQ(NSURL::URLWithString("http://example.com/")->query(), std::nullopt);
    EXPECT_EQ(NSURL::URLWithString("file:///a/b%2Fc/")->path(), "/a/b/c");
    EXPECT_EQ(NSURL::URLWithString("file:///a/b%FF")->path(), "");  // not UTF-8
    EXPECT_EQ(NSURL::URLWithString("file:///x")->host(), std::nullopt);
    EXPECT_TRUE(*NSURL::URLWithString("filza:///a") == *NSURL::URLWithString("filza:///a"));
    EXPECT_FALSE(*NSURL::URLWithString("filza:///a") == *NSURL::URLWithString("filza:///b"));
}

TEST(NSURLTest, TextThatIsNoURLGivesNone) {
    const char* invalid[] = {"",         "http://a/b c",  "http://a/\xC3\xA9", "http://a/%zz", "http://a/%4",
                             "a#b#c",    "http://a/<b>",  "http://a/b|c",      "http://a/[1]", "q={x}",
                             "tab\there", "http://a/\"q\"", "z//]",         "a/b//[1]",          "x:y//[1]",
                             // brackets only in an authority, which "//" starts only at the front or after the scheme
                             ".!//]g", "a:b//[x]", "x//[::1]/"};
    for (const char* text : invalid) EXPECT_FALSE(NSURL::URLWithString(text)) << text;
    const char* valid[] = {"http://a/b%20c", "filza:///var/mobile/My%20Music/a%20b.mp3", "http://[::1]/",
                           "x", "#frag", "mailto:a@b.c", "http://a/b?q=It's&x=$+,;", "//[::1]/x", "a://[::1]",
                           "//[::1]/p"};
    for (const char* text : valid) EXPECT_TRUE(NSURL::URLWithString(text)) << text;

    // A file manager's prefix joined with an escaped path makes a URL; the raw path would not.
    auto escaped = foundation::NSString::stringByAddingPercentEscapesUsingEncoding("/var/mobile/My Music/a b.mp3");
    auto opened = NSURL::URLWithString("filza://" + *escaped);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->absoluteString(), "filza:///var/mobile/My%20Music/a%20b.mp3");
    EXPECT_EQ(opened->path(), "/var/mobile/My Music/a b.mp3");
}

TEST(NSURLTest, FileURLsFromPaths) {
    auto file = NSURL::fileURLWithPathIsDirectory("/tmp/a b#1;x.mp3", false);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->absoluteString(), "file:///tmp/a%20b%231%3Bx.mp3");
    EXPECT_EQ(file->path(), "/tmp/a b#1;x.mp3");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(NSURL::fileURLWithPathIsDirectory("/tmp/dir", true)->absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(NSURL::fileURLWithPathIsDirectory("/tmp/dir", true)->path(), "/tmp/dir");
    EXPECT_EQ(NSURL::fileURLWithPathIsDirectory("/\xC3\xA9", false)->absoluteString(), "file:///%C3%A9");
    EXPECT_EQ(NSURL::fileURLWithPathIsDirectory("rel", false)->path(), "/rel");
    EXPECT_FALSE(NSURL::fileURLWithPath(""));

    // fileURLWithPath: asks the device root whether the path is a folder.
    testsupport::TempFolder root;
    std::filesystem::create_directories(root.path() / "private/var/mobile/Media");
    foundation::DeviceRoot::setCurrent(root.path());
    EXPECT_EQ(NSURL::fileURLWithPath("/private/var/mobile/Media")->absoluteString(),
              "file:///private/var/mobile/Media/");
    EXPECT_EQ(NSURL::fileURLWithPath("/private/var/mobile/Media/none.mp3")->absoluteString(),
              "file:///private/var/mobile/Media/none.mp3");
    foundation::DeviceRoot::clearCurrent();
    EXPECT_EQ(NSURL::fileURLWithPath("/private/var/mobile/Media")->absoluteString(), "file:///private/var/mobile/Media");
}
