#pragma once
// A row's position in a table: section and row. A value type (the phone's index paths are immutable);
// "no index path" is std::optional<NSIndexPath>. Orders by section, then row.

#include <compare>
#include <string>

#include "ui/UIKitTypes.h"

namespace ui {

class NSIndexPath {
public:
    NSIndexPath() = default;
    // Note the order: section first, as the path is written; the factory below takes the row first.
    NSIndexPath(NSInteger section, NSInteger row) : section_(section), row_(row) {}
    static NSIndexPath indexPathForRowInSection(NSInteger row, NSInteger section) { return {section, row}; }

    NSInteger section() const { return section_; }
    NSInteger row() const { return row_; }

    auto operator<=>(const NSIndexPath&) const = default;
    bool operator==(const NSIndexPath&) const = default;

    // "[section, row]", for logs and screen dumps.
    std::string description() const {
        return "[" + std::to_string(section_) + ", " + std::to_string(row_) + "]";
    }

private:
    NSInteger section_ = 0;
    NSInteger row_ = 0;
};

}  // namespace ui
