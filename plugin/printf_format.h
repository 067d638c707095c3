// Lets the compiler check printf-style formats where it can (the module also builds elsewhere).
#pragma once

#if defined(__GNUC__)
#define VANTREL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VANTREL_PRINTF(fmt, args)
#endif
