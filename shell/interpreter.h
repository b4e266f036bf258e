// The command interpreter that runs batch files.
#ifndef QX_SHELL_INTERPRETER_H
#define QX_SHELL_INTERPRETER_H

#endif  // QX_SHELL_INTERPRETER_H
