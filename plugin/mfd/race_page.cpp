// Page 0: the race, the next checkpoint with its limits and warnings, the course, the browser.
#include "plugin/mfd/vantrel_mfd.h"

void VantrelMFD::DrawRacePage(HDC) {}
