/*
 * Creates a control's child window inside its host's window, realizes its constituents, then
 * raises Initialize, ReadProperties and Resize. Its focus state, focusInside_, is kept by
 * WM_SETFOCUS and WM_KILLFOCUS on its own window and, through WatchFocus subclasses, on foreign
 * constituent windows. GotFocus fires once on entry and LostFocus once when the focus leaves every
 * window inside it. A transparent control paints its host's content beneath itself as its
 * background.
 */
#include "usercontrol.h"

#include "guard.h"
#include "message.h"
#include "owners.h"

#include <commctrl.h>

namespace instalio::ui {

UserControl::UserControl(HostContainer& owner, std::string name)
    : HostContainer(owner, std::move(name)) {}

PropertyBag UserControl::SaveProperties() const {
    PropertyBag bag;
    UserControl_WriteProperties(bag);
    return bag;
}

void UserControl::ApplyDesign(const Design& design) {
    HostContainer::ApplyDesign(design);
    // Kept until Realize, which hands it to UserControl_ReadProperties.
    bag_ = PropertyBag(design.Properties);
}

void UserControl::Realize() {
    // Without the host's window there is no parent to create the child window in, so nothing
    // happens yet.
    if (realized_ || Host() == nullptr || Host()->Hwnd() == nullptr) {
        return;
    }
    DWORD style = WS_CHILD | WS_CLIPCHILDREN;
    if (ShownInHost()) {
        style |= WS_VISIBLE;
    }
    CreateHostWindow(style, WS_EX_CONTROLPARENT, Host()->Hwnd(), HostRect(), Name());
    if (!ElementEnabledInHost()) {
        EnableWindow(Hwnd(), FALSE);
    }
    // The control's window must exist first, because the constituents' windows become its
    // children.
    RealizeElements();
    // Set before the events, so a size change made inside Initialize or ReadProperties already
    // raises Resize.
    realized_ = true;
    UserControl_Initialize();
    UserControl_ReadProperties(bag_);
    UserControl_Resize();
}

void UserControl::PropertyChanged(const std::string& key) const {
    if (PropertyChangedNotify) {
        PropertyChangedNotify(key);
    }
}

void UserControl::SetControlBackColor(OleColor color) {
    backColor_ = color;
    if (Hwnd() != nullptr) {
        InvalidateRect(Hwnd(), nullptr, FALSE);
    }
}

void UserControl::SetTransparent(bool transparent) {
    transparent_ = transparent;
    if (Hwnd() != nullptr) {
        InvalidateRect(Hwnd(), nullptr, FALSE);
    }
}

void UserControl::GeometryChanged(bool sizeChanged) {
    PlaceWindow();
    if (sizeChanged && realized_) {
        UserControl_Resize();
    }
}

void UserControl::PaintHostBackground(HDC dc, const RECT& clip) const {
    if (transparent_ && Host() != nullptr) {
        // What the host draws beneath the control: its background and windowless elements.
        RECT place = HostRect();
        // Converts the clip from control pixels to host pixels, and the viewport offset shifts the
        // drawing back. For a control at (10,20), clip (0,0,5,5) becomes (10,20,15,25), and host
        // point (10,20) lands at control (0,0).
        RECT area = clip;
        OffsetRect(&area, place.left, place.top);
        ScopedViewportOffset offset(dc, -place.left, -place.top);
        Host()->PaintContent(dc, area);
        return;
    }
    ScopedBrush brush(CreateSolidBrush(ToColorRef(backColor_)));
    FillRect(dc, &clip, brush.get());
}

void UserControl::BeforeMouseDown() {
    // With the focus already inside, a click does not move it from a constituent to the control
    // window.
    if (focusInside_ || !IsWindowEnabled(Hwnd())) {
        return;
    }
    if (canGetFocus_) {
        SetFocus(Hwnd());
    } else {
        PassFocusToForm();
    }
}

void UserControl::PassFocusToForm() const {
    HWND form = GetAncestor(Hwnd(), GA_ROOT);
    HWND focus = GetFocus();
    // Acts only when the focus is on a window below the form, not on the form itself or outside
    // it.
    if (form != nullptr && focus != nullptr && focus != form && IsChild(form, focus)) {
        SetFocus(form);
    }
}

HCURSOR UserControl::BackgroundCursor() const {
    return controlPointer_ != nullptr ? controlPointer_ : HostContainer::BackgroundCursor();
}

bool UserControl::Inside(HWND window) const {
    return window != nullptr && (window == Hwnd() || IsChild(Hwnd(), window));
}

void UserControl::FocusMoved(bool gained, HWND other) {
    if (gained) {
        // Moves among the control's own windows do not raise GotFocus again.
        if (!focusInside_) {
            focusInside_ = true;
            if (GotFocus) {
                GotFocus();
            }
        }
        return;
    }
    // A null `other`, focus leaving the application, counts as outside. ExitFocus runs before the
    // LostFocus callback.
    if (focusInside_ && !Inside(other)) {
        focusInside_ = false;
        UserControl_ExitFocus();
        if (LostFocus) {
            LostFocus();
        }
    }
}

LRESULT UserControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETFOCUS:
        FocusMoved(true, FromParameter<HWND>(wParam));
        UserControl_GotFocus();
        return 0;
    // Losing focus to a constituent leaves focusInside_ set, because Inside(other) holds.
    case WM_KILLFOCUS:
        FocusMoved(false, FromParameter<HWND>(wParam));
        return 0;
    default:
        return HostContainer::HandleMessage(message, wParam, lParam);
    }
}

void UserControl::WatchFocus(HWND window) {
    // `this` is the subclass id, so subclassing the same window twice for one control replaces
    // rather than stacks.
    SetWindowSubclass(window, &WatchProc, reinterpret_cast<UINT_PTR>(this),
                      reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK UserControl::WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR self) {
    auto* control = FromParameter<UserControl*>(self);
    // The window handles the message first, so it has the focus or has lost it before the control
    // reacts.
    LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_SETFOCUS:
        Guarded([&] { control->FocusMoved(true, FromParameter<HWND>(wParam)); });
        break;
    case WM_KILLFOCUS:
        Guarded([&] { control->FocusMoved(false, FromParameter<HWND>(wParam)); });
        break;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the window's last message, so the subclass is removed here.
        RemoveWindowSubclass(window, &WatchProc, id);
        break;
    default:
        break;
    }
    return result;
}

} // namespace instalio::ui
