#include "graphics/UIImage.h"

namespace graphics {

// Placeholder while the codecs are written.
UIImageOrientation UIImageOrientationFromExif(int) { return UIImageOrientation::Up; }

UIImage::UIImage(CGImageRef bitmap, CGFloat scale, UIImageOrientation orientation, std::optional<int> exif)
    : bitmap_(std::move(bitmap)), scale_(scale), orientation_(orientation), exifOrientation_(exif) {}

UIImageRef UIImage::imageNamed(std::string_view) { return nullptr; }
UIImageRef UIImage::imageWithContentsOfFile(std::string_view) { return nullptr; }
UIImageRef UIImage::imageWithData(const foundation::NSData&) { return nullptr; }
UIImageRef UIImage::imageWithDataScale(const foundation::NSData&, CGFloat) { return nullptr; }
UIImageRef UIImage::imageWithCGImage(CGImageRef image) {
    return imageWithCGImageScaleOrientation(std::move(image), 1.0, UIImageOrientation::Up);
}
UIImageRef UIImage::imageWithCGImageScaleOrientation(CGImageRef image, CGFloat scale, UIImageOrientation orientation) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(std::move(image), scale > 0 ? scale : 1.0, orientation, std::nullopt);
}

CGSize UIImage::size() const {
    CGSize s{bitmap_->width() / scale_, bitmap_->height() / scale_};
    bool sideways = orientation_ == UIImageOrientation::Left || orientation_ == UIImageOrientation::Right ||
                    orientation_ == UIImageOrientation::LeftMirrored || orientation_ == UIImageOrientation::RightMirrored;
    return sideways ? CGSize{s.height, s.width} : s;
}

void UIImage::drawInRect(CGRect) const {}
void UIImage::drawAtPoint(CGPoint p) const { drawInRect({p, size()}); }

std::optional<foundation::NSData> UIImagePNGRepresentation(const UIImageRef&) { return std::nullopt; }
std::optional<foundation::NSData> UIImageJPEGRepresentation(const UIImageRef&, CGFloat) { return std::nullopt; }

}  // namespace graphics
