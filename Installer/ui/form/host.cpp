/*
 * Implements the host window that draws and drives windowless elements. Each host window points
 * back to its HostContainer through GWLP_USERDATA, and WindowProc passes each message to Dispatch.
 * Painting goes through a memory bitmap: the host background first, then the windowless children
 * bottom first. Mouse presses are hit-tested top first and turned into MouseDown, MouseUp, Click
 * and DblClick, with the mouse captured between a left press and its release. pressed_,
 * secondPress_ and firstPress_ carry state from a press to its release and to the next press, and
 * Unregister clears them when their element goes away.
 */
#include "host.h"

#include "guard.h"
#include "keyboard.h"
#include "message.h"
#include "owners.h"

#include <windowsx.h>

#include <algorithm>

namespace instalio::ui {

namespace {

constexpr char kHostClass[] = "InstalioHost";

void RegisterHostClass() {
    // The function-local flag limits class registration to the first call.
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // The second press of a double click comes as a double-click message, decided by the
    // system's double-click time and rectangle.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = DefWindowProcA; // replaced per window once it is created
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kHostClass;
    RegisterClassExA(&windowClass);
    registered = true;
}

bool Intersects(const RECT& a, const RECT& b) {
    RECT common;
    return IntersectRect(&common, &a, &b) != FALSE;
}

bool Contains(const RECT& rect, POINT point) {
    return PtInRect(&rect, point) != FALSE;
}

// Paints the windowless children of `container` that meet `clip`, bottom first; frames paint
// their background and then their own children.
void PaintChildren(const Container& container, HDC dc, const RECT& clip) {
    for (const Element* child : container.Children()) {
        if (!child->Visible() || !child->Windowless()) {
            continue;
        }
        RECT rect = child->HostRect();
        if (!Intersects(rect, clip)) {
            continue;
        }
        // A container paints its background and then recurses with the same clip, so its children
        // are tested against the update area, not against the container's rectangle.
        if (const Container* inner = const_cast<Element*>(child)->AsContainer()) {
            inner->PaintBackground(dc, rect);
            PaintChildren(*inner, dc, clip);
        } else {
            child->Paint(dc, rect);
        }
    }
}

Element* HitChildren(const Container& container, POINT point) {
    const auto& children = container.Children();
    // Walks the children last to first, the reverse of painting order, so the element drawn on top
    // takes the hit.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Element* child = *it;
        // Hidden elements, windowed elements and elements that take no mouse let the point fall
        // through to those beneath them.
        if (!child->Visible() || !child->Windowless() || !child->TakesMouse()) {
            continue;
        }
        if (!Contains(child->HostRect(), point)) {
            continue;
        }
        if (Container* inner = child->AsContainer()) {
            Element* hit = HitChildren(*inner, point);
            // A point inside a container but on none of its children hits the container itself.
            return hit != nullptr ? hit : child;
        }
        return child;
    }
    return nullptr;
}

int ButtonOf(UINT message) {
    switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return kRightButton;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return kMiddleButton;
    default:
        // Any other message, including each left-button one, counts as the left button.
        return kLeftButton;
    }
}

} // namespace

HostContainer::HostContainer(HostContainer& owner, std::string name)
    : Container(owner, std::move(name)) {}

HostContainer::HostContainer(std::string name) : Container(std::move(name)) {}

HostContainer::~HostContainer() {
    DestroyHostWindow();
}

