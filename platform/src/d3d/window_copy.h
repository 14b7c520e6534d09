// Shows a picture in a window's client area of the layer's backing bitmap, scaled to it.
#pragma once

#include "win32/d3d8.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace win32::d3d {

// pixels: width x height of 0xAARRGGBB, top row first. fullScreen: scaled as large as the client area
// allows without changing its shape, centred, black around, and over a child window that covers the whole
// client area (the device holds the whole screen; smaller children show over the picture). False when the
// window is not a live window.
bool CopyToWindowClient(HWND window, std::span<const D3DCOLOR> pixels, UINT width, UINT height,
                        bool fullScreen);

// Where a picture of exactly the client area's size can be written straight into the window's backing
// bitmap: the whole client area is visible, the bitmap holds 32 bits a pixel and its rows run top down.
// Rows are `pitch` pixels apart from `first` and receive the bitmap's pixels, 0x00RRGGBB (ToWindowRow
// makes them); FinishDirectCopy tells the window it changed.
struct DirectCopy {
    HWND window = nullptr;
    HDC dc = nullptr;
    std::uint32_t* first = nullptr;
    std::size_t pitch = 0;
    UINT width = 0;
    UINT height = 0;
    // Where the picture lies: the bitmap, the client area's corner in it, and the count of drawings into the
    // bitmap so far (DrawingsSince tells whether the picture a present left there is still all there).
    const void* bitmap = nullptr;
    POINT origin{};
    std::uint64_t drawings = 0;
};
// Pixels of red, green, blue and alpha bytes (as the context keeps them) as the bitmap's 0x00RRGGBB.
void ToWindowRow(std::uint32_t* out, const std::uint32_t* in, std::size_t count);
bool BeginDirectCopy(HWND window, UINT width, UINT height, bool fullScreen, DirectCopy* copy);
void FinishDirectCopy(DirectCopy& copy);
// The same, when only these rectangles of the picture were written (none: nothing changed).
void FinishDirectCopy(DirectCopy& copy, const std::vector<RECT>& written);
// The count of drawings into a window's backing bitmap, as DirectCopy keeps it.
std::uint64_t WindowDrawings(HWND window);
// Lets the window's DC go without showing anything, when the picture could not be read.
void AbandonDirectCopy(DirectCopy& copy);

} // namespace win32::d3d
