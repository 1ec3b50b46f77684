/*
 * Exercises the file-backed session store: each session is one file, named by its id, in a
 * directory below a temporary one. The tests create a session, close it and open it again by its
 * id, and look at the file between these steps to check its mode, its text and its age. An open
 * session holds its file exclusively, so the order of Close and Open matters throughout. Where age
 * counts, the tests set the file's time and, if needed, the session's clock instead of waiting.
 */
#include "mobile/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <set>
#include <string>

#include "tests/error_of.h"
#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace {

// A session whose clock the test sets.
class ClockedSession : public CQSession {
 public:
  INT64 GetNow() override { return now; }
  // Starts at the real time because new files get their times from the system's clock; the test
  // then moves it forward.
  INT64 now = static_cast<INT64>(time(nullptr));
};

bool TestFileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class SessionTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path() + "/session"; }
  std::string FileOf(const std::string& id) const { return Dir() + "/" + id; }
  // Sets the file's modification time.
  static void Touch(const std::string& path, INT64 seconds) {
    // The nanoseconds are 0, so a file's age comes out in whole seconds and the limit can be
    // tested to the second.
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  // The session stays open and goes on holding its file; a test that wants to open the id
  // elsewhere has to close it first.
  std::string Create(CQSession& session) {
    CQString id;
    session.Create(Dir().c_str(), id);
    return id.GetString();
  }

  TempDir dir_{"sess"};
};

TEST_F(SessionTest, IdsAreTenCharactersOfTheAlphabetAndDiffer) {
  std::set<std::string> ids;
  std::set<char> seen;
  CQSession session;
  for (int i = 0; i < 200; ++i) {
    std::string id = Create(session);
    ASSERT_EQ(id.size(), 10u);
    EXPECT_TRUE(IsValidSessionID(id.c_str())) << id;
    EXPECT_TRUE(ids.insert(id).second) << id;
    // 200 ids of 10 characters make 2000 draws. With even draws one given character is missing
    // with a chance of (35/36)^2000, about 10^-25, so the check below does not fail by bad luck.
    seen.insert(id.begin(), id.end());
  }
  // 2000 draws reach every one of the 36 characters.
  EXPECT_EQ(seen.size(), 36u);
}

TEST_F(SessionTest, FilesAreCreatedPrivateAndHeldExclusively) {
  CQSession session;
  std::string id = Create(session);
  struct stat info;
  ASSERT_EQ(stat(FileOf(id).c_str(), &info), 0);
  // The mask drops the file type bits. 0600 leaves the file to the owner, as others on the machine
  // could otherwise read the sessions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_STREQ(session.GetID(), id.c_str());
  // A second request of the same session meanwhile finds none.
  CQSession other;
  EXPECT_EQ(other.Open(Dir().c_str(), id.c_str()), 0);
  session.Close();
  EXPECT_EQ(other.Open(Dir().c_str(), id.c_str()), 1);
}

