#include "foundation/SystemVersion.h"

#include "foundation/DeviceProfile.h"

namespace foundation {

SystemVersion SystemVersion::current() { return SystemVersion(DeviceProfile::current()->systemVersionFloat()); }

SystemVersion SystemVersion::fromText(std::string_view text) {
    return SystemVersion(DeviceProfile::floatValueOfVersion(text));
}

double SystemVersion::coreFoundationVersionNumber() { return DeviceProfile::current()->coreFoundationVersionNumber(); }

}  // namespace foundation
