// CQPartDB: the file set of one part file of a database: the records of one
// range of ids (CQDatabase). Files: DIR/NAME_N.dbf, NAME_N.dbb, NAME_N.dbc.
// A part file's header carries only the first four words (bytes 16-63 are
// zero). The part is opened in its database's mode and locks its files the
// same way.
#ifndef TOVI_DB_PART_FILE_H_
#define TOVI_DB_PART_FILE_H_

#include "base/ptr_list.h"
#include "db/database_file.h"

class CQDatabase;

class CQPartDB : public CQDBFile {
 public:
  // The owning database is not owned. Nothing is touched on disk.
  CQPartDB(const char* directory, const char* name, DWORD part_number,
           CQDatabase* database);

  void GetMainFileName(CQString& out) override;
  void GetMirrorFileName(CQString& out) override;
  void GetSetAsideFileName(CQString& out) override;

  virtual void SetPartNumber(DWORD number) { part_number_ = number; }
  virtual DWORD GetPartNumber() { return part_number_; }
  CQDatabase* GetDatabase() { return database_; }

 private:
  // "%s%s%d%s": name, "_", N, extension.
  void MakeFileName(const char* extension, CQString& out);

  DWORD part_number_;
  CQDatabase* database_;
};

// The part files a database has opened, in the order of first use (owning).
typedef CQPtrList<CQPartDB> CQPartDBList;

#endif  // TOVI_DB_PART_FILE_H_
