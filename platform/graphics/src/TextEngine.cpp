#include "TextEngine.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Log.h"
#include "graphics/UIFont.h"

namespace graphics::detail {

extern const char* const kFontConfigText;

}  // namespace graphics::detail

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(LUMARC_ASAN)
// The font configuration stays current for the whole process. Fontconfig keeps its parts linked by
// encoded offsets, which the leak checker cannot follow, so it reports them as lost at exit although
// they are in use; those reports are silenced here, where the configuration is made. The process's only
// other outside leak report is SDL's session-bus buffer (libdbus), kept for the life of the window.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

namespace graphics::detail {

namespace {

// Installs the configuration as fontconfig's current one before any Pango font map asks for it.
void setUpFontConfig() {
    static std::once_flag once;
    std::call_once(once, [] {
        FcConfig* config = FcConfigCreate();
        // The library's rules come first, so they see the family names before the host's rules do.
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfigText), FcTrue)) {
            logLine("graphics: the built-in font configuration could not be read");
        }
        FcChar8* system = FcConfigFilename(nullptr);
        if (!system || !FcConfigParseAndLoad(config, system, FcTrue)) {
            logLine("graphics: the system's font configuration could not be read");
        }
        if (system) FcStrFree(system);
        if (!FcConfigBuildFonts(config)) logLine("graphics: no fonts found");
        FcConfigSetCurrent(config);  // takes its own reference
        FcConfigDestroy(config);
    });
}

void applyOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
}

// Texts laid out lately, most recently used first: a list's frame lays out the same labels again, and
// shaping them is most of a frame's text time. A layout is kept with the context's serial at the time,
// so a change of the context lays the text out afresh.
class LayoutCache {
public:
    static constexpr std::size_t kCapacity = 512;

    struct Laid {
        PangoLayout* layout = nullptr;  // one reference held by the cache
        int keptLines = 0;
        CGSize size;
        CGFloat layoutWidth = 0;
    };

    LayoutCache() = default;
    LayoutCache(const LayoutCache&) = delete;
    LayoutCache& operator=(const LayoutCache&) = delete;
    ~LayoutCache() { clear(); }

