#pragma once
// The product's completion of the engine's About screen: its description page, FAQ entries and share
// text (setTextsHelper), and the settings screen's buttons that choose the web image search whose
// address template the web image picker reads from the setting "searchUrl".
//
// Texts are the product's own: looked up in the main bundle's string table with the English text as
// key. The credits, copyright and share texts are worded in the bundle's "ProductTexts.plist" (keys
// "CreditsText", "CopyrightText", "ShareText"); the three services' scheme and host are build
// settings in the bundle's "SearchServices.plist" (keyed by the button keys), to which the fixed path
// and query of each service is appended.
//
// Install once at start-up, before the About tab loads: installAboutHooks(). Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "DelvoEngine/AboutViewController.h"

namespace lumarc {

inline constexpr const char* kSearchUrlKey = "searchUrl";

class AboutHooks : public delvo::AboutProductHooks {
public:
    // Appends the description, personal-use note, credits and copyright to aboutTexts, the five FAQ
    // entries to FAQTexts, and sets shareText (the bundle identifier in its "%@").
    void setTextsHelper(delvo::AboutViewController& page) override;
    // "ButtonUseGoogle", "ButtonUseCoverlandia", "ButtonUseAAE": stores the service's template under
    // "searchUrl"; any other key stores nothing. The user defaults are synchronised in every case.
    void settingsViewControllerButtonTappedForSpecifier(delvo::AboutViewController& page,
                                                        kit::AppSettingsViewController& sender,
                                                        const kit::SettingsSpecifier& specifier) override;

    // The search address template of a button key: the build's scheme and host for the service, then
    // its path and query with "%@" for the search words. None for another key, or when the build gives
    // the service no scheme and host (logged).
    static std::optional<std::string> searchTemplateForButton(std::string_view key);
};

// Makes AboutHooks the About screen's product hooks.
void installAboutHooks();

}  // namespace lumarc
