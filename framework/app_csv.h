// CQAppCSV: the CSV import engine every importing logic class carries as a
// second base; CQCSVError: one entry of its error list.
//
// The engine reads records (framework/csv_reader.h) from a stored upload, a
// file or a text, hands each record's fields to the logic's ImportRecord,
// and collects the problems of single records with their record numbers.
// A problem never stops the import; when the list is not empty at the end,
// the logic's error code (GetImportErrorCode) is raised. Records stored
// before that stay in the logic's open databases and reach the files only
// when the run commits, which a run ending in an error never does.
//
// Large uploads are imported in chunks over several requests: the upload is
// stored once under a fixed name (SaveImportFile), each request imports at
// most GetImportRecordLimit records or until GetImportDeadline from where
// the last chunk ended (ImportStoredFile), and the file is removed at the
// end (DeleteImportFile).
#ifndef TOVI_FRAMEWORK_APP_CSV_H_
#define TOVI_FRAMEWORK_APP_CSV_H_

#include <functional>

#include "base/file.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/string_list.h"
#include "base/types.h"

class CQFileData;
class CQSystem;

// A problem with one record: its number (from 1), the code and a text.
class CQCSVError {
 public:
  CQCSVError();
  CQCSVError(const CQCSVError&) = delete;
  CQCSVError& operator=(const CQCSVError&) = delete;
  virtual ~CQCSVError();

  virtual int GetLine() const { return line_; }
  virtual void SetLine(int line) { line_ = line; }
  virtual int GetCode() const { return code_; }
  virtual void SetCode(int code) { code_ = code; }
  virtual const char* GetText() const { return text_.GetString(); }
  virtual void SetText(const char* text) { text_.Assign(text); }

 private:
  int line_;
  int code_;
  CQString text_;
};

class CQAppCSV {
 public:
  CQAppCSV();
  CQAppCSV(const CQAppCSV&) = delete;
  CQAppCSV& operator=(const CQAppCSV&) = delete;
  // Frees the error list.
  virtual ~CQAppCSV();

  // Stores the upload as the import file ("dir/name" of GetImportDirectory and
  // GetImportFileName), replacing an older one, through the system's file
  // manager, whose queue is carried out at once (every operation queued so far
  // runs). kErrFileOperations (2) when that fails.
  virtual void SaveImportFile(CQSystem* system, CQFileData* data);
  // Removes the stored import file the same way; kErrFileOperations (2) on
  // failure.
  virtual void DeleteImportFile(CQSystem* system);

  // Imports the stored import file from record `first` on (records before it
  // are read and skipped). With `limited`, stops before the record that would
  // exceed GetImportRecordLimit records handled in this call, or before the
  // next record once GetImportDeadline has passed (at least one record is
  // always handled); the record counter then holds the records consumed, so the
  // next chunk starts at counter + 1. Answers 1 when the end of the file was
  // reached, 0 after an early stop. kErrFileOpen (3) (the path) when the file
  // cannot be opened; the logic's code when any record failed (the error text
  // is left alone: the page shows GetErrors).
  virtual int ImportStoredFile(int first, int limited);
  // Imports a whole file. kErrFileOpen (3) (the path) when it is missing, a
  // directory or cannot be opened; the logic's code when any record failed,
  // with the error text made of one line per error:
  // "path(record) code message\r\n".
  virtual int ImportFile(const char* path);
  // Imports a text. kErrNoObject (7) for a null text; the logic's code when any
  // record failed, the error text one line per error:
  // "(record) code message\r\n".
  virtual int ImportText(const char* text);

  // The error list of the last import, kept until the next one.
  virtual CQPtrList<CQCSVError>& GetErrors() { return errors_; }

  // Reads the next record of `text` into `fields` (status 0, 406 or 502);
  // answers the bytes consumed, 0 for a null or empty text.
  virtual int ReadRecordFromText(const char* text, CQStringList& fields,
                                 int& status);
  // Reads the next record from the file position of `file`; the position
  // ends where the next record starts. 1 when a record was read, 0 when the
  // file had no byte left.
  virtual int ReadRecord(CQFile* file, CQStringList& fields, int& status);
  // Appends `text` to `fields`; 0 (nothing added) for a text over 4096
  // bytes.
  virtual int AddField(const char* text, CQStringList& fields);
  // Appends an error for the current record (text may be null).
  // kErrNoMemory (1) when it cannot be allocated.
  virtual void AddError(int code, const char* text);

  // Supplied by the logic class: stores one record and answers 0, or
  // answers an error code and may put a message into `message`.
  virtual int ImportRecord(CQStringList& fields, CQString& message) = 0;
  // Supplied by the logic class: the directory and the name of the stored
  // import file.
  virtual void GetImportDirectory(CQString& out) = 0;
  virtual void GetImportFileName(CQString& out) = 0;

  // The end of a limited chunk: now plus 60 seconds (seconds since 1970).
  virtual INT64 GetImportDeadline();
  // The most records one limited chunk handles: 1000.
  virtual int GetImportRecordLimit();
  // The code raised when records failed: kErrCsvImport (501) here; logic
  // classes have their own.
  virtual int GetImportErrorCode();

  // Records read so far in the current import, skipped ones included.
  int GetRecordCount() const { return record_count_; }

 protected:
  // The path of the stored import file.
  void GetImportFilePath(CQString& out);

 private:
  // Reads the next record into the fields; 0 at the end of the data.
  using NextRecord = std::function<int(CQStringList&, int&)>;

  // The loop common to the three imports; answers 1 at the end of the data,
  // 0 after an early stop. Does not raise for the collected errors.
  int RunImport(const NextRecord& next, int first, int limited);
  // Opens `path` for binary reading, others denied writing; kErrFileOpen (3)
  // (the path) when it is not a file or cannot be opened.
  void OpenImportFile(const char* path, CQFile& file);

  int record_count_;
  CQPtrList<CQCSVError> errors_;
};

#endif  // TOVI_FRAMEWORK_APP_CSV_H_
