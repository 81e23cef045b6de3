#include "foundation/DeviceRoot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempFolder.h"

namespace fs = std::filesystem;
using foundation::DeviceRoot;

namespace {

// A host folder holding a device root ("device") beside a folder outside it ("outside") that no
// resolution may reach.
class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() / "device";
        outside = tmp.path() / "outside";
        fs::create_directories(root / "private/var/mobile/Media");
        fs::create_directories(outside);
        std::ofstream(outside / "secret") << "x";
        fs::create_symlink("private/var", root / "var");
        fs::create_symlink("var/mobile", root / "User");
        DeviceRoot::setCurrent(root);
    }
    void TearDown() override { DeviceRoot::clearCurrent(); }

    void link(const std::string& target, const std::string& devicePath) {
        fs::create_symlink(target, root / devicePath.substr(1));
    }
    // The resolved path relative to the root, "<none>" when resolution fails, "<outside>" if it escaped.
    std::string resolved(std::string_view devicePath, bool followLast = true) {
        auto p = DeviceRoot::resolve(devicePath, followLast);
        if (!p) return "<none>";
        auto rel = p->lexically_relative(root).string();
        if (rel.rfind("..", 0) == 0) return "<outside>";
        return rel;
    }

    testsupport::TempFolder tmp;
    fs::path root, outside;
};

TEST_F(DeviceRootTest, AliasesNameOneFolder) {
    for (const char* p : {"/User/Media", "/var/mobile/Media", "/private/var/mobile/Media", "/User/Media/",
                          "//User/./Media", "/User/../mobile/Media"}) {
        EXPECT_EQ(resolved(p), "private/var/mobile/Media") << p;
    }
    // ".." after a link is taken from the link's target, as the phone's kernel does.
    EXPECT_EQ(resolved("/User/.."), "private/var");
    EXPECT_EQ(resolved("/User/Media/new/file.txt"), "private/var/mobile/Media/new/file.txt");
    EXPECT_EQ(DeviceRoot::current(), fs::canonical(root));
}

TEST_F(DeviceRootTest, NothingLeadsOutsideTheRoot) {
    link("../../outside", "/private/up");
    link("../../../../../../..", "/private/var/mobile/deepup");
    link(outside.string(), "/hostabs");  // an absolute target is a device path, not a host one
    link("/../../outside/secret", "/absup");
    const struct { const char* path; const char* want; } cases[] = {
        {"/..", "."},
        {"/../../outside/secret", "outside/secret"},
        {"/private/var/mobile/../../../../outside", "outside"},
        {"/private/up", "outside"},
        {"/private/up/secret", "outside/secret"},
        {"/private/var/mobile/deepup", "."},
        {"/private/var/mobile/deepup/../outside", "outside"},
        {"/absup", "outside/secret"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolved(c.path), c.want) << c.path;
    EXPECT_EQ(resolved("/hostabs"), fs::path(outside).relative_path().string());
}

TEST_F(DeviceRootTest, RelativeAndAbsoluteLinks) {
    fs::create_directories(root / "Applications/A.app");
    link("/Applications/A.app", "/User/abs");
    link("../../../Applications/A.app", "/User/rel");
    link("rel", "/User/chain");
    for (const char* p : {"/User/abs", "/User/rel", "/User/chain", "/var/mobile/chain/"}) {
        EXPECT_EQ(resolved(p), "Applications/A.app") << p;
    }
    EXPECT_EQ(resolved("/User/chain/Info.plist"), "Applications/A.app/Info.plist");
}

TEST_F(DeviceRootTest, LastLinkFollowedOnlyWhenAsked) {
    link("/private/var/mobile/Media", "/User/m");
    EXPECT_EQ(resolved("/User/m", false), "private/var/mobile/m");
    EXPECT_EQ(resolved("/var", false), "var");
    EXPECT_EQ(resolved("/var/", false), "private/var");
    EXPECT_EQ(resolved("/User/m/..", false), "private/var/mobile");
}

TEST_F(DeviceRootTest, LinkLoopsGiveNone) {
    link("b", "/a");
    link("a", "/b");
    link("self", "/self");
    link("/loopdir/x", "/loopdir");
    for (const char* p : {"/a", "/b/c", "/self", "/loopdir/x/y"}) EXPECT_EQ(resolved(p), "<none>") << p;
    // A loop is harmless when only the link itself is asked for.
    EXPECT_EQ(resolved("/a", false), "a");
    // A long chain that ends is not a loop.
    for (int i = 0; i < 30; ++i) link("c" + std::to_string(i + 1), "/c" + std::to_string(i));
    fs::create_directories(root / "c30");
    EXPECT_EQ(resolved("/c0"), "c30");
}

TEST_F(DeviceRootTest, NonAbsoluteOrNoRootGivesNone) {
    for (const char* p : {"", "User/Media", "./User", "../x"}) EXPECT_EQ(resolved(p), "<none>") << p;
    DeviceRoot::clearCurrent();
    EXPECT_FALSE(DeviceRoot::resolve("/User/Media"));
    EXPECT_FALSE(DeviceRoot::devicePathOf(root / "x"));
    EXPECT_TRUE(DeviceRoot::current().empty());
}

TEST_F(DeviceRootTest, DevicePathOfHostPaths) {
    EXPECT_EQ(DeviceRoot::devicePathOf(root), "/");
    EXPECT_EQ(DeviceRoot::devicePathOf(root / "private/var/./mobile/x/../Media"), "/private/var/mobile/Media");
    EXPECT_FALSE(DeviceRoot::devicePathOf(outside / "secret"));
    EXPECT_FALSE(DeviceRoot::devicePathOf(root / "../outside"));
    // Reaching the root through a host link still maps back.
    fs::create_symlink(root, tmp.path() / "alias");
    EXPECT_EQ(DeviceRoot::devicePathOf(tmp.path() / "alias/private"), "/private");
    // A round trip through resolve lands on the canonical device path.
    EXPECT_EQ(DeviceRoot::devicePathOf(*DeviceRoot::resolve("/User/Media")), "/private/var/mobile/Media");
}

TEST_F(DeviceRootTest, ResolvingLinksGivesDevicePaths) {
    fs::create_directories(root / "private/var/stash/App.app");
    fs::create_directories(root / "private/etc");
    link("/var/stash/App.app", "/User/stashed");
    link("private/etc", "/etc");
    const struct { const char* path; const char* want; } cases[] = {
        {"/User/stashed", "/var/stash/App.app"},  // "/private" dropped: "/var/..." is the same folder
        {"/User/Media/../Media/", "/var/mobile/Media"},
        {"/private/var/mobile/new/file", "/private/var/mobile/new/file"},  // missing: kept
        {"/etc", "/etc"},
        {"/private", "/private"},
        {"relative/path", "relative/path"},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceRoot::devicePathResolvingLinks(c.path), c.want) << c.path;
    link("loop", "/loop");
    EXPECT_EQ(DeviceRoot::devicePathResolvingLinks("/loop/x"), "/loop/x");
}

}  // namespace
