// Start-up: the menu's first steps, before the key loop (core/key_loop.h).
#ifndef QX_CORE_STARTUP_H
#define QX_CORE_STARTUP_H

/// Start-up steps 1 to 5: HomeDir from QXPATH (default "C:\UTILS\"), the
/// screen cleared, then ScanPrograms, OpenDocumentation and DrawMenu.
void StartUp();

#endif  // QX_CORE_STARTUP_H
