// Placeholder until the interpreter lands.
#include "shell/interpreter.h"
