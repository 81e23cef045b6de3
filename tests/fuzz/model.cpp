// The model resource loader: the model source format and the compiled model. The input's first byte
// picks the form of the rest: a model source text; a compiled model file (a property list); or a
// compiled versioned model folder, the rest cut at the first "\n--\n" into its VersionInfo.plist and
// its one version file "V.mom".
// Checked: a source that parses gives a property list the loader takes, and that list written and read
// back gives the same model (same version hash); whatever model loads can carry a store: one is made
// for it, a record of every concrete entity inserted, saved and fetched back, or an error told.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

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
#include "foundation/PropertyList.h"

namespace fs = std::filesystem;
using foundation::PlistValue;

namespace {

void carryStore(const std::shared_ptr<coredata::NSManagedObjectModel>& model) {
    const fs::path folder = fuzzsupport::deviceRoot() / "store";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(model);
    std::optional<foundation::NSError> error;
    if (!c->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt,
                                                                   foundation::NSURL::fileURLWithPath("/store/M.sqldata"), {}, &error)) {
        FUZZ_CHECK(error);
        return;
    }
    auto ctx = coredata::NSManagedObjectContext::init();
    ctx->setPersistentStoreCoordinator(c);
    std::size_t concrete = 0;
    for (const auto& e : model->entities()) {
        if (e->isAbstract()) continue;
        ++concrete;
        coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(e->name(), ctx);
    }
    error.reset();
    if (!ctx->save(&error)) {
        FUZZ_CHECK(error);
        return;
    }
    ctx->reset();
    std::size_t fetched = 0;
    for (const auto& e : model->entities()) {
        if (e->superentity()) continue;  // a root's fetch holds its sub-entities' records
        auto request = coredata::NSFetchRequest::init();
        request->setEntity(e.get());
        error.reset();
        auto list = ctx->executeFetchRequestError(*request, &error);
        FUZZ_CHECK(list);
        for (auto o : *list)
            for (const auto* p : o->entity().properties()) (void)o->valueForKey(p->name());
        fetched += list->count();
    }
    FUZZ_CHECK(fetched == concrete);
}

void writeFile(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    fuzzsupport::deviceRoot();
    const std::string_view rest = fuzzsupport::asText(data + 1, size - 1);
    std::shared_ptr<coredata::NSManagedObjectModel> model;
    switch (data[0] % 3) {
        case 0: {
            std::string why;
            auto plist = coredata::parseModelSource(rest, "V", &why);
            if (!plist) {
                FUZZ_CHECK(!why.empty());
                return 0;
            }
            model = coredata::NSManagedObjectModel::modelWithPropertyList(*plist, &why);
            FUZZ_CHECK(model);
            auto bytes = foundation::serializePropertyList(*plist, foundation::PlistFormat::Xml);
            FUZZ_CHECK(bytes);
            auto back = foundation::parsePropertyList(*bytes);
            FUZZ_CHECK(back);
            auto again = coredata::NSManagedObjectModel::modelWithPropertyList(*back, &why);
            FUZZ_CHECK(again && again->versionHash() == model->versionHash());
            break;
        }
        case 1: {
            auto plist = foundation::parsePropertyList(std::span(data + 1, size - 1));
            if (!plist) return 0;
            model = coredata::NSManagedObjectModel::modelWithPropertyList(*plist);
            break;
        }
        default: {
            const std::size_t cut = rest.find("\n--\n");
            const fs::path momd = fuzzsupport::deviceRoot() / "M.momd";
            std::error_code ec;
            fs::remove_all(momd, ec);
            fs::create_directories(momd, ec);
            writeFile(momd / "VersionInfo.plist", rest.substr(0, cut));
            writeFile(momd / "V.mom", cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4));
            model = coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath("/M.momd"));
            break;
        }
    }
    if (model) carryStore(model);
    return 0;
}
