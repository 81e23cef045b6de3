/*
 * Drives NSFileManager and its related path, folder and data functions against a small device tree
 * on the real file system. Each test builds its tree with the fixture's write() and link() or
 * straight through std::filesystem, calls the manager with device paths, then checks the outcome
 * through the manager or on the host. Links run through nearly all of it: a path may be spelled
 * several ways, absolute targets count from the device root, and nothing may reach the folder
 * beside it. SetUp must set the current DeviceRoot before a device path is used, and TearDown
 * clears it.
 */
#include "foundation/NSFileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/DeviceRoot.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using namespace foundation;

namespace {

// A minimal device root with the phone's "/var" and "/User" links, beside an outside folder whose
// file must survive everything the tests do.
class NSFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = tmp.path() / "device";
        fs::create_directories(root / "private/var/mobile/Media");
        fs::create_directories(tmp.path() / "outside");
        std::ofstream(tmp.path() / "outside/secret") << "keep";
        fs::create_symlink("private/var", root / "var");
        // This link leads through the one above, so /User/Media, /var/mobile/Media and
        // /private/var/mobile/Media are the same folder.
        fs::create_symlink("var/mobile", root / "User");
        DeviceRoot::setCurrent(root);
    }
    void TearDown() override {
        DeviceRoot::clearCurrent();
        EXPECT_TRUE(fs::exists(tmp.path() / "outside/secret"));
    }
    // Files are made by the manager under test, not by the host. A failed ASSERT leaves just this
    // helper, and the calling test goes on.
    void write(const std::string& devicePath, const std::string& text) {
        NSData bytes(text.begin(), text.end());
        ASSERT_TRUE(fm.createFileAtPathContentsAttributes(devicePath, &bytes, nullptr)) << devicePath;
    }
    std::string read(const std::string& devicePath) {
        auto d = fm.contentsAtPath(devicePath);
        // The marker keeps "no data" apart from an empty file, which reads as "".
        return d ? std::string(d->begin(), d->end()) : "<none>";
    }
    void link(const std::string& target, const std::string& devicePath) {
        // The target is stored exactly as given and isn't checked, so tests can make broken links
        // and links that point outside the root.
        fs::create_symlink(target, root / devicePath.substr(1));
    }

    testsupport::TempFolder tmp;
    fs::path root;
    NSFileManager fm;
};

