#include "app/AboutHooks.h"

#include <memory>

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/PropertyList.h"

namespace lumarc {

using foundation::NSBundle;
using foundation::NSString;

namespace {

// The product's translation of a text: its entry in the main bundle's table, else the text itself.
std::string localized(const std::shared_ptr<NSBundle>& main, std::string_view text) {
    return main ? main->localizedStringForKeyValueTable(text, "", std::nullopt) : std::string(text);
}

// A string of one of the main bundle's settings files; none (logged) when the file or entry is missing.
std::optional<std::string> bundleSetting(const std::shared_ptr<NSBundle>& main, std::string_view file,
                                         std::string_view key) {
    auto path = main ? main->pathForResourceOfType(file, "plist") : std::nullopt;
    auto settings = path ? foundation::dictionaryWithContentsOfFile(*path) : std::nullopt;
    if (settings) {
        if (auto it = settings->find(key); it != settings->end() && it->second.isString()) return *it->second.asString();
    }
    foundation::NSLog("No %@ in %@.plist of the application bundle", key, file);
    return std::nullopt;
}

struct SearchService {
    std::string_view buttonKey;
    std::string_view pathAndQuery;
};
constexpr SearchService kSearchServices[] = {
    {"ButtonUseGoogle", "/search?tbm=isch&q=%@"},
    {"ButtonUseCoverlandia", "/search?q=%@"},
    {"ButtonUseAAE", "/covers.php?q=%@"},
};

}  // namespace

void AboutHooks::setTextsHelper(delvo::AboutViewController& page) {
    auto main = NSBundle::mainBundle();
    std::optional<std::string> bundleName;
    if (main) {
        if (auto name = main->objectForInfoDictionaryKey("CFBundleName")) bundleName = name->stringValue();
    }

    // The lookup comes first and the name goes into the translation, so a translation may move it.
    page.aboutTexts().push_back(NSString::stringWithFormat(
        localized(main, "%@ can change album, artist and song artwork. You can also change multiple items at once by "
                        "using the action button at the top right, or by pressing and holding an item to switch between "
                        "single and multiple selection modes."),
        bundleName));
    page.aboutTexts().push_back(
        localized(main, "Meant for personal use only: please be aware of possible copyrights when using this app."));
    for (const char* key : {"CreditsText", "CopyrightText"}) {
        if (auto text = bundleSetting(main, "ProductTexts", key)) page.aboutTexts().push_back(localized(main, *text));
    }

    for (const char* question : {
             "Q: Does this work with iTunes Match? \n\nA: Yes, this app has been tested with iTunes Match and can work "
             "with both local and iCloud music.",
             "Q: Will changes sync back to my computer via iTunes? \n\nA: This depends on the music, but in general "
             "don't expect the changes to sync back via iTunes.",
             "Q: Why were the changes I made with this app deleted? \n\nA: This may happen after a sync where the music "
             "is updated, either via iTunes or iCloud (for example, when you download a song from iCloud, the database "
             "entry for this song is updated). To prevent this from happening, use selective sync in iTunes.",
             "Q: Why isn't the album artwork for individual songs in an album always updated when I change the album "
             "itself? \n\nA: If the artwork for the album and the songs are identical, then changing one will change "
             "the other. If however they are different (or don't have artwork), then you have to change album and "
             "song artwork individually.",
             "Q: Why is the artwork displayed sometimes small, sometimes large? \n\nA: This may happen when the images "
             "are downloaded from Apple's cloud servies, that first a smaller image is displayed while the larger is "
             "downloaded. It doesn't affect your music library, however.",
         }) {
        page.FAQTexts().push_back(localized(main, question));
    }

    if (auto share = bundleSetting(main, "ProductTexts", "ShareText")) {
        page.setShareText(
            NSString::stringWithFormat(localized(main, *share), main ? main->bundleIdentifier() : std::nullopt));
    }
}

std::optional<std::string> AboutHooks::searchTemplateForButton(std::string_view key) {
    for (const SearchService& service : kSearchServices) {
        if (service.buttonKey != key) continue;
        auto schemeAndHost = bundleSetting(NSBundle::mainBundle(), "SearchServices", key);
        if (!schemeAndHost) return std::nullopt;
        return *schemeAndHost + std::string(service.pathAndQuery);
    }
    return std::nullopt;
}

void AboutHooks::settingsViewControllerButtonTappedForSpecifier(delvo::AboutViewController&,
                                                                kit::AppSettingsViewController&,
                                                                const kit::SettingsSpecifier& specifier) {
    auto defaults = foundation::NSUserDefaults::standardUserDefaults();
    if (specifier.key()) {
        if (auto searchTemplate = searchTemplateForButton(*specifier.key())) {
            defaults->setObjectForKey(*searchTemplate, kSearchUrlKey);
        }
    }
    (void)defaults->synchronize();
}

void installAboutHooks() { delvo::AboutViewController::setProductHooks(std::make_shared<AboutHooks>()); }

}  // namespace lumarc
