#pragma once
// The drawings behind the application's images. Each function draws into the current UIKit context
// (UIGraphicsGetCurrentContext) in points, with the origin at the top left of its box; the caller
// chooses the box through the context's transform. Nothing happens without a current context.
// The drawings use paths only (no fonts), so they come out the same wherever they are made.

#include "graphics/CGColor.h"

namespace imagegen {

// How a glyph is drawn: as thin outlines (a tab that is not selected) or as solid shapes (a selected
// tab, an icon's emblem).
enum class GlyphStyle { Outline, Filled };

// Glyphs in a 30 x 30 point box.
enum class Glyph {
    MusicPlaylist,  // list lines beside a note
    UserGroup,      // two people, one behind the other
    MusicNote,      // two beamed notes
    Info,           // "i" in a circle
    Search,         // magnifying glass
    Folder,
    List,           // bullets with lines
};
void drawGlyph(Glyph glyph, GlyphStyle style, const graphics::CGColor& colour);

// Table-cell images in a 40 x 40 point box: a question mark on a grey tile (no artwork) and a cloud
// with a down arrow on the same tile (artwork still downloading).
void drawQuestionTile();
void drawCloudDownloadTile();

// Product icons in a 57 x 57 point box, filled to the edges (the platform rounds icon corners itself).
enum class ProductIcon { Tamble, TamblePlus, Orrin, Pellam, Lumarc, Cadro, Miltch, Brevan };
void drawProductIcon(ProductIcon icon);

}  // namespace imagegen
