/*
 * Sends real mouse and keyboard input through SendInput, then pumps this thread's events, so each
 * public helper returns only once the window has reacted. It also copies a screen rectangle into
 * 0x00RRGGBB pixels and writes them out as an uncompressed PNG. Press keeps the place and time of
 * the last left press in file-level variables that MouseDown and DoubleClick share, so ordinary
 * presses are spaced beyond the double-click time. RunInputThread and the Send* helpers are the
 * other path: a second thread sends the input while this thread pumps, for input that enters a
 * modal loop. SavePng builds the file from PutChunk, Crc32, PutBigEndian and StoredZlib.
 */
#include "ui_support.h"

#include "fixture_support.h"
#include "pump.h"
#include "vmcomctl.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace instalio::test {

namespace {

// Pumps until no input is waiting for this thread, and a little longer for what it started.
void Settle() {
    // Stops as soon as the queue reports no input for this thread, or after 200 rounds of at least
    // 1 ms each, so the wait has a limit.
    for (int round = 0; round < 200 && GetQueueStatus(QS_INPUT) != 0; ++round) {
        ui::DoEvents();
        Sleep(1);
    }
    // The extra 20 ms lets messages that the handled input posted in turn be handled as well.
    Pump(20);
}

// Sends one event per call; the count of inserted events that SendInput returns is not checked.
void SendOne(INPUT input) {
    SendInput(1, &input, sizeof input);
}

// Without MOUSEEVENTF_ABSOLUTE, dx and dy stay 0, so a button event happens wherever the cursor
// already is.
INPUT MouseInput(DWORD flags, POINT screen = {}) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        int width = GetSystemMetrics(SM_CXSCREEN);
        int height = GetSystemMetrics(SM_CYSCREEN);
        // Absolute coordinates run from 0 to 65535 across the primary screen; the added half pixel
        // aims at the middle of the pixel. Example on a screen 1920 pixels wide: x 960 gives 32768
        // + 65536/1920/2 = 32768 + 17 = 32785.
        input.mi.dx = MulDiv(screen.x, 65536, width) + 65536 / width / 2;
        input.mi.dy = MulDiv(screen.y, 65536, height) + 65536 / height / 2;
    }
    return input;
}

// 2 means the right button and 4 the middle one; 1 and every other value mean the left button.
DWORD ButtonFlag(bool down, int button) {
    switch (button) {
    case 2:
        return down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    case 4:
        return down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    default:
        return down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
}

// The last press of the left button: where and when.
POINT lastPress{};
// A GetTickCount value; it is compared by unsigned subtraction, so the wrap of the tick count does
// no harm.
DWORD lastPressTime = 0;
// False until the first left press, when there is nothing yet to wait for.
bool pressedBefore = false;

// Sends a press of `button`; a left press that could make a double click with the last one
// waits first, unless it is meant to.
void Press(int button, bool secondOfDouble) {
    // Only left presses are spaced and recorded; right and middle presses are sent at once.
    if (button == 1) {
        POINT at{};
        GetCursorPos(&at);
        // A press is near when it falls within the system's double-click rectangle of the last
        // press on both axes, measured from the cursor's current place, where this press will
        // land.
        const bool nearLast = pressedBefore &&
                              std::abs(at.x - lastPress.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                              std::abs(at.y - lastPress.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
        // With a double-click time of 500 ms, a nearby press waits until 550 ms have passed since
        // the last one.
        const DWORD apart = GetDoubleClickTime() + 50;
        // Pumps while it waits, so the window under test keeps running; the second press of a
        // DoubleClick skips the wait.
        while (nearLast && !secondOfDouble && GetTickCount() - lastPressTime < apart) {
            Pump(10);
        }
        // The press is recorded before its event is sent, so the next press is spaced from this
        // send.
        lastPress = at;
        lastPressTime = GetTickCount();
        pressedBefore = true;
    }
    // A button event carries no position: it lands where MouseMove put the cursor.
    SendOne(MouseInput(ButtonFlag(true, button)));
    Settle();
}

void SendKey(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    // The key event carries both the virtual key and its scan code from the current layout.
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendOne(input);
}

// The CRC-32 that PNG chunks use (reflected polynomial 0xEDB88320), computed bit by bit without a
// table; passing an earlier result as `crc` continues it over more data.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only then, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Writes the most significant byte first, as PNG requires: 300 gives the bytes 00 00 01 2C.
void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The length counts the data alone, while the CRC covers the four type letters and the data;
// `type` must point at four characters.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

// A zlib stream of `raw` in stored (uncompressed) blocks.
std::string StoredZlib(const std::string& raw) {
    // The zlib header: deflate with a 32 KiB window and no preset dictionary. 0x7801 is 30721 = 31
    // × 991, which passes the header's divisibility check.
    std::string out = "\x78\x01";
    // The Adler-32 sum of the uncompressed bytes, which ends the zlib stream: a starts at 1 and b
    // at 0, both modulo 65521.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t offset = 0;
    // A do-while loop, so an empty input still gets one final block of length 0.
    do {
        // A stored block holds at most 65535 bytes; 70000 bytes become blocks of 65535 and 4465.
        std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
        bool last = offset + length == raw.size();
        // The block header byte: bit 0 marks the last block, and the block type bits 00 mean
        // stored.
        out.push_back(last ? 1 : 0);
        // LEN in little-endian order, then NLEN, its one's complement, which a reader checks
        // against LEN.
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xFF));
        out.push_back(static_cast<char>((~length >> 8) & 0xFF));
        out.append(raw, offset, length);
        offset += length;
    } while (offset < raw.size());
    // The Adler-32 sum follows the last block in big-endian order, with b in the high half.
    PutBigEndian(out, (b << 16) | a);
    return out;
}

} // namespace

