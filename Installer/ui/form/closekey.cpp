#include "closekey.h"

#include "form.h"

namespace instalio::ui {

bool HandleCloseKey(const MSG& message) {
    if (message.message != WM_SYSKEYDOWN || message.wParam != VK_F4 ||
        (HIWORD(message.lParam) & KF_ALTDOWN) == 0 || message.hwnd == nullptr) {
        return false;
    }
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    if (dynamic_cast<Form*>(HostContainer::FromWindow(root)) == nullptr) {
        return false;
    }
    // What the window system does for a key that reaches it.
    PostMessageA(root, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
}

} // namespace instalio::ui
