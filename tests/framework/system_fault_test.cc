// Whole runs under I/O faults: the platform layer fails the n-th write,
// sync, rename or length change of a run (a full disk: that call and every
// later one; an I/O error: that call alone), for every n until the run goes
// through. A request that stores a record with an uploaded file, the backup
// and the optimiser: each run ends in its page or in a numbered error,
// never a crash; after the console check the record holds its value before
// or after, its file is there whole when the value is the new one (and
// never torn), and the databases are sound.
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/os_fault.h"
#include "tests/framework/memory_streams.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"

namespace {

using tovi_test::BodyOf;
using tovi_test::CgiEnvironment;
using tovi_test::RunSystem;
using tovi_test::ScratchDir;
using tovi_test::TestSystem;

struct Fault {
  const char* name;
  int error;
  bool sticky;
};
const Fault kFaults[] = {{"disk full", ENOSPC, true},
                         {"I/O error", EIO, false}};

const std::string kUpload(70000, 'u');

class SystemFaultTest : public ::testing::Test {
 protected:
  SystemFaultTest() {
    dir_.Write("html/common/write.html", "/?Test.Store?//?Test.SaveUpload?/");
    for (const char* op : {"Store", "SaveUpload", "Show"}) {
      dir_.Write(std::string("html/ops/") + op + ".html",
                 std::string("/?Test.") + op + "?/");
    }
    dir_.Write("html/common/show.html", "[/?Test.Show?/]");
    dir_.Write("html/error.html", "E/%_ec%/ /%_ed%/");
    dir_.Write("html/disk_warning.html", "[LOW DISK]");
  }
  ~SystemFaultTest() override { OsDisarmFault(); }

  std::string Program() const { return dir_.path() + "/tovi"; }

  // Stores `value` in the record and uploads the file "<value>.bin".
  std::string Write(const std::string& value) {
    std::string body =
        "--B\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\n" +
        tovi_test::FormTokenFor(dir_.path() + "/db") +
        "\r\n--B\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n" +
        value +
        "\r\n--B\r\nContent-Disposition: form-data; name=\"upload\"; "
        "filename=\"" +
        value + ".bin\"\r\n\r\n" + kUpload + "\r\n--B--\r\n";
    CgiEnvironment env(
        {{"SERVER_PROTOCOL", "HTTP/1.1"},
         {"REQUEST_METHOD", "POST"},
         {"QUERY_STRING", "_d=common&_f=write&_nn=1"},
         {"CONTENT_TYPE", "multipart/form-data; boundary=B"},
         {"HTTP_HOST", "127.0.0.1:8080"},
         {"HTTP_ORIGIN", "http://127.0.0.1:8080"},
         {"HTTP_COOKIE", std::string("SESSIONP=") + tovi_test::kTestSession},
         {"CONTENT_LENGTH", std::to_string(body.size())}});
    TestSystem system;
    return BodyOf(RunSystem(system, {Program()}, body));
  }
  std::string Show() {
    CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                        {"REQUEST_METHOD", "GET"},
                        {"QUERY_STRING", "_d=common&_f=show&_nn=1"}});
    TestSystem system;
    return BodyOf(RunSystem(system, {Program()}));
  }
  // Every error log line written so far.
  std::string LogText() {
    std::string text;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir_.Path("file"))) {
      std::string name = entry.path().filename().string();
      if (name[0] == 'e' && entry.path().extension() == ".log") {
        text += ReadFileBytes(entry.path().string());
      }
    }
    return text;
  }
  std::string Console(const char* command) {
    CgiEnvironment env;
    TestSystem system;
    return RunSystem(system, {Program(), command});
  }
  // The console check repairs what a failed run left; a second check
  // finds everything sound.
  void CheckAndRepair() {
    Console("check");
    std::string second = Console("check");
    EXPECT_EQ(second.find("ERROR"), std::string::npos) << second;
    std::string report = dir_.Read("check.txt");
    EXPECT_EQ(report.find("\x94\x6a\x91\xb9"), std::string::npos) << report;
  }

  // Runs `run` under each fault from the 1st counted call on until it goes
  // through without one; `verify` looks at the store afterwards (the fault
  // disarmed). Answers the calls of the faultless run.
  template <typename Run, typename Verify>
  void EveryCall(Run run, Verify verify) {
    for (const Fault& fault : kFaults) {
      long n = 1;
      for (;; ++n) {
        SCOPED_TRACE(std::string(fault.name) + " from call " +
                     std::to_string(n));
        OsArmFault({kOsIOAll, n, fault.error, fault.sticky});
        std::string output = run(n);
        int fired = OsFaultFired();
        OsDisarmFault();
        verify(output, fired != 0);
        if (HasFailure() || !fired) break;
      }
      EXPECT_GT(n, 3) << fault.name;
      if (HasFailure()) return;
    }
  }

  ScratchDir dir_;
};

// The code of an error page "E<code> <detail>", or -1 for another page.
int ErrorCodeOf(const std::string& page) {
  if (page.size() < 3 || page[0] != 'E') return -1;
  size_t end = page.find(' ');
  if (end == std::string::npos) return -1;
  return std::stoi(page.substr(1, end - 1));
}

