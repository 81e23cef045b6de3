#include "foundation/Runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "foundation/DeviceRoot.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using foundation::DeviceRoot;
using foundation::LibraryHandle;
using foundation::LibraryLoading;
using foundation::NSClassFromString;
using foundation::Runtime;
using foundation::RuntimeClass;

namespace {

// The host's libmagic shared object, found through the host loader.
fs::path hostLibmagic() {
    void* h = ::dlopen("libmagic.so.1", RTLD_LAZY);
    if (!h) return {};
    Dl_info info{};
    void* sym = ::dlsym(h, "magic_open");
    fs::path p = (sym && ::dladdr(sym, &info) && info.dli_fname) ? fs::canonical(info.dli_fname) : fs::path();
    ::dlclose(h);
    return p;
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { useNewRoot(); }
    void TearDown() override { DeviceRoot::clearCurrent(); }

    void useNewRoot() {
        root = tmp.path() / ("device" + std::to_string(roots++));
        fs::create_directories(root / "usr/lib");
        fs::create_directories(root / "private/var");
        fs::create_symlink("private/var", root / "var");
        DeviceRoot::setCurrent(root);
    }
    void put(const std::string& devicePath, const std::string& contents) {
        fs::create_directories((root / devicePath.substr(1)).parent_path());
        std::ofstream(root / devicePath.substr(1), std::ios::binary) << contents;
    }
    void putMarker(const std::string& devicePath) { put(devicePath, Runtime::staticLibraryMarker() + "\nlib\n"); }

    testsupport::TempFolder tmp;
    fs::path root;
    int roots = 0;
};

TEST_F(RuntimeTest, LinkedFrameworkClassesFollowTheirFile) {
    EXPECT_FALSE(NSClassFromString("ML3MusicLibrary"));
    putMarker(Runtime::kMusicLibraryFramework);
    auto cls = NSClassFromString("ML3MusicLibrary");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls->libraryPath, Runtime::kMusicLibraryFramework);
    EXPECT_TRUE(NSClassFromString("ML3DatabaseConnection"));
    EXPECT_FALSE(NSClassFromString("ML3NoSuchClass"));
    EXPECT_FALSE(NSClassFromString(""));
    // A folder in the library's place is no library.
    fs::remove(root / std::string(Runtime::kMusicLibraryFramework).substr(1));
    fs::create_directory(root / std::string(Runtime::kMusicLibraryFramework).substr(1));
    EXPECT_FALSE(NSClassFromString("ML3MusicLibrary"));
}

