/*
 * Supplies the default answers of CQObject and CQIFObject: no interface, no child, no value, and
 * an operation that writes nothing. Derived classes override just the methods they support, and
 * callers test the result instead of the type.
 */
#include "base/object.h"

CQObject::~CQObject() {}

// A class that doesn't override this query counts as not being stored data;
// CQDBObjectList::AddObject, for one, then keeps the link without the object.
CQIFDBData* CQObject::GetIFDBData() { return nullptr; }
CQIFObject* CQObject::GetIFObject() { return nullptr; }
CQIFList* CQObject::GetIFList() { return nullptr; }
CQIFDBList* CQObject::GetIFDBList() { return nullptr; }
CQIFValues* CQObject::GetIFValues() { return nullptr; }
CQBTreeNode* CQObject::GetBTreeNode() { return nullptr; }
CQIFMap* CQObject::GetIFMap() { return nullptr; }
CQIFDBMap* CQObject::GetIFDBMap() { return nullptr; }
CQIFTable* CQObject::GetIFTable() { return nullptr; }
CQIFIndex* CQObject::GetIFIndex() { return nullptr; }
CQIFSubSet* CQObject::GetIFSubSet() { return nullptr; }
CQIFDBSubSet* CQObject::GetIFDBSubSet() { return nullptr; }
CQIFValueSubSet* CQObject::GetIFValueSubSet() { return nullptr; }
CQIFRelated* CQObject::GetIFRelated() { return nullptr; }
CQIFDBRelated* CQObject::GetIFDBRelated() { return nullptr; }

CQObject* CQIFObject::GetObject(const char*) { return nullptr; }
CQObject* CQIFObject::GetOrCreateObject(const char*, DWORD) { return nullptr; }
int CQIFObject::SetObject(const char*, CQObject*) { return 0; }
CQObject* CQIFObject::DetachObject(const char*) { return nullptr; }
int CQIFObject::DeleteObject(const char*) { return 0; }
// A null position ends a walk before its first step, so a loop that tests the position doesn't
// reach GetNextObject.
CQPosition CQIFObject::GetFirstObjectPosition() { return nullptr; }
CQPosition CQIFObject::GetLastObjectPosition() { return nullptr; }
CQObject* CQIFObject::GetPrevObject(CQPosition&) { return nullptr; }
CQObject* CQIFObject::GetNextObject(CQPosition&) { return nullptr; }

CQValue* CQIFObject::GetValue(const char*) { return nullptr; }
int CQIFObject::SetValue(const char*, const CQValue&) { return 0; }
int CQIFObject::RemoveValue(const char*) { return 0; }
CQPosition CQIFObject::GetFirstValuePosition() { return nullptr; }
CQPosition CQIFObject::GetLastValuePosition() { return nullptr; }
CQValue* CQIFObject::GetPrevValue(CQPosition&) { return nullptr; }
CQValue* CQIFObject::GetNextValue(CQPosition&) { return nullptr; }

int CQIFObject::DispatchOperation(const char*, CQString& output) {
  // Clears text that an earlier operation may have left in `output`, which would otherwise be
  // taken for the result of this one.
  output.Empty();
  return 1;
}
