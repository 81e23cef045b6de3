#pragma once
// Interface files: views described as data and built at run time, in place of the phone's nib files.
// An interface file is a property list (XML or binary) named "<name>.ui.plist" among a bundle's
// resources (localised folders searched as for any resource):
//
//   { "Views": [ <view>, ... ] }                      the top-level views, in order
//   <view> = {
//     "Class": "UIView" | "UIImageView" | "UILabel" | "UIScrollView" | "UIWebView",   (required)
//     "Frame": [x, y, width, height],                  default all 0
//     "AutoresizingMask": integer, UIViewAutoresizing bits (1 left margin, 2 width, 4 right margin,
//                         8 top margin, 16 height, 32 bottom margin), default 0
//     "BackgroundColor": [red, green, blue] or [red, green, blue, alpha] (0..1), or a name: "white",
//                        "black", "clear", "gray", "lightGray", "darkGray"; default none
//     "Hidden", "ClipsToBounds", "UserInteractionEnabled", "Opaque": booleans
//     "Alpha": number; "Tag": integer; "ContentMode": integer (UIViewContentMode)
//     "Outlet": the owner's outlet that this view is connected to
//     "Subviews": [ <view>, ... ]
//     UILabel only: "Text", "FontSize" (number), "Bold" (boolean), "TextAlignment" (0 left, 1 centre,
//                   2 right), "NumberOfLines" (integer), "TextColor" (as BackgroundColor)
//   }
//
// The reader is strict, since the files are the project's own: a missing or unreadable file, an
// unknown class or key, a value of the wrong kind, more than 32 levels or 1000 views, or an outlet
// the owner lacks gives no views and a log line that names the file and the fault. Nothing is left
// half done: when an outlet fails, those already connected are set back to none.
//
// Main thread only (it makes views).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSBundle.h"
#include "foundation/PlistValue.h"
#include "ui/UIView.h"

namespace ui {

class UIViewController;

// The object whose outlets an interface file connects (the nib's owner). The phone sets outlets by
// key-value coding; here the owner names the outlets it has.
class UINibOwner {
public:
    virtual ~UINibOwner() = default;
    // Connects view to the outlet called key; a null view disconnects it. False when the owner has
    // no outlet of that name or the view is not of the outlet's class.
    virtual bool setOutletForKey(const std::shared_ptr<UIView>& view, std::string_view key) = 0;
};

class UINib {
public:
    static constexpr std::string_view kFileType = "ui.plist";

    // nibWithNibName:bundle: — the file "<name>.ui.plist" of the bundle (none: the main bundle), read
    // now. None, with a log line, when the bundle has no such file or it is no property list.
    static std::shared_ptr<UINib> nibWithNibNameBundle(std::string_view name,
                                                       std::shared_ptr<foundation::NSBundle> bundle = nullptr);
    // From contents already read; name is used in log lines.
    static std::shared_ptr<UINib> nibWithContents(const foundation::PlistValue& contents, std::string name);

    // instantiateWithOwner:options: — builds the views anew on each call and connects the owner's
    // outlets (owner may be null when the file names no outlet). None on any fault (see above).
    std::optional<std::vector<std::shared_ptr<UIView>>> instantiateWithOwner(UINibOwner* owner) const;

    const std::string& name() const { return name_; }

    UINib(const foundation::PlistValue& contents, std::string name) : contents_(contents), name_(std::move(name)) {}

private:
    foundation::PlistValue contents_;
    std::string name_;
};

// What a controller's loadView does with its interface file: builds controller.nibName() from the
// main bundle; the outlet "view" becomes the controller's view, every other outlet goes to owner.
// False (the controller's view left alone) when the controller has no interface file name, the file
// fails as above, or it connects no "view".
[[nodiscard]] bool loadViewFromNib(UIViewController& controller, UINibOwner* owner);

}  // namespace ui
