// Placeholder until the decoder lands.
#include "host/keyboard.h"
