#include "WebPage.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <memory>

#include "foundation/NSURL.h"

namespace ui::web {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool contains(std::initializer_list<std::string_view> set, std::string_view name) {
    return std::find(set.begin(), set.end(), name) != set.end();
}

// ---- text decoding

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// windows-1252's characters for 0x80..0x9F (browsers read ISO-8859-1 labels this way too).
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromWindows1252(const foundation::NSData& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (std::uint8_t b : bytes) {
        if (b == 0) appendUtf8(out, kReplacement);
        else if (b >= 0x80 && b <= 0x9F) appendUtf8(out, kWindows1252High[b - 0x80]);
        else appendUtf8(out, b);
    }
    return out;
}

std::string fromUtf8(const foundation::NSData& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b == 0) {
            appendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) length = 2, c = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) length = 3, c = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) length = 4, c = b & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            const std::uint8_t cont = bytes[i + k];
            if ((cont & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (cont & 0x3F);
        }
        if (ok) {
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
                ok = false;
        }
        if (!ok) {
            appendUtf8(out, kReplacement);
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char*>(&bytes[i]), static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// The charset a <meta> in the first kilobyte names ("<meta charset=...>" or the http-equiv form).
std::string sniffCharset(const foundation::NSData& bytes) {
    const std::string head = lower(std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 1024)));
    std::size_t at = 0;
    while ((at = head.find("charset", at)) != std::string::npos) {
        std::size_t i = at + 7;
        at = i;
        while (i < head.size() && isSpace(head[i])) ++i;
        if (i >= head.size() || head[i] != '=') continue;
        ++i;
        while (i < head.size() && (isSpace(head[i]) || head[i] == '"' || head[i] == '\'')) ++i;
        std::size_t end = i;
        while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
            ++end;
        if (end > i) return head.substr(i, end - i);
    }
    return {};
}

// ---- the nesting bound

enum class OpenKind { Counted, Implied, Formatting };

bool isVoidElement(std::string_view n) {
    return contains({"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta", "param",
                     "source", "track", "wbr", "basefont", "bgsound", "frame", "command", "image", "isindex"},
                    n);
}
bool isRawTextElement(std::string_view n) {
    return contains({"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"}, n);
}
// Elements that a later one of the same name closes (a new <li> ends the open one, ...).
bool isImpliedEndElement(std::string_view n) {
    return contains({"p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "tbody", "thead", "tfoot",
                     "caption", "colgroup", "rb", "rp", "rt", "rtc"},
                    n);
}
// The formatting elements a parser opens again after their parent closes: they stay counted until
// their own end tag.
bool isFormattingElement(std::string_view n) {
    return contains({"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"}, n);
}

// Elements a parser's misnested-formatting repair ("adoption agency") keeps open when a formatting
// element above them closes (the HTML standard's "special" category, less the void elements).
bool isSpecialElement(std::string_view n) {
    return contains({"address", "applet", "article", "aside", "blockquote", "body", "button", "caption", "center",
                     "colgroup", "dd", "details", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
                     "footer", "form", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup",
                     "html", "iframe", "li", "listing", "main", "marquee", "menu", "nav", "noembed", "noframes",
                     "noscript", "object", "ol", "p", "plaintext", "pre", "script", "section", "select", "style",
                     "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title", "tr",
                     "ul", "xmp", "svg", "math"},
                    n);
}

// Where HTML goes on inside foreign content: SVG's text holders and MathML's token elements.
bool isIntegrationPoint(std::string_view n) {
    return contains({"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"}, n);
}
// HTML start tags that end foreign content (the parser closes the foreign elements around them).
bool isForeignBreakout(std::string_view n) {
    return contains({"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
                     "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
                     "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table",
                     "tt", "u", "ul", "var"},
                    n);
}

