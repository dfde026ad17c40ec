// The process entry of the desktop program.
#include "host/src/main/app_main.h"

int main() {
  quarn::host::app_main();
  return 0;
}
