/*
 * Keeps a label's caption, colours, opacity and font, and marks the label for repainting when one
 * of them is set. Paint fills the background only when opaque, then draws the caption
 * word-wrapped, grey when the label is disabled in its host. CaptionExtent measures text with the
 * same DrawText flags on a memory DC, so its sizes match what Paint draws.
 */
#include "label.h"

#include "owners.h"

namespace instalio::ui {

namespace {

// Shared by Paint and CaptionExtent so that measuring wraps exactly as drawing does; DT_NOPREFIX
// shows an ampersand as itself.
constexpr UINT kCaptionFormat = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;

} // namespace

void Label::SetCaption(const std::string& caption) {
    // Only a different caption repaints; the other setters always do.
    if (caption != caption_) {
        caption_ = caption;
        Invalidate();
    }
}

void Label::SetForeColor(OleColor color) {
    foreColor_ = color;
    Invalidate();
}

void Label::SetBackColor(OleColor color) {
    backColor_ = color;
    Invalidate();
}

void Label::SetOpaque(bool opaque) {
    opaque_ = opaque;
    Invalidate();
}

void Label::SetFont(const FontSpec& font) {
    font_ = font;
    Invalidate();
}

void Label::ApplyDesign(const Design& design) {
    Element::ApplyDesign(design);
    if (design.Caption) {
        SetCaption(*design.Caption);
    }
    if (design.ForeColor) {
        SetForeColor(*design.ForeColor);
    }
    if (design.BackColor) {
        SetBackColor(*design.BackColor);
    }
    if (design.Opaque) {
        SetOpaque(*design.Opaque);
    }
    // The font is always rebuilt and set, so ApplyDesign always invalidates the label, even when
    // the design names no font field.
    FontSpec font = font_;
    font.Name = design.FontName.value_or(font.Name);
    font.Size = design.FontSize.value_or(font.Size);
    font.Bold = design.FontBold.value_or(font.Bold);
    SetFont(font);
}

void Label::Paint(HDC dc, const RECT& rect) const {
    if (opaque_) {
        ScopedBrush brush(CreateSolidBrush(ToColorRef(backColor_)));
        FillRect(dc, &rect, brush.get());
    }
    if (caption_.empty()) {
        return;
    }
    ScopedSelect font(dc, GetFont(font_));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ElementEnabledInHost() ? ToColorRef(foreColor_) : GetSysColor(COLOR_GRAYTEXT));
    // DrawTextA takes a non-const rectangle, so the const `rect` is copied.
    RECT area = rect;
    DrawTextA(dc, caption_.c_str(), static_cast<int>(caption_.size()), &area, kCaptionFormat);
}

SIZE Label::CaptionExtent(const std::string& text) const {
    RECT rect = HostRect();
    // Width is the label's and height 0; DT_CALCRECT then grows the bottom by the wrapped lines.
    // Empty text skips measuring, giving the label's width and a height of 0.
    RECT area{0, 0, rect.right - rect.left, 0};
    if (!text.empty()) {
        ScopedMemoryDC dc(CreateCompatibleDC(nullptr));
        ScopedSelect font(dc.get(), GetFont(font_));
        DrawTextA(dc.get(), text.c_str(), static_cast<int>(text.size()), &area,
                  kCaptionFormat | DT_CALCRECT);
    }
    return SIZE{area.right - area.left, area.bottom - area.top};
}

} // namespace instalio::ui