// Whether an end tag named name, looking down the open elements for its own, gives up at open: a
// scope boundary (for table parts only the table), or for an end tag of no special element any
// special element.
bool endTagStopsAt(std::string_view name, std::string_view open) {
    if (contains({"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption", "colgroup"}, name))
        return contains({"table", "template", "html"}, open);
    if (contains({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "foreignobject",
                  "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"},
                 open))
        return true;
    return !isSpecialElement(name) && !isFormattingElement(name) && isSpecialElement(open);
}

// The lower-case tag name at s[i] (after "<" or "</"), and the index after it.
std::string tagName(std::string_view s, std::size_t& i) {
    std::string name;
    while (i < s.size() && !isSpace(s[i]) && s[i] != '/' && s[i] != '>') {
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))));
        ++i;
    }
    return name;
}

// From inside a tag (after its name) to just after its ">", as the HTML tokenizer reads attributes:
// a quote opens a value only right after "=", and an unquoted value runs to white space or ">" (so
// "<path d=x/>" is not self-closing). Sets selfClosing for a "/>" ending outside a value.
std::size_t skipTag(std::string_view s, std::size_t i, bool& selfClosing) {
    enum class State { Names, BeforeValue, Quoted, Unquoted } state = State::Names;
    char quote = 0;
    bool slash = false;  // the last character read outside a value was "/"
    selfClosing = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        switch (state) {
            case State::Names:
                if (c == '>') {
                    selfClosing = slash;
                    return i + 1;
                }
                if (c == '=') state = State::BeforeValue;
                slash = c == '/';
                break;
            case State::BeforeValue:
                if (isSpace(c)) break;
                if (c == '>') return i + 1;
                if (c == '"' || c == '\'') {
                    quote = c;
                    state = State::Quoted;
                } else {
                    state = State::Unquoted;
                }
                break;
            case State::Quoted:
                if (c == quote) state = State::Names;
                slash = false;
                break;
            case State::Unquoted:
                if (c == '>') return i + 1;
                if (isSpace(c)) state = State::Names;
                slash = false;
                break;
        }
    }
    return s.size();
}

std::size_t findCaseInsensitive(std::string_view s, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from;
    for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && std::tolower(static_cast<unsigned char>(s[i + k])) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// ---- the page builder

struct Style {
    bool bold = false;
    bool heading = false;
    bool link = false;
    bool pre = false;
};

class Builder {
public:
    explicit Builder(const PageLimits& limits) : limits_(limits) {}

    void text(std::string_view s, const Style& style) {
        std::size_t i = 0;
        while (i < s.size()) {
            if (isSpace(s[i])) {
                if (style.pre && s[i] == '\n') lineBreak();
                else pendingSpace_ = true;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < s.size() && !isSpace(s[end])) ++end;
            word(s.substr(i, end - i), style);
            i = end;
        }
    }

    void word(std::string_view w, const Style& style) {
        if (words_ >= limits_.maxWords) {
            doc_.truncated = true;
            return;
        }
        ++words_;
        PageItem item;
        item.kind = PageItem::Kind::Word;
        item.text = std::string(w);
        item.bold = style.bold || style.heading;
        item.heading = style.heading;
        item.link = style.link;
        push(std::move(item));
    }

    void image(PageItem item) {
        if (images_ >= limits_.maxImages) {
            doc_.truncated = true;
            return;
        }
        ++images_;
        item.kind = PageItem::Kind::Image;
        push(std::move(item));
    }

    void space() { pendingSpace_ = true; }

    void lineBreak() {
        PageItem item;
        item.kind = PageItem::Kind::LineBreak;
        doc_.items.push_back(std::move(item));
        pendingSpace_ = false;
    }

    void paragraphBreak() {
        pendingSpace_ = false;
        if (doc_.items.empty() || doc_.items.back().kind == PageItem::Kind::ParagraphBreak) return;
        PageItem item;
        item.kind = PageItem::Kind::ParagraphBreak;
        doc_.items.push_back(std::move(item));
    }

    PageDocument& document() { return doc_; }

    PageDocument finish() {
        while (!doc_.items.empty() && doc_.items.back().kind == PageItem::Kind::ParagraphBreak) doc_.items.pop_back();
        return std::move(doc_);
    }

private:
    void push(PageItem item) {
        const bool inline_ = !doc_.items.empty() && (doc_.items.back().kind == PageItem::Kind::Word ||
                                                     doc_.items.back().kind == PageItem::Kind::Image);
        item.spaceBefore = pendingSpace_ && inline_;
        pendingSpace_ = false;
        doc_.items.push_back(std::move(item));
    }

    const PageLimits& limits_;
    PageDocument doc_;
    std::size_t words_ = 0;
    std::size_t images_ = 0;
    bool pendingSpace_ = false;
};

bool isBlockElement(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_CENTER: case GUMBO_TAG_DD: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
        case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER: case GUMBO_TAG_FORM: case GUMBO_TAG_H1: case GUMBO_TAG_H2:
        case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: case GUMBO_TAG_HEADER:
        case GUMBO_TAG_HGROUP: case GUMBO_TAG_LI: case GUMBO_TAG_MAIN: case GUMBO_TAG_MENU: case GUMBO_TAG_NAV:
        case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_TABLE: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TR:
        case GUMBO_TAG_CAPTION: case GUMBO_TAG_LEGEND: case GUMBO_TAG_UL: case GUMBO_TAG_BODY:
            return true;
        default:
            return false;
    }
}

