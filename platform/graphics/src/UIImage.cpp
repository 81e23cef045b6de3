#include "graphics/UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/DeviceFiles.h"
#include "foundation/NSBundle.h"
#include "Log.h"
#include "CGContextImpl.h"
#include "ImageCodecs.h"
#include "graphics/UIGraphics.h"

namespace graphics {

namespace {

bool isSideways(UIImageOrientation o) {
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right || o == UIImageOrientation::LeftMirrored ||
           o == UIImageOrientation::RightMirrored;
}

int exifOf(UIImageOrientation o) {
    switch (o) {
        case UIImageOrientation::Up: return 1;
        case UIImageOrientation::UpMirrored: return 2;
        case UIImageOrientation::Down: return 3;
        case UIImageOrientation::DownMirrored: return 4;
        case UIImageOrientation::LeftMirrored: return 5;
        case UIImageOrientation::Right: return 6;
        case UIImageOrientation::RightMirrored: return 7;
        case UIImageOrientation::Left: return 8;
    }
    return 1;
}

// The transform from bitmap pixels (w x h) to the upright picture, in y-down space.
cairo_matrix_t uprightMatrix(UIImageOrientation o, double w, double h) {
    cairo_matrix_t m;
    switch (o) {
        case UIImageOrientation::Up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
        case UIImageOrientation::Down: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
        case UIImageOrientation::UpMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, w, 0); break;
        case UIImageOrientation::DownMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, h); break;
        // Right: the first row becomes the right-hand column (x' = h - y, y' = x).
        case UIImageOrientation::Right: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;
        // Left: the first row becomes the left-hand column, read upwards (x' = y, y' = w - x).
        case UIImageOrientation::Left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;
        // LeftMirrored: rows become columns (x' = y, y' = x).
        case UIImageOrientation::LeftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
        // RightMirrored: x' = h - y, y' = w - x.
        case UIImageOrientation::RightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, h, w); break;
    }
    return m;
}

UIImageRef fromDecoded(std::optional<detail::DecodedImage> d, CGFloat scale) {
    if (!d || !d->bitmap) return nullptr;
    return std::make_shared<UIImage>(std::move(d->bitmap), scale > 0 && std::isfinite(scale) ? scale : 1.0,
                                     UIImageOrientation::Up, d->exifOrientation);
}

std::span<const std::uint8_t> bytesOf(const foundation::NSData& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// "a/b@2x~ipad.png" -> 2; a name without a scale mark -> 1.
CGFloat scaleFromFileName(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    if (auto tilde = name.rfind('~'); tilde != std::string_view::npos) name = name.substr(0, tilde);
    if (name.size() >= 3 && name[name.size() - 3] == '@' && name.back() == 'x') {
        char d = name[name.size() - 2];
        if (d >= '2' && d <= '9') return d - '0';
    }
    return 1;
}

// "dir/a.png" with "@2x" put before the extension (and before a "~device" mark).
std::string withScaleMark(std::string_view path, int scale) {
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t end = path.size();
    if (auto dot = path.rfind('.'); dot != std::string_view::npos && dot > nameStart) end = dot;
    if (auto tilde = path.substr(0, end).rfind('~'); tilde != std::string_view::npos && tilde > nameStart) end = tilde;
    std::string s(path.substr(0, end));
    s += "@" + std::to_string(scale) + "x";
    s += path.substr(end);
    return s;
}

}  // namespace

UIImageOrientation UIImageOrientationFromExif(int exif) {
    switch (exif) {
        case 2: return UIImageOrientation::UpMirrored;
        case 3: return UIImageOrientation::Down;
        case 4: return UIImageOrientation::DownMirrored;
        case 5: return UIImageOrientation::LeftMirrored;
        case 6: return UIImageOrientation::Right;
        case 7: return UIImageOrientation::RightMirrored;
        case 8: return UIImageOrientation::Left;
        default: return UIImageOrientation::Up;
    }
}

UIImage::UIImage(CGImageRef bitmap, CGFloat scale, UIImageOrientation orientation, std::optional<int> exif)
    : bitmap_(std::move(bitmap)), scale_(scale), orientation_(orientation), exifOrientation_(exif) {}