TEST_F(NSFileManagerTest, ExistenceFollowsLinksInsideTheRootOnly) {
    write("/User/Media/a.mp3", "x");
    fs::create_directories(root / "Applications/A.app");
    // To the host this target means its own /Applications; the manager must look it up under the
    // device root instead.
    link("/Applications/A.app", "/User/toApp");
    link("/User/Media/a.mp3", "/User/toFile");
    link("missing", "/User/broken");
    // The link lies in private/var/mobile, so four steps up lead to the temporary folder. On the
    // host it reaches the real secret file, but the manager must report nothing there.
    link("../../../../outside/secret", "/User/escape");
    // An absolute host path is read as a device path, and the root holds no such file.
    link(tmp.path().string() + "/outside/secret", "/User/hostAbsolute");
    // The three spellings of Media must agree. A path without a leading slash and an empty path
    // don't exist, whatever the tree holds.
    const struct { const char* path; bool exists, folder; } cases[] = {
        {"/private/var/mobile/Media/a.mp3", true, false},
        {"/var/mobile/Media/a.mp3", true, false},
        {"/User/Media", true, true},
        {"/User/toApp", true, true},
        {"/User/toFile", true, false},
        {"/User/broken", false, false},
        {"/User/escape", false, false},
        {"/User/hostAbsolute", false, false},
        {"/../../outside/secret", false, false},
        {"User/Media", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        bool folder = !c.folder;  // always written
        EXPECT_EQ(fm.fileExistsAtPathIsDirectory(c.path, &folder), c.exists) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(fm.fileExistsAtPath(c.path), c.exists) << c.path;
        EXPECT_EQ(fm.isReadableFileAtPath(c.path), c.exists) << c.path;
    }
    EXPECT_TRUE(fm.isWritableFileAtPath("/User/Media/a.mp3"));
    EXPECT_FALSE(fm.isWritableFileAtPath("/User/Media/none"));
    EXPECT_EQ(NSFileManager::defaultManager(), NSFileManager::defaultManager());
}

TEST_F(NSFileManagerTest, CreateDirectory) {
    std::optional<NSError> error;
    // Both Library and a are missing, and without intermediates the call must not make them.
    EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/User/Library/a/b", false, nullptr, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFileNoSuchFileError);
    EXPECT_EQ(error->domain, NSCocoaErrorDomain);

    // The mode is checked on the intermediate folder a, not on b: the attributes apply to the
    // parents made along the way too.
    PlistValue::Dictionary attrs{{NSFilePosixPermissions, 0700}};
    EXPECT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/User/Library/a/b", true, &attrs, nullptr));
    EXPECT_TRUE(fs::is_directory(root / "private/var/mobile/Library/a/b"));
    struct stat st {};
    ASSERT_EQ(::stat((root / "private/var/mobile/Library/a").c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An existing folder is fine only with intermediates; an existing file never.
    EXPECT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/var/mobile/Library/a", true, nullptr, nullptr));
    // Cleared so that the code checked next can only come from this call and not from the first
    // failure.
    error.reset();
    EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/var/mobile/Library/a", false, nullptr, &error));
    EXPECT_EQ(error->code, NSFileWriteFileExistsError);
    write("/User/file", "x");
    EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/User/file", true, nullptr, nullptr));
    // A file in the middle of the path stops the creation even with intermediates.
    EXPECT_FALSE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/User/file/sub", true, nullptr, nullptr));

    // ".." and links never create anything outside.
    EXPECT_TRUE(fm.createDirectoryAtPathWithIntermediateDirectoriesAttributesError("/../../made", true, nullptr, nullptr));
    EXPECT_TRUE(fs::is_directory(root / "made"));
    EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "made"));

    // The qualified name matters: a plain mkdir could pick the POSIX call, which would take the
    // path as a host path. The results follow that call, with 0 for success and -1 for an existing
    // folder or a missing parent.
    EXPECT_EQ(foundation::mkdir("/User/one", 0755), 0);
    EXPECT_EQ(foundation::mkdir("/User/one", 0755), -1);
    EXPECT_EQ(foundation::mkdir("/User/no/two", 0755), -1);
    EXPECT_TRUE(fs::is_directory(root / "private/var/mobile/one"));
}

TEST_F(NSFileManagerTest, FileContentsAndAtomicReplacement) {
    write("/User/Media/t.txt", "first");
    // Another spelling of the same file, so this write replaces the first one.
    write("/var/mobile/Media/t.txt", "second");
    EXPECT_EQ(read("/private/var/mobile/Media/t.txt"), "second");
    // No temporary file is left beside it.
    EXPECT_EQ(fm.contentsOfDirectoryAtPathError("/User/Media", nullptr), std::vector<std::string>{"t.txt"});
    // Null contents make an empty file rather than an error.
    EXPECT_TRUE(fm.createFileAtPathContentsAttributes("/User/empty", nullptr, nullptr));
    EXPECT_EQ(read("/User/empty"), "");
    EXPECT_FALSE(fm.createFileAtPathContentsAttributes("/User/nofolder/x", nullptr, nullptr));
    // An existing folder is not replaced by a file.
    EXPECT_FALSE(fm.createFileAtPathContentsAttributes("/User/Media", nullptr, nullptr));
    EXPECT_EQ(read("/User/Media"), "<none>");
    EXPECT_EQ(read("/User/missing"), "<none>");

    const NSData bytes{0, 1, 2, 255};
    EXPECT_TRUE(writeToFileAtomically(bytes, "/User/b.bin", true));
    EXPECT_EQ(dataWithContentsOfFile("/User/b.bin"), bytes);
    // One byte goes over four without the atomic step, so the old tail 1, 2, 255 must be cut off.
    EXPECT_TRUE(writeToFileAtomically(NSData{7}, "/User/b.bin", false));
    EXPECT_EQ(dataWithContentsOfMappedFile("/var/mobile/b.bin"), NSData{7});
    std::optional<NSError> error;
    EXPECT_FALSE(writeToFileOptionsError(bytes, "/User/no/b.bin", NSDataWritingOptions::Atomic, &error));
    ASSERT_TRUE(error);
    // The error names the path as the caller wrote it, not a resolved or host path.
    EXPECT_EQ(error->userInfo.at(NSFilePathErrorKey), PlistValue("/User/no/b.bin"));
}

TEST_F(NSFileManagerTest, RemoveActsOnTheItemItself) {
    write("/User/Media/keep.mp3", "k");
    link("/User/Media/keep.mp3", "/User/alias");
    link("../../../../outside", "/User/escape");
    fs::create_directories(root / "private/var/mobile/tree/sub");
    write("/User/tree/sub/f", "f");
    link("/User/Media", "/User/tree/linkToMedia");

    EXPECT_TRUE(fm.removeItemAtPathError("/User/alias", nullptr));
    EXPECT_TRUE(fm.fileExistsAtPath("/User/Media/keep.mp3"));
    // The tree is removed under another spelling than the one it was built with, and it isn't
    // empty, so the removal must work recursively.
    EXPECT_TRUE(fm.removeItemAtPathError("/var/mobile/tree", nullptr));
    EXPECT_FALSE(fm.fileExistsAtPath("/User/tree"));
    EXPECT_TRUE(fm.fileExistsAtPath("/User/Media/keep.mp3"));  // not through the link inside

    std::optional<NSError> error;
    EXPECT_FALSE(fm.removeItemAtPathError("/User/escape/secret", &error));  // resolves inside: missing
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFileNoSuchFileError);
    EXPECT_NE(error->description().find("NSCocoaErrorDomain Code=4"), std::string::npos);
    EXPECT_FALSE(fm.removeItemAtPathError("/", nullptr));
    // "/.." names the root again, so it is refused just like "/".
    EXPECT_FALSE(fm.removeItemAtPathError("/..", nullptr));
    EXPECT_TRUE(fs::exists(root / "private"));
}

