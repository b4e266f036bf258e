// Placeholder until the directory scan lands.
#include "catalogue/scan.h"

void ScanPrograms() {}
