#pragma once
// The sample product's classes for the engine's screens and search (see SampleProductAppDelegate.h for
// what each supplies). Main thread only, except SampleFileSearch, which runs on the search's queue.

#include <memory>
#include <string>

#include "DelvoEngine/AppDelegate+PlaceholderScreens.h"
#include "DelvoEngine/AboutViewController.h"
#include "DelvoEngine/AppsTableViewController.h"
#include "DelvoEngine/FileSearch.h"

namespace delvosample {

class SampleFileSearch : public delvo::FileSearch {
public:
    void defineExtensions() override;
    // YES for a readable regular file (a link counts by what it leads to inside the device).
    bool extraCheck(const std::string& fullPath) override;
};

class SampleAppsTableViewController : public delvo::AppsTableViewController {
public:
    void initHelper() override;
};

class SampleFilesTableViewController : public delvo::PlaceholderFilesTableViewController {
public:
    void defaultOpenFileView() override;
};

class SampleAboutHooks : public delvo::AboutProductHooks {
public:
    void setTextsHelper(delvo::AboutViewController& page) override;
    // The product's settings have no button rows.
    void settingsViewControllerButtonTappedForSpecifier(delvo::AboutViewController&, kit::AppSettingsViewController&,
                                                        const kit::SettingsSpecifier&) override {}
};

}  // namespace delvosample