UIImageRef UIImage::imageNamed(std::string_view name) {
    if (name.empty()) return nullptr;
    auto bundle = foundation::NSBundle::mainBundle();
    if (!bundle) return nullptr;
    const int screen = std::clamp(static_cast<int>(mainScreenScale()), 1, 3);

    // Kept per bundle and screen scale, so a test that moves the device root or the scale starts afresh.
    static std::mutex cacheMutex;
    static std::map<std::string, UIImageRef, std::less<>> cache;
    std::string key = bundle->bundlePath() + "\n" + std::to_string(screen) + "\n" + std::string(name);
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }

    // "dir/name" looks in the resource folder's sub-folder.
    std::string_view directory, file = name;
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) {
        directory = name.substr(0, slash);
        file = name.substr(slash + 1);
    }
    std::string_view base = file, type;
    if (auto dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) {
        base = file.substr(0, dot);
        type = file.substr(dot + 1);
    }
    std::vector<std::string_view> types;
    if (!type.empty()) {
        types.push_back(type);
    } else {
        types = {"png", "jpg"};
    }
    const bool marked = scaleFromFileName(base) != 1;
    auto find = [&](const std::string& n, std::string_view t) {
        return directory.empty() ? bundle->pathForResourceOfType(n, t)
                                 : bundle->pathForResourceOfTypeInDirectory(n, t, directory);
    };
    UIImageRef image;
    for (std::string_view t : types) {
        std::vector<std::pair<std::string, CGFloat>> candidates;
        if (!marked) {
            for (int s = screen; s >= 2; --s) candidates.emplace_back(withScaleMark(base, s), s);
        }
        candidates.emplace_back(std::string(base), scaleFromFileName(base));
        for (const auto& [n, s] : candidates) {
            auto path = find(n, t);
            if (!path) continue;
            auto data = foundation::dataWithContentsOfFile(*path);
            if (data) image = fromDecoded(detail::decodeImage(bytesOf(*data)), s);
            if (image) break;
        }
        if (image) break;
    }
    if (image) {
        image->resourceName_ = std::string(name);
        std::lock_guard lock(cacheMutex);
        cache.emplace(std::move(key), image);
    }
    return image;
}

UIImageRef UIImage::imageWithContentsOfFile(std::string_view devicePath) {
    if (devicePath.empty()) return nullptr;
    CGFloat screen = mainScreenScale();
    if (scaleFromFileName(devicePath) == 1 && screen >= 2) {
        for (int s = std::min(3, static_cast<int>(screen)); s >= 2; --s) {
            std::string variant = withScaleMark(devicePath, s);
            if (auto data = foundation::dataWithContentsOfFile(variant)) {
                return fromDecoded(detail::decodeImage(bytesOf(*data)), s);
            }
        }
    }
    auto data = foundation::dataWithContentsOfFile(devicePath);
    if (!data) return nullptr;
    return fromDecoded(detail::decodeImage(bytesOf(*data)), scaleFromFileName(devicePath));
}

namespace {

UIImageRef reducedImage(std::span<const std::uint8_t> bytes, CGFloat scale, const UIImage::DrawnPixels& drawn) {
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    auto minimum = [&](int width, int height) {
        const CGSize pixels = drawn ? drawn(CGSize{width / scale, height / scale}) : CGSize{1.0 * width, 1.0 * height};
        return std::pair<int, int>(static_cast<int>(std::ceil(pixels.width)), static_cast<int>(std::ceil(pixels.height)));
    };
    auto reduced = detail::decodeImageReduced(bytes, minimum);
    if (!reduced) return nullptr;
    return fromDecoded(std::move(reduced->image), scale * reduced->factor);
}

// A file's bytes, read only when it is a regular file of at most maxBytes; none (logged) otherwise.
std::optional<std::vector<std::uint8_t>> readAtMost(std::string_view devicePath, std::size_t maxBytes) {
    int err = 0;
    foundation::FileDescriptor fd = foundation::DeviceFiles::openForReading(devicePath, &err);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        detail::logLine("ImageIO: " + std::string(devicePath) + " not read: " + std::to_string(st.st_size) +
                        " bytes, more than an image here may take");
        return std::nullopt;
    }
    // The file may grow while it is read: never more than maxBytes are taken in.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > maxBytes) return std::nullopt;
    bytes.resize(done);
    return bytes;
}

}  // namespace