// Elements whose content a page view without scripts, plug-ins or forms does not show.
bool isHiddenElement(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_APPLET:
        case GUMBO_TAG_SVG: case GUMBO_TAG_MATH: case GUMBO_TAG_CANVAS: case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_INPUT: case GUMBO_TAG_MAP:
        case GUMBO_TAG_DATALIST: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_TITLE:
            return true;
        default:
            return false;
    }
}

const char* attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

// "120", "120px", "120.5" -> points; percentages and anything else -> none.
std::optional<double> lengthValue(std::string_view v) {
    v = trim(v);
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end == v.data()) return std::nullopt;
    std::string_view unit = trim(std::string_view(end, static_cast<std::size_t>(v.data() + v.size() - end)));
    if (!unit.empty() && lower(unit) != "px") return std::nullopt;
    if (!(value >= 0)) return std::nullopt;
    return std::min(value, 10000.0);
}

// The width or height property of an inline style.
std::optional<double> styleLength(const char* style, std::string_view property) {
    if (!style) return std::nullopt;
    std::string_view s(style);
    while (!s.empty()) {
        const auto semicolon = s.find(';');
        const std::string_view decl = s.substr(0, semicolon);
        const auto colon = decl.find(':');
        if (colon != std::string_view::npos && lower(trim(decl.substr(0, colon))) == property) {
            std::string_view value = trim(decl.substr(colon + 1));
            if (auto bang = value.find('!'); bang != std::string_view::npos) value = trim(value.substr(0, bang));
            return lengthValue(value);
        }
        if (semicolon == std::string_view::npos) break;
        s.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

// Characters a browser's address parser escapes rather than refuses.
std::string escapeForURL(std::string_view s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
            c == '|' || c == '}') {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// What img.src answers: the address resolved against the base; "" for none.
std::string resolveSource(const char* src, const std::shared_ptr<foundation::NSURL>& base) {
    if (!src) return {};
    // Browsers strip leading and trailing white space and drop tabs and line feeds inside.
    std::string cleaned;
    for (char c : trim(src))
        if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
    if (cleaned.empty()) return {};
    auto url = foundation::NSURL::URLWithStringRelativeToURL(cleaned, base);
    if (!url) url = foundation::NSURL::URLWithStringRelativeToURL(escapeForURL(cleaned), base);
    return url ? url->absoluteString() : std::string();
}

std::string nodeText(const GumboNode* node) {
    std::string out;
    if (node->type != GUMBO_NODE_ELEMENT) return out;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) out += child->v.text.text;
    }
    return out;
}

// The title and the first <base href> of the head.
void readHead(const GumboNode* root, std::string& title, std::shared_ptr<foundation::NSURL>& base) {
    if (root->type != GUMBO_NODE_ELEMENT) return;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* head = static_cast<const GumboNode*>(children.data[i]);
        if (head->type != GUMBO_NODE_ELEMENT || head->v.element.tag != GUMBO_TAG_HEAD) continue;
        const GumboVector& items = head->v.element.children;
        bool baseSeen = false;
        for (unsigned k = 0; k < items.length; ++k) {
            const auto* item = static_cast<const GumboNode*>(items.data[k]);
            if (item->type != GUMBO_NODE_ELEMENT) continue;
            if (item->v.element.tag == GUMBO_TAG_TITLE && title.empty()) {
                std::string collapsed;
                for (char c : nodeText(item)) {
                    if (isSpace(c)) {
                        if (!collapsed.empty() && collapsed.back() != ' ') collapsed.push_back(' ');
                    } else {
                        collapsed.push_back(c);
                    }
                }
                title = std::string(trim(collapsed));
            }
            if (item->v.element.tag == GUMBO_TAG_BASE && !baseSeen) {
                if (const char* href = attribute(item->v.element, "href")) {
                    baseSeen = true;
                    if (auto resolved = foundation::NSURL::URLWithStringRelativeToURL(std::string(trim(href)), base))
                        base = resolved->absoluteURL();
                }
            }
        }
    }
}

