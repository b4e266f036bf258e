// qx_plain_normaliser IN OUT: the plain native normaliser on its own.
#include <cstdio>
#include <string>

#include "bench/plain_normaliser.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qx_plain_normaliser IN OUT\n");
    return 2;
  }
  std::string error;
  if (!PlainNormalise(argv[1], argv[2], &error)) {
    std::fprintf(stderr, "qx_plain_normaliser: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
