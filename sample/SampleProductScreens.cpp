#include "sample/SampleProductScreens.h"

#include <filesystem>

#include "foundation/DeviceRoot.h"
#include "foundation/NSFileManager.h"
#include "sample/SampleProductAppDelegate.h"

namespace delvosample {

void SampleFileSearch::defineExtensions() {
    for (const char* extension : {"mp3", "m4a", "aac", "wav", "aif", "aiff", "caf"}) extensions().push_back(extension);
}

bool SampleFileSearch::extraCheck(const std::string& fullPath) {
    auto host = foundation::DeviceRoot::resolve(fullPath);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec) &&
           foundation::NSFileManager::defaultManager()->isReadableFileAtPath(fullPath);
}

void SampleAppsTableViewController::initHelper() { setFileType(std::string("audio")); }

void SampleFilesTableViewController::defaultOpenFileView() { buildViewControllerStackFromPath(kDefaultFolder); }

void SampleAboutHooks::setTextsHelper(delvo::AboutViewController& page) {
    page.aboutTexts().push_back("Finds the audio files in your apps and keeps them in a queue.");
    page.setShareText(std::string("Finds the audio files in your apps."));
}

}  // namespace delvosample
