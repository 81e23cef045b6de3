#include "apps/ALApplicationList.h"

namespace apps {

std::shared_ptr<ALApplicationList> ALApplicationList::sharedApplicationList() {
    static const auto list = std::make_shared<ALApplicationList>();
    return list;
}

}  // namespace apps