struct Frame {
    const GumboNode* node;
    unsigned next = 0;
    Style style;
    bool block = false;
    bool cell = false;
};

void walk(const GumboNode* root, const std::shared_ptr<foundation::NSURL>& base, Builder& b) {
    std::vector<Frame> stack;
    stack.push_back({root, 0, {}, false, false});
    while (!stack.empty()) {
        Frame& f = stack.back();
        const GumboVector& children = f.node->v.element.children;
        if (f.next >= children.length) {
            if (f.block) b.paragraphBreak();
            if (f.cell) b.space();
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[f.next++]);
        const Style style = f.style;
        switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE:
                b.text(child->v.text.text, style);
                continue;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                break;
            default:
                continue;
        }
        const GumboElement& e = child->v.element;
        if (child->type == GUMBO_NODE_TEMPLATE || isHiddenElement(e.tag)) continue;
        if (e.tag == GUMBO_TAG_IMG) {
            PageItem item;
            item.source = resolveSource(attribute(e, "src"), base);
            const char* css = attribute(e, "style");
            item.declaredWidth = styleLength(css, "width");
            if (!item.declaredWidth)
                if (const char* w = attribute(e, "width")) item.declaredWidth = lengthValue(w);
            item.declaredHeight = styleLength(css, "height");
            if (!item.declaredHeight)
                if (const char* h = attribute(e, "height")) item.declaredHeight = lengthValue(h);
            item.link = style.link;
            b.image(std::move(item));
            continue;
        }
        if (e.tag == GUMBO_TAG_BR) {
            b.lineBreak();
            continue;
        }
        if (e.tag == GUMBO_TAG_HR) {
            b.paragraphBreak();
            continue;
        }
        Frame next{child, 0, style, isBlockElement(e.tag), e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH};
        switch (e.tag) {
            case GUMBO_TAG_B: case GUMBO_TAG_STRONG: case GUMBO_TAG_TH: next.style.bold = true; break;
            case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
            case GUMBO_TAG_H6: next.style.heading = true; break;
            case GUMBO_TAG_A: next.style.link = next.style.link || attribute(e, "href") != nullptr; break;
            case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: next.style.pre = true; break;
            default: break;
        }
        if (next.block) b.paragraphBreak();
        if (next.cell) b.space();
        stack.push_back(next);
    }
}

}  // namespace