    // What was laid out under key, moved to the front; nullptr when nothing is kept.
    const Laid* find(const std::string& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->second;
    }
    // Keeps laid (taking a reference to its layout) under key, dropping the least recently used.
    void insert(std::string key, Laid laid) {
        g_object_ref(laid.layout);
        order_.emplace_front(std::move(key), laid);
        index_[order_.front().first] = order_.begin();
        if (order_.size() > kCapacity) {
            g_object_unref(order_.back().second.layout);
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    void clear() {
        for (auto& entry : order_) g_object_unref(entry.second.layout);
        index_.clear();
        order_.clear();
    }

private:
    std::list<std::pair<std::string, Laid>> order_;
    std::unordered_map<std::string_view, std::list<std::pair<std::string, Laid>>::iterator> index_;
};

struct ThreadText {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    LayoutCache layouts;  // emptied before the context goes

    ThreadText() {
        setUpFontConfig();
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (!fontMap) fontMap = pango_cairo_font_map_new();
        context = pango_font_map_create_context(fontMap);
        applyOptions(context);
    }
    ~ThreadText() {
        layouts.clear();
        g_object_unref(context);
        g_object_unref(fontMap);
    }
    ThreadText(const ThreadText&) = delete;
    ThreadText& operator=(const ThreadText&) = delete;
};

ThreadText& threadText() {
    thread_local ThreadText t;
    return t;
}

PangoWrapMode wrapModeFor(NSLineBreakMode mode) {
    return mode == NSLineBreakMode::ByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR;
}

PangoEllipsizeMode ellipsizeFor(NSLineBreakMode mode) {
    switch (mode) {
        case NSLineBreakMode::ByTruncatingHead: return PANGO_ELLIPSIZE_START;
        case NSLineBreakMode::ByTruncatingMiddle: return PANGO_ELLIPSIZE_MIDDLE;
        case NSLineBreakMode::ByTruncatingTail: return PANGO_ELLIPSIZE_END;
        default: return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment alignmentFor(NSTextAlignment a) {
    switch (a) {
        case NSTextAlignment::Center: return PANGO_ALIGN_CENTER;
        case NSTextAlignment::Right: return PANGO_ALIGN_RIGHT;
        default: return PANGO_ALIGN_LEFT;
    }
}

constexpr double kUnits = PANGO_SCALE;

// Bottom of each line and widest line among the first n, in points.
void measureLines(PangoLayout* layout, int n, CGFloat* bottom, CGFloat* width) {
    *bottom = 0;
    *width = 0;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int i = 0;
    do {
        if (i >= n) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        *bottom = (logical.y + logical.height) / kUnits;
        *width = std::fmax(*width, logical.width / kUnits);
        ++i;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
}

}  // namespace

void applyLineHeight(PangoLayout* layout) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_line_height_new(kLineHeightFactor));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
}

PangoContext* textContext() { return threadText().context; }

PangoFontDescription* newFontDescription(const UIFont& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.familyName().c_str());
    pango_font_description_set_weight(d, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.isItalic() ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, font.pointSize() * kUnits);
    return d;
}

namespace {

// Everything a layout depends on, as bytes: the context and its serial, the font, the constraint, the
// options, then the text.
std::string layoutKey(PangoContext* context, std::string_view text, const UIFont& font, CGSize constraint,
                      const TextLayoutOptions& options) {
    std::string key;
    auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    add(reinterpret_cast<std::uintptr_t>(context));
    add(pango_context_get_serial(context));
    add(font.pointSize());
    add(font.isBold());
    add(font.isItalic());
    add(constraint.width);
    // One line takes no notice of the height, so a label measured without one and drawn in its box
    // shares the layout.
    add(options.singleLine || options.numberOfLines == 1 ? CGFloat{0} : constraint.height);
    add(options.lineBreakMode);
    add(options.alignment);
    add(options.numberOfLines);
    add(options.singleLine);
    add(font.familyName().size());
    key += font.familyName();
    key += text;
    return key;
}

TextLayout layOutTextAfresh(PangoContext* context, std::string_view text, const UIFont& font, CGSize constraint,
                            const TextLayoutOptions& options);

}  // namespace

TextLayout layOutText(PangoContext* context, std::string_view text, const UIFont& font, CGSize constraint,
                      const TextLayoutOptions& options) {
    LayoutCache& cache = threadText().layouts;
    std::string key = layoutKey(context, text, font, constraint, options);
    if (const LayoutCache::Laid* kept = cache.find(key)) {
        TextLayout out;
        out.layout = static_cast<PangoLayout*>(g_object_ref(kept->layout));
        out.keptLines = kept->keptLines;
        out.size = kept->size;
        out.layoutWidth = kept->layoutWidth;
        return out;
    }
    TextLayout out = layOutTextAfresh(context, text, font, constraint, options);
    cache.insert(std::move(key), {out.layout, out.keptLines, out.size, out.layoutWidth});
    return out;
}

namespace {

TextLayout layOutTextAfresh(PangoContext* context, std::string_view text, const UIFont& font, CGSize constraint,
                            const TextLayoutOptions& options) {
    TextLayout out;
    out.layout = pango_layout_new(context);
    PangoLayout* layout = out.layout;
    // Pango wants valid UTF-8; broken sequences become U+FFFD instead of cutting the text.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
    applyLineHeight(layout);
    PangoFontDescription* desc = newFontDescription(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_alignment(layout, alignmentFor(options.alignment));

    const bool oneLine = options.singleLine || options.numberOfLines == 1;
    const CGFloat width = constraint.width > 0 && std::isfinite(constraint.width) ? constraint.width : 0;
    const CGFloat height = constraint.height > 0 && std::isfinite(constraint.height) ? constraint.height : 0;
    if (options.singleLine) pango_layout_set_single_paragraph_mode(layout, TRUE);
    if (width > 0 && width * kUnits < 1e9) {
        out.layoutWidth = width;
        pango_layout_set_width(layout, static_cast<int>(std::lround(width * kUnits)));
        pango_layout_set_wrap(layout, wrapModeFor(options.lineBreakMode));
    }
    if (oneLine && width > 0 && ellipsizeFor(options.lineBreakMode) != PANGO_ELLIPSIZE_NONE) {
        pango_layout_set_ellipsize(layout, ellipsizeFor(options.lineBreakMode));
        pango_layout_set_height(layout, -1);  // one line per paragraph
    }

    int lines = text.empty() ? 0 : pango_layout_get_line_count(layout);
    int keep = lines;
    if (oneLine && keep > 1) keep = 1;
    if (options.numberOfLines > 0 && keep > options.numberOfLines) keep = options.numberOfLines;
    if (height > 0 && keep > 1) {
        // Whole lines that fit in the height, at least one.
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        int fit = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            if ((logical.y + logical.height) / kUnits > height + 1e-3) break;
            ++fit;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        keep = std::max(1, std::min(keep, fit));
    }
    if (keep < lines && width > 0 && ellipsizeFor(options.lineBreakMode) != PANGO_ELLIPSIZE_NONE && !oneLine) {
        // Shorten the last kept line: Pango ellipsizes the line at which a height limit cuts the text.
        CGFloat bottom, w;
        measureLines(layout, keep, &bottom, &w);
        pango_layout_set_ellipsize(layout, ellipsizeFor(options.lineBreakMode));
        pango_layout_set_height(layout, static_cast<int>(std::lround(bottom * kUnits)));
        lines = pango_layout_get_line_count(layout);
        keep = std::min(keep, lines);
    }
    out.keptLines = keep;
    if (keep > 0) measureLines(layout, keep, &out.size.height, &out.size.width);
    return out;
}

}  // namespace

}  // namespace graphics::detail
