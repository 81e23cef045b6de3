#include "foundation/DeviceFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "foundation/DeviceRoot.h"
#include "foundation/NSLog.h"
#include "foundation/StoredPath.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

// A device root with the phone's aliases, a store folder with two files, and an outside folder whose
// contents nothing may change.
class DeviceFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() / "device";
        fs::create_directories(root / "private/var/mobile/Media/Store/sub");
        fs::create_directories(root / "private/var/mobile/Other");
        fs::create_directories(tmp.path() / "outside");
        fs::create_symlink("private/var", root / "var");
        fs::create_symlink("var/mobile", root / "User");
        put(tmp.path() / "outside/secret", "outside");
        put(root / "private/var/mobile/Media/Store/sub/a.jpg", "a");
        put(root / "private/var/mobile/Other/b.jpg", "b");
        DeviceRoot::setCurrent(root);
    }
    void TearDown() override { DeviceRoot::clearCurrent(); }

    static void put(const fs::path& at, const std::string& text) { std::ofstream(at, std::ios::binary) << text; }
    static std::string text(const fs::path& at) {
        std::ifstream in(at, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path store() const { return root / "private/var/mobile/Media/Store"; }
    static std::span<const std::uint8_t> bytes(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }

    // Every entry under the temporary folder (root and outside): its kind and contents or link target.
    std::map<std::string, std::string> everything() const {
        std::map<std::string, std::string> all;
        for (auto it = fs::recursive_directory_iterator(tmp.path()); it != fs::recursive_directory_iterator(); ++it) {
            const auto st = it->symlink_status();
            const std::string rel = it->path().lexically_relative(tmp.path()).string();
            if (fs::is_symlink(st)) all[rel] = "link " + fs::read_symlink(it->path()).string();
            else if (fs::is_regular_file(st)) all[rel] = "file " + text(it->path());
            else if (fs::is_directory(st)) all[rel] = "folder";
            else all[rel] = "special";
        }
        return all;
    }

    testsupport::TempFolder tmp;
    fs::path root;
};

TEST_F(DeviceFilesTest, AReplacementGoesThroughTheAliasesAndReplacesOnlyTheName) {
    const std::string path = "/User/Media/Store/sub/a.jpg";
    ASSERT_EQ(DeviceFiles::replaceFile(path, bytes("new"), 0644), 0);
    EXPECT_EQ(text(store() / "sub/a.jpg"), "new");
    // A link at the name is replaced itself; what it pointed to stays as it was.
    fs::remove(store() / "sub/a.jpg");
    fs::create_symlink("../../Other/b.jpg", store() / "sub/a.jpg");
    ASSERT_EQ(DeviceFiles::replaceFile("/var/mobile/Media/Store/sub/a.jpg", bytes("newer"), 0644), 0);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(store() / "sub/a.jpg")));
    EXPECT_EQ(text(store() / "sub/a.jpg"), "newer");
    EXPECT_EQ(text(root / "private/var/mobile/Other/b.jpg"), "b");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(store() / "sub"), fs::directory_iterator()), 1);
    EXPECT_EQ(DeviceFiles::replaceFile("/User/Media/Store/sub", bytes("x"), 0644), EISDIR);
}

TEST_F(DeviceFilesTest, ALinkOnTheWayFailsEveryWriteAndDeletionBeforeAnythingIsTouched) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case layouts[] = {
        {"store folder is a link", [&] { fs::rename(store(), root / "private/var/mobile/Real");
                                         fs::create_symlink("Real", store()); }},
        {"sub folder is a link", [&] { fs::remove_all(store() / "sub");
                                       fs::create_symlink("../../Other", store() / "sub"); }},
        {"sub folder links outside", [&] { fs::remove_all(store() / "sub");
                                           fs::create_symlink(tmp.path() / "outside", store() / "sub"); }},
        {"alias pointing elsewhere", [&] { fs::remove(root / "User");
                                           fs::create_symlink("private/var/mobile/Other", root / "User"); }},
    };
    for (const Case& c : layouts) {
        SCOPED_TRACE(c.what);
        TearDown();
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        SetUp();
        put(root / "private/var/mobile/Other/a.jpg", "other");
        put(tmp.path() / "outside/a.jpg", "outside");
        c.make();
        const auto before = everything();
        const std::string path = "/User/Media/Store/sub/a.jpg";
        EXPECT_NE(DeviceFiles::replaceFile(path, bytes("new"), 0644, true), 0);
        EXPECT_NE(DeviceFiles::removeFile(path), 0);
        EXPECT_NE(DeviceFiles::removeItem(path), 0);
        EXPECT_NE(DeviceFiles::rename(path, "/User/Media/Store/sub/c.jpg"), 0);
        EXPECT_FALSE(DeviceFolder::open("/User/Media/Store/sub/new", true));
        EXPECT_EQ(everything(), before);
    }
}

