/*
 * Checks the two ways errors travel: ThrowError() records code and message in the global g_Error
 * and throws a copy by value, while ThrowFileException() throws a pointer that the catcher must
 * delete. Two tables then pin how Windows error numbers and errno values map to file causes. Since
 * g_Error keeps its message from one raise to the next, the tests first raise the errors whose
 * traces they check.
 */
#include "base/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace {

// A global of another translation unit that raises and catches an error
// while it is constructed: g_Error must already be usable then.
struct RaisesWhileStarting {
  RaisesWhileStarting() {
    try {
      ThrowError(4242, "start-up");
    } catch (const CQException& e) {
      // Copied because e ends with the handler, while the test reads the code and message much
      // later.
      caught = e;
    }
  }
  CQException caught;
};
// C++ leaves the order in which globals of different translation units are constructed open, so
// this one may come before or after those of the unit that defines g_Error.
RaisesWhileStarting raises_while_starting;

TEST(CQExceptionTest, GlobalsMayRaiseWhileTheyAreConstructed) {
  EXPECT_EQ(4242, raises_while_starting.caught.GetCode());
  EXPECT_STREQ("start-up",
               raises_while_starting.caught.GetMessage().GetString());
}

TEST(CQExceptionTest, RaiseWithoutDetailKeepsTheLastMessage) {
  try {
    ThrowError(3, "db/users.dat");
  } catch (const CQException& e) {
    EXPECT_EQ(3, e.GetCode());
    EXPECT_STREQ("db/users.dat", e.GetMessage().GetString());
  }
  try {
    // Without a detail the code alone changes, so error 1 carries the path left by error 3. An
    // explicit null, further down, acts the same way.
    ThrowError(1);
  } catch (const CQException& e) {
    EXPECT_EQ(1, e.GetCode());
    EXPECT_STREQ("db/users.dat", e.GetMessage().GetString());
  }
  EXPECT_EQ(1, g_Error.GetCode());
  EXPECT_STREQ("db/users.dat", g_Error.GetMessage().GetString());

  try {
    ThrowError(7, nullptr);
  } catch (const CQException& e) {
    EXPECT_STREQ("db/users.dat", e.GetMessage().GetString());
  }
}

TEST(CQExceptionTest, ThrowsACopyOfTheGlobalObject) {
  try {
    ThrowError(404, "missing");
  } catch (CQException& e) {
    e.SetCode(0);
    e.SetMessage("changed by the catcher");
  }
  EXPECT_EQ(404, g_Error.GetCode());
  EXPECT_STREQ("missing", g_Error.GetMessage().GetString());
}

TEST(CQFileExceptionTest, ThrownOnTheHeapAndDeletedByTheCatcher) {
  std::unique_ptr<CQFileException> caught;
  try {
    ThrowFileException(CQFileException::kSharingViolation, "db/r.dat");
  } catch (CQFileException* e) {
    // The unique_ptr takes over the deletion, so the object is freed even if a check below ends
    // the test early.
    caught.reset(e);
  }
  ASSERT_NE(nullptr, caught);
  EXPECT_EQ(11, caught->GetCause());
  EXPECT_STREQ("db/r.dat", caught->GetPath().GetString());
}

TEST(CQFileExceptionTest, WindowsErrorsMapToCauses) {
  // Several numbers may share a cause, such as 2 and 107. Numbers without a cause of their own,
  // like 1234 and -5, give 1, and 0 stays 0.
  struct Case {
    int os_error;
    int cause;
  } cases[] = {
      {0, 0},    {2, 2},   {107, 2},  {3, 3},   {267, 3},  {4, 4},   {113, 4},
      {5, 5},    {183, 5}, {999, 5},  {11, 6},  {193, 6},  {16, 7},  {145, 7},
      {62, 8},   {24, 9},  {132, 9},  {20, 10}, {997, 10}, {32, 11}, {33, 12},
      {167, 12}, {39, 13}, {112, 13}, {38, 14}, {1234, 1}, {1, 1},   {-5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cause, OsErrorToCause(c.os_error)) << c.os_error;
  }
}

TEST(CQFileExceptionTest, ErrnoValuesMapToCauses) {
  struct Case {
    int errno_value;
    int cause;
  } cases[] = {
      {0, 0},       {EWOULDBLOCK, 11}, {EAGAIN, 11}, {ENOSPC, 13},
      {EDQUOT, 13}, {ENOENT, 2},       {ENOTDIR, 3}, {ENAMETOOLONG, 3},
      {ELOOP, 3},   {EMFILE, 4},       {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},   {EROFS, 5},        {EEXIST, 5},  {EIO, 10},
      {ESPIPE, 9},  {EINVAL, 9},       {EBADF, 1},   {EINTR, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cause, ErrnoToCause(c.errno_value)) << c.errno_value;
  }
}

}  // namespace
