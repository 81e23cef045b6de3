// Opening a damaged file cache store. Two small stores are made once with the engine's cache model: one
// of its first version (which opening migrates) and one of the current version. The input's first byte
// picks the store, whether it is cut short and which side file (rollback journal, write-ahead log or
// its index) is laid beside it; the second byte how many damage records follow (three bytes each: an
// offset and a byte written there; the first record's offset is where a cut store ends); the rest is
// the side file's contents.
// Checked: opening succeeds, or fails with an error and leaves the store file byte for byte as it was;
// what opens can be read whole (every record, value and relationship) and saved to.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "coredata/ModelSource.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSException.h"
#include "foundation/NSURL.h"

namespace fs = std::filesystem;
using coredata::NSEntityDescription;

namespace {

constexpr const char* kStore = "/Caches/cache/DelvoDataModel.sqlite";

std::vector<char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& p, const char* data, std::size_t n) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(n));
}

std::shared_ptr<coredata::NSManagedObjectModel> compiled(const fs::path& source, const std::string& current) {
    const fs::path root = fuzzsupport::deviceRoot();
    const fs::path src = root / ("src-" + current + ".datamodel");
    std::error_code ec;
    fs::create_directories(src, ec);
    for (const auto& e : fs::directory_iterator(source))
        if (e.path().extension() == ".model" && e.path().stem().string() <= current) fs::copy_file(e.path(), src / e.path().filename(), fs::copy_options::overwrite_existing);
    writeAll(src / "current-version", current.data(), current.size());
    std::string why;
    const std::string momd = "/" + current + ".momd";
    if (!coredata::compileModelSource(src, root / momd.substr(1), &why)) {
        std::fprintf(stderr, "store_open: %s\n", why.c_str());
        std::abort();
    }
    return coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath(momd));
}

std::shared_ptr<coredata::NSPersistentStoreCoordinator> open(const std::shared_ptr<coredata::NSManagedObjectModel>& model,
                                                             std::optional<foundation::NSError>* error) {
    auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(model);
    foundation::PlistValue::Dictionary options{{coredata::NSMigratePersistentStoresAutomaticallyOption, true},
                                               {coredata::NSInferMappingModelAutomaticallyOption, true}};
    if (!c->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt,
                                                                   foundation::NSURL::fileURLWithPath(kStore), options, error))
        return nullptr;
    return c;
}

fs::path storeHost() { return fuzzsupport::deviceRoot() / std::string(kStore).substr(1); }

void clearStoreFolder() {
    std::error_code ec;
    fs::remove_all(storeHost().parent_path(), ec);
    fs::create_directories(storeHost().parent_path(), ec);
}

// A store of model with a few apps and files, its bytes.
std::vector<char> makeStore(const std::shared_ptr<coredata::NSManagedObjectModel>& model) {
    clearStoreFolder();
    std::optional<foundation::NSError> error;
    auto c = open(model, &error);
    if (!c) std::abort();
    auto ctx = coredata::NSManagedObjectContext::init();
    ctx->setPersistentStoreCoordinator(c);
    for (int a = 0; a < 3; ++a) {
        auto app = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
        app->setValueForKey("App " + std::to_string(a), "appName");
        app->setValueForKey("net.example.app" + std::to_string(a), "bundleID");
        for (int f = 0; f < 4; ++f) {
            auto file = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioFile", ctx);
            file->setValueForKey("Song " + std::to_string(f) + ".mp3", "fileName");
            file->setValueForKey("Documents/Song " + std::to_string(f) + ".mp3", "fileRelativePath");
            file->setValueForKey(app, "delvoApp");
        }
    }
    auto queued = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("QueuedAudioFile", ctx);
    queued->setValueForKey("Queued.m4a", "fileName");
    queued->setValueForKey("/var/mobile/Queued.m4a", "filePath");
    if (!ctx->save(&error)) std::abort();
    ctx.reset();
    c.reset();
    return readAll(storeHost());
}

struct Setup {
    std::shared_ptr<coredata::NSManagedObjectModel> current;
    std::vector<char> stores[2];  // first version, current version
};

const Setup& setup() {
    static const Setup s = [] {
        Setup out;
        const fs::path source = LUMARC_CACHE_MODEL_SOURCE;
        auto first = compiled(source, "DelvoDataModel1");
        out.current = compiled(source, "DelvoDataModel2");
        if (!first || !out.current) std::abort();
        out.stores[0] = makeStore(first);
        out.stores[1] = makeStore(out.current);
        return out;
    }();
    return s;
}

// Reads every record of the store with every value and relationship, then saves a new record.
void readWholeAndSave(const std::shared_ptr<coredata::NSPersistentStoreCoordinator>& c) {
    auto ctx = coredata::NSManagedObjectContext::init();
    ctx->setPersistentStoreCoordinator(c);
    for (const char* entity : {"AudioApp", "GenericAudioFile", "ID3Tag"}) {
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(entity, ctx));
        std::optional<foundation::NSError> error;
        auto list = ctx->executeFetchRequestError(*request, &error);
        FUZZ_CHECK(list || error);
        if (!list) continue;
        for (auto o : *list) {
            for (const auto* p : o->entity().properties()) {
                try {
                    const coredata::Value v = o->valueForKey(p->name());
                    for (const auto& member : v.objects()) (void)member->valueForKey("fileName");
                } catch (const foundation::NSException& e) {
                    // A record whose row went missing raises the platform's exception for a fault.
                    FUZZ_CHECK(e.name() == "NSObjectInaccessibleException");
                }
            }
        }
    }
    auto app = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("AudioApp", ctx);
    app->setValueForKey("New", "appName");
    std::optional<foundation::NSError> error;
    FUZZ_CHECK(ctx->save(&error) || error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 4096) return 0;
    const Setup& s = setup();
    fuzzsupport::ByteReader in(data, size);
    const std::uint8_t how = in.byte();
    std::vector<char> bytes = s.stores[how & 1];
    const std::size_t records = in.byte() % 32;
    bool first = true;
    for (std::size_t i = 0; i < records && in.remaining() >= 3; ++i) {
        if (bytes.empty()) break;
        const std::size_t at = in.value<std::uint16_t>() % bytes.size();
        const auto value = static_cast<char>(in.byte());
        if (first && (how & 2)) bytes.resize(at);
        else if (at < bytes.size()) bytes[at] = value;
        first = false;
    }
    clearStoreFolder();
    writeAll(storeHost(), bytes.data(), bytes.size());
    static const char* const kSides[] = {nullptr, "-journal", "-wal", "-shm"};
    if (const char* side = kSides[(how >> 2) & 3]) {
        std::vector<char> tail(in.remaining());
        for (char& c : tail) c = static_cast<char>(in.byte());
        fs::path p = storeHost();
        p += side;
        writeAll(p, tail.data(), tail.size());
    }
    const std::vector<char> before = readAll(storeHost());

    std::optional<foundation::NSError> error;
    auto c = open(s.current, &error);
    if (!c) {
        FUZZ_CHECK(error);
        FUZZ_CHECK(readAll(storeHost()) == before);
        return 0;
    }
    readWholeAndSave(c);
    return 0;
}
