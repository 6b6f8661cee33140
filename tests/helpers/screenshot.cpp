/*
 * Copies the whole virtual screen into a 24-bit bottom-up BMP, and reads such a file back to count
 * the colours in one part of it. Writer and reader share the row padding of RowBytes and the rule
 * that the file's first row is the screen's lowest. The reader takes screen coordinates and asks
 * for the virtual screen's corner again, so the monitor layout must be the same as when the
 * picture was saved.
 */
#include "tests/helpers/screenshot.h"

#include "tests/helpers/harness.h"

#include <algorithm>
#include <set>
#include <vector>

namespace qv {

namespace {

std::wstring ScreenshotDir()
{
    // The result of CreateDirectoryW is not looked at, as the folder often exists already; if it
    // is really missing, creating the file fails later.
    const std::wstring dir = BuildDir() + L"\\screenshots";
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// BMP rows are padded to four bytes.
int RowBytes(int width)
{
    // A width of 5 takes 15 bytes, and (15 + 3) & ~3 gives 16; a width of 4 takes 12 and stays 12.
    return (width * 3 + 3) & ~3;
}

}  // namespace

std::wstring SaveScreenshot(const std::wstring& name)
{
    // The corner can be negative when a monitor stands left of or above the primary one, so BitBlt
    // has to start there and not at 0, 0.
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0)
        return std::wstring();

    HDC hdcScreen = GetDC(nullptr);
    HDC hdcMem = CreateCompatibleDC(hdcScreen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP hbm = CreateDIBSection(hdcMem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (hbm && bits) {
        HGDIOBJ old = SelectObject(hdcMem, hbm);
        // CAPTUREBLT brings layered windows into the picture too.
        ok = BitBlt(hdcMem, 0, 0, width, height, hdcScreen, x, y, SRCCOPY | CAPTUREBLT) != 0;
        // GDI may batch its drawing, so it is flushed before the bitmap's memory is read directly.
        GdiFlush();
        SelectObject(hdcMem, old);
    }

    std::wstring path;
    if (ok) {
        const DWORD imageBytes = static_cast<DWORD>(RowBytes(width)) * static_cast<DWORD>(height);
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;  // "BM"
        // 14 + 40 = 54 bytes of headers come before the pixels.
        fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
        fh.bfSize = fh.bfOffBits + imageBytes;
        bi.bmiHeader.biSizeImage = imageBytes;
        path = ScreenshotDir() + L"\\" + name + L".bmp";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD put = 0, total = 0;
        if (h != INVALID_HANDLE_VALUE) {
            WriteFile(h, &fh, sizeof(fh), &put, nullptr);
            total += put;
            WriteFile(h, &bi.bmiHeader, sizeof(bi.bmiHeader), &put, nullptr);
            total += put;
            WriteFile(h, bits, imageBytes, &put, nullptr);
            total += put;
            CloseHandle(h);
        }
        // One total covers a file that did not open and any short write; a partial file is deleted
        // and the empty path tells the caller.
        if (total != fh.bfSize) {
            DeleteFileW(path.c_str());
            path.clear();
        }
    }
    if (hbm)
        DeleteObject(hbm);
    DeleteDC(hdcMem);
    ReleaseDC(nullptr, hdcScreen);
    return path;
}

bool ReadScreenshot(const std::wstring& path, const RECT& rc, ScreenshotInfo* out)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<unsigned char> data;
    LARGE_INTEGER size = {};
    GetFileSizeEx(h, &size);
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    // An empty file counts as read here and is turned down by the size check below.
    const bool read = data.empty() ||
                      (ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) &&
                       got == data.size());
    CloseHandle(h);
    if (!read || data.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return false;

    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    // The headers are copied out because a byte buffer promises no alignment for their fields.
    memcpy(&fh, data.data(), sizeof(fh));
    memcpy(&ih, data.data() + sizeof(fh), sizeof(ih));
    // Only the form SaveScreenshot writes is taken; a negative height would mean rows stored from
    // the top.
    if (fh.bfType != 0x4D42 || ih.biBitCount != 24 || ih.biHeight <= 0 || ih.biWidth <= 0)
        return false;
    const int width = ih.biWidth, height = ih.biHeight;
    const size_t stride = static_cast<size_t>(RowBytes(width));
    // Makes sure the last row lies inside the data before the loops index it.
    if (fh.bfOffBits + stride * static_cast<size_t>(height) > data.size())
        return false;

    // rc is in screen coordinates; the picture starts at the virtual screen's corner.
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    std::set<unsigned> colours;
    // The loops run over the part of rc that is on the picture; if there is none, the count is 0
    // and the read still succeeds.
    for (int sy = std::max<int>(rc.top, vy); sy < std::min<int>(rc.bottom, vy + height); ++sy) {
        // In a picture 1080 high, the top screen line is stored row 1079 and the lowest is row 0.
        const unsigned char* row = data.data() + fh.bfOffBits +
                                   stride * static_cast<size_t>(height - 1 - (sy - vy));
        for (int sx = std::max<int>(rc.left, vx); sx < std::min<int>(rc.right, vx + width); ++sx) {
            const unsigned char* px = row + 3 * (sx - vx);
            // The bytes lie as blue, green, red; packed into one number, equal colours fall
            // together in the set.
            colours.insert(px[0] | (px[1] << 8) | (px[2] << 16));
        }
    }
    out->width = width;
    out->height = height;
    out->colours = colours.size();
    return true;
}

}  // namespace qv
