// The line reader's view with one fact more: whether the line is plain. Only
// the normaliser (docs/normaliser.cpp) includes this header.
#ifndef QX_HOST_DOS_CHANNELS_PLAIN_H
#define QX_HOST_DOS_CHANNELS_PLAIN_H

#include <string_view>

#include "host/dos_channels.h"

/// ReadLineView, and *plain (when not null) true when the line holds no byte
/// below 32 (no tab, no control code); false says it may.
// The channel knows it from the look it takes at each buffer anyway; it spares
// the normaliser a second pass over every line of the index build (make bench).
[[nodiscard]] DosError ReadLineView(int channel, std::string_view* line, bool* plain);

#endif  // QX_HOST_DOS_CHANNELS_PLAIN_H
