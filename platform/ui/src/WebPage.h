#pragma once
// The web view's page as a flat run of what it shows: words, images and breaks in document order,
// made from the downloaded bytes. Parsing runs on a work thread; the result is a plain value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NSData.h"

namespace ui::web {

struct PageItem {
    enum class Kind { Word, Image, LineBreak, ParagraphBreak };
    Kind kind = Kind::Word;
    bool spaceBefore = false;  // collapsed white space stands before this word or image
    bool bold = false;
    bool heading = false;
    bool link = false;
    std::string text;    // Word: the word (no white space in it)
    std::string source;  // Image: the absolute address, as the image's src gives it; "" when it has none
    std::optional<double> declaredWidth;   // Image: from the width attribute or the style, in points
    std::optional<double> declaredHeight;
};

struct PageDocument {
    std::vector<PageItem> items;
    std::string title;
    // Something was left out: the nesting, word or image limits were reached.
    bool truncated = false;
};

struct PageLimits {
    std::size_t maxDepth = 512;  // elements open at once
    std::size_t maxWords = 8000;
    std::size_t maxImages = 500;
};

// The page's text as UTF-8: the answer's charset, else the one a <meta> near the top names; ISO-8859-1
// and windows-1252 are converted, anything else is read as UTF-8 with invalid bytes replaced.
std::string decodePageText(const foundation::NSData& bytes, std::string_view charset);

// The longest prefix of html in which at most maxDepth elements are open at once, by a conservative
// reading of the markup (it may count more open elements than a browser would, never fewer). HTML
// parsing slows down with the square of the nesting depth, so a page nested tens of thousands deep
// would hold the parser for minutes; the prefix keeps it linear. *cut tells whether anything was left.
std::string_view boundedNesting(std::string_view html, std::size_t maxDepth, bool* cut);

// An HTML page; relative addresses are taken from pageURL (or the page's <base href>).
PageDocument parseHTMLPage(std::string_view html, const std::string& pageURL, const PageLimits& limits);
// A text/plain page: its words, lines kept.
PageDocument plainTextPage(std::string_view text, const PageLimits& limits);
// A page that is one image (the answer was an image).
PageDocument imagePage(const std::string& url);
// What the view shows when a page cannot be loaded.
PageDocument failurePage(const std::string& description);

}  // namespace ui::web
