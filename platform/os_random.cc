/*
 * Calls getrandom until the buffer is full, as one call may give fewer bytes or be interrupted
 * before giving any.
 */
#include "platform/os_random.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/types.h>

int OsReadRandom(void* out, size_t size) {
  unsigned char* at = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(at + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}
