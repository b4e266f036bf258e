// Start-up and the key loop: the menu's spine.
#ifndef QX_CORE_STARTUP_H
#define QX_CORE_STARTUP_H

/// Start-up steps 1 to 5: HomeDir from QXPATH (default "C:\UTILS\"), the
/// screen cleared, then ScanPrograms, OpenDocumentation and DrawMenu.
void StartUp();

/// One pass of the key loop: poll the keyboard, copy the cursor to PrevRow
/// and PrevCol, act on the key, then redraw the help page when HelpPage
/// differs from ShownPage, then the highlight when the cursor moved.
void KeyLoopPass();

/// The key loop; it has no exit: the process ends inside LaunchProgram.
[[noreturn]] void RunKeyLoop();

#endif  // QX_CORE_STARTUP_H