TEST_F(NSFileManagerTest, HardLinkCopyAndMove) {
    write("/User/Media/song.m4a", "audio");
    link("/User/Media/song.m4a", "/User/songLink");
    std::optional<NSError> error;
    // The source is a symbolic link, but the new name must join the file behind it. That is why
    // the type below is regular and the reference count is 2, for song.m4a and copy.m4a.
    ASSERT_TRUE(fm.linkItemAtPathToPathError("/User/songLink", "/User/Media/copy.m4a", &error));
    auto attrs = fm.attributesOfItemAtPathError("/User/Media/copy.m4a", nullptr);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->at(NSFileReferenceCount).integerValue(), 2);
    EXPECT_EQ(attrs->at(NSFileType), PlistValue(NSFileTypeRegular));
    EXPECT_EQ(read("/User/Media/copy.m4a"), "audio");

    // An existing destination is refused, even though it is already the same file.
    EXPECT_FALSE(fm.linkItemAtPathToPathError("/User/Media/song.m4a", "/User/Media/copy.m4a", &error));
    EXPECT_EQ(error->code, NSFileWriteFileExistsError);
    EXPECT_FALSE(fm.linkItemAtPathToPathError("/User/Media/none", "/User/x", nullptr));
    // A folder can't be hard linked.
    EXPECT_FALSE(fm.linkItemAtPathToPathError("/User/Media", "/User/x", nullptr));

    fs::create_directories(root / "private/var/mobile/src/sub");
    write("/User/src/sub/f", "f");
    // The copy must keep the text "sub" as it stands. In /User/dst it then points to
    // /User/dst/sub, so the copied link reads the copied file.
    link("sub", "/User/src/rel");
    ASSERT_TRUE(fm.copyItemAtPathToPathError("/User/src", "/User/dst", nullptr));
    EXPECT_EQ(read("/User/dst/sub/f"), "f");
    EXPECT_EQ(fm.destinationOfSymbolicLinkAtPathError("/User/dst/rel", nullptr), "sub");
    EXPECT_EQ(read("/User/dst/rel/f"), "f");
    EXPECT_FALSE(fm.copyItemAtPathToPathError("/User/src", "/User/dst", nullptr));
    // A folder can't be copied into its own sub-folder, as the copy would become part of what is
    // being copied.
    EXPECT_FALSE(fm.copyItemAtPathToPathError("/User/src", "/User/src/sub/inner", nullptr));
    // Copying a link gives a second link with the same text, whereas linking above went through to
    // the file.
    ASSERT_TRUE(fm.copyItemAtPathToPathError("/User/songLink", "/User/songLink2", nullptr));
    EXPECT_EQ(fm.destinationOfSymbolicLinkAtPathError("/User/songLink2", nullptr), "/User/Media/song.m4a");

    ASSERT_TRUE(fm.moveItemAtPathToPathError("/User/dst", "/User/moved", nullptr));
    EXPECT_FALSE(fm.fileExistsAtPath("/User/dst"));
    EXPECT_EQ(read("/User/moved/sub/f"), "f");
    // A move onto an existing folder fails; it neither replaces the folder nor moves into it.
    EXPECT_FALSE(fm.moveItemAtPathToPathError("/User/moved", "/User/src", &error));
    EXPECT_EQ(error->code, NSFileWriteFileExistsError);
    EXPECT_FALSE(fm.moveItemAtPathToPathError("/User/none", "/User/x", nullptr));
}

