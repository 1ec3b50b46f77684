// ErrorOf: runs a piece of test code and answers the code of the error it
// raised (read from g_Error, as the run loop reads it), 0 when it raised
// none. Other exceptions pass through.
#ifndef TOVI_TESTS_ERROR_OF_H_
#define TOVI_TESTS_ERROR_OF_H_

#include "base/exception.h"

template <typename Body>
int ErrorOf(Body body) {
  try {
    body();
  } catch (const CQException&) {
    return g_Error.GetCode();
  }
  return 0;
}

#endif  // TOVI_TESTS_ERROR_OF_H_
