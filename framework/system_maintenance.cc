// Maintenance mode, console commands and the error log of CQSystem.
#include <cstdlib>
#include <cstring>

#include "base/date.h"
#include "base/exception.h"
#include "base/file_system.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "framework/console_commands.h"
#include "framework/ja_texts.h"
#include "framework/system.h"

namespace {

// Attempts and pause while another process holds the error log.
const int kLogRetries = 1000;
// Together with kLogRetries this bounds the wait for the log: 1000 tries with a 10 ms pause after
// each give up after about 10 seconds.
const DWORD kLogRetryMs = 10;

}  // namespace

void CQSystem::GetMaintenanceFilePath(CQString& out) {
  out.Format("%s/%s", GetExecutableDirectory(), GetMaintenanceFileName());
}

// The file's presence alone is the switch: once it exists the result is 1, even if it cannot be
// opened or read. The state and message are left in the members for PrintMaintenanceMessage and
// the "_mt" and "_mm" template values; without a file they keep what they held.
int CQSystem::IsInMaintenance() {
  CQString path;
  GetMaintenanceFilePath(path);
  if (!IsFile(path.GetString())) return 0;
  maintenance_state_ = 1;
  maintenance_message_.Empty();
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeRead | CQFile::shareDenyWrite |
                                       CQFile::typeText)) {
    return 1;
  }
  try {
    CQString line;
    if (file.ReadString(line)) {
      maintenance_state_ = static_cast<int>(atol(line.GetString()));
      // atol yields 0 for a first line that holds no number, so such a file counts as state 1.
      if (maintenance_state_ == 0) maintenance_state_ = 1;
      int first = 1;
      while (file.ReadString(line)) {
        if (!first) maintenance_message_.Append("\r\n");
        maintenance_message_.Append(line);
        first = 0;
      }
    }
    file.Close();
  } catch (CQFileException* e) {
    delete e;
  }
  return 1;
}

// Writes what IsInMaintenance reads back: the state on the first line, the message behind it.
// State 1 with "Back soon" becomes "1", a line break and "Back soon".
void CQSystem::WriteMaintenanceFile(int state, const char* message) {
  CQString path;
  GetMaintenanceFilePath(path);
  MakeDirectories(path.GetString(), 1);
  CQStdioFile file;
  if (!file.Open(path.GetString(), CQFile::modeReadWrite | CQFile::modeCreate |
                                       CQFile::shareExclusive |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  CQString first;
  first.Format("%d\n", state);
  try {
    file.WriteString(first.GetString());
    if (message != nullptr) file.WriteString(message);
    file.Close();
  } catch (CQFileException*) {
    // A file left half written would keep the site off line.
    try {
      // The failure may have come from Close itself, so a second failure here is swallowed;
      // otherwise it would skip RemoveFile and replace the original exception.
      file.Close();
    } catch (CQFileException* e) {
      delete e;
    }
    RemoveFile(path.GetString());
    throw;
  }
}

void CQSystem::DeleteMaintenanceFile() {
  CQString path;
  GetMaintenanceFilePath(path);
  RemoveFile(path.GetString());
}

// Relies on the state that IsInMaintenance stored; states other than 2, 3 and 4 get the general
// text.
void CQSystem::PrintMaintenanceMessage() {
  const char* text = kJaInMaintenance;
  if (maintenance_state_ == 2) text = kJaBackingUpDatabase;
  if (maintenance_state_ == 3) text = kJaDatabaseDamagedSentence;
  if (maintenance_state_ == 4) text = kJaOptimizingDatabase;
  controller_.Write(text);
  controller_.Write("\r\n");
  if (!maintenance_message_.IsEmpty()) {
    controller_.Write(maintenance_message_.GetString());
    controller_.Write("\r\n");
  }
}

// Leaves the page in output_ for OutputPage to send. A pending download has to be cleared because
// OutputPage would send that first.
void CQSystem::ShowMaintenancePage() {
  output_.Empty();
  ClearDownloadFile();
  no_additions_ = 1;
  CQString path;
  GetMaintenancePagePath(path);
  RenderTemplate(path.GetString(), output_);
  controller_.SetContentType("text/html");
}

void CQSystem::GetMaintenancePagePath(CQString& out) {
  out.Format("%s/%s%s", GetHtmlDirectory(), "maintenance", ".html");
}

void CQSystem::RunConsoleCommand(int argc, char** argv) {
  if (console_command_ == nullptr) return;
  if (CompareNoCaseSjis(console_command_, "maint_on") == 0) {
    WriteMaintenanceFile(1, argc > 2 ? argv[2] : nullptr);
  } else if (CompareNoCaseSjis(console_command_, "maint_off") == 0) {
    DeleteMaintenanceFile();
  } else {
    CQDatabaseCommands commands(this);
    commands.Run(console_command_);
  }
}

void CQSystem::GetErrorLogName(CQString& out) {
  // The name follows the start time, so a request that runs past midnight logs under the day it
  // began. Month 3 and day 5 end the name in "0305.log".
  CQDateTime start(start_time_);
  out.Format("%s%d%02d%02d%s", "e", start.year, start.month, start.day, ".log");
}

void CQSystem::GetLogDirectory(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "log");
}

void CQSystem::GetErrorLogPath(CQString& out) {
  CQString name, directory;
  GetErrorLogName(name);
  GetLogDirectory(directory);
  out.Format("%s/%s", directory.GetString(), name.GetString());
}

// Logs the error held in g_Error. No exception leaves this method, so a failure to log costs the
// entry but does not disturb the caller.
void CQSystem::WriteErrorLog() {
  try {
    controller_.Write("ERROR\r\n");
    CQString path;
    GetErrorLogPath(path);
    CreatePrivateFileIfMissing(path.GetString());
    CQDateTime start(start_time_);
    CQString line;
    line.Format("%d/%d/%d %d:%02d ERROR(%d) %s%s", start.year, start.month,
                start.day, start.hour, start.minute, g_Error.GetCode(),
                g_Error.GetMessage().GetString(), "\r\n");
    for (int attempt = 0; attempt < kLogRetries; ++attempt) {
      CQFile file;
      CQFileException error(0, nullptr);
      // modeNoTruncate keeps the earlier entries although modeCreate is set, and the exclusive
      // hold stops another writer from moving the end between SeekToEnd and Write.
      if (file.Open(path.GetString(),
                    CQFile::modeReadWrite | CQFile::modeCreate |
                        CQFile::modeNoTruncate | CQFile::shareExclusive |
                        CQFile::typeText,
                    &error)) {
        file.SeekToEnd();
        file.Write(line.GetString(), line.GetLength());
        file.Close();
        controller_.Write(path.GetString());
        controller_.Write("\r\n");
        return;
      }
      // Only a sharing violation is worth waiting for; another cause ends the attempts at once.
      if (error.GetCause() != CQFileException::kSharingViolation) return;
      SleepMilliseconds(kLogRetryMs);
    }
  } catch (CQFileException* e) {
    delete e;
  } catch (...) {
  }
}