// Runs at least one round even for 0 ms; the unsigned subtraction survives the wrap of the tick
// count.
void Pump(int milliseconds) {
    DWORD start = GetTickCount();
    do {
        ui::DoEvents();
        Sleep(1);
    } while (GetTickCount() - start < static_cast<DWORD>(milliseconds));
}

void MouseMove(POINT screen) {
    // An absolute move in normalised coordinates; Settle waits until this thread has handled the
    // move.
    SendOne(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, screen));
    Settle();
}

// This press is never the second half of a double click, so it may first wait (see Press).
void MouseDown(int button) {
    Press(button, false);
}

// Releases are never delayed.
void MouseUp(int button) {
    SendOne(MouseInput(ButtonFlag(false, button)));
    Settle();
}

// Moves first, so both the press and the release land on `screen`.
void MouseClick(POINT screen, int button) {
    MouseMove(screen);
    MouseDown(button);
    MouseUp(button);
}

void DoubleClick(POINT screen, const std::function<void()>& between) {
    MouseMove(screen);
    // The first press may still wait, so the pair cannot join a click made just before it.
    Press(1, false);
    MouseUp(1);
    if (between) {
        // If `between` runs past the double-click time, the system counts two single clicks
        // instead of a double click.
        between();
    }
    // true means no waiting, so this press follows the first within the double-click time when
    // `between` is short.
    Press(1, true);
    MouseUp(1);
}

// Settles only after the release, so the press and the release are both queued first.
void KeyPress(WORD virtualKey) {
    SendKey(virtualKey, true);
    SendKey(virtualKey, false);
    Settle();
}

// Shift goes down before the key and comes up after it, all before the single Settle.
void ShiftKeyPress(WORD virtualKey) {
    SendKey(VK_SHIFT, true);
    SendKey(virtualKey, true);
    SendKey(virtualKey, false);
    SendKey(VK_SHIFT, false);
    Settle();
}

// VK_MENU is the Alt key.
void AltKeyPress(WORD virtualKey) {
    SendKey(VK_MENU, true);
    SendKey(virtualKey, true);
    SendKey(virtualKey, false);
    SendKey(VK_MENU, false);
    Settle();
}

void TypeText(const std::string& text) {
    for (char c : text) {
        // The low byte of VkKeyScanA's result is the virtual key, and bit 0 of the high byte asks
        // for Shift; only that modifier bit is used here.
        SHORT key = VkKeyScanA(c);
        bool shift = (key >> 8) & 1;
        if (shift) {
            SendKey(VK_SHIFT, true);
        }
        SendKey(static_cast<WORD>(key & 0xFF), true);
        SendKey(static_cast<WORD>(key & 0xFF), false);
        if (shift) {
            SendKey(VK_SHIFT, false);
        }
        // Settles after each character, so the window sees the characters one at a time.
        Settle();
    }
}

void RunInputThread(const std::function<void()>& script) {
    // Set by the input thread when the script returns; it is atomic because this thread reads it
    // while the other thread writes it.
    std::atomic<bool> done{false};
    // The lambda captures by reference, which holds because this function waits for the thread
    // before it returns.
    std::thread input([&] {
        script();
        done = true;
    });
    // This thread keeps pumping, so a modal loop that the input starts here can run and end.
    while (!done) {
        ui::DoEvents();
        Sleep(1);
    }
    // join comes only after `done` is set, so it returns at once; the final Pump handles what the
    // last input left behind.
    input.join();
    Pump(50);
}

void SendMouseMove(POINT screen) {
    // No Settle here: these helpers are called from the input thread, and the thread that must
    // handle the input is the one pumping in RunInputThread.
    SendOne(MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, screen));
}

void SendMouseButton(bool down, int button) {
    SendOne(MouseInput(ButtonFlag(down, button)));
}

