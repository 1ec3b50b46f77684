// The demonstration program's entry: one run of the system per process.
#include <cstdio>

#include "tests/framework/app_demo/demo_system.h"

namespace {

CQDemoSystem g_System;
char g_OutputBuffer[262144];

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, g_OutputBuffer, _IOFBF, sizeof(g_OutputBuffer));
  g_System.Run(argc, argv);
  fflush(stdout);
  return 0;
}
