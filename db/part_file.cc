/*
 * Builds the file names of one numbered part as base name, underscore, decimal number and
 * extension: "data" with number 3 gives data_3.dbf as its main file. The number is read on each
 * call, so SetPartNumber changes later names.
 */
#include "db/part_file.h"

CQPartDB::CQPartDB(const char* directory, const char* name, DWORD part_number,
                   CQDatabase* database)
    : CQDBFile(directory, name),
      part_number_(part_number),
      database_(database) {}

void CQPartDB::MakeFileName(const char* extension, CQString& out) {
  out.Format("%s%s%d%s", name_.GetString(), "_", static_cast<int>(part_number_),
             extension);
}

void CQPartDB::GetMainFileName(CQString& out) { MakeFileName(".dbf", out); }

void CQPartDB::GetMirrorFileName(CQString& out) { MakeFileName(".dbb", out); }

void CQPartDB::GetSetAsideFileName(CQString& out) { MakeFileName(".dbc", out); }
