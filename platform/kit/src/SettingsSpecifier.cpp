#include "kit/SettingsSpecifier.h"

#include <algorithm>

namespace kit {

using foundation::PlistValue;

namespace {

std::optional<std::string> stringEntry(const PlistValue::Dictionary& entry, std::string_view key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->second.isString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

SettingsSpecifierType SettingsSpecifier::typeForName(std::string_view name) {
    if (name == "PSGroupSpecifier") return SettingsSpecifierType::Group;
    if (name == "PSToggleSwitchSpecifier") return SettingsSpecifierType::ToggleSwitch;
    if (name == "PSTextFieldSpecifier") return SettingsSpecifierType::TextField;
    if (name == "PSSliderSpecifier") return SettingsSpecifierType::Slider;
    if (name == "PSMultiValueSpecifier") return SettingsSpecifierType::MultiValue;
    if (name == "PSTitleValueSpecifier") return SettingsSpecifierType::TitleValue;
    if (name == "IASKButtonSpecifier") return SettingsSpecifierType::Button;
    return SettingsSpecifierType::Unknown;
}

SettingsSpecifier::SettingsSpecifier(PlistValue::Dictionary entry, const Localize& localize)
    : entry_(std::move(entry)) {
    auto translate = [&](std::optional<std::string> text) -> std::optional<std::string> {
        if (!text || !localize) return text;
        return localize(*text);
    };
    typeName_ = stringEntry(entry_, "Type").value_or("");
    type_ = typeForName(typeName_);
    key_ = stringEntry(entry_, "Key");
    title_ = translate(stringEntry(entry_, "Title"));
    footerText_ = translate(stringEntry(entry_, "FooterText"));
    keyboardType_ = stringEntry(entry_, "KeyboardType");

    const PlistValue* titles = find("Titles");
    const PlistValue* values = find("Values");
    if (titles && values && titles->isArray() && values->isArray()) {
        const auto& t = *titles->asArray();
        const auto& v = *values->asArray();
        const std::size_t n = std::min(t.size(), v.size());
        for (std::size_t i = 0; i < n; ++i) {
            // A title that is not text still takes its place, so titles and values stay paired.
            titles_.push_back(translate(t[i].stringValue()).value_or(""));
            values_.push_back(v[i]);
        }
    }
}

const PlistValue* SettingsSpecifier::find(std::string_view key) const {
    auto it = entry_.find(key);
    return it == entry_.end() ? nullptr : &it->second;
}

PlistValue SettingsSpecifier::trueValue() const {
    const PlistValue* v = find("TrueValue");
    return v ? *v : PlistValue(true);
}

PlistValue SettingsSpecifier::falseValue() const {
    const PlistValue* v = find("FalseValue");
    return v ? *v : PlistValue(false);
}

bool SettingsSpecifier::isOnValue(const PlistValue& value) const {
    if (const PlistValue* on = find("TrueValue")) return value == *on;
    return value.boolValue();
}

float SettingsSpecifier::minimumValue() const {
    const PlistValue* v = find("MinimumValue");
    return v && v->isNumber() ? v->floatValue() : 0.0f;
}

float SettingsSpecifier::maximumValue() const {
    const PlistValue* v = find("MaximumValue");
    return v && v->isNumber() ? v->floatValue() : 1.0f;
}

std::optional<std::string> SettingsSpecifier::titleForValue(const PlistValue& value) const {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] == value) return titles_[i];
    }
    return std::nullopt;
}

bool SettingsSpecifier::isSecure() const {
    const PlistValue* v = find("IsSecure");
    return v && v->boolValue();
}

}  // namespace kit
