#pragma once
// What the search's kill and full-disk tests run in their forked children: the engine started on the
// device as the test product, with the Apps list over the shared helper, its first question answered
// OK and the search followed to its result; and the store's records as one text to compare.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DelvoEngine/AppDelegate.h"
#include "DelvoEngine/DelvoApp.h"
#include "DelvoEngine/DelvoFile.h"
#include "ForkedChild.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "engine/SearchFixture.h"
#include "support/RunLoopUntil.h"
#include "ui/UINavigationController.h"

namespace faulttest {

inline constexpr const char* kSearchTestBundlePath = "/Library/TestBundles/Tunes.app";

// Every app record and its files, one sorted line each, as the engine reads them.
inline std::string recordsOf(const std::shared_ptr<delvo::CoreDataHelper>& cdh) {
    auto context = cdh->managedObjectContext();
    auto request = coredata::NSFetchRequest::init();
    request->setEntity(coredata::NSEntityDescription::entityForNameInManagedObjectContext("AudioApp", context));
    std::optional<foundation::NSError> error;
    auto apps = context->executeFetchRequestError(*request, &error);
    if (!apps) return "fetch failed";
    std::vector<std::string> lines;
    for (const auto& object : apps->allObjects()) {
        auto app = std::dynamic_pointer_cast<delvo::DelvoApp>(object);
        if (!app) continue;
        const std::string id = app->bundleID().value_or("-");
        lines.push_back("app " + id + " | " + app->appName().value_or("-") + " | complete " +
                        std::to_string(app->searchComplete().value_or(false)) + " | found " + std::to_string(app->foundInSearch().value_or(false)));
        for (const auto& f : app->delvoFiles()) {
            auto file = std::dynamic_pointer_cast<delvo::DelvoFile>(f);
            if (!file) continue;
            lines.push_back("file " + id + " | " + std::to_string(file->locationType().value_or(0)) + " | " +
                            file->fileRelativePath().value_or("-") + " | " + file->fileName().value_or("-"));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// In the child: the engine's start with makeSearch as the product's search, the question answered
// OK, the search to its result, the records as the engine then reads them written to recordsFile.
// Reports "question TITLE APPS" (the list's apps before answering; "none" for no question) and
// "searching". 0, or 1 when the search gave no result within two minutes.
inline int searchFromTheFirstStart(int report, const std::filesystem::path& recordsFile,
                                   const std::function<std::shared_ptr<delvo::FileSearch>()>& makeSearch) {
    dispatch::TestMainLoop loop;
    foundation::NSBundle::setMainBundlePath(kSearchTestBundlePath);
    auto window = std::make_shared<ui::UIWindow>(ui::UIScreen::mainScreen()->bounds());
    window->makeKeyAndVisible();
    delvo::FileSearch::setProductInitialiser([makeSearch](const std::shared_ptr<delvo::CoreDataHelper>& helper) {
        auto search = makeSearch();
        search->init();
        search->setCoreDataHelper(helper->copy());
        return search;
    });
    auto delegate = std::make_shared<delvo::AppDelegate>();
    ui::UIApplication::sharedApplication()->setDelegate(delegate);
    auto cdh = delvo::CoreDataHelper::init();
    cdh->setInitialDirectoryPath();
    delegate->setCdh(cdh);
    auto list = std::make_shared<enginetest::TestAppsList>();
    list->init();
    cdh->setEntityName(std::string("AudioApp"));
    cdh->setSortKeyNamesAndSorters({{"appName", "localizedCaseInsensitiveCompare:"}, {"bundleID", "localizedCaseInsensitiveCompare:"}});
    cdh->setPredicate(coredata::NSPredicate::predicateWithFormat("delvoFiles.@count > 0"));
    cdh->setSectionNameKeyPath(std::string("uppercaseFirstLetterOfName"));
    cdh->setFetchedResultsControllerDelegate(list);
    list->setCoreDataHelper(cdh);
    delegate->setAppsTableViewController(list);

    auto nav = ui::UINavigationController::initWithRootViewController(list);
    window->setRootViewController(nav);
    (void)list->view();
    loop.runUntilIdle();
    const auto shown = cdh->fetchedResultsController() ? cdh->fetchedResultsController()->fetchedObjects().count() : 0;
    loop.advanceBySeconds(2.0);
    auto front = [] { return std::dynamic_pointer_cast<ui::UIAlertView>(ui::EventInjection::frontAlert()); };
    auto question = front();
    say(report, "question " + (question ? question->title().value_or("?") : std::string("none")) + " " + std::to_string(shown));
    int code = 0;
    if (question) {
        question->pressButtonAtIndex(1);
        say(report, "searching");
        const bool ended = testsupport::runLoopUntil(
            loop.loop(),
            [&] {
                auto a = front();
                return a && a->title() && a->title()->find("Search Complete") != std::string::npos;
            },
            std::chrono::seconds(120));
        if (!ended) code = 1;
        loop.runUntilIdle();
    }
    std::ofstream(recordsFile) << recordsOf(cdh);
    return code;
}

}  // namespace faulttest
