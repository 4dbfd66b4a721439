// Program entry. The window is not built yet: the program says what it is and ends.

#include <cstdio>

int main() {
  std::printf("Quarnel %s\n", QUARNEL_VERSION);
  return 0;
}
