/*
 * Routes every pump of the thread through RunEvent, so Tab and the close key are handled the same
 * way in the main loop and in the clock's pauses.
 */
#include "pump.h"

#include "closekey.h"
#include "taborder.h"

namespace instalio::ui {

void DoEvents() {
    EngineClock().DoEvents();
}

void RunEvent(MSG& message) {
    if (HandleTabKey(message) || HandleCloseKey(message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

int RunMessageLoop() {
    MSG message;
    int got = 0;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        RunEvent(message);
    }
    // GetMessageA returns 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure, which
    // ends the loop with 1.
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}

void FormClock::Sleep(int milliseconds) {
    const DWORD start = GetTickCount();
    const DWORD length = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
    // Unsigned tick subtraction stays right when the tick count wraps. For Sleep(100) woken by
    // input at 30 ms, the events run and the next wait is 70 ms.
    for (DWORD waited = 0; waited < length; waited = GetTickCount() - start) {
        MsgWaitForMultipleObjectsEx(0, nullptr, length - waited, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        DoEvents();
    }
}

void FormClock::DoEvents() {
    PumpPendingEvents(RunEvent);
}

void FormClock::WaitFor(HANDLE object, int milliseconds) {
    WaitForObjectOrEvents(object, milliseconds);
}

} // namespace instalio::ui
