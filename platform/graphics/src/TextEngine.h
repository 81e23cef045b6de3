#pragma once
// The text machinery behind UIFont and string drawing: one fontconfig configuration for the process
// (the library's font file first, then the host's), and per thread a Pango font map with one context
// (Pango objects are not shared between threads).
//
// Font options are fixed for determinism: no hinting of outlines or metrics, glyph positions not
// rounded, so a text measures the same at every scale and on every surface. A layout therefore does
// not depend on the transform it is drawn with: one layout of a text serves both its measuring and its
// drawing, at any scale, and the context is never updated to a Cairo context.

#include <pango/pangocairo.h>

#include <string_view>

#include "graphics/CGGeometry.h"
#include "graphics/GraphicsFwd.h"
#include "graphics/NSStringDrawing.h"

namespace graphics::detail {

// This thread's Pango context, for measuring and drawing.
PangoContext* textContext();

// Lines are 1.2 times the font's own height (ascent + descent), the spacing of the phone's system
// font; the extra space is shared above and below each line.
inline constexpr double kLineHeightFactor = 1.2;
void applyLineHeight(PangoLayout* layout);

// A new description of the font at its size in absolute units (one point, one unit). Caller frees.
PangoFontDescription* newFontDescription(const UIFont& font);

// A laid-out text: the layout (one reference owned; the layout may be shared with the thread's cache of
// recent layouts, so it is read, never changed) and what of it is kept.
struct TextLayout {
    PangoLayout* layout = nullptr;
    int keptLines = 0;      // lines shown, from the top
    CGSize size;            // of the kept lines, not rounded
    CGFloat layoutWidth = 0;  // width given to Pango (0: none)

    TextLayout() = default;
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    TextLayout(TextLayout&& o) noexcept : layout(o.layout), keptLines(o.keptLines), size(o.size), layoutWidth(o.layoutWidth) {
        o.layout = nullptr;
    }
    ~TextLayout() {
        if (layout) g_object_unref(layout);
    }
};

// Lays the text out in the context by the rules of NSStringDrawing.h, or hands back the layout of the
// same text with the same font, constraint and options in the unchanged context, kept from lately.
TextLayout layOutText(PangoContext* context, std::string_view text, const UIFont& font, CGSize constraint,
                      const TextLayoutOptions& options);

}  // namespace graphics::detail