TEST_F(RuntimeTest, AppListClassAppearsOnlyAfterDlopen) {
    EXPECT_EQ(foundation::dlopen(Runtime::kAppListLibrary, 1), nullptr);
    EXPECT_NE(foundation::dlerror(), std::nullopt);
    EXPECT_EQ(foundation::dlerror(), std::nullopt);  // read once

    putMarker(Runtime::kAppListLibrary);
    EXPECT_FALSE(NSClassFromString("ALApplicationList"));
    LibraryHandle* h = foundation::dlopen(Runtime::kAppListLibrary, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(foundation::dlopen("/usr/./lib//libapplist.dylib", 1), h);  // one library, one handle
    EXPECT_TRUE(NSClassFromString("ALApplicationList"));
    EXPECT_EQ(foundation::dlsym(h, "anything"), nullptr);
    EXPECT_EQ(foundation::dlclose(h), 0);
    EXPECT_TRUE(NSClassFromString("ALApplicationList"));  // stays loaded

    // Another device root starts with nothing loaded, and a removed library takes its class along.
    useNewRoot();
    putMarker(Runtime::kAppListLibrary);
    EXPECT_FALSE(NSClassFromString("ALApplicationList"));
    ASSERT_NE(foundation::dlopen(Runtime::kAppListLibrary, 1), nullptr);
    EXPECT_TRUE(NSClassFromString("ALApplicationList"));
    fs::remove(root / "usr/lib/libapplist.dylib");
    EXPECT_FALSE(NSClassFromString("ALApplicationList"));
}

TEST_F(RuntimeTest, LibrariesThatAreNotThereOrNotOfThisPlatform) {
    put("/usr/lib/garbage.dylib", "not a library at all");
    put("/usr/lib/fake.dylib", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'));
    fs::create_directories(tmp.path() / "host");
    std::ofstream(tmp.path() / "host/lib.dylib") << Runtime::staticLibraryMarker();
    fs::create_symlink(tmp.path() / "host/lib.dylib", root / "usr/lib/hostlink.dylib");
    fs::create_symlink("../../../host/lib.dylib", root / "usr/lib/uplink.dylib");
    fs::create_directories(root / std::string(Runtime::kAppListLibrary).substr(1));  // a folder
    for (const char* p : {"/usr/lib/missing.dylib", "/usr/lib/garbage.dylib", "/usr/lib/fake.dylib",
                          "/usr/lib/hostlink.dylib", "/usr/lib/uplink.dylib", "/usr/lib", "usr/lib/x.dylib",
                          Runtime::kAppListLibrary}) {
        EXPECT_EQ(foundation::dlopen(p, 1), nullptr) << p;
        EXPECT_TRUE(foundation::dlerror()) << p;
    }
    EXPECT_EQ(foundation::dlsym(nullptr, "x"), nullptr);
    EXPECT_EQ(foundation::dlclose(nullptr), -1);
}

// Whatever stands at a library's path only marks it present: the platform loads its own counterpart,
// so a device root never runs code, and a FIFO there is never opened.
TEST_F(RuntimeTest, NothingAtALibraryPathIsLoadedOrOpened) {
    const fs::path magic = hostLibmagic();
    ASSERT_FALSE(magic.empty()) << "the host's libmagic.so.1 is a build dependency";
    fs::path at;
    struct Case {
        const char* what;
        std::function<void()> make;
        bool present;
    };
    const Case cases[] = {
        {"garbage", [&] { put(Runtime::kLibmagicLibrary, "not a library at all"); }, true},
        {"a copy of the host's shared object", [&] { fs::copy_file(magic, at); }, true},
        {"link out of the root", [&] { fs::create_symlink(magic, at); }, true},
        {"dangling link", [&] { fs::create_symlink("nowhere.dylib", at); }, true},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, false},
        {"folder", [&] { fs::create_directory(at); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useNewRoot();
        at = root / std::string(Runtime::kLibmagicLibrary).substr(1);
        c.make();
        LibraryHandle* h = foundation::dlopen(Runtime::kLibmagicLibrary, 1);
        if (!c.present) {
            EXPECT_EQ(h, nullptr);
            EXPECT_TRUE(foundation::dlerror());
            continue;
        }
        ASSERT_NE(h, nullptr) << foundation::dlerror().value_or("");
        void* sym = foundation::dlsym(h, "magic_open");
        ASSERT_NE(sym, nullptr);
        Dl_info info{};
        ASSERT_TRUE(::dladdr(sym, &info) && info.dli_fname);
        EXPECT_EQ(fs::canonical(info.dli_fname), magic) << "the host's own library, not the root's file";
        EXPECT_EQ(foundation::dlclose(h), 0);
        // Closed, it stays mapped, so that loading it for every use costs only a count.
        void* still = ::dlopen("libmagic.so.1", RTLD_LAZY | RTLD_NOLOAD);
        EXPECT_NE(still, nullptr);
        if (still) ::dlclose(still);
    }
}

TEST_F(RuntimeTest, RegisteredClasses) {
    EXPECT_FALSE(NSClassFromString("TestBaseClass"));
    Runtime::registerClass("TestBaseClass", "", LibraryLoading::Linked);
    EXPECT_EQ(NSClassFromString("TestBaseClass"), (RuntimeClass{"TestBaseClass", ""}));
    Runtime::registerClass("TestBaseClass", "/usr/lib/libtest.dylib", LibraryLoading::OnDlopen);
    EXPECT_FALSE(NSClassFromString("TestBaseClass"));
    putMarker("/usr/lib/libtest.dylib");
    ASSERT_NE(foundation::dlopen("/usr/lib/libtest.dylib", 1), nullptr);
    EXPECT_TRUE(NSClassFromString("TestBaseClass"));
}

}  // namespace