HostContainer* HostContainer::FromWindow(HWND window) {
    // kHostClass has 12 characters and the 14-byte buffer holds 13. A longer name such as
    // "InstalioHostX" is therefore read in full and fails the comparison, instead of being cut
    // down to a match.
    char name[sizeof kHostClass + 1] = {};
    if (window == nullptr || GetClassNameA(window, name, sizeof name) == 0 ||
        std::string(name) != kHostClass) {
        return nullptr;
    }
    // Only windows of the host class reach this read, so the value is the pointer stored by
    // CreateHostWindow, or 0 once WM_NCDESTROY has cleared it.
    return FromParameter<HostContainer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

Element* HostContainer::Find(const std::string& name) const {
    // A linear search by name; with duplicate names, the first registered element wins.
    auto found = std::find_if(elements_.begin(), elements_.end(),
                              [&](const Element* e) { return e->Name() == name; });
    return found != elements_.end() ? *found : nullptr;
}

void HostContainer::ApplyDescription(const Description& description) {
    for (const ElementRow& row : description) {
        // Each row must name a registered element. An unknown element or parent name throws
        // logic_error, and the rows before it stay applied.
        Element* element = Find(row.Name);
        if (element == nullptr) {
            throw std::logic_error("description names no element " + row.Name);
        }
        Container* parent = this;
        // An empty Parent puts the element directly on the host.
        if (!row.Parent.empty()) {
            Element* named = Find(row.Parent);
            parent = named != nullptr ? named->AsContainer() : nullptr;
            if (parent == nullptr) {
                throw std::logic_error("description names no container " + row.Parent);
            }
        }
        element->SetParent(*parent);
        element->Move(row.Left, row.Top, row.Width, row.Height);
        element->ApplyDesign(row.Settings);
    }
}

void HostContainer::PaintContent(HDC dc, const RECT& clip) const {
    PaintHostBackground(dc, clip);
    PaintChildren(*this, dc, clip);
}

Element* HostContainer::HitTest(POINT point) const {
    return HitChildren(*this, point);
}

void HostContainer::InvalidateArea(const RECT& rect) const {
    if (hwnd_ != nullptr) {
        // Invalidates without asking for an erase; WM_ERASEBKGND is answered anyway, since each
        // paint redraws the whole area.
        InvalidateRect(hwnd_, &rect, FALSE);
    }
}

void HostContainer::Refresh() const {
    if (hwnd_ != nullptr) {
        // Paints pending update regions of this window and its child windows now, instead of
        // waiting for WM_PAINT to come through the queue.
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
}

void HostContainer::CreateHostWindow(DWORD style, DWORD exStyle, HWND parent, const RECT& rect,
                                     const std::string& caption) {
    RegisterHostClass();
    // The class procedure is DefWindowProcA, so the messages sent during creation go to it.
    // WindowProc takes over only after the two SetWindowLongPtrA calls below.
    HWND window = CreateWindowExA(exStyle, kHostClass, caption.c_str(), style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        throw std::runtime_error("the window system refused a window");
    }
    hwnd_ = window;
    // The user data is stored before the procedure is swapped, so the first message WindowProc
    // receives already finds its host.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
}

void HostContainer::DestroyHostWindow() {
    if (hwnd_ == nullptr) {
        return;
    }
    HWND window = hwnd_;
    DestroyWindow(window); // WM_NCDESTROY clears hwnd_
    hwnd_ = nullptr;
}

void HostContainer::RealizeElements() {
    // A copy: realizing a user control may register nothing here, but stay safe.
    std::vector<Element*> elements = elements_;
    for (Element* element : elements) {
        element->Realize();
    }
}

HCURSOR HostContainer::BackgroundCursor() const {
    return LoadCursor(nullptr, IDC_ARROW);
}

LRESULT HostContainer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void HostContainer::Register(Element& element) {
    elements_.push_back(&element);
}

void HostContainer::Unregister(Element& element) {
    std::erase(elements_, &element);
    // Clearing pressed_ and firstPress_ keeps ButtonUp and the next ButtonDown from reaching an
    // element that is no longer registered.
    if (pressed_ == &element) {
        pressed_ = nullptr;
    }
    if (firstPress_ == &element) {
        firstPress_ = nullptr;
    }
}

void HostContainer::PaintWindow() {
    ScopedPaint paint(hwnd_); // ended also when painting fails
    HDC dc = paint.dc();
    const RECT& area = paint.area();
    int width = area.right - area.left;
    int height = area.bottom - area.top;
    // An empty update area paints nothing.
    if (width > 0 && height > 0) {
        // Drawn into a memory picture first, then copied at once: no flicker.
        ScopedMemoryDC memory(CreateCompatibleDC(dc));
        // The bitmap covers only the update area, and the viewport offset shifts host coordinates
        // onto it. Example: an area from 100,50 to 300,150 gives a 200 x 100 bitmap, and host
        // point 120,60 is drawn at 20,10.
        ScopedBitmap canvas(CreateCompatibleBitmap(dc, width, height));
        ScopedSelect select(memory.get(), canvas.get());
        {
            ScopedViewportOffset offset(memory.get(), -area.left, -area.top);
            PaintContent(memory.get(), area);
        }
        // The offset ended with its scope, and the copy puts the bitmap back at area.left,
        // area.top.
        BitBlt(dc, area.left, area.top, width, height, memory.get(), 0, 0, SRCCOPY);
    }
}

void HostContainer::ButtonDown(int button, LPARAM position, bool secondPress) {
    BeforeMouseDown();
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    Element* hit = HitTest(point);
    int shift = ShiftState();
    if (button == kLeftButton) {
        // The second press of a double click is one only when the first went to the same
        // element and was taken by it: after a press that met a disabled element (or another
        // one), it is a press of its own.
        const Element* first = std::exchange(firstPress_, nullptr);
        secondPress = secondPress && hit != nullptr && hit == first;
    }
    if (hit == nullptr) {
        // On the background the second press of a double click is a press like the first.
        BackgroundMouseDown(button, shift, Twips(point.x), Twips(point.y));
        return;
    }
    if (!hit->ElementEnabledInHost()) {
        return; // a disabled element takes the click, and nothing happens
    }
    RECT rect = hit->HostRect();
    if (button == kLeftButton) {
        // Only the left button is tracked and captured; a right or middle release is hit-tested
        // again in ButtonUp.
        pressed_ = hit;
        secondPress_ = secondPress;
        // A completed double click resets firstPress_, so a third press starts a new pair instead
        // of counting as another second press.
        firstPress_ = secondPress ? nullptr : hit;
        SetCapture(hwnd_);
    }
    if (secondPress) {
        // DblClick in place of MouseDown; the release raises MouseUp but no second Click.
        if (hit->DblClick) {
            hit->DblClick();
        }
    } else if (hit->MouseDown) {
        // Example: a press at 130,40 on an element whose rectangle starts at 100,30 passes 30,10
        // through Twips.
        hit->MouseDown(button, shift, Twips(point.x - rect.left), Twips(point.y - rect.top));
    }
}

void HostContainer::ButtonUp(int button, LPARAM position) {
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    // secondPress_ is read and reset only for the left button, which is the only one that sets it.
    const bool secondPress = button == kLeftButton && std::exchange(secondPress_, false);
    // A left release goes to the pressed element even if the mouse has moved off it; other buttons
    // go to whatever lies under the point.
    Element* element = button == kLeftButton ? std::exchange(pressed_, nullptr) : HitTest(point);
    // Capture is released only while this window still holds it.
    if (button == kLeftButton && GetCapture() == hwnd_) {
        ReleaseCapture();
    }
    // A release after WM_CAPTURECHANGED finds pressed_ null and raises nothing.
    if (element == nullptr || !element->ElementEnabledInHost()) {
        return;
    }
    RECT rect = element->HostRect();
    if (element->MouseUp) {
        element->MouseUp(button, ShiftState(), Twips(point.x - rect.left),
                         Twips(point.y - rect.top));
    }
    // The element may be gone or hidden by now; a click needs the release on it.
    if (button == kLeftButton && !secondPress && HitTest(point) == element &&
        element->ElementClick) {
        element->ElementClick();
    }
}

bool HostContainer::SetCursorAt(POINT point) const {
    HCURSOR cursor = BackgroundCursor();
    // While CursorOverridesElements is true, the background cursor shows over every element.
    // Otherwise an enabled element under the point that has its own cursor replaces it.
    if (!CursorOverridesElements()) {
        Element* hit = HitTest(point);
        if (hit != nullptr && hit->ElementEnabledInHost() && hit->ElementCursor() != nullptr) {
            cursor = hit->ElementCursor();
        }
    }
    SetCursor(cursor);
    // Returning nonzero from WM_SETCURSOR tells the system the cursor is set, so default handling
    // does not reset it.
    return true;
}

LRESULT HostContainer::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Nonzero marks the background as erased, so the system never clears it before PaintWindow
        // draws each pixel of the update area.
        return 1;
    case WM_PAINT:
        PaintWindow();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDBLCLK: // only the left button double-clicks
    case WM_MBUTTONDBLCLK:
        ButtonDown(ButtonOf(message), lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        ButtonDown(kLeftButton, lParam, true);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        ButtonUp(ButtonOf(message), lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture abandons the press in progress, so no Click follows it, and a later left
        // release reaches no element.
        pressed_ = nullptr;
        secondPress_ = false;
        return 0;
    case WM_SETCURSOR:
        // Handled only for the client area of this window itself; child windows and the frame keep
        // the default handling.
        if (FromParameter<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT) {
            POINT point;
            GetCursorPos(&point);
            ScreenToClient(hwnd_, &point);
            return SetCursorAt(point);
        }
        break;
    case WM_TIMER:
        for (Element* element : elements_) {
            // The first element that claims the timer id ends the search.
            if (element->HandleTimer(wParam)) {
                return 0;
            }
        }
        break;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // WM_NOTIFY names its sender in the NMHDR at lParam, while the other three carry the child
        // window in lParam itself.
        HWND child = message == WM_NOTIFY ? FromParameter<NMHDR*>(lParam)->hwndFrom
                                          : FromParameter<HWND>(lParam);
        for (Element* element : elements_) {
            LRESULT result = 0;
            // Routed to the element that owns the child window; messages no element answers fall
            // through to HandleMessage.
            if (child != nullptr && element->Window() == child &&
                element->HandleHostMessage(message, wParam, lParam, result)) {
                return result;
            }
        }
        break;
    }
    default:
        break;
    }
    return HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK HostContainer::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* host = FromParameter<HostContainer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Messages that arrive before GWLP_USERDATA is set, or after WM_NCDESTROY cleared it, get
    // default handling.
    if (host == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // The user data and hwnd_ are cleared before WindowDestroyed runs, so later messages take
        // the default path and the host no longer refers to the dying window.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        host->hwnd_ = nullptr;
        Guarded([&] { host->WindowDestroyed(); });
        return DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    // When Guarded reports false, the message gets default handling instead of whatever result was
    // left.
    if (!Guarded([&] { result = host->Dispatch(message, wParam, lParam); })) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return result;
}

} // namespace instalio::ui
