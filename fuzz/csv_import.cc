// Fuzz target: the CSV record reader and the import engine over an upload.
//
// Input: the bytes of a CSV file. They are imported as a text (up to the
// first NUL), as a file, and as the stored import file in chunks of a few
// records; the chunked import must hand the logic the same records as the
// whole-file import, and every run must end either cleanly or in the
// engine's own error with the problems listed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/exception.h"
#include "framework/app_csv.h"
#include "framework/csv_reader.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"

namespace {

const int kRefused = 77;

// A logic that keeps every record it is given (its fields joined by '|')
// and refuses those whose first field starts with '!'.
class RecordingImport : public CQAppCSV {
 public:
  int ImportRecord(CQStringList& fields, CQString& message) override {
    std::string record;
    for (CQPosition pos = fields.GetHeadPosition(); pos != nullptr;) {
      const CQString* field = fields.GetNext(pos);
      FUZZ_CHECK(field->GetLength() <= kCSVMaxField);
      record += field->GetString();
      record += '|';
    }
    if (record[0] == '!') {
      message.Format("refused %d", fields.GetCount());
      return kRefused;
    }
    stored.push_back(record);
    return 0;
  }
  void GetImportDirectory(CQString& out) override {
    out = FuzzTempDir().c_str();
  }
  void GetImportFileName(CQString& out) override { out = "import.csv"; }
  int GetImportRecordLimit() override { return limit; }

  std::vector<std::string> stored;
  int limit = 3;
};

// Runs `import`; answers its result, or -1 when it raised (which must be
// the engine's error code, with the problems in the error list).
template <typename Import>
int Run(RecordingImport& logic, Import import) {
  try {
    return import();
  } catch (const CQException&) {
    FUZZ_CHECK(g_Error.GetCode() == logic.GetImportErrorCode() ||
               g_Error.GetCode() == 3);
    if (g_Error.GetCode() != 3) FUZZ_CHECK(logic.GetErrors().GetCount() > 0);
    return -1;
  } catch (CQFileException* e) {
    delete e;
    return -2;
  }
}

void ReadAllRecords(const std::string& text) {
  RecordingImport logic;
  CQStringList fields;
  int status = 0;
  const char* p = text.c_str();
  while (*p != '\0') {
    int consumed = logic.ReadRecordFromText(p, fields, status);
    FUZZ_CHECK(consumed > 0 && consumed <= static_cast<int>(strlen(p)));
    FUZZ_CHECK(status == 0 || status == kCSVFieldTooLong ||
               status == kCSVBadQuote);
    p += consumed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes = InputBytes(data, size);
  std::string text = InputText(data, size);
  ReadAllRecords(text);

  RecordingImport from_text;
  Run(from_text, [&] { return from_text.ImportText(text.c_str()); });

  std::string path = FuzzTempDir() + "/import.csv";
  WriteFuzzFile(path, bytes);
  RecordingImport whole;
  Run(whole, [&] { return whole.ImportFile(path.c_str()); });

  // In chunks (about eight), each starting after the records the last one
  // consumed.
  RecordingImport chunked;
  chunked.limit = std::max(3, whole.GetRecordCount() / 8 + 1);
  int first = 1;
  for (int round = 0;; round++) {
    FUZZ_CHECK(round <= static_cast<int>(size) + 1);
    int done = Run(chunked, [&] { return chunked.ImportStoredFile(first, 1); });
    FUZZ_CHECK(done != -2);
    FUZZ_CHECK(chunked.GetRecordCount() >= first - 1);
    if (done == 1) break;
    if (done == 0) FUZZ_CHECK(chunked.GetRecordCount() >= first);
    if (done == -1 && chunked.GetRecordCount() < first) break;
    first = chunked.GetRecordCount() + 1;
  }
  FUZZ_CHECK(chunked.stored == whole.stored);
  return 0;
}
