/*
 * Runs start-up in a fixed order. Main chains the checks (language, administrator rights,
 * platform, .NET key, the two control files, configuration) with short-circuit evaluation. It
 * stops at the first check that returns false, after that check has shown its own box. Only when
 * every check passes is the wizard loaded and shown.
 */
#include "startup.h"

#include "config.h"
#include "errorbox.h"
#include "language.h"
#include "libraries.h"
#include "owners.h"
#include "registry.h"
#include "system.h"

#include <commctrl.h>

namespace instalio {

namespace {

constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

// The check messages: the language text, OK, the information icon and an empty title.
void ShowCheckMessage(const char* key) {
    std::string text = GetText(key);
    MessageBoxA(nullptr, text.c_str(), "", MB_OK | MB_ICONINFORMATION);
}

} // namespace

ScopedHandle TakeSetupMutex() {
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, kSetupMutexName));
    // Read at once, before any other call can overwrite it: a valid handle with
    // ERROR_ALREADY_EXISTS means another copy already made the mutex.
    const DWORD error = GetLastError();
    if (mutex.valid() && error != ERROR_ALREADY_EXISTS) {
        return mutex;
    }
    // A copy of another user holds it where this one may not open it.
    if (mutex.valid() || error == ERROR_ACCESS_DENIED) {
        ShowSystemError("The setup program is already running.", ERROR_SINGLE_INSTANCE_APP);
    } else {
        ShowSystemError("Could not check whether the setup program is already running.", error);
    }
    // The invalid handle tells the caller to end. The handle of an existing mutex was closed when
    // `mutex` went out of scope.
    return ScopedHandle();
}

void Main(MainWindow& window) {
    InitControls();
    if (!DetectLanguage() || !CheckAdministrator() || !CheckWindowsVersion() || !CheckFramework() ||
        !InstallControls() || !LoadConfiguration()) {
        return;
    }
    ShowMain(window);
}

void InitControls() {
    INITCOMMONCONTROLSEX controls{};
    // 8 is the size of INITCOMMONCONTROLSEX, which holds two DWORDs.
    controls.dwSize = 8;
    controls.dwICC = ICC_USEREX_CLASSES;
    InitCommonControlsEx(&controls);
}

bool CheckAdministrator() {
    ScopedHandle disk(System.OpenRawDisk("\\\\.\\PHYSICALDRIVE0"));
    // The handle read as a signed 32-bit number: rights are there when it is above 0.
    if (static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(disk.get())) > 0) {
        return true;
    }
    ShowCheckMessage("error_privileges");
    return false;
}

bool CheckWindowsVersion() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version; // 148 bytes, 128 characters of service pack
    // The result is not checked. A failed call leaves the zeroed dwPlatformId at 0, which is not
    // VER_PLATFORM_WIN32_WINDOWS (1), so the check passes.
    System.GetVersionExA(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        ShowCheckMessage("error_old_windows");
        return false;
    }
    return true;
}

bool CheckFramework() {
    bool present =
        RegKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v2.0");
    if (!present) {
        ShowCheckMessage("error_framework");
    }
    return present;
}

bool InstallControls() {
    bool installed = InstallSystemOcx(kCommonControlsFile);
    if (installed) {
        installed = InstallSystemOcx(kInternetTransferFile);
    }
    return installed;
}

void ShowMain(MainWindow& window) {
    if (!window.Load()) {
        return;
    }
    window.SetMousePointer(kHourglass);
    window.Show();
    window.SetMousePointer(kDefaultPointer);
}

} // namespace instalio