UIImageRef UIImage::imageWithDataScaleDrawnAt(const foundation::NSData& data, CGFloat scale, const DrawnPixels& drawn) {
    return reducedImage(bytesOf(data), scale, drawn);
}

UIImageRef UIImage::imageWithContentsOfFileDrawnAt(std::string_view devicePath, std::size_t maxBytes,
                                                   const DrawnPixels& drawn) {
    if (devicePath.empty()) return nullptr;
    CGFloat screen = mainScreenScale();
    if (scaleFromFileName(devicePath) == 1 && screen >= 2) {
        for (int s = std::min(3, static_cast<int>(screen)); s >= 2; --s) {
            const std::string variant = withScaleMark(devicePath, s);
            if (foundation::DeviceFiles::openForReading(variant)) {
                auto bytes = readAtMost(variant, maxBytes);
                return bytes ? reducedImage(*bytes, s, drawn) : nullptr;
            }
        }
    }
    auto bytes = readAtMost(devicePath, maxBytes);
    return bytes ? reducedImage(*bytes, scaleFromFileName(devicePath), drawn) : nullptr;
}

std::optional<CGSize> UIImage::pixelSizeOfImageFile(std::string_view devicePath, std::size_t maxBytes) {
    auto bytes = readAtMost(devicePath, maxBytes);
    auto size = bytes ? detail::pixelSize(*bytes) : std::nullopt;
    if (!size) return std::nullopt;
    return CGSize{static_cast<CGFloat>(size->first), static_cast<CGFloat>(size->second)};
}

std::optional<CGSize> UIImage::pixelSizeOfData(const foundation::NSData& data) {
    auto size = detail::pixelSize(bytesOf(data));
    if (!size) return std::nullopt;
    return CGSize{static_cast<CGFloat>(size->first), static_cast<CGFloat>(size->second)};
}

UIImageRef UIImage::imageWithData(const foundation::NSData& data) { return imageWithDataScale(data, 1.0); }

UIImageRef UIImage::imageWithDataScale(const foundation::NSData& data, CGFloat scale) {
    return fromDecoded(detail::decodeImage(bytesOf(data)), scale);
}

UIImageRef UIImage::imageWithCGImage(CGImageRef image) {
    return imageWithCGImageScaleOrientation(std::move(image), 1.0, UIImageOrientation::Up);
}

UIImageRef UIImage::imageWithCGImageScaleOrientation(CGImageRef image, CGFloat scale, UIImageOrientation orientation) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(std::move(image), scale > 0 && std::isfinite(scale) ? scale : 1.0, orientation,
                                     std::nullopt);
}

CGSize UIImage::size() const {
    CGSize s{bitmap_->width() / scale_, bitmap_->height() / scale_};
    return isSideways(orientation_) ? CGSize{s.height, s.width} : s;
}

void UIImage::drawInRect(CGRect rect) const {
    auto c = UIGraphicsGetCurrentContext();
    if (!c) return;
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    auto& im = c->impl();
    cairo_t* cr = im.cr;
    double w = bitmap_->width(), h = bitmap_->height();
    double uprightW = isSideways(orientation_) ? h : w, uprightH = isSideways(orientation_) ? w : h;
    cairo_surface_t* src = surfaceForImage(*bitmap_);
    cairo_save(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / uprightW, rect.size.height / uprightH);
    cairo_matrix_t m = uprightMatrix(orientation_, w, h);
    cairo_transform(cr, &m);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_filter(pattern, im.filter());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, im.state().alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(src);
}

void UIImage::drawAtPoint(CGPoint point) const { drawInRect({point, size()}); }

std::optional<foundation::NSData> UIImagePNGRepresentation(const UIImageRef& image) {
    if (!image) return std::nullopt;
    auto bytes = detail::encodePNG(*image->CGImage());
    if (!bytes) return std::nullopt;
    return foundation::NSData(bytes->begin(), bytes->end());
}

std::optional<foundation::NSData> UIImageJPEGRepresentation(const UIImageRef& image, CGFloat quality) {
    if (!image) return std::nullopt;
    if (!std::isfinite(quality)) quality = 1.0;
    int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    auto bytes = detail::encodeJPEG(*image->CGImage(), std::max(1, q), exifOf(image->imageOrientation()));
    if (!bytes) return std::nullopt;
    return foundation::NSData(bytes->begin(), bytes->end());
}

}  // namespace graphics
