#include "core/db_object_creator.h"

CQDBObjectCreator::~CQDBObjectCreator() {}

CQObject* CQDBObjectCreator::Create(DWORD class_code, CQDatabase* database) {
  return nullptr;
}
