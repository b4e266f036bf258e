// qx: the command interpreter front. Placeholder until the interpreter lands.
#include <cstdio>

int main() {
  std::fprintf(stderr, "qx: not built yet\n");
  return 1;
}
