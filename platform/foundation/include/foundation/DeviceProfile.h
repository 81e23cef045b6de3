#pragma once
// The emulated device's facts, read from the device root the way the phone keeps them:
//  - the system version: "/System/Library/CoreServices/SystemVersion.plist", key "ProductVersion";
//  - the model facts: the project's own profile "/DeviceProfile.plist" (keys below), each fact falling
//    back to an iPhone's value when the file or the key is absent.
// Core Foundation's version number is derived from the system version as the phone's releases have it.
//
// Profile keys: "Idiom" ("phone" | "pad"), "Model" (text), "ScreenWidth", "ScreenHeight" (points, portrait),
// "ScreenScale", "Orientation" ("portrait" | "portraitUpsideDown" | "landscapeLeft" | "landscapeRight"),
// "Language" (e.g. "en", "de", "pt-BR"), "MailAccount", "FacebookAccount", "TwitterAccount" (booleans),
// "URLSchemes" (array of the schemes installed apps answer, e.g. "cydia", "filza").
// Defaults: phone, "iPhone", 320 x 568 points (768 x 1024 for a pad), scale 2, portrait, "en", a mail
// account but no social accounts, schemes "http", "https", "mailto", "tel", "sms", "cydia".
// Without SystemVersion.plist the system version is "9.3".
//
// Thread-safety: current() and reload() are safe from any thread; a profile is immutable.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"

namespace foundation {

// Numbered as UIUserInterfaceIdiom.
enum class InterfaceIdiom { Phone = 0, Pad = 1 };
// Numbered as UIInterfaceOrientation.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

struct ScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const ScreenSize&) const = default;
};

class DeviceProfile {
public:
    static constexpr std::string_view kSystemVersionPath = "/System/Library/CoreServices/SystemVersion.plist";
    static constexpr std::string_view kProfilePath = "/DeviceProfile.plist";

    // The profile of the current device root, read once per root and kept until the root changes or
    // reload() is called. The pointer stays valid as long as the caller holds it.
    static std::shared_ptr<const DeviceProfile> current();
    // Forgets the kept profile, so the next current() reads the files again (tests that rewrite them).
    static void reload();

    // Builds a profile from the two files' contents (either may be absent).
    DeviceProfile(const PlistValue::Dictionary* systemVersionPlist, const PlistValue::Dictionary* profilePlist);

    // The version text as the file has it ("8.4", "9.0.2").
    const std::string& systemVersion() const { return systemVersion_; }
    // The version text read as NSString floatValue reads it: single precision, so "8.4" is 8.39999962f,
    // which widened to double is below 8.4 (and above 8.39).
    float systemVersionFloat() const { return systemVersionFloat_; }
    // kCFCoreFoundationVersionNumber of this system version.
    double coreFoundationVersionNumber() const { return coreFoundationVersion_; }

    InterfaceIdiom idiom() const { return idiom_; }
    const std::string& model() const { return model_; }
    // The screen in points with the device upright.
    ScreenSize portraitScreenSize() const { return portraitScreen_; }
    // The main screen's bounds size: before 8.0 always upright; from 8.0 on it follows the orientation,
    // so width and height swap in landscape.
    ScreenSize screenBoundsSize() const;
    double screenScale() const { return screenScale_; }
    InterfaceOrientation statusBarOrientation() const { return orientation_; }
    // The user's language, first of the preferred languages.
    const std::string& language() const { return language_; }

    bool hasMailAccount() const { return mailAccount_; }
    bool hasFacebookAccount() const { return facebookAccount_; }
    bool hasTwitterAccount() const { return twitterAccount_; }
    const std::vector<std::string>& urlSchemes() const { return urlSchemes_; }
    // Whether an installed app answers the scheme (compared without regard to case).
    bool canOpenURLScheme(std::string_view scheme) const;

    // This profile in the profile file's form, for tools that write a device root.
    PlistValue::Dictionary profileDictionary() const;

    // NSString floatValue of a version text (leading number; 0 when there is none). Independent of the
    // C locale.
    static float floatValueOfVersion(std::string_view text);
    // Core Foundation's version number for a system version text: the value of the release's major and
    // minor number (a point release takes its minor release's value); a release between or beyond the
    // known ones takes the nearest known release below it, one before 6.0 takes 6.0's.
    static double coreFoundationVersionNumberForSystemVersion(std::string_view text);

private:
    std::string systemVersion_;
    float systemVersionFloat_ = 0;
    double coreFoundationVersion_ = 0;
    InterfaceIdiom idiom_ = InterfaceIdiom::Phone;
    std::string model_;
    ScreenSize portraitScreen_;
    double screenScale_ = 2;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    std::string language_;
    bool mailAccount_ = true;
    bool facebookAccount_ = false;
    bool twitterAccount_ = false;
    std::vector<std::string> urlSchemes_;
};

}  // namespace foundation
