#pragma once
// Forward declarations of the object store's classes.

#include <memory>
#include <vector>

namespace coredata {

class NSManagedObjectModel;
class NSEntityDescription;
class NSAttributeDescription;
class NSRelationshipDescription;
class NSManagedObjectID;
class NSManagedObject;
class NSManagedObjectContext;
class NSPersistentStoreCoordinator;
class NSPersistentStore;
class NSFetchRequest;
class NSSortDescriptor;
class NSPredicate;
class NSFetchedResultsController;
class NSFetchedResultsSectionInfo;
class ManagedObjectList;
class Value;

using ObjectVector = std::vector<std::shared_ptr<NSManagedObject>>;

}  // namespace coredata
