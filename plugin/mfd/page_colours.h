// The colours of the instrument's pages, for pens and text alike.
#pragma once

#include "host/orbiter_sdk.h"

inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kGreen = RGB(0, 255, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kLightYellow = RGB(255, 255, 224);
inline constexpr COLORREF kGrey = RGB(180, 180, 180);
