// The template program of the web benchmark: the framework's system object
// serving template pages, started once per request like the products.
#include <cstdio>

#include "framework/system.h"

namespace {

CQSystem g_System;
char g_OutputBuffer[262144];

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, g_OutputBuffer, _IOFBF, sizeof(g_OutputBuffer));
  g_System.Run(argc, argv);
  fflush(stdout);
  return 0;
}
