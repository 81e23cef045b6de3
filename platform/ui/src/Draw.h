#pragma once
// Drawing helpers and the palette of the toolkit's own chrome (the phone's iOS 7 look, kept plain).
// Everything draws into the current graphics context.

#include <string>
#include <string_view>

#include "graphics/CGContext.h"
#include "graphics/NSStringDrawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "ui/UIKitTypes.h"

namespace ui::draw {

UIColorRef rgb(int r, int g, int b, CGFloat a = 1);

// The palette.
UIColorRef tint();             // the system blue of buttons and checkmarks
UIColorRef disabledText();     // greyed-out bar buttons
UIColorRef separator();        // row separators
UIColorRef selectionGrey();    // selected and highlighted rows
UIColorRef headerGrey();       // plain section headers
UIColorRef secondaryText();    // detail texts, grouped headers
UIColorRef barBackground();    // navigation, tab and search bars
UIColorRef barLine();          // the hairline under a navigation bar and over a tab bar
UIColorRef destructiveRed();   // delete buttons, destructive sheet buttons, badges
UIColorRef insertGreen();
UIColorRef dimming();          // the veil behind alerts and sheets
UIColorRef sheetBackground();  // alert and sheet panels

CGContextRef context();
void fillRect(CGRect r, const UIColorRef& c);
void fillRoundedRect(CGRect r, CGFloat radius, const UIColorRef& c);
void strokeRoundedRect(CGRect r, CGFloat radius, CGFloat width, const UIColorRef& c);
void fillEllipse(CGRect r, const UIColorRef& c);
void strokeEllipse(CGRect r, CGFloat width, const UIColorRef& c);
void line(CGPoint a, CGPoint b, CGFloat width, const UIColorRef& c);
// A polyline (open), for glyphs: chevrons, checkmarks, arrows.
void polyline(std::initializer_list<CGPoint> points, CGFloat width, const UIColorRef& c);

// One line of text, vertically centred in r, aligned horizontally, shortened at the end if too long.
void textLine(std::string_view text, CGRect r, const UIFontRef& font, const UIColorRef& c,
              NSTextAlignment alignment = NSTextAlignment::Left);
// Wrapped text from the top of r.
CGSize textBlock(std::string_view text, CGRect r, const UIFontRef& font, const UIColorRef& c,
                 NSTextAlignment alignment = NSTextAlignment::Left);
CGFloat textWidth(std::string_view text, const UIFontRef& font);

// Glyphs of system bar items and accessories, centred in r.
void chevronRight(CGRect r, const UIColorRef& c);
void chevronLeft(CGRect r, const UIColorRef& c);
void checkmark(CGRect r, const UIColorRef& c);
void infoButton(CGRect r, const UIColorRef& c);
void refreshGlyph(CGRect r, const UIColorRef& c);
void actionGlyph(CGRect r, const UIColorRef& c);
void addGlyph(CGRect r, const UIColorRef& c);

}  // namespace ui::draw