TEST_F(NSFileManagerTest, ListingAndLinkFacts) {
    write("/User/Media/b", "");
    write("/User/Media/.hidden", "");
    write("/User/Media/A", "12345");
    link("b", "/User/Media/c");
    link("/User/Media", "/User/mediaLink");
    // Names come in byte order, with '.' before capitals and capitals before small letters. Hidden
    // files are listed, "." and ".." are not.
    const std::vector<std::string> want{".hidden", "A", "b", "c"};
    // A link given as the folder itself is followed.
    EXPECT_EQ(fm.contentsOfDirectoryAtPathError("/User/mediaLink", nullptr), want);
    std::optional<NSError> error;
    EXPECT_FALSE(fm.contentsOfDirectoryAtPathError("/User/none", &error));
    // Listing a missing folder reports the read variant of the code; removal and folder creation
    // report NSFileNoSuchFileError.
    EXPECT_EQ(error->code, NSFileReadNoSuchFileError);
    EXPECT_FALSE(fm.contentsOfDirectoryAtPathError("/User/Media/A", nullptr));

    // The link's own attributes and stored text; the target's through the target.
    auto linkAttrs = fm.attributesOfItemAtPathError("/User/mediaLink", nullptr);
    ASSERT_TRUE(linkAttrs);
    EXPECT_EQ(linkAttrs->at(NSFileType), PlistValue(NSFileTypeSymbolicLink));
    EXPECT_EQ(fm.destinationOfSymbolicLinkAtPathError("/User/mediaLink", nullptr), "/User/Media");
    EXPECT_FALSE(fm.destinationOfSymbolicLinkAtPathError("/User/Media/A", nullptr));
    // "/var" itself is a link; "/var/" names its target.
    EXPECT_EQ(fm.destinationOfSymbolicLinkAtPathError("/var", nullptr), "private/var");

    // Date values count from 978307200 seconds after the Unix epoch, so the file time 978307300
    // must read back as 100. The two entries are the access and the modification time.
    struct timespec times[2] = {{978307200 + 100, 0}, {978307200 + 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root / "private/var/mobile/Media/A").c_str(), times, 0), 0);
    auto attrs = fm.attributesOfItemAtPathError("/User/Media/A", nullptr);
    ASSERT_TRUE(attrs);
    EXPECT_EQ(attrs->at(NSFileSize).integerValue(), 5);
    EXPECT_EQ(attrs->at(NSFileModificationDate), PlistValue(PlistValue::Date{100}));
    EXPECT_EQ(fm.attributesOfItemAtPathError("/User/Media", nullptr)->at(NSFileType), PlistValue(NSFileTypeDirectory));
    EXPECT_FALSE(fm.attributesOfItemAtPathError("/User/none", &error));
}

TEST_F(NSFileManagerTest, EnumeratorWalksTreeButNotLinkedFolders) {
    fs::create_directories(root / "private/var/mobile/App/Sounds/deep");
    fs::create_directories(root / "private/var/mobile/App/Skip/inner");
    fs::create_directories(root / "private/var/mobile/Other");
    write("/User/App/Sounds/a.mp3", "");
    write("/User/App/Sounds/deep/b.mp3", "");
    write("/User/App/Skip/inner/x", "");
    write("/User/App/top", "");
    write("/User/Other/o.mp3", "");
    link("/User/Other", "/User/App/Linked");
    // A link to a link: neither may be entered, or o.mp3 would turn up under /User/App.
    link("Linked", "/User/App/loop");

    auto e = fm.enumeratorAtPath("/var/mobile/App");
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    std::map<std::string, std::string> types;  // what the walk saw of each entry: a link stays a link
    // The attributes and skipDescendants refer to the entry returned last, so both must be used
    // before the next nextObject.
    while (auto rel = e->nextObject()) {
        seen.push_back(*rel);
        auto attributes = e->fileAttributes();
        if (auto* t = attributes[foundation::NSFileType].asString()) types[*rel] = *t;
        if (*rel == "Skip") e->skipDescendants();
    }
    // Each folder comes before its contents, and siblings stand in byte order, which puts "loop"
    // and "top" after "Sounds". "Skip/inner" is missing because of skipDescendants, and
    // "Linked/o.mp3" because links aren't entered.
    const std::vector<std::string> want{"Linked", "Skip", "Sounds", "Sounds/a.mp3", "Sounds/deep",
                                        "Sounds/deep/b.mp3", "loop", "top"};
    EXPECT_EQ(seen, want);
    // The end is stable: asking again still gives nothing, and no attributes of the last entry
    // linger.
    EXPECT_FALSE(e->nextObject());
    EXPECT_TRUE(e->fileAttributes().empty());
    EXPECT_EQ(types["Linked"], foundation::NSFileTypeSymbolicLink);
    EXPECT_EQ(types["loop"], foundation::NSFileTypeSymbolicLink);
    EXPECT_EQ(types["Sounds"], foundation::NSFileTypeDirectory);
    EXPECT_EQ(types["Sounds/deep/b.mp3"], foundation::NSFileTypeRegular);

    // skipDescendants after a file does nothing to the next folder.
    auto e2 = fm.enumeratorAtPath("/User/App/Sounds");
    ASSERT_TRUE(e2);
    EXPECT_EQ(e2->nextObject(), "a.mp3");
    e2->skipDescendants();
    EXPECT_EQ(e2->nextObject(), "deep");
    EXPECT_EQ(e2->nextObject(), "deep/b.mp3");

    EXPECT_TRUE(fm.enumeratorAtPath("/User/App/Linked"));  // the start folder's own link is followed
    // A start path that is a file gives no enumerator, and neither does a missing one.
    EXPECT_FALSE(fm.enumeratorAtPath("/User/App/top"));
    EXPECT_FALSE(fm.enumeratorAtPath("/User/none"));
}

