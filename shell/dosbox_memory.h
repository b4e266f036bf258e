// Reading a running DOSBox's emulated memory from the host: the screen the
// launcher's timer keeps copying, for a program that has to be stopped.
//
// DOSBox keeps the guest's RAM in one block of its own memory. The launcher
// carries 8 bytes of the run's own (its nonce) at a fixed place, so the
// block is found by looking for them in DOSBox's larger writable mappings;
// the copy of the screen lies at a fixed distance from them. Reading needs
// the right to trace DOSBox, which a parent has over its child; anything
// that does not fit (no right, no such bytes) gives nothing, never a wrong
// screen.
#ifndef QX_SHELL_DOSBOX_MEMORY_H
#define QX_SHELL_DOSBOX_MEMORY_H

#include <sys/types.h>

#include <string>
#include <string_view>

/// The launcher's copy of the screen in DOSBox `pid`, in the form the
/// launcher saves it (mode, columns, then 4000 bytes), found by `marker`,
/// the launcher's bytes from kLauncherSpare to the end of its nonce (which
/// stay as qx wrote them). "" when it cannot be read.
std::string ReadLiveScreen(pid_t pid, std::string_view marker);

#endif  // QX_SHELL_DOSBOX_MEMORY_H