TEST_F(DeviceFilesTest, ADeletionRemovesTheNameNeverALinksTarget) {
    fs::create_symlink("../../Other/b.jpg", store() / "sub/link.jpg");
    fs::create_symlink("../Other", store() / "folderLink");
    ASSERT_EQ(DeviceFiles::removeFile("/User/Media/Store/sub/link.jpg"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(store() / "sub/link.jpg")));
    EXPECT_EQ(DeviceFiles::removeFile("/User/Media/Store/sub"), EISDIR);
    ASSERT_EQ(DeviceFiles::removeItem("/User/Media/Store"), 0);  // the tree, its links not entered
    EXPECT_FALSE(fs::exists(fs::symlink_status(store())));
    EXPECT_EQ(text(root / "private/var/mobile/Other/b.jpg"), "b");
    EXPECT_EQ(DeviceFiles::removeItem("/"), EPERM);
    EXPECT_EQ(DeviceFiles::removeItem("/.."), EPERM);
}

TEST_F(DeviceFilesTest, SpecialFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((store() / "fifo").c_str(), 0644), 0);
    int err = 0;
    EXPECT_FALSE(DeviceFiles::openForReading("/User/Media/Store/fifo", &err));
    EXPECT_EQ(err, EINVAL);
    EXPECT_FALSE(DeviceFiles::readFile("/User/Media/Store/fifo"));
    EXPECT_FALSE(DeviceFiles::openForReading("/User/Media/Store", &err));
    EXPECT_EQ(err, EISDIR);
    auto folder = DeviceFolder::open("/User/Media/Store", false);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->openForAppending("fifo", 0644, &err));
    EXPECT_FALSE(folder->openForReading("fifo", &err));
    // A link at the name of an appended file is not followed.
    fs::create_symlink("../../Other/b.jpg", store() / "log");
    EXPECT_FALSE(folder->openForAppending("log", 0644, &err));
    EXPECT_EQ(err, ELOOP);
    EXPECT_EQ(text(root / "private/var/mobile/Other/b.jpg"), "b");
    // Reads follow links inside the root.
    auto read = DeviceFiles::readFile("/User/Media/Store/log");
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), "b");
}

TEST_F(DeviceFilesTest, NewFilesHaveNamesNobodyCanGuessAndNamesMustBeSingle) {
    auto folder = DeviceFolder::open("/User/Media/Store", false);
    ASSERT_TRUE(folder);
    std::string first, second;
    ASSERT_EQ(folder->writeNewFile(".t.", bytes("1"), 0644, &first), 0);
    ASSERT_EQ(folder->writeNewFile(".t.", bytes("2"), 0644, &second), 0);
    EXPECT_NE(first, second);
    EXPECT_GE(first.size(), std::string(".t.").size() + 16);
    for (const char* bad : {"", ".", "..", "a/b", "/a"}) {
        EXPECT_EQ(folder->replaceFile(bad, bytes("x"), 0644), EINVAL) << bad;
        EXPECT_EQ(folder->remove(bad), EINVAL) << bad;
    }
}

TEST_F(DeviceFilesTest, StoredPathsKeepTheRuleOrNameNoFile) {
    struct Case {
        const char* path;
        bool kept;
    };
    const Case cases[] = {
        {"sub/a.jpg", true},  {"a.jpg", true},         {"a b/c..jpg", true}, {"", false},
        {"/sub/a.jpg", false}, {"../a.jpg", false},    {"sub/../a", false},  {"sub//a.jpg", false},
        {"./a.jpg", false},    {"sub/.", false},       {"sub/", false},      {"..", false},
    };
    for (const Case& c : cases) {
        NSLogCapture log;
        EXPECT_EQ(isStoredRelativePath(c.path), c.kept) << c.path;
        EXPECT_EQ(storedPathInFolder("/User/Media/Store", c.path, "test path").has_value(), c.kept) << c.path;
        EXPECT_EQ(log.contains("refused the stored test path"), !c.kept) << c.path;
    }
    EXPECT_EQ(storedPathInFolder("/User/Media/Store/", "sub/a.jpg", "test path"), "/User/Media/Store/sub/a.jpg");
    // For reading, a link inside the store that leads out of it names no file either.
    fs::create_symlink("../../Other", store() / "out");
    EXPECT_TRUE(resolveStoredPath("/User/Media/Store", "sub/a.jpg", "test path"));
    NSLogCapture log;
    EXPECT_FALSE(resolveStoredPath("/User/Media/Store", "out/b.jpg", "test path"));
    EXPECT_TRUE(log.contains("leads out of"));
}

}  // namespace
