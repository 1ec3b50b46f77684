// CSV import and export of the project register.
#include <stdio.h>
#include <string.h>

#include "apps/project/ja_texts.h"
#include "apps/project/project_logic.h"
#include "base/exception.h"
#include "db/btree_interfaces.h"
#include "framework/cgi_controller.h"
#include "framework/system.h"

namespace {

// The import fields after the code, in file order.
enum ImportField { kName = 1, kAbbr, kStatus, kPlace, kDetail };

// `text` as the inside of a quoted CSV field: quotes doubled, CR LF as LF.
void AppendCsvField(const char* text, CQString& out) {
  // Works on a copy, and doubles the inner quotes before adding the outer pair, which must stay
  // single: 6" pipe becomes "6"" pipe". The result is appended, so a line can be built field by
  // field.
  CQString field(text);
  field.Replace("\"", "\"\"");
  field.Replace("\r\n", "\n");
  out.Append("\"");
  out.Append(field.GetString());
  out.Append("\"");
}

}  // namespace

// Looks the code up to choose between changing and adding a project. Errors thrown on the way
// become a return code, so one refused record does not break off the caller by an exception.
int CQProjectLogic::ImportRecord(CQStringList& fields, CQString& message) {
  CQPosition pos = fields.GetHeadPosition();
  if (pos == nullptr) return 0;
  CQProjectData data;
  data.code = fields.GetNext(pos)->GetString();
  if (data.code.IsEmpty()) {
    message = kProjectCodeLabel;
    return kErrArgMissing;
  }
  try {
    CQObject* record = FindProjectByCode(data, 1);
    // Loads the stored values first, so a short record changes only the fields it has: a line with
    // just code and name keeps place and detail. It also sets data.id, which ModifyProject needs.
    if (record != nullptr) ReadProjectData(record, data);
    // Stops at the end of the record or after the detail; further fields, such as the memo in an
    // exported line, are ignored.
    for (int i = kName; pos != nullptr && i <= kDetail; ++i) {
      const char* text = fields.GetNext(pos)->GetString();
      switch (i) {
        case kName:
          data.name = text;
          break;
        case kAbbr:
          data.abbr = text;
          break;
        case kStatus:
          data.status = strcmp(text, kProjectCompleteWord) == 0 ? 1 : 0;
          break;
        case kPlace:
          data.place = text;
          break;
        case kDetail:
          data.detail = text;
          break;
      }
    }
    if (record != nullptr) {
      ModifyProject(data, 0);
    } else {
      AddProject(data, 0);
    }
  } catch (const CQException&) {
    message = g_Error.GetMessage().GetString();
    return g_Error.GetCode();
  }
  return 0;
}

void CQProjectLogic::GetImportDirectory(CQString& out) {
  out.Format("%s/%s", GetSystem()->GetFileDirectory(), "project");
}

void CQProjectLogic::GetImportFileName(CQString& out) { out = "project.csv"; }

int CQProjectLogic::GetImportErrorCode() { return kErrProjectCsv; }

int CQProjectLogic::ImportProjectFile(CQFileData* file, int first) {
  if (file != nullptr) SaveImportFile(GetSystem(), file);
  // A zero result means records remain, so the stored file is kept for the next step, which can
  // then come without an upload.
  if (!ImportStoredFile(first, 1)) return GetRecordCount();
  DeleteImportFile(GetSystem());
  return 0;
}

void CQProjectLogic::FormatExportLine(const CQProjectData& data,
                                      CQString& out) {
  // Emptied first because ExportProjects reuses one string for all lines. The first six fields
  // follow the import order.
  out.Empty();
  const char* fields[] = {
      data.code.GetString(),
      data.name.GetString(),
      data.abbr.GetString(),
      data.IsComplete() ? kProjectCompleteWord : kProjectIncompleteWord,
      data.place.GetString(),
      data.detail.GetString(),
      data.memo.GetString()};
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    if (i > 0) out.Append(",");
    AppendCsvField(fields[i], out);
  }
  out.Append("\r\n");
}

void CQProjectLogic::ExportProjects(int kind) {
  CQObject* map = kind == 0   ? GetActiveIndex(0)
                  : kind == 1 ? GetCompleteIndex(0)
                              : GetProjectList(0);
  if (map == nullptr) return;
  CQCGIController& controller = GetSystem()->GetController();
  CQIFMapIterator* it = GetMapIterator(ToMap(map));
  CQString line;
  for (CQObject* record = it->GetNext(); record != nullptr;
       record = it->GetNext()) {
    CQProjectData data;
    ReadProjectData(record, data);
    // The record can be unloaded here because the line is formatted from the copy in data; a long
    // export then need not keep each record in memory.
    UnloadObject(record);
    FormatExportLine(data, line);
    controller.Write(line.GetString());
    // The test matters because fflush with a null pointer would flush all open output streams.
    if (controller.GetOutputStream() != nullptr) {
      fflush(controller.GetOutputStream());
    }
  }
}
