#include "delayload.h"

#include "errorbox.h"
#include "errors.h"

#include "win.h"

#include <delayimp.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace instalio {

namespace {

// Shows the error box for a library that cannot be loaded, or an entry it lacks, and ends the
// program: the call that needed it cannot go on.
[[noreturn]] void Fail(const std::string& message, DWORD code) {
    InstallingFlag = false; // the program ends here: the box is shown
    ShowSystemError(message, code);
    ExitProcess(1);
}

// The library `name` from the system folder; the box and the end of the program without it.
HMODULE LoadSystemLibrary(const char* name) {
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        Fail(std::string("Could not load system library: ") + name,
             LastErrorOr(ERROR_MOD_NOT_FOUND));
    }
    return module;
}

// The delay-load helper's loads take the system folder only, even before the program has set
// its default library folders (a call from a static constructor). Without a module from here
// the helper would look for the library itself, the program's own folder first.
FARPROC WINAPI Notify(unsigned notify, PDelayLoadInfo info) {
    if (notify != dliNotePreLoadLibrary) {
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(LoadSystemLibrary(info->szDll));
}

// An entry that the library lacks (the load itself fails in LoadSystemLibrary).
FARPROC WINAPI Failure(unsigned, PDelayLoadInfo info) {
    std::string message = std::string("Could not load system library: ") + info->szDll;
    if (info->dlp.fImportByName) {
        message += std::string(" (") + info->dlp.szProcName + ")";
    }
    Fail(message, info->dwLastError != 0 ? info->dwLastError : ERROR_PROC_NOT_FOUND);
}

} // namespace

void LoadDelayedLibraries() {
    std::string_view names = DELAY_LOADED_LIBRARIES;
    while (!names.empty()) {
        const std::string name(names.substr(0, names.find(',')));
        names.remove_prefix(std::min(names.size(), name.size() + 1));
        LoadSystemLibrary(name.c_str()); // kept until the program ends; the helper takes it
    }
}

} // namespace instalio

// The hooks that the delay-load helper (of the toolchain's runtime library, linked in) calls.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = instalio::Notify;
PfnDliHook __pfnDliFailureHook2 = instalio::Failure;
}
