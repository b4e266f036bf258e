// Placeholder until drives land.
#include "host/dos_drives.h"

DosError InitDrives() { return DosError::kNone; }