void DragFrom(HWND window, int x, int y, int dx, int dy) {
    // Converted before the thread starts; the lambda captures `start`, dx and dy by reference,
    // which stay valid until RunInputThread returns.
    POINT start = ScreenPoint(window, x, y);
    RunInputThread([&] {
        SendMouseMove(start);
        // The sleeps give the pumping thread time to handle each step before the next one.
        Sleep(50);
        SendMouseButton(true);
        Sleep(100);
        for (int step = 1; step <= 5; ++step) {
            // Five steps of a fifth each; with dx 7 the x offsets are 1, 2, 4, 5 and 7, so the
            // last step always ends exactly on dx.
            SendMouseMove(POINT{start.x + dx * step / 5, start.y + dy * step / 5});
            Sleep(30);
        }
        SendMouseButton(false);
        Sleep(100);
    });
}

// (x, y) are client coordinates of `window`, with (0, 0) at the top-left corner of its client
// area.
POINT ScreenPoint(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    return point;
}

POINT ScreenCentre(HWND window, const RECT& client) {
    // Integer halves: a client rectangle from 0 to 101 gives 50.
    return ScreenPoint(window, (client.left + client.right) / 2, (client.top + client.bottom) / 2);
}

ScreenPicture ScreenPicture::Capture(const RECT& screen) {
    ScreenPicture picture;
    // `screen` is in screen coordinates; the width is right minus left and the height is bottom
    // minus top.
    picture.width_ = screen.right - screen.left;
    picture.height_ = screen.bottom - screen.top;
    // The pixels are zero-filled first, then overwritten one by one from the section.
    picture.pixels_.assign(static_cast<std::size_t>(picture.width_) * picture.height_, 0);
    HDC screenDC = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screenDC);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width_;
    // A negative height makes a top-down section, so row 0 is the top row.
    info.bmiHeader.biHeight = -picture.height_;
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a pixel, each pixel reads as one uint32 with blue in the low byte, then green,
    // then red, then an unused byte.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screenDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width_, picture.height_, screenDC, screen.left, screen.top,
           SRCCOPY);
    // Makes GDI finish the BitBlt before the section's memory is read directly.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < picture.pixels_.size(); ++i) {
        // Drops the unused top byte, which leaves 0x00RRGGBB.
        picture.pixels_[i] = source[i] & 0x00FFFFFFu;
    }
    // The bitmap is selected out before it is deleted, because GDI does not delete an object that
    // is still selected into a device context.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screenDC);
    return picture;
}

COLORREF ScreenPicture::At(int x, int y) const {
    // at() throws std::out_of_range for an index past the end.
    std::uint32_t value = pixels_.at(static_cast<std::size_t>(y) * width_ + x);
    // COLORREF keeps red in the low byte, the reverse of the stored order, so results compare
    // directly with RGB(...) values.
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

int ScreenPicture::Count(COLORREF color, const RECT& area) const {
    int count = 0;
    // The area is clipped to the picture: left -5 and right 10 on a picture 8 pixels wide scan x
    // from 0 to 7. An empty area, or one outside the picture, counts 0.
    for (int y = std::max(0L, area.top); y < std::min<LONG>(height_, area.bottom); ++y) {
        for (int x = std::max(0L, area.left); x < std::min<LONG>(width_, area.right); ++x) {
            count += At(x, y) == color ? 1 : 0;
        }
    }
    return count;
}

bool ScreenPicture::SavePng(const std::string& path) const {
    std::string raw;
    // Each row is one filter byte plus 3 bytes a pixel.
    raw.reserve(static_cast<std::size_t>(height_) * (1 + 3 * width_));
    for (int y = 0; y < height_; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width_; ++x) {
            std::uint32_t value = pixels_[static_cast<std::size_t>(y) * width_ + x];
            raw.push_back(static_cast<char>((value >> 16) & 0xFF));
            raw.push_back(static_cast<char>((value >> 8) & 0xFF));
            raw.push_back(static_cast<char>(value & 0xFF));
        }
    }
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width_));
    PutBigEndian(header, static_cast<std::uint32_t>(height_));
    // After the bit depth and colour type come the compression, filter and interlace methods, all
    // 0.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB
    // The 8-byte PNG signature.
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    // IEND has no data; its chunk is only the length 0, the type and the CRC.
    PutChunk(png, "IEND", "");
    std::ofstream file(path, std::ios::binary);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    // True when opening the file and writing to it succeeded.
    return file.good();
}

std::string PictureFolder() {
    // INSTALIO_PICTURE_DIR is a macro defined outside this file.
    std::string folder = INSTALIO_PICTURE_DIR;
    // The result is not checked, so a folder that already exists is fine.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\";
}

bool CommonControlsRegistered() {
    // A function-local static: registration is tried once per run, and its result, true or false,
    // is kept for later calls. Under C++11 the initialisation is thread-safe.
    static const bool registered = RegisterBuiltLibrary(VMCOMCTL_FILE_NAME);
    return registered;
}

} // namespace instalio::test
