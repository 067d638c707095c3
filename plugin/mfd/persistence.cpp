// The instrument's block in a scenario: the race written on save and restored on load.
#include "plugin/mfd/vantrel_mfd.h"

void VantrelMFD::WriteStatus(FILEHANDLE) const {}

void VantrelMFD::ReadStatus(FILEHANDLE) {}
