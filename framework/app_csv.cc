/*
 * Runs CSV imports from a stored upload, a file or a text through one loop. Each entry point
 * supplies a function that reads the next record; RunImport counts the records, passes the
 * readable ones to the logic class's ImportRecord and collects failures in errors_. Once the loop
 * ends, the entry point raises an error if that list is not empty. The next run resets the counter
 * and the list, so callers must read them before it.
 */
#include "framework/app_csv.h"

#include <ctime>
#include <new>

#include "base/exception.h"
#include "base/file_system.h"
#include "db/file_queue.h"
#include "framework/csv_reader.h"
#include "framework/system.h"

namespace {

// Hands the scanner's fields to the engine's AddField.
class FieldAdder : public CQCSVFieldTarget {
 public:
  explicit FieldAdder(CQAppCSV* app) : app_(app) {}
  // Goes through the virtual AddField, so a logic class that overrides it also decides which
  // scanned fields are taken.
  int AddField(const char* text, CQStringList& fields) override {
    return app_->AddField(text, fields);
  }

 private:
  CQAppCSV* app_;
};

}  // namespace

CQCSVError::CQCSVError() : line_(0), code_(0) {}

CQCSVError::~CQCSVError() = default;

CQAppCSV::CQAppCSV() : record_count_(0) {}

CQAppCSV::~CQAppCSV() = default;

int CQAppCSV::ReadRecordFromText(const char* text, CQStringList& fields,
                                 int& status) {
  CQCSVTextSource source(text);
  FieldAdder adder(this);
  ScanCSVRecord(source, adder, fields, status);
  return source.GetConsumed();
}

int CQAppCSV::ReadRecord(CQFile* file, CQStringList& fields, int& status) {
  CQCSVFileSource source(file);
  FieldAdder adder(this);
  int result = ScanCSVRecord(source, adder, fields, status);
  source.Finish();
  return result;
}

int CQAppCSV::AddField(const char* text, CQStringList& fields) {
  CQString field(text);
  if (field.GetLength() > kCSVMaxField) return 0;
  fields.AddTail(field.GetString());
  return 1;
}

void CQAppCSV::AddError(int code, const char* text) {
  CQCSVError* error = new (std::nothrow) CQCSVError();
  if (error == nullptr) ThrowError(kErrNoMemory);
  error->SetLine(record_count_);
  error->SetCode(code);
  if (text != nullptr) error->SetText(text);
  // The list owns the error once AddTail succeeds; until then it has to be freed here before
  // raising.
  if (errors_.AddTail(error) == nullptr) {
    delete error;
    ThrowError(kErrNoMemory);
  }
}

INT64 CQAppCSV::GetImportDeadline() {
  return static_cast<INT64>(time(nullptr)) + 60;
}

int CQAppCSV::GetImportRecordLimit() { return 1000; }

int CQAppCSV::GetImportErrorCode() { return kErrCsvImport; }

int CQAppCSV::RunImport(const NextRecord& next, int first, int limited) {
  record_count_ = 0;
  errors_.DeleteAll();
  INT64 deadline = limited ? GetImportDeadline() : 0;
  int limit = limited ? GetImportRecordLimit() : 0;
  int handled = 0;
  CQStringList fields;
  int status = 0;
  while (next(fields, status)) {
    // The record just read is not counted when the loop stops here, so the next chunk reads it
    // again. With a limit of 1000 and 1001 records, the first chunk stops on record 1001 with
    // record_count_ at 1000 and answers 0; the next one starts with first = 1001. Exactly 1000
    // records answer 1. Skipped records leave handled at 0, so a long skip cannot end a chunk
    // before it handles a record.
    if (limited &&
        (handled >= limit ||
         (handled > 0 && static_cast<INT64>(time(nullptr)) > deadline))) {
      return 0;
    }
    ++record_count_;
    if (record_count_ < first) continue;
    ++handled;
    // An unreadable record is reported without reaching ImportRecord, but it still counts towards
    // the limit.
    if (status != 0) {
      AddError(status, nullptr);
      continue;
    }
    CQString message;
    int result = ImportRecord(fields, message);
    if (result != 0) AddError(result, message.GetString());
  }
  return 1;
}

