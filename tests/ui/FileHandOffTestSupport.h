#pragma once
// A toolkit fixture for the file menus: a device with a few files, apps that declare document types,
// a home folder of its own (with Downloads) and no display, so nothing is started on a desktop.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "UITestSupport.h"
#include "foundation/NSBundle.h"
#include "support/NoDesktopHome.h"
#include "ui/FileHandOff.h"
#include "ui/UIDocumentInteractionController.h"

namespace uitest {

class FileHandOffTest : public UITest {
protected:
    FileHandOffTest() { ui::FileHandOff::resetForTesting(); }
    ~FileHandOffTest() override {
        ui::FileHandOff::resetForTesting();
        foundation::NSBundle::setMainBundlePath("");
    }

    std::filesystem::path host(const std::string& devicePath) const { return root_.path() / devicePath.substr(1); }

    // A file at a device path under /private/var (no links needed), parents made.
    std::string put(const std::string& devicePath, const std::string& bytes) {
        std::filesystem::create_directories(host(devicePath).parent_path());
        std::ofstream(host(devicePath), std::ios::binary) << bytes;
        return devicePath;
    }

    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // An app bundle at a device folder whose one document type lists these content types and
    // extensions.
    void app(const std::string& bundlePath, const std::string& id, const std::string& name,
             foundation::PlistValue::Array types, foundation::PlistValue::Array extensions = {}) {
        std::filesystem::create_directories(host(bundlePath));
        foundation::PlistValue::Dictionary docType{{"CFBundleTypeName", "Files"}};
        if (!types.empty()) docType["LSItemContentTypes"] = types;
        if (!extensions.empty()) docType["CFBundleTypeExtensions"] = extensions;
        foundation::PlistValue::Dictionary info{{"CFBundleIdentifier", id},
                                                {"CFBundleDisplayName", name},
                                                {"CFBundleDocumentTypes", foundation::PlistValue::Array{docType}}};
        ASSERT_TRUE(foundation::writePropertyListAtHostPath(info, host(bundlePath) / "Info.plist"));
    }

    testsupport::NoDesktopHome home_;
};

}  // namespace uitest
