#pragma once
// A table row's view: a content view holding an image view, a text label and (for the subtitle and value
// styles) a detail label, an accessory at the right, and in editing mode an editing control at the left
// (minus for delete, plus for insert, a check circle for multiple selection). The table sets the cell's
// frame, selection, highlight and editing state; a cell keeps what it is given until it is reused.
//
// Layout (points, the phone's iOS 7 look): content starts 15 from the left; an image is shown at its own
// size, scaled down to fit the row's height, and the text starts 15 after it; an editing control takes 38
// points at the left. Selected or highlighted rows (selection style other than None) get a light grey
// background, except in multiple-selection editing, where the check circle shows the selection.
//
// A cell is its own gesture recognizer delegate candidate (the phone's cells adopt that protocol).
// Owned through std::shared_ptr; main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ui/UIGestureRecognizer.h"
#include "ui/UIView.h"

namespace ui {

class UILabel;
class UIImageView;

enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class UITableViewCellAccessoryType {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};
enum class UITableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2, Default = 3 };
// InsertDelete (3) is the combination that shows the multiple-selection check circle in editing mode.
enum class UITableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2, InsertDelete = 3 };
enum class UITableViewCellSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class UITableViewCell : public UIView, public UIGestureRecognizerDelegate {
public:
    // initWithStyle:reuseIdentifier:
    UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier);
    ~UITableViewCell() override;

    UITableViewCellStyle style() const { return style_; }
    const std::optional<std::string>& reuseIdentifier() const { return reuseIdentifier_; }

    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    // None for the default style, as on the phone.
    std::shared_ptr<UILabel> detailTextLabel() const { return detailTextLabel_; }
    std::shared_ptr<UIImageView> imageView() const { return imageView_; }

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType t) { accessoryType_ = t; layoutSubviews(); }
    // Shown at the right instead of the accessory type's mark.
    const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<UIView> view);
    UITableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(UITableViewCellAccessoryType t) { editingAccessoryType_ = t; }
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelectedAnimated(selected, false); }
    virtual void setSelectedAnimated(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlightedAnimated(highlighted, false); }
    virtual void setHighlightedAnimated(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditingAnimated(editing, false); }
    virtual void setEditingAnimated(bool editing, bool animated);

    // Called by the table before it hands the cell out again from dequeueReusableCellWithIdentifier.
    // The default clears selection, highlight and editing state.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

    // --- set by the table
    void setEditingStyle(UITableViewCellEditingStyle style) { editingStyle_ = style; layoutSubviews(); }
    UITableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setShowsDeleteConfirmation(bool shows) { showsDeleteConfirmation_ = shows; layoutSubviews(); }
    bool showsDeleteConfirmation() const { return showsDeleteConfirmation_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    void setSeparatorColor(UIColorRef c) { separatorColor_ = std::move(c); }

    // --- geometry the table uses for taps, in the cell's coordinates (empty when there is none)
    UITableViewCellAccessoryType currentAccessoryType() const { return editing_ ? editingAccessoryType_ : accessoryType_; }
    CGRect accessoryRect() const;
    // The accessory button proper (detail button types only).
    CGRect accessoryButtonRect() const;
    CGRect editingControlRect() const;
    CGRect deleteConfirmationRect() const;
    bool showsEditingControl() const;
    bool showsMultipleSelectionCheck() const { return editing_ && editingStyle_ == UITableViewCellEditingStyle::InsertDelete; }

private:
    UITableViewCellStyle style_;
    std::optional<std::string> reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_;
    std::shared_ptr<UILabel> detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryType::None;
    UITableViewCellAccessoryType editingAccessoryType_ = UITableViewCellAccessoryType::None;
    std::shared_ptr<UIView> accessoryView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyle::Blue;
    UITableViewCellEditingStyle editingStyle_ = UITableViewCellEditingStyle::None;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyle::SingleLine;
    UIColorRef separatorColor_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    bool showsDeleteConfirmation_ = false;
};

}  // namespace ui
