/*
 * Runs a fetch request and presents its result as sections over one flat list. performFetch() asks
 * the store directly when the context has no unsaved changes and otherwise goes through the
 * context, then builds sections_ and indexTitles_ from runs, pairs of a first row and a section
 * name. A section is only a start and a count within objects_, so index paths are translated by
 * adding or subtracting that start. Once a fetch has succeeded, contextDidChange() repeats it and
 * tells the delegate.
 */
#include "coredata/NSFetchedResultsController.h"

#include <algorithm>

#include "SqliteStore.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSException.h"
#include "foundation/NSString.h"
#include "KeyPath.h"

namespace coredata {

using foundation::NSError;

namespace {

std::string sectionName(const Value& v) {
    if (v.isNil()) return "";
    if (auto s = v.asString()) return *s;
    return v.description();
}

}  // namespace

// The section holds just a range and a plain pointer, so it may be used only while its controller
// lives and until the next performFetch() replaces the rows.
ObjectVector NSFetchedResultsSectionInfo::objects() const {
    ObjectVector out;
    for (std::size_t i = 0; i < count_; ++i) out.push_back(owner_->fetchedObjects().objectAtIndex(first_ + i));
    return out;
}

std::shared_ptr<NSFetchedResultsController>
NSFetchedResultsController::initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
    std::shared_ptr<NSFetchRequest> request, std::shared_ptr<NSManagedObjectContext> context,
    std::optional<std::string> sectionNameKeyPath, const std::optional<std::string>&) {
    auto c = std::shared_ptr<NSFetchedResultsController>(new NSFetchedResultsController);
    c->request_ = std::move(request);
    c->context_ = std::move(context);
    c->sectionKeyPath_ = std::move(sectionNameKeyPath);
    return c;
}

std::string NSFetchedResultsController::sectionIndexTitleForSectionName(const std::string& name) {
    // An empty name has no first character to take. Otherwise "beatles" gives "B".
    if (name.empty()) return "";
    return foundation::NSString::substringToIndex(foundation::NSString::uppercaseString(name), 1);
}

bool NSFetchedResultsController::performFetch(std::optional<NSError>* error) {
    // performFetch() runs again after changes, so the flag keeps the controller from being
    // registered twice. Passing a weak reference means the controller must be owned by a
    // std::shared_ptr.
    if (!registered_) {
        context_->addChangeListener(weak_from_this());
        registered_ = true;
    }
    const NSFetchRequest& request = *request_;
    if (!request.entity()) {
        if (error) *error = NSError{foundation::NSCocoaErrorDomain, NSPersistentStoreOperationError, "A fetch request must have an entity.", {}};
        return false;
    }
    // Sections come from the store's column when the key path is one (or a function of one), so a long
    // list needs no object read for them.
    std::optional<std::vector<std::string>> source;
    const NSManagedObject::DerivedKey* derived = nullptr;
    if (sectionKeyPath_) {
        // Only the first part has to be a property of the entity: "id3tag.album" passes if id3tag
        // is one, and the whole path goes to the store. Failing that, the key path is looked up as
        // a derived key and the attribute it is computed from becomes the column.
        if (request.entity()->indexOfProperty(splitKeyPath(*sectionKeyPath_)[0])) {
            source = splitKeyPath(*sectionKeyPath_);
        } else if ((derived = NSManagedObject::derivedKey(*sectionKeyPath_)) && derived->sourceAttribute) {
            // derived is cleared when no attribute backs it, so the tests further down see it set
            // only together with a source.
            if (auto attr = derived->sourceAttribute(*request.entity())) source = std::vector<std::string>{*attr};
            else derived = nullptr;
        } else {
            derived = nullptr;
        }
    }
    SqliteStore::SectionNamer namer;
    // Names a section from a raw column cell, without an object. Capturing the plain pointer works
    // because registered derived keys are never removed.
    namer.name = [derived](const SqliteStore::SectionCell& cell) -> std::string {
        if (derived) {
            // The text function takes the cell's characters directly and spares building a Value;
            // fromSource is the general way.
            if (cell.isText && derived->fromSourceText) return derived->fromSourceText(cell.text).value_or("");
            return sectionName(derived->fromSource(cell.isText ? Value(std::string(cell.text)) : Value(cell.number)));
        }
        if (cell.isText) return std::string(cell.text);
        return sectionName(Value(cell.number));
    };
    // A key that depends on a text's beginning is named once per change of that beginning.
    if (derived && derived->fromSourceText && derived->leadingPart) namer.leadingPart = derived->leadingPart;
    std::optional<SqliteStore::FetchResult> result;
    bool storeOnly = false;
    // Unsaved changes exist only in memory, so the store alone could not give the right rows. The
    // store stays locked to the end of this block.
    if (context_->persistentStoreCoordinator() && !context_->hasChanges()) {
        auto locked = context_->persistentStoreCoordinator()->lockStore();
        if (locked.store) {
            result = locked.store->fetch(request, source ? &*source : nullptr, &namer, error);
            if (!result) return false;
            // The store's rows stand only if it did the sorting and, where sections are wanted,
            // split them too. Otherwise they are dropped and the context runs the request again.
            storeOnly = result->sortedInStore && (!sectionKeyPath_ || result->hasSections);
        }
    }
    std::vector<std::pair<std::size_t, std::string>> runs;
    if (storeOnly) {
        objects_ = ManagedObjectList(context_, std::move(result->rows), request.fetchBatchSize());
        runs = std::move(result->sectionRuns);
    } else {
        auto list = context_->executeFetchRequestError(request, error);
        if (!list) return false;
        objects_ = std::move(*list);
        if (sectionKeyPath_) {
            try {
                for (std::size_t i = 0; i < objects_.count(); ++i) {
                    auto o = objects_.objectAtIndex(i);
                    std::string name = sectionName(o ? o->valueForKeyPath(*sectionKeyPath_) : Value());
                    // A run starts where the name changes: rows named A, A, B give (0, A) and (2,
                    // B). The request therefore has to sort by the section key first, or a name
                    // can head more than one section.
                    if (runs.empty() || runs.back().second != name) runs.emplace_back(i, std::move(name));
                }
            } catch (const foundation::NSException& e) {
                if (error) *error = NSError{foundation::NSCocoaErrorDomain, NSPersistentStoreOperationError, e.reason(), {}};
                return false;
            }
        }
    }
    fetched_ = true;
    sections_.clear();
    indexTitles_.clear();
    if (!sectionKeyPath_) {
        // One nameless section holding everything, none for no results.
        if (objects_.count()) {
            auto s = std::make_shared<NSFetchedResultsSectionInfo>();
            s->owner_ = this;
            s->count_ = objects_.count();
            sections_.push_back(s);
        }
    } else {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            auto s = std::make_shared<NSFetchedResultsSectionInfo>();
            s->owner_ = this;
            s->name_ = std::move(runs[r].second);
            s->indexTitle_ = sectionIndexTitleForSectionName(s->name_);
            s->first_ = runs[r].first;
            // Each run ends where the next begins. Starts 0 and 2 with 5 objects give counts 2 and
            // 3.
            s->count_ = (r + 1 < runs.size() ? runs[r + 1].first : objects_.count()) - s->first_;
            // Sections such as "Abba" and "Air" share the title "A", which is listed once, in
            // order of first appearance.
            if (std::find(indexTitles_.begin(), indexTitles_.end(), s->indexTitle_) == indexTitles_.end())
                indexTitles_.push_back(s->indexTitle_);
            sections_.push_back(std::move(s));
        }
    }
    return true;
}

