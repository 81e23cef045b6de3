#include "ui/UIPasteboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ui::UIPasteboard;

class UIPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override { UIPasteboard::resetForTesting(); }
    void TearDown() override { UIPasteboard::resetForTesting(); }
};

TEST_F(UIPasteboardTest, KeepsTheLastStringAndCountsChanges) {
    auto pasteboard = UIPasteboard::generalPasteboard();
    EXPECT_EQ(pasteboard, UIPasteboard::generalPasteboard());
    EXPECT_EQ(pasteboard->string(), std::nullopt);
    pasteboard->setString("/var/mobile/a b.mp3");
    pasteboard->setString("");
    EXPECT_EQ(pasteboard->string(), "") << "an empty text is a text";
    EXPECT_EQ(pasteboard->changeCount(), 2);
}

TEST_F(UIPasteboardTest, WritesAndReadsTheSystemClipboardWhenOneIsInstalled) {
    std::optional<std::string> desktop = "from another program";
    UIPasteboard::setSystemClipboard(UIPasteboard::SystemClipboard{
        [&](const std::string& s) { desktop = s; }, [&] { return desktop; }});
    auto pasteboard = UIPasteboard::generalPasteboard();
    EXPECT_EQ(pasteboard->string(), "from another program");
    pasteboard->setString("/var/mobile/x.caf");
    EXPECT_EQ(desktop, "/var/mobile/x.caf");
    UIPasteboard::setSystemClipboard(std::nullopt);
    EXPECT_EQ(pasteboard->string(), "/var/mobile/x.caf") << "kept in the process after the clipboard goes";
}

}  // namespace
