#pragma once
// The fetched-results controller: one fetch request over one context, its results grouped into sections
// by the value of a key path (contiguous runs of equal values in the fetch's order, so the first sort key
// should group them), with an index of section titles. After its context saves or merges a save it
// fetches again and tells its delegate (controllerDidChangeContent:), on the context's thread. No section
// cache is kept on disk (the cache name is ignored).
//
// Section names: the key path's value as text ("" for nil); index titles: the upper-cased first letter of
// each section's name, each title once, in section order.
//
// Used on its context's thread. The delegate is held weakly.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "coredata/CoreDataFwd.h"
#include "coredata/ManagedObjectList.h"
#include "foundation/NSError.h"
#include "ui/NSIndexPath.h"

namespace coredata {

class NSFetchedResultsControllerDelegate {
public:
    virtual ~NSFetchedResultsControllerDelegate() = default;
    // Optional hook: the results changed (after the context's save or merge). Default: nothing.
    virtual void controllerDidChangeContent(NSFetchedResultsController& controller) {}
};

class NSFetchedResultsSectionInfo {
public:
    const std::string& name() const { return name_; }
    const std::string& indexTitle() const { return indexTitle_; }
    std::size_t numberOfObjects() const { return count_; }
    // The section's objects (reads their rows).
    ObjectVector objects() const;

private:
    friend class NSFetchedResultsController;
    const NSFetchedResultsController* owner_ = nullptr;
    std::string name_, indexTitle_;
    std::size_t first_ = 0, count_ = 0;
};

class NSFetchedResultsController : public std::enable_shared_from_this<NSFetchedResultsController> {
public:
    // initWithFetchRequest:managedObjectContext:sectionNameKeyPath:cacheName: — REQUIRES: request has an
    // entity, context is not empty.
    static std::shared_ptr<NSFetchedResultsController> initWithFetchRequestManagedObjectContextSectionNameKeyPathCacheName(
        std::shared_ptr<NSFetchRequest> request, std::shared_ptr<NSManagedObjectContext> context,
        std::optional<std::string> sectionNameKeyPath, const std::optional<std::string>& cacheName);

    // performFetch: — NO with *error when the fetch fails (the earlier results stay).
    [[nodiscard]] bool performFetch(std::optional<foundation::NSError>* error);

    const std::shared_ptr<NSFetchRequest>& fetchRequest() const { return request_; }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return context_; }
    const std::optional<std::string>& sectionNameKeyPath() const { return sectionKeyPath_; }
    std::shared_ptr<NSFetchedResultsControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NSFetchedResultsControllerDelegate>& d) { delegate_ = d; }

    // Empty before the first performFetch:.
    const ManagedObjectList& fetchedObjects() const { return objects_; }
    const std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>>& sections() const { return sections_; }
    // objectAtIndexPath: — raises NSRangeException for a path outside the results.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const ui::NSIndexPath& indexPath) const;
    std::optional<ui::NSIndexPath> indexPathForObject(const NSManagedObject& object) const;
    const std::vector<std::string>& sectionIndexTitles() const { return indexTitles_; }
    // sectionForSectionIndexTitle:atIndex: — the first section whose index title is title; when none
    // has it, the section of the index title at index (clamped to the sections).
    std::size_t sectionForSectionIndexTitleAtIndex(const std::string& title, std::size_t index) const;
    // sectionIndexTitleForSectionName: — the upper-cased first letter of the name.
    static std::string sectionIndexTitleForSectionName(const std::string& name);

    // For the context after a save or merge.
    void contextDidChange();

private:
    NSFetchedResultsController() = default;
    bool computeSections(std::optional<foundation::NSError>* error);

    std::shared_ptr<NSFetchRequest> request_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::optional<std::string> sectionKeyPath_;
    std::weak_ptr<NSFetchedResultsControllerDelegate> delegate_;
    bool fetched_ = false;
    bool registered_ = false;
    ManagedObjectList objects_;
    std::vector<std::shared_ptr<NSFetchedResultsSectionInfo>> sections_;
    std::vector<std::string> indexTitles_;
};

}  // namespace coredata
