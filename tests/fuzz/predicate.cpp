// The predicate parser with arguments, on a small store of shelves and books. The input's first byte
// picks the entity fetched (shelves or books); the rest, cut at NUL bytes, is the format text and its
// arguments, each argument's first byte naming its kind: 's' string, 'i' integer, 'd' real, 'b'
// boolean, 'n' nil, 'o' a stored record (its index among every record), 'k' a key path (for %K).
// Checked: the parser raises nothing but its parse exception; what parses describes itself; in memory
// it raises at most the undefined-key exception; whenever both the store's SQL and the evaluation in
// memory answer, they select the same records, and the store's count agrees with its fetch.

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "FuzzDevice.h"
#include "FuzzInput.h"
#include "coredata/ModelSource.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "coredata/NSPredicate.h"
#include "foundation/NSException.h"
#include "foundation/NSURL.h"

using coredata::NSEntityDescription;
using coredata::Value;

namespace {

constexpr const char* kModel = R"(
entity Shelf
  attribute title string
  attribute code integer32
  attribute weight double
  attribute open boolean
  relationship books to-many Book inverse shelf
entity Book
  attribute name string
  attribute pages integer16
  relationship shelf to-one Shelf inverse books
)";

struct Store {
    std::shared_ptr<coredata::NSPersistentStoreCoordinator> coordinator;
    coredata::ObjectVector records;  // shelves then books, as saved
};

std::shared_ptr<coredata::NSManagedObjectContext> contextOf(const Store& s) {
    auto ctx = coredata::NSManagedObjectContext::init();
    ctx->setPersistentStoreCoordinator(s.coordinator);
    return ctx;
}

const Store& store() {
    static const Store s = [] {
        fuzzsupport::deviceRoot();
        std::string why;
        auto plist = coredata::parseModelSource(kModel, "Shelves", &why);
        if (!plist) std::abort();
        std::shared_ptr<const coredata::NSManagedObjectModel> model = coredata::NSManagedObjectModel::modelWithPropertyList(*plist);
        Store out;
        out.coordinator = std::make_shared<coredata::NSPersistentStoreCoordinator>(model);
        fuzzsupport::writeDeviceFile("/store/.keep", nullptr, 0);
        std::optional<foundation::NSError> error;
        if (!out.coordinator->addPersistentStoreWithTypeConfigurationURLOptionsError(
                coredata::NSSQLiteStoreType, std::nullopt, foundation::NSURL::fileURLWithPath("/store/Shelves.sqldata"), {}, &error))
            std::abort();
        auto ctx = contextOf(out);
        struct ShelfRow {
            Value title, code, weight, open;
            int books;
        };
        // Case, accents, an empty and a missing title, numbers on both sides of zero, a title that reads
        // as a number.
        const ShelfRow shelves[] = {
            {"Alpha", 1, 1.5, true, 2}, {"alpha", -2, 0.0, false, 0}, {Value(), 3, Value(), Value(), 1},
            {"", 0, -7.25, true, 0},     {"Ébène", 40000, 2.0, false, 3}, {"10", 10, 10.0, true, 1},
            {"a'b\"c%", Value(), 1e300, Value(), 0}};
        const Value bookNames[] = {"Zeta", "zeta", Value(), "", "é", "ALPHA", "12"};
        int book = 0;
        for (const auto& r : shelves) {
            auto s = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Shelf", ctx);
            s->setValueForKey(r.title, "title");
            s->setValueForKey(r.code, "code");
            s->setValueForKey(r.weight, "weight");
            s->setValueForKey(r.open, "open");
            out.records.push_back(s);
            for (int i = 0; i < r.books; ++i, ++book) {
                auto b = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Book", ctx);
                b->setValueForKey(bookNames[book % 7], "name");
                b->setValueForKey(book % 3 == 2 ? Value() : Value(book * 7 - 10), "pages");
                b->setValueForKey(s, "shelf");
            }
        }
        // A book on no shelf.
        NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("Book", ctx)->setValueForKey("Lone", "name");
        if (!ctx->save(&error)) std::abort();
        for (const char* entity : {"Book"}) {
            auto request = coredata::NSFetchRequest::init();
            request->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(entity, ctx));
            auto all = ctx->executeFetchRequestError(*request, &error);
            if (!all) std::abort();
            for (auto o : *all) out.records.push_back(o);
        }
        return out;
    }();
    return s;
}

std::int64_t keyOf(const coredata::NSManagedObject& o) { return o.objectID()->primaryKey(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 512) return 0;
    const Store& s = store();
    auto ctx = contextOf(s);
    const char* entityName = (data[0] & 1) ? "Book" : "Shelf";
    auto parts = fuzzsupport::splitParts(fuzzsupport::asText(data + 1, size - 1), std::string_view("\0", 1));
    std::vector<Value> arguments;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view p = parts[i];
        const char kind = p.empty() ? 'n' : p[0];
        std::string rest(p.empty() ? p : p.substr(1));
        switch (kind) {
            case 's': arguments.emplace_back(rest); break;
            case 'k': arguments.emplace_back(rest); break;
            case 'i': arguments.emplace_back(static_cast<long long>(std::strtoll(rest.c_str(), nullptr, 10))); break;
            case 'd': arguments.emplace_back(std::strtod(rest.c_str(), nullptr)); break;
            case 'b': arguments.emplace_back(!rest.empty() && rest[0] != '0'); break;
            case 'o': {
                // The shared record, as it stands in the other context: a comparison by identity.
                const std::size_t at = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]) % s.records.size();
                arguments.emplace_back(s.records[at]);
                break;
            }
            default: arguments.emplace_back(); break;
        }
    }

    std::shared_ptr<coredata::NSPredicate> predicate;
    try {
        predicate = coredata::NSPredicate::predicateWithFormat(parts[0], arguments);
    } catch (const foundation::NSException& e) {
        FUZZ_CHECK(e.name() == "NSInvalidArgumentException");
        return 0;
    }
    FUZZ_CHECK(predicate);
    (void)predicate->predicateFormat();

    auto everything = coredata::NSFetchRequest::init();
    everything->setEntity(NSEntityDescription::entityForNameInManagedObjectContext(entityName, ctx));
    std::optional<foundation::NSError> error;
    auto all = ctx->executeFetchRequestError(*everything, &error);
    FUZZ_CHECK(all);

    std::set<std::int64_t> inMemory;
    bool evaluated = true;
    try {
        for (auto o : *all)
            if (predicate->evaluateWithObject(*o)) inMemory.insert(keyOf(*o));
    } catch (const foundation::NSException& e) {
        FUZZ_CHECK(e.name() == foundation::NSUndefinedKeyException);
        evaluated = false;
    }

    auto request = coredata::NSFetchRequest::init();
    request->setEntity(everything->entity());
    request->setPredicate(predicate);
    error.reset();
    auto bySQL = ctx->executeFetchRequestError(*request, &error);
    FUZZ_CHECK(bySQL || error);
    if (!bySQL) return 0;
    std::set<std::int64_t> selected;
    for (auto o : *bySQL) selected.insert(keyOf(*o));
    FUZZ_CHECK(selected.size() == bySQL->count());
    auto counted = ctx->countForFetchRequestError(*request, &error);
    FUZZ_CHECK(counted && *counted == selected.size());
    if (evaluated) {
        if (selected != inMemory) {
            std::fprintf(stderr, "predicate: %s\nSQL selects %zu, memory %zu\n", predicate->predicateFormat().c_str(),
                         selected.size(), inMemory.size());
        }
        FUZZ_CHECK(selected == inMemory);
    }
    return 0;
}
