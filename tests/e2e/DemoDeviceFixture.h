#pragma once
// The end-to-end tests' fixture: a demo device generated afresh (the demo command's base device and
// music step, the build's application bundle installed) in a temporary folder, and the application
// started on it by its delegate class in the headless driver on a manual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/LumarcMain.h"
#include "shell/HeadlessDriver.h"
#include "support/TempFolder.h"

namespace ui {
class UITabBarController;
}

namespace lumarc {
class ViewController;
}

namespace e2e {

// A fresh demo device in a temporary folder, removed with it.
class DemoDevice {
public:
    DemoDevice();
    const std::filesystem::path& root() const { return folder_.path(); }

private:
    testsupport::TempFolder folder_;
};

using lumarc::resetProcessState;

// Starts the product on the device in a headless driver (manual clock); none, with a test failure, when
// it does not start.
std::unique_ptr<shell::HeadlessDriver> launchProduct(const std::filesystem::path& deviceRoot);

// The product started afresh for each test.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string screen() const { return driver_->dumpScreen(); }
    // The dumped screen's lines, without their indentation.
    std::vector<std::string> screenLines() const;
    // The line that begins with prefix ("" when none does).
    std::string lineStartingWith(const std::string& prefix) const;
    // The dumped table's row lines ("[s,r] ..."), in screen order.
    std::vector<std::string> rowLines() const;
    // The front table's row count, read from its dumped summary ("... 41 rows"); -1 without a table.
    int dumpedRowCount() const;

    std::shared_ptr<ui::UITabBarController> tabBarController() const;
    // The list screen of a tab (0 Songs, 1 Albums, 2 Artists).
    std::shared_ptr<lumarc::ViewController> listOfTab(int tab) const;

    DemoDevice device_;
    std::unique_ptr<shell::HeadlessDriver> driver_;
};

}  // namespace e2e
