// Placeholder until the file services land.
#include "host/dos_files.h"

void CloseAllChannels() {}