TEST_F(SessionTest, OnlyWellFormedIdsAreLookedUp) {
  // Files that a loose lookup would reach.
  WriteFileBytes(dir_.path() + "/outside", "login=1\r\n");
  CQSession session;
  std::string id = Create(session);
  session.Close();
  // These files exist, so the refusals below are due to the form of the id and not to a missing
  // file. One name has the right length but capital letters, the other is a letter too long.
  WriteFileBytes(FileOf("ABCDEFGHIJ"), "login=1\r\n");
  WriteFileBytes(FileOf("abcdefghijk"), "login=1\r\n");
  // The field opens is the result expected from Open. The id "../outside" has just the right
  // length of ten and would lead to an existing file, so only the check of its characters stops
  // it.
  struct Case {
    std::string id;
    int opens;
  } cases[] = {
      {id, 1},
      {id + "x", 0},
      {id.substr(0, 9), 0},
      {"ABCDEFGHIJ", 0},
      {"abcdefghijk", 0},
      {"../outside", 0},
      {"..%2foutsid", 0},
      {"abc/efghij", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(session.Open(Dir().c_str(), c.id.c_str()), c.opens) << c.id;
    // Lets go of the session that did open, so that no case depends on the one before.
    session.Close();
  }
  EXPECT_EQ(session.Open(Dir().c_str(), nullptr), 0);
}

TEST_F(SessionTest, ValuesSurviveSaveAndOpen) {
  CQSession session;
  std::string id = Create(session);
  session.SetValue("auth", "DoCoMo/2.0 P903i");
  session.SetValue("bp", "_d=r&_f=l&x=a=b");
  session.SetValue("bc", "one\r\ntwo\nthree");
  session.SetValue("login", "7");
  session.SetValue("AUTH", "KDDI-SA31");  // the same entry
  session.Save();
  session.Close();
  EXPECT_EQ(session.GetValue("auth"), nullptr);

  ASSERT_EQ(session.Open(Dir().c_str(), id.c_str()), 1);
  // Names are compared without regard to case. The second SetValue replaced the value but kept the
  // first spelling and place, as the file text below shows.
  EXPECT_STREQ(session.GetValue("Auth"), "KDDI-SA31");
  // Only the first equals sign of a line parts name and value; later ones belong to the value.
  EXPECT_STREQ(session.GetValue("bp"), "_d=r&_f=l&x=a=b");
  // A line break inside a value would end the entry in the file, so it is stored as the bytes 7
  // and 8 and turned back on reading. A lone \n comes back as \r\n.
  EXPECT_STREQ(session.GetValue("bc"), "one\r\ntwo\r\nthree");
  EXPECT_EQ(ReadFileBytes(FileOf(id)),
            "auth=KDDI-SA31\r\nbp=_d=r&_f=l&x=a=b\r\n"
            "bc=one\x07\x08two\x07\x08three\r\nlogin=7\r\n");

  // Removing one entry keeps the others; a shorter file leaves no tail.
  session.RemoveValue("login");
  // Setting an empty value keeps the entry, written as "bc="; only RemoveValue takes one out.
  session.SetValue("bc", "");
  session.Save();
  session.Close();
  EXPECT_EQ(ReadFileBytes(FileOf(id)),
            "auth=KDDI-SA31\r\nbp=_d=r&_f=l&x=a=b\r\nbc=\r\n");
}

TEST_F(SessionTest, LinesWithoutEqualsAreSkipped) {
  CQSession session;
  std::string id = Create(session);
  session.Close();
  WriteFileBytes(FileOf(id), "junk\r\nlogin=3\r\n\r\n=x\r\n");
  ASSERT_EQ(session.Open(Dir().c_str(), id.c_str()), 1);
  EXPECT_STREQ(session.GetValue("login"), "3");
  // A line that begins with the equals sign is not skipped: it makes an entry with an empty name.
  EXPECT_STREQ(session.GetValue(""), "x");
  EXPECT_EQ(session.GetValue("junk"), nullptr);
}

// A session idle for a day does not open; the next Create removes every
// expired file, and Save renews a session's time.
TEST_F(SessionTest, IdleSessionsExpire) {
  ClockedSession session;
  const INT64 now = session.now;
  std::string idle = Create(session);
  std::string fresh = Create(session);
  std::string saved = Create(session);
  session.Close();
  Touch(FileOf(idle), now - kSessionLifetime - 1);
  Touch(FileOf(fresh), now - kSessionLifetime);
  Touch(FileOf(saved), now - kSessionLifetime - 1);

  // An age of exactly kSessionLifetime still opens; one second more, as for the idle session, does
  // not.
  EXPECT_EQ(session.Open(Dir().c_str(), fresh.c_str()), 1);
  session.Close();
  EXPECT_EQ(session.Open(Dir().c_str(), idle.c_str()), 0);
  // Opening an expired session fails and also removes its file, without waiting for the next
  // Create.
  EXPECT_FALSE(TestFileExists(FileOf(idle)));

  // Saved now (the real clock), it is young again for a clock of today.
  Touch(FileOf(saved), now);
  ASSERT_EQ(session.Open(Dir().c_str(), saved.c_str()), 1);
  session.Close();

  // By the moved clock the fresh file is twice the lifetime plus one second old and has to go. The
  // saved one, set to now + 10, is nine seconds short of the limit and stays.
  session.now = now + kSessionLifetime + 1;
  Touch(FileOf(saved), now + 10);
  std::string next = Create(session);
  EXPECT_FALSE(TestFileExists(FileOf(fresh)));
  EXPECT_TRUE(TestFileExists(FileOf(saved)));
  EXPECT_TRUE(TestFileExists(FileOf(next)));
}

TEST_F(SessionTest, DeleteRemovesTheFile) {
  CQSession session;
  std::string id = Create(session);
  session.Delete();
  // Delete also closes the session, and its id becomes empty text, not a null pointer.
  EXPECT_FALSE(session.IsOpen());
  EXPECT_FALSE(TestFileExists(FileOf(id)));
  EXPECT_STREQ(session.GetID(), "");
}

TEST_F(SessionTest, CreateFailsWhereNoDirectoryCanBeMade) {
  WriteFileBytes(dir_.path() + "/file", "x");
  CQSession session;
  CQString id;
  // The parent of the wanted directory is a regular file, so the directory cannot be made. Create
  // reports this as an error and does not return with an empty id.
  EXPECT_EQ(ErrorOf([&] {
              session.Create((dir_.path() + "/file/session").c_str(), id);
            }),
            kErrFileOpen);
}

}  // namespace
