// The Windows graphics device interface calls that the instrument draws with.
#pragma once

#include "windows_types.h"

// C-linkage calls that draw text, lines and outlines on an HDC. A pen from CreatePen takes effect
// through SelectObject, which returns the previous object; select that back before DeleteObject.
#define PS_SOLID 0
#define PS_DASH 1

// Red takes the lowest byte: RGB(255, 128, 0) gives 0x0080FF. Each component keeps only its low 8
// bits, so 256 becomes 0.
#define RGB(r, g, b) \
  ((COLORREF)(((DWORD)(std::uint8_t)(r)) | ((DWORD)(std::uint8_t)(g) << 8) | ((DWORD)(std::uint8_t)(b) << 16)))

extern "C" {
HOST_API BOOL TextOutA(HDC hdc, int x, int y, const char *text, int count);
HOST_API COLORREF SetTextColor(HDC hdc, COLORREF color);
HOST_API HPEN CreatePen(int style, int width, COLORREF color);
HOST_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
HOST_API BOOL DeleteObject(HGDIOBJ object);
HOST_API BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT oldPoint);
HOST_API BOOL LineTo(HDC hdc, int x, int y);
HOST_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
HOST_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
}
