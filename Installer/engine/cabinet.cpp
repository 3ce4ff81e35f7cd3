#include "cabinet.h"

#include "clock.h"
#include "folders.h"
#include "owners.h"
#include "process.h"
#include "resources.h"

#include <cstdint>

namespace instalio {

namespace {

// The fixed part of a cabinet's header, which every cabinet has in full.
constexpr std::uint64_t kCabinetHeaderBytes = 36;

// True when the file starts with the cabinet signature, holds at least the fixed header, and
// its length is the one the header gives.
bool HasWholeLength(const std::string& path) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size)) {
        return false;
    }
    unsigned char header[12] = {};
    DWORD got = 0;
    if (!ReadFile(file.get(), header, sizeof header, &got, nullptr) || got != sizeof header) {
        return false;
    }
    const std::uint32_t declared = header[8] | header[9] << 8 | header[10] << 16 |
                                   static_cast<std::uint32_t>(header[11]) << 24;
    const auto length = static_cast<std::uint64_t>(size.QuadPart);
    return header[0] == 'M' && header[1] == 'S' && header[2] == 'C' && header[3] == 'F' &&
           length >= kCabinetHeaderBytes && length == declared;
}

// True when the file at `path` holds exactly `bytes`.
bool HoldsExactly(const std::string& path, const std::string& bytes) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) ||
        static_cast<std::uint64_t>(size.QuadPart) != bytes.size()) {
        return false;
    }
    std::string held(bytes.size(), '\0');
    DWORD got = 0;
    return ReadFile(file.get(), held.data(), static_cast<DWORD>(held.size()), &got, nullptr) &&
           got == held.size() && held == bytes;
}

// Puts the carried extraction tool at `tool`. A file there that is the tool already is kept:
// it may be running (another check, an installation), which a write would not be allowed.
bool PutTool(const std::string& tool) {
    std::string bytes;
    return ReadResource("EXTRACT", "DLLS", bytes) == ERROR_SUCCESS &&
           (HoldsExactly(tool, bytes) || WriteWholeFile(tool, bytes) == ERROR_SUCCESS);
}

} // namespace

bool IsWholeCabinet(const std::string& path) {
    if (!HasWholeLength(path)) {
        return false;
    }
    // The tool runs from the system folder, where the installation runs it too. In a folder of
    // the user (the work folder), any program of the user could replace it, or put a library
    // beside it, before it runs with the setup program's rights.
    const std::string folder = SystemDirectory();
    if (folder.empty()) {
        return false;
    }
    const std::string tool = folder + "extract32.exe";
    DWORD exitCode = 1;
    // On the platform's own pump and waits, not the engine's clock: the check is not one of the
    // update check's pauses and pumps that the engine's clock runs.
    return PutTool(tool) &&
           RunHidden("\"" + tool + "\" /T \"" + path + "\"", ChildOutput::None,
                     kCabinetCheckMilliseconds, SystemClock(), exitCode) == ChildEnd::Ended &&
           exitCode == 0;
}

} // namespace instalio
