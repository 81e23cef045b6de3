#pragma once
// The engine's image extension group (UIImage(CS_Extensions)): operations on the platform's images.

#include "graphics/GraphicsFwd.h"

namespace delvo {

// imageRotatedByDegrees: — a new image of the receiver turned by degrees about its centre (positive
// turns clockwise on screen), on the canvas that just bounds the turned picture, transparent where the
// picture leaves it empty. Drawn at one pixel per point (scale 1.0) whatever the receiver's scale; the
// stored bitmap is stretched to the size in points, its orientation flag not applied. The receiver is
// not changed. Nil for a nil receiver, and when the canvas is too large for a bitmap. Any thread.
graphics::UIImageRef imageRotatedByDegrees(const graphics::UIImageRef& image, double degrees);

}  // namespace delvo