std::string decodePageText(const foundation::NSData& bytes, std::string_view charset) {
    std::string name = lower(trim(charset));
    if (name.empty()) name = sniffCharset(bytes);
    if (contains({"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "windows-1252", "cp1252", "us-ascii", "ascii"},
                 name))
        return fromWindows1252(bytes);
    return fromUtf8(bytes);
}

std::string_view boundedNesting(std::string_view s, std::size_t maxDepth, bool* cut) {
    struct Open {
        std::string name;
        OpenKind kind;
        bool foreign;  // an element of <svg> or <math> (they themselves included)
        bool reopened = false;  // a formatting element counted again after what held it closed
    };
    std::vector<Open> open;
    // What a new element of an implied-end kind (name) closes, as the parser closes it, among the
    // implied-end elements open on top; where that depends on more than they tell, nothing.
    auto closeEndedBy = [&](const std::string& name) {
        auto closesAt = [&](const std::string& other) {
            if (name == "li") return other == "li";
            if (name == "dd" || name == "dt") return other == "dd" || other == "dt";
            if (name == "p") return other == "p";
            if (contains({"tr", "td", "th", "tbody", "thead", "tfoot", "caption", "colgroup"}, name)) return other == name;
            return false;  // option, optgroup and the ruby parts: below
        };
        if (name == "option" || name == "optgroup") {
            // Only an <option> that is the current element closes.
            if (!open.empty() && open.back().name == "option") open.pop_back();
            return;
        }
        for (std::size_t k = open.size(); k-- > 0 && open[k].kind == OpenKind::Implied;) {
            if (closesAt(open[k].name)) {
                open.resize(k);
                return;
            }
            // A list item or definition looks for its like only through phrasing parts.
            if ((name == "li" || name == "dd" || name == "dt") && isSpecialElement(open[k].name) && open[k].name != "p") return;
        }
    };
    // What an end tag closes. Formatting elements above what closes stay counted, as a parser opens
    // them again; but such a copy may be gone for good (dropped at a cell's end), so its own end tag
    // later closes only the copy itself, never what lies above it.
    auto closeByEndTag = [&](const std::string& name) {
        for (std::size_t k = open.size(); k-- > 0;) {
            if (open[k].name != name) {
                // The parser ignores an end tag whose element lies beyond a scope boundary, and a
                // phrasing end tag whose element lies beyond any block.
                if (endTagStopsAt(name, open[k].name)) return;
                continue;
            }
            if (open[k].reopened) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                return;
            }
            // A formatting element closed with a block open inside it ("<b><div></b>") leaves the block
            // open, moved out of it, and opens a copy of itself inside: nothing closes.
            if (open[k].kind == OpenKind::Formatting &&
                std::any_of(open.begin() + static_cast<std::ptrdiff_t>(k) + 1, open.end(),
                            [](const Open& o) { return isSpecialElement(o.name); })) {
                open[k].reopened = true;
                return;
            }
            std::vector<Open> reopened;
            for (std::size_t j = k + 1; j < open.size(); ++j) {
                if (open[j].kind != OpenKind::Formatting) continue;
                open[j].reopened = true;
                reopened.push_back(std::move(open[j]));
            }
            open.resize(k);
            for (auto& r : reopened) open.push_back(std::move(r));
            return;
        }
    };
    // Foreign content: there "/>" closes an element, void names open one, and an HTML block or phrase
    // element ends every foreign element up to the nearest HTML one or integration point.
    auto inForeignContent = [&] { return !open.empty() && open.back().foreign && !isIntegrationPoint(open.back().name); };
    if (cut) *cut = false;
    std::size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        const std::size_t start = i;
        if (s.compare(i, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" are whole (empty) comments; "--!>" ends one as "-->" does.
            const auto end = std::min(s.find("-->", i + 2), s.find("--!>", i + 4));
            i = end == std::string_view::npos ? s.size() : s.find('>', end) + 1;
            continue;
        }
        if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
            const auto end = s.find('>', i);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        const bool endTag = i + 1 < s.size() && s[i + 1] == '/';
        std::size_t p = i + (endTag ? 2 : 1);
        if (p >= s.size() || !std::isalpha(static_cast<unsigned char>(s[p]))) {
            i = p;
            continue;
        }
        const std::string name = tagName(s, p);
        bool selfClosing = false;
        i = skipTag(s, p, selfClosing);
        // A form's end tag takes out the form alone; within a form a new one is ignored.
        auto form = std::find_if(open.begin(), open.end(), [](const Open& o) { return o.name == "form"; });
        if (endTag && name == "form") {
            if (form != open.end()) open.erase(form);
            continue;
        }
        if (endTag) {
            closeByEndTag(name);
            continue;
        }
        if (name == "form" && form != open.end() && !inForeignContent()) continue;
        // A new <a>, <nobr> or <button> first ends an open one, as its end tag would; a heading ends a
        // heading that is the current element.
        if (contains({"a", "nobr", "button"}, name) && !inForeignContent()) closeByEndTag(name);
        if (contains({"h1", "h2", "h3", "h4", "h5", "h6"}, name) && !open.empty() &&
            contains({"h1", "h2", "h3", "h4", "h5", "h6"}, open.back().name))
            open.pop_back();
        if (inForeignContent() && isForeignBreakout(name)) {
            while (inForeignContent()) open.pop_back();
        }
        OpenKind kind = OpenKind::Counted;
        const bool foreign = inForeignContent() || name == "svg" || name == "math";
        if (inForeignContent()) {
            // <font> breaks out only with some attributes: counted as open either way.
            if (selfClosing && name != "font") continue;
        } else {
            if (isVoidElement(name) || name == "html" || name == "head" || name == "body") continue;
            if ((name == "svg" || name == "math") && selfClosing) continue;
            // Inside <svg> or <math> a <style> or <script> may hold markup like any element: raw text is
            // skipped only where no foreign element is open.
            const bool anyForeign = std::any_of(open.begin(), open.end(), [](const Open& o) { return o.foreign; });
            if (!anyForeign && isRawTextElement(name)) {
                const auto end = findCaseInsensitive(s, "</" + name, i);
                i = end == std::string_view::npos ? s.size() : end;
                continue;
            }
            // Table parts outside a table (or template) are dropped by the parser.
            const bool tablePart = contains({"tr", "td", "th", "tbody", "thead", "tfoot", "caption", "colgroup"}, name);
            if (tablePart && std::none_of(open.begin(), open.end(),
                                          [](const Open& o) { return o.name == "table" || o.name == "template"; }))
                continue;
            if (isImpliedEndElement(name)) {
                kind = OpenKind::Implied;
                closeEndedBy(name);
            } else if (isFormattingElement(name)) {
                kind = OpenKind::Formatting;
            }
        }
        open.push_back({name, kind, foreign});
        if (open.size() > maxDepth) {
            if (cut) *cut = true;
            return s.substr(0, start);
        }
    }
    return s;
}

