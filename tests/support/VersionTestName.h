#pragma once
// The name of a test instance parameterised by a system version, for gtest: "9.3" -> "v9_3".

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace testsupport {

inline std::string versionTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return "v" + name;
}

}  // namespace testsupport
