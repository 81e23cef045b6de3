/*
 * Gives Core Data tests a temporary device root with the model's source text in it, and helpers
 * that build the stack over it from the bottom up. model() compiles and loads the current version,
 * coordinator() puts an SQLite store under it, context() attaches to that coordinator and insert()
 * creates an object in the context. The helpers share the files in folder_, so coordinators made
 * one after another in a test open the same store. A test can thus write a store under version 1,
 * call setCurrentVersion and open it again under version 2, the version SetUp selects.
 */
#pragma once
// A small model in two versions, compiled into a temporary device root, and a store over it.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "coredata/ModelSource.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "dispatch/TestMainLoop.h"
#include "foundation/DeviceRoot.h"
#include "foundation/NSURL.h"
#include "support/TempFolder.h"

namespace coredatatest {

// Version 1: what an older build wrote.
inline const char* kModelV1 = R"(
entity Shelf
  attribute title string
  attribute shelfCode integer16
  attribute colour string
  relationship books to-many Book inverse shelf delete cascade
entity Item abstract
  attribute name string
  relationship shelf to-one Shelf inverse books
entity Book parent Item
  attribute pages integer32 default 0
entity Leaflet parent Item
  attribute sheets integer16
)";

// Version 2: colour removed; rank, a required attribute with a default, and Tag added; shelfCode
// widened; pages indexed.
inline const char* kModelV2 = R"(
entity Shelf
  attribute title string indexed localizedCaseInsensitiveCompare:
  attribute shelfCode integer64
  attribute rank integer32 required default 5
  attribute open boolean default YES
  relationship books to-many Book inverse shelf delete cascade
entity Item abstract
  attribute name string
  relationship shelf to-one Shelf inverse books
  relationship tag to-one Tag inverse item delete cascade
entity Book parent Item
  attribute pages integer32 default 0
entity Leaflet parent Item
  attribute sheets integer16
entity Tag
  attribute label string
  relationship item to-one Item inverse tag
)";

class CoreDataFixture : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::DeviceRoot::setCurrent(folder_.path());
        // An ofstream does not create folders, so these have to exist before writeSource runs, or
        // the files would be missing without an error.
        std::filesystem::create_directories(folder_.path() / "src/Shelves.datamodel");
        std::filesystem::create_directories(folder_.path() / "store");
        writeSource("Shelves1", kModelV1);
        writeSource("Shelves2", kModelV2);
        setCurrentVersion("Shelves2");
    }
    // Runs before folder_ is destroyed, so the current root is cleared while its folder still
    // exists.
    void TearDown() override { foundation::DeviceRoot::clearCurrent(); }

    void writeSource(const std::string& version, const std::string& text) {
        std::ofstream(folder_.path() / "src/Shelves.datamodel" / (version + ".model")) << text;
    }
    void setCurrentVersion(const std::string& version) {
        std::ofstream(folder_.path() / "src/Shelves.datamodel/current-version") << version << "\n";
    }
    // The compiled model (device path "/Shelves.momd").
    std::shared_ptr<coredata::NSManagedObjectModel> model() {
        std::string why;
        // Compiles on every call, so a change of version takes effect with the next one. The
        // compiler gets host paths, the loader the device path /Shelves.momd, which is
        // Shelves.momd inside folder_. EXPECT is used because ASSERT needs a function returning
        // void.
        EXPECT_TRUE(coredata::compileModelSource(folder_.path() / "src/Shelves.datamodel", folder_.path() / "Shelves.momd", &why)) << why;
        return coredata::NSManagedObjectModel::initWithContentsOfURL(foundation::NSURL::fileURLWithPath("/Shelves.momd"));
    }
    std::shared_ptr<foundation::NSURL> storeURL() const { return foundation::NSURL::fileURLWithPath("/store/Shelves.sqldata"); }
    // The same file as storeURL(), seen from the host; the two have to change together.
    std::filesystem::path storeHostPath() const { return folder_.path() / "store/Shelves.sqldata"; }

    // Gives null when the model does not load or the store cannot be added, but fills error only
    // in the second case.
    std::shared_ptr<coredata::NSPersistentStoreCoordinator> coordinator(std::optional<foundation::NSError>* error = nullptr) {
        auto m = model();
        if (!m) return nullptr;
        auto c = std::make_shared<coredata::NSPersistentStoreCoordinator>(m);
        // Opening a version 1 store under version 2 takes both options: one allows the migration,
        // the other infers the mapping from the two models, as none is supplied here.
        foundation::PlistValue::Dictionary options{{coredata::NSMigratePersistentStoresAutomaticallyOption, true},
                                                   {coredata::NSInferMappingModelAutomaticallyOption, true}};
        std::optional<foundation::NSError> e;
        if (!c->addPersistentStoreWithTypeConfigurationURLOptionsError(coredata::NSSQLiteStoreType, std::nullopt, storeURL(), options, &e)) {
            if (error) *error = e;
            return nullptr;
        }
        return c;
    }
    static std::shared_ptr<coredata::NSManagedObjectContext> context(
        const std::shared_ptr<coredata::NSPersistentStoreCoordinator>& c,
        coredata::NSManagedObjectContextConcurrencyType type = coredata::NSManagedObjectContextConcurrencyType::Confinement) {
        auto ctx = coredata::NSManagedObjectContext::initWithConcurrencyType(type);
        ctx->setPersistentStoreCoordinator(c);
        return ctx;
    }
    static std::shared_ptr<coredata::NSManagedObject> insert(const std::shared_ptr<coredata::NSManagedObjectContext>& ctx,
                                                             const char* entity) {
        return coredata::NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(entity, ctx);
    }

    dispatch::TestMainLoop loop_;
    testsupport::TempFolder folder_;
};

}  // namespace coredatatest
