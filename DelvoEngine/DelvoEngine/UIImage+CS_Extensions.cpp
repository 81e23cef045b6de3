#include "DelvoEngine/UIImage+CS_Extensions.h"

#include "graphics/CGContext.h"
#include "graphics/CGGeometry.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace delvo {

graphics::UIImageRef imageRotatedByDegrees(const graphics::UIImageRef& image, double degrees) {
    if (!image) return nullptr;
    // Multiplied first, then divided: the last bit of the angle follows that order.
    const double radians = degrees * 3.141592653589793 / 180;
    const graphics::CGSize size = image->size();

    // The frame of a view of the image's size turned by the angle: the box that bounds the turned picture.
    const graphics::CGSize canvas =
        graphics::CGRectApplyAffineTransform({{0, 0}, size}, graphics::CGAffineTransformMakeRotation(radians)).size;

    graphics::UIGraphicsBeginImageContext(canvas);
    auto context = graphics::UIGraphicsGetCurrentContext();
    graphics::CGContextTranslateCTM(context, canvas.width / 2, canvas.height / 2);
    graphics::CGContextRotateCTM(context, radians);
    // CGContextDrawImage puts the bitmap's top row at the larger y: without the flip the picture would
    // come out upside down.
    graphics::CGContextScaleCTM(context, 1.0, -1.0);
    graphics::CGContextDrawImage(context, {{-size.width / 2, -size.height / 2}, size}, image->CGImage());
    auto turned = graphics::UIGraphicsGetImageFromCurrentImageContext();
    graphics::UIGraphicsEndImageContext();
    return turned;
}

}  // namespace delvo
