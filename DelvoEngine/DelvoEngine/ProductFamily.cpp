#include "DelvoEngine/ProductFamily.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/PropertyList.h"

namespace delvo {

using foundation::PlistValue;

ProductFamily ProductFamily::load() {
    auto main = foundation::NSBundle::mainBundle();
    auto enginePath = main ? main->pathForResourceOfType("DelvoEngine", "bundle") : std::nullopt;
    auto engine = enginePath ? foundation::NSBundle::bundleWithPath(*enginePath) : nullptr;
    auto file = engine ? engine->pathForResourceOfType("ProductFamily", "plist") : std::nullopt;
    auto settings = file ? foundation::dictionaryWithContentsOfFile(*file) : std::nullopt;
    if (!settings) {
        foundation::NSLog("No readable ProductFamily.plist in DelvoEngine.bundle: the About pages show no family texts");
        return {};
    }
    return ProductFamily(*settings);
}

ProductFamily::ProductFamily(const PlistValue::Dictionary& settings) : settings_(settings) {
    auto it = settings_.find("Products");
    if (it == settings_.end() || !it->second.isArray()) return;
    for (const PlistValue& item : *it->second.asArray()) {
        if (!item.isDictionary()) continue;
        auto field = [&](std::string_view key) -> std::optional<std::string> {
            const PlistValue* v = item.objectForKey(key);
            return v && v->isString() ? std::optional<std::string>(*v->asString()) : std::nullopt;
        };
        products_.push_back(Product{field("Name").value_or(""), field("Description").value_or(""),
                                    field("Icon").value_or(""), field("PackageAddress")});
    }
}

std::optional<std::string> ProductFamily::text(std::string_view key) const {
    auto it = settings_.find(key);
    if (it == settings_.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace delvo
