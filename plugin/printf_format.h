// Lets the compiler check printf-style formats where it can (the module also builds elsewhere).
#pragma once

#if defined(__MINGW32__) && !defined(__clang__)
// mingw's C++ library formats with its own C99 printf, not msvcrt's, which the printf rules check.
#define VANTREL_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define VANTREL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VANTREL_PRINTF(fmt, args)
#endif