PageDocument parseHTMLPage(std::string_view html, const std::string& pageURL, const PageLimits& limits) {
    bool cut = false;
    const std::string_view bounded = boundedNesting(html, limits.maxDepth, &cut);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parser's error list copies the open elements each time: unbounded memory
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&options, bounded.data(), bounded.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    Builder b(limits);
    if (!output || !output->root) {
        b.document().truncated = cut;
        return b.finish();
    }
    std::shared_ptr<foundation::NSURL> base = foundation::NSURL::URLWithString(pageURL);
    readHead(output->root, b.document().title, base);
    walk(output->root, base, b);
    PageDocument doc = b.finish();
    doc.truncated = doc.truncated || cut;
    return doc;
}

PageDocument plainTextPage(std::string_view text, const PageLimits& limits) {
    Builder b(limits);
    Style pre;
    pre.pre = true;
    b.text(text, pre);
    return b.finish();
}

PageDocument imagePage(const std::string& url) {
    PageDocument doc;
    PageItem item;
    item.kind = PageItem::Kind::Image;
    item.source = url;
    doc.items.push_back(std::move(item));
    return doc;
}

PageDocument failurePage(const std::string& description) {
    PageLimits limits;
    Builder b(limits);
    Style bold;
    bold.bold = true;
    b.text("The page could not be loaded.", bold);
    b.paragraphBreak();
    b.text(description, {});
    return b.finish();
}

}  // namespace ui::web