// A folder of more names than one batch holds: every entry comes once, each batch in byte order, the
// walk goes into a sub-folder met in a batch and then on with the rest of the large folder.
TEST_F(NSFileManagerTest, EnumeratorReadsALargeFolderInBatches) {
    const std::size_t batch = NSDirectoryEnumerator::kNamesPerBatch;
    const fs::path big = root / "private/var/mobile/Big";
    fs::create_directories(big / "sub");
    std::ofstream(big / "sub/inner") << "";
    std::set<std::string> made{"sub", "sub/inner"};
    // With "sub" the folder has 2 * batch + 6 entries: two full batches and a last one of six.
    for (std::size_t i = 0; i < 2 * batch + 5; ++i) {
        // Spreads the names so that creation order isn't byte order: 0, 1 and 13 give n0, n7919
        // and n2944. As 100003 is prime, names don't repeat while the index stays below it.
        const std::string name = "n" + std::to_string(i * 7919 % 100003);
        const int fd = ::open((big / name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        made.insert(name);
    }
    auto e = fm.enumeratorAtPath("/var/mobile/Big");
    ASSERT_TRUE(e);
    std::vector<std::string> seen;
    while (auto rel = e->nextObject()) seen.push_back(*rel);
    // A set swallows duplicates, so it shows that no name is missing or invented; the size check
    // after it finds repeats.
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), made);
    EXPECT_EQ(seen.size(), made.size()) << "an entry came twice";
    const auto sub = std::find(seen.begin(), seen.end(), "sub");
    ASSERT_NE(sub, seen.end());
    // The sub-folder's contents must follow it at once, before the remaining names of the same
    // batch.
    EXPECT_EQ(*std::next(sub), "sub/inner");
    // Without the sub-folder's entry, three runs in byte order: two full batches and the rest.
    seen.erase(std::next(sub));
    for (std::size_t start = 0; start < seen.size(); start += batch) {
        // The last run is shorter than a batch, so its end is clamped to the size of the list.
        const auto end = seen.begin() + static_cast<std::ptrdiff_t>(std::min(seen.size(), start + batch));
        // Order holds just within a run; a later batch may begin with a smaller name than the one
        // before it ended with.
        EXPECT_TRUE(std::is_sorted(seen.begin() + static_cast<std::ptrdiff_t>(start), end)) << "batch at " << start;
    }
}

TEST_F(NSFileManagerTest, UserFolders) {
    const std::string t = NSTemporaryDirectory();
    // The temporary folder ends in a slash, unlike the home folder below, so appending "/x" gives
    // two in a row.
    EXPECT_EQ(t, "/private/var/mobile/tmp/");
    EXPECT_EQ(NSHomeDirectory(), "/var/mobile");
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory::NSLibraryDirectory,
                                                  NSSearchPathDomainMask::NSUserDomainMask, true),
              std::vector<std::string>{"/var/mobile/Library"});
    // Without tilde expansion the result keeps "~" in place of /var/mobile.
    EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory::NSCachesDirectory,
                                                  NSSearchPathDomainMask::NSUserDomainMask, false),
              std::vector<std::string>{"~/Library/Caches"});
    // Two slashes after the temporary folder (as "%@/files/" gives) name the same place.
    EXPECT_EQ(foundation::mkdir(t + "/x", 0755), -1);  // no tmp folder in this bare root
    fs::create_directories(root / "private/var/mobile/tmp");
    EXPECT_EQ(foundation::mkdir(t + "/x", 0755), 0);
    EXPECT_TRUE(fm.fileExistsAtPath("/User/tmp/x"));
}

}  // namespace
