// Basic Windows types that the simulator's interface and the drawing calls are written in.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(VANTREL_HOST_EXPORTS)
// The stand-in's own vantrel-sim.exe, which exports the host API as the simulator's executable does.
#define HOST_API __declspec(dllexport)
#define DLLCLBK extern "C" __declspec(dllexport)
#elif defined(_WIN32)
#define HOST_API __declspec(dllimport)
#define DLLCLBK extern "C" __declspec(dllexport)
#else
// Host symbols keep default visibility even in modules built with hidden visibility.
#define HOST_API __attribute__((visibility("default")))
#define DLLCLBK extern "C" __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
typedef unsigned long DWORD;  // as Windows has it, so our declarations link like the SDK's
#else
typedef std::uint32_t DWORD;
#endif
typedef unsigned int UINT;
typedef int BOOL;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef DWORD COLORREF;

struct HINSTANCE__;
typedef HINSTANCE__ *HINSTANCE;
struct HDC__;
typedef HDC__ *HDC;
struct HGDIOBJ__;
typedef HGDIOBJ__ *HGDIOBJ;
typedef HGDIOBJ HPEN;

typedef struct tagPOINT {
  long x;
  long y;
} POINT, *LPPOINT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