void CQAppCSV::SaveImportFile(CQSystem* system, CQFileData* data) {
  CQString path;
  GetImportFilePath(path);
  // The file may hold passwords: nobody but the program reads it.
  MakeDirectories(path.GetString(), 1);
  // Creating the file first means a path that cannot be created is refused before this call queues
  // anything.
  if (!CreatePrivateFile(path.GetString())) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  CQFileManager* files = system->GetFileManager();
  files->AddSaveFile(path.GetString(), data->GetData(),
                     static_cast<DWORD>(data->GetSize()), 0);
  if (!files->ExecuteAll()) ThrowError(kErrFileOperations);
}

void CQAppCSV::DeleteImportFile(CQSystem* system) {
  CQString path;
  GetImportFilePath(path);
  CQFileManager* files = system->GetFileManager();
  files->AddDeleteFile(path.GetString());
  if (!files->ExecuteAll()) ThrowError(kErrFileOperations);
}

// The path is rebuilt on each use, so the logic class must give the same directory and name for
// saving, for each chunk and for deleting.
void CQAppCSV::GetImportFilePath(CQString& out) {
  CQString directory;
  CQString name;
  GetImportDirectory(directory);
  GetImportFileName(name);
  out.Format("%s/%s", directory.GetString(), name.GetString());
}

void CQAppCSV::OpenImportFile(const char* path, CQFile& file) {
  if (!IsFile(path) ||
      !file.Open(path, CQFile::modeRead | CQFile::shareDenyWrite |
                           CQFile::typeBinary)) {
    ThrowError(kErrFileOpen, path);
  }
}

int CQAppCSV::ImportStoredFile(int first, int limited) {
  CQString path;
  GetImportFilePath(path);
  CQFile file;
  OpenImportFile(path.GetString(), file);
  int finished =
      RunImport([&](CQStringList& fields,
                    int& status) { return ReadRecord(&file, fields, status); },
                first, limited);
  file.Close();
  // Errors take precedence over the answer: a chunk that stopped early after a failed record
  // raises instead of answering 0.
  if (!errors_.IsEmpty()) ThrowError(GetImportErrorCode());
  return finished;
}

int CQAppCSV::ImportFile(const char* path) {
  CQFile file;
  OpenImportFile(path, file);
  RunImport([&](CQStringList& fields,
                int& status) { return ReadRecord(&file, fields, status); },
            1, 0);
  file.Close();
  if (errors_.IsEmpty()) return 1;
  CQString text;
  CQString line;
  for (CQPosition pos = errors_.GetHeadPosition(); pos != nullptr;) {
    CQCSVError* error = errors_.GetNext(pos);
    // Record 3 failing with code 12 and text "bad name" gives "users.csv(3) 12 bad name" and a
    // line end.
    line.Format("%s(%d) %d %s%s", path, error->GetLine(), error->GetCode(),
                error->GetText(), "\r\n");
    text.Append(line);
  }
  ThrowError(GetImportErrorCode(), text.GetString());
}

int CQAppCSV::ImportText(const char* text) {
  if (text == nullptr) ThrowError(kErrNoObject);
  const char* rest = text;
  RunImport(
      [&](CQStringList& fields, int& status) {
        // rest moves past each record until it reaches the terminating NUL, where 0 bytes are
        // consumed and the loop ends. For "a,b\nc,d\n" it advances by 4, then by 4 again, and the
        // third call stops.
        int consumed = ReadRecordFromText(rest, fields, status);
        rest += consumed;
        return consumed > 0;
      },
      1, 0);
  if (errors_.IsEmpty()) return 1;
  CQString message;
  CQString line;
  for (CQPosition pos = errors_.GetHeadPosition(); pos != nullptr;) {
    CQCSVError* error = errors_.GetNext(pos);
    line.Format("(%d) %d %s%s", error->GetLine(), error->GetCode(),
                error->GetText(), "\r\n");
    message.Append(line);
  }
  ThrowError(GetImportErrorCode(), message.GetString());
}
