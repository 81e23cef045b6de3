#pragma once
// The inside of a CGContext, shared by the library's drawing sources (images, text).

#include <cairo.h>

#include <memory>
#include <vector>

#include "graphics/CGContext.h"
#include "graphics/CGImage.h"

namespace graphics {

struct CGContext::Impl {
    struct State {
        CGColor fill{0, 0, 0, 1};
        CGColor stroke{0, 0, 0, 1};
        CGFloat alpha = 1;
        CGInterpolationQuality interpolation = CGInterpolationQuality::Default;
        bool layerStart = false;  // pushed by a transparency layer's begin, popped only by its end
        CGFloat layerAlpha = 1;   // for a layer start: the alpha the layer is composited with
    };

    // The surface draws straight into bitmap's pixels, so the bitmap can be handed over as an image
    // without a copy (takeImage); none after that.
    std::shared_ptr<CGImage> bitmap;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;
    CGFloat scale = 1;
    bool opaque = false;
    std::vector<State> states{State{}};

    State& state() { return states.back(); }
    // Sets the source to the fill (or stroke) colour with the global alpha applied.
    void setSourceColor(const CGColor& c) const;
    void setFillSource() { setSourceColor(state().fill); }
    void setStrokeSource() { setSourceColor(state().stroke); }
    // Cairo's filter for the current interpolation quality.
    cairo_filter_t filter() const;
};

// A Cairo image surface that reads the bitmap in place. REQUIRES: the bitmap outlives the surface.
cairo_surface_t* surfaceForImage(const CGImage& image);

}  // namespace graphics
