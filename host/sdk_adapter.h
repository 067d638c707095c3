// The simulator's SDK headers as the modules include them.
#pragma once

// windows.h comes first and without its min and max macros. It also renames GetClassName to
// GetClassNameA in the SDK's VESSEL and in our calls alike, which is the name the simulator
// exports.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The SDK introduces these two only in friend declarations, which MSVC alone takes as
// declarations of the classes.
class ATMOSPHERE;
class Instrument_User;

#include <Orbitersdk.h>