// Every failed request shows the error page with a code of its own: a stale
// or empty code would tell the user nothing (or something wrong).
TEST_F(SystemFaultTest, StoringWithAnUploadIsWholeOrNotAtAll) {
  ASSERT_EQ(Write("v0"), "v0.bin 70000");
  std::string last = "v0";
  int k = 0;
  std::string value;
  EveryCall(
      [&](long) {
        value = "v" + std::to_string(++k);
        return Write(value);
      },
      [&](const std::string& page, bool fired) {
        if (!fired || page == value + ".bin 70000") {
          EXPECT_EQ(page, value + ".bin 70000");
        } else {
          EXPECT_GT(ErrorCodeOf(page), 0) << page;
        }
        CheckAndRepair();
        std::string stored = Show();
        EXPECT_TRUE(stored == "[" + last + "]" || stored == "[" + value + "]")
            << stored;
        std::string file = "file/uploads/" + value + ".bin";
        if (stored == "[" + value + "]") {
          EXPECT_EQ(dir_.Read(file), kUpload);
          last = value;
        } else if (dir_.Exists(file)) {
          // Left by a commit that failed: whole, named by no record.
          EXPECT_EQ(dir_.Read(file), kUpload);
        }
        EXPECT_FALSE(dir_.Exists(file + ".new"));
      });
}

// The free space comes from the platform layer: at 100 MiB or less the
// pages carry the warning, at 10 MiB or less every run stops with error 8;
// a write that finds the disk full shows error 8 as well.
TEST_F(SystemFaultTest, NearlyFullDiskWarnsAndAFullOneRefuses) {
  dir_.Write("html/common/index.html", "<html><body>page</body></html>");
  const uint64_t mib = 1024 * 1024;
  struct Case {
    uint64_t free_bytes;
    long failing_call;  // 0 none
    std::string shown;
  } cases[] = {
      {200 * mib, 0, "v1.bin 70000"},
      {50 * mib, 0, "[LOW DISK]"},
      {50 * mib, 1, "E8 "},
      {10 * mib, 0, "E8 "},
  };
  int k = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.free_bytes / mib) + " MiB");
    OsArmFault({kOsIOAll, c.failing_call, ENOSPC, true, c.free_bytes});
    std::string written = Write("v" + std::to_string(k++));
    std::string page;
    {
      CgiEnvironment env({{"SERVER_PROTOCOL", "HTTP/1.1"},
                          {"REQUEST_METHOD", "GET"},
                          {"QUERY_STRING", "_d=common&_f=index"}});
      TestSystem system;
      page = BodyOf(RunSystem(system, {Program()}));
    }
    OsDisarmFault();
    if (c.shown == "[LOW DISK]") {
      EXPECT_NE(page.find(c.shown), std::string::npos) << page;
    } else if (c.free_bytes > 100 * mib) {
      EXPECT_EQ(written, c.shown);
      EXPECT_EQ(page.find("LOW DISK"), std::string::npos) << page;
    } else {
      EXPECT_EQ(written.rfind(c.shown, 0), 0u) << written;
    }
  }
}

// The end of a console command: "OK" or "ERROR" with a numbered log line.
void ExpectOkOrNumberedError(const std::string& output,
                             const std::string& log) {
  if (output.size() >= 4 &&
      output.compare(output.size() - 4, 4, "OK\r\n") == 0) {
    return;
  }
  EXPECT_NE(output.find("ERROR"), std::string::npos) << output;
  EXPECT_EQ(log.find("ERROR(0)"), std::string::npos) << log;
}

TEST_F(SystemFaultTest, BackupLeavesTheOldOrTheNewCopyWhole) {
  ASSERT_EQ(Write("b0"), "b0.bin 70000");
  ASSERT_NE(Console("backup").find("OK"), std::string::npos);
  std::string previous = dir_.Read("db/back/t.dbf");
  ASSERT_EQ(Write("b1"), "b1.bin 70000");
  std::string current = dir_.Read("db/t.dbf");
  ASSERT_NE(previous, current);
  EveryCall([&](long) { return Console("backup"); },
            [&](const std::string& output, bool) {
              ExpectOkOrNumberedError(output, LogText());
              std::string copy = dir_.Read("db/back/t.dbf");
              if (!dir_.Exists("db/back/t.dbf")) {
                // A move back failed as well: the copy waits aside.
                copy = dir_.Read("db/back/.old/t.dbf");
                EXPECT_TRUE(copy == previous);
              }
              EXPECT_TRUE(copy == previous || copy == current);
              previous = copy;
              EXPECT_FALSE(dir_.Exists("db/back/.new"));
              EXPECT_FALSE(dir_.Exists("mm.txt"));
              CheckAndRepair();
              EXPECT_EQ(Show(), "[b1]");
            });
  EXPECT_TRUE(previous == current);
  EXPECT_FALSE(dir_.Exists("db/back/.old"));
}

TEST_F(SystemFaultTest, OptimizeKeepsTheRecords) {
  for (const char* value : {"o1", "o2", "o3"}) Write(value);
  EveryCall([&](long) { return Console("optimize"); },
            [&](const std::string& output, bool) {
              ExpectOkOrNumberedError(output, LogText());
              EXPECT_FALSE(dir_.Exists("mm.txt"));
              CheckAndRepair();
              EXPECT_EQ(Show(), "[o3]");
            });
}

}  // namespace
