/*
 * Ties an object to at most one pending item in its database's update list, so that repeated
 * changes alter that item's kind instead of adding more.
 */
#include "db/stored_object.h"

#include "base/exception.h"
#include "db/database.h"

CQDBData::CQDBData(CQDatabase* database)
    : database_(database), id_(0), stored_size_(16), update_(nullptr) {}

CQDBData::~CQDBData() {
  // The item may outlive the object, so its pointer back is cleared.
  if (update_ != nullptr) update_->object = nullptr;
}

void CQDBData::RaiseBadChange() {
  CQString path;
  if (database_ != nullptr) database_->GetMainFilePath(path);
  ThrowError(kErrDBBadChange, path.GetString());
}

void CQDBData::MarkNew() {
  if (update_ != nullptr) RaiseBadChange();
  SetUpdateKind(kUpdateNew);
}

void CQDBData::MarkModified() {
  if (update_ == nullptr) {
    SetUpdateKind(kUpdateModified);
  } else if (update_->kind == kUpdateDeleted) {
    RaiseBadChange();
  }
}

void CQDBData::MarkDeleted() { SetUpdateKind(kUpdateDeleted); }

void CQDBData::SetUpdateKind(DWORD kind) {
  if (update_ != nullptr) {
    update_->kind = kind;
    return;
  }
  // Without a database or an id there is nothing to list, so the mark is silently dropped.
  if (database_ == nullptr || id_ == 0) return;
  update_ = database_->GetUpdateList().AddItem(id_, kind, this);
}

void CQDBData::EndUpdate() {
  if (update_ != nullptr) update_->object = nullptr;
  update_ = nullptr;
}

CQIFDBData* DBDataOf(CQObject* object) {
  return object != nullptr ? object->GetIFDBData() : nullptr;
}