std::shared_ptr<NSManagedObject> NSFetchedResultsController::objectAtIndexPath(const ui::NSIndexPath& indexPath) const {
    // The section is tested before the row, because the row test uses it to index sections_.
    if (indexPath.section() < 0 || static_cast<std::size_t>(indexPath.section()) >= sections_.size() || indexPath.row() < 0 ||
        static_cast<std::size_t>(indexPath.row()) >= sections_[static_cast<std::size_t>(indexPath.section())]->count_)
        throw foundation::NSException(foundation::NSRangeException,
                                      "no object at index " + std::to_string(indexPath.row()) + " in section at index " +
                                          std::to_string(indexPath.section()));
    const auto& s = *sections_[static_cast<std::size_t>(indexPath.section())];
    return objects_.objectAtIndex(s.first_ + static_cast<std::size_t>(indexPath.row()));
}

std::optional<ui::NSIndexPath> NSFetchedResultsController::indexPathForObject(const NSManagedObject& object) const {
    auto i = objects_.indexOfObject(object);
    if (!i) return std::nullopt;
    // With sections starting at 0 and 2, flat index 3 lies in section 1 at row 3 - 2 = 1.
    for (std::size_t s = 0; s < sections_.size(); ++s)
        if (*i >= sections_[s]->first_ && *i < sections_[s]->first_ + sections_[s]->count_)
            return ui::NSIndexPath(static_cast<ui::NSInteger>(s), static_cast<ui::NSInteger>(*i - sections_[s]->first_));
    return std::nullopt;
}

// Looks for the title itself first, then for the title at the given position of indexTitles_, and
// falls back to the last section. With no sections the answer is 0.
std::size_t NSFetchedResultsController::sectionForSectionIndexTitleAtIndex(const std::string& title, std::size_t index) const {
    for (std::size_t s = 0; s < sections_.size(); ++s)
        if (sections_[s]->indexTitle_ == title) return s;
    if (sections_.empty()) return 0;
    if (index < indexTitles_.size())
        for (std::size_t s = 0; s < sections_.size(); ++s)
            if (sections_[s]->indexTitle_ == indexTitles_[index]) return s;
    return sections_.size() - 1;
}

// Changes before the first successful fetch are ignored. The delegate hears only of a successful
// refetch, after the sections are rebuilt.
void NSFetchedResultsController::contextDidChange() {
    if (!fetched_) return;
    std::optional<NSError> error;
    if (!performFetch(&error)) return;
    if (auto d = delegate_.lock()) d->controllerDidChangeContent(*this);
}

}  // namespace coredata
