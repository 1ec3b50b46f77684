// The program tovi run from a shell as an administrator or cron would: a
// command line given to /bin/sh in the program's directory, without the CGI
// variables, with extra environment variables, and what it printed on each
// stream and its exit status.
#ifndef TOVI_TESTS_PRODUCT_CONSOLE_RUNNER_H_
#define TOVI_TESTS_PRODUCT_CONSOLE_RUNNER_H_

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/temp_dir.h"

namespace product_test {

struct ConsoleResult {
  int status = -1;  // the exit status, -1 when the program did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

// `text` quoted for the shell.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs "./tovi <words>" in `program_dir` through /bin/sh; `env` holds
// "NAME=value" settings for the run.
inline ConsoleResult RunConsole(const std::string& program_dir,
                                const std::vector<std::string>& words,
                                const std::vector<std::string>& env = {}) {
  TempDir streams("tovi_console_");
  std::string command = "cd " + ShellQuote(program_dir) +
                        " && env -u SERVER_PROTOCOL -u GATEWAY_INTERFACE";
  for (const std::string& setting : env) command += " " + ShellQuote(setting);
  command += " ./tovi";
  for (const std::string& word : words) command += " " + ShellQuote(word);
  command += " >" + ShellQuote(streams.Path("out")) + " 2>" +
             ShellQuote(streams.Path("err")) + " </dev/null";
  int status = system(("/bin/sh -c " + ShellQuote(command)).c_str());
  ConsoleResult result;
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadFileBytes(streams.Path("out"));
  result.err = ReadFileBytes(streams.Path("err"));
  return result;
}

}  // namespace product_test

#endif  // TOVI_TESTS_PRODUCT_CONSOLE_RUNNER_H_
