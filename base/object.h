// CQObject and CQIFObject: how objects of the system find out what another
// object can do, and how pages and requests talk to objects by name.
//
// CQObject is the root of every polymorphic system object. Its 15 interface
// queries answer the object's sub-object for that interface, or null; they
// are the only way the system tests what an object is (stored data answers
// GetIFDBData, a value collection GetIFValues, a B-tree node GetBTreeNode
// ...). A class that implements an interface overrides its query.
//
// CQIFObject is the scripting interface: child objects, named values and
// named operations, all looked up by name with CompareNoCaseSjis (ASCII
// letters in either case, double-byte characters exactly). The template
// engine speaks only to it. Its own bodies answer "nothing here", so a class
// overrides only what it has; in particular DispatchOperation of a class
// without operations empties the output and returns 1, so an unknown
// operation expands to nothing and the page goes on.
#ifndef TOVI_BASE_OBJECT_H_
#define TOVI_BASE_OBJECT_H_

#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"

class CQValue;

// The interfaces answered by the queries; each is declared with the classes
// that implement it.
class CQIFDBData;
class CQIFObject;
class CQIFList;
class CQIFDBList;
class CQIFValues;
class CQBTreeNode;
class CQIFMap;
class CQIFDBMap;
class CQIFTable;
class CQIFIndex;
class CQIFSubSet;
class CQIFDBSubSet;
class CQIFValueSubSet;
class CQIFRelated;
class CQIFDBRelated;

class CQObject {
 public:
  CQObject() = default;
  CQObject(const CQObject&) = default;
  CQObject& operator=(const CQObject&) = default;
  virtual ~CQObject();

  // Interface queries: the sub-object that carries the interface, or null
  // (the answer of every query here).
  virtual CQIFDBData* GetIFDBData();
  virtual CQIFObject* GetIFObject();
  virtual CQIFList* GetIFList();
  virtual CQIFDBList* GetIFDBList();
  virtual CQIFValues* GetIFValues();
  virtual CQBTreeNode* GetBTreeNode();
  virtual CQIFMap* GetIFMap();
  virtual CQIFDBMap* GetIFDBMap();
  virtual CQIFTable* GetIFTable();
  virtual CQIFIndex* GetIFIndex();
  virtual CQIFSubSet* GetIFSubSet();
  virtual CQIFDBSubSet* GetIFDBSubSet();
  virtual CQIFValueSubSet* GetIFValueSubSet();
  virtual CQIFRelated* GetIFRelated();
  virtual CQIFDBRelated* GetIFDBRelated();
};

// The scripting interface. It is never deleted through this interface (its
// destructor is protected); the object that implements it owns it.
//
// Positions walk a class's children or values: Get...First/LastPosition
// gives a position (null when there is none), GetNext/GetPrev return the
// item at the position and move it on or back (null at the end).
class CQIFObject {
 public:
  // Child objects registered under a name. Defaults: null or 0.
  virtual CQObject* GetObject(const char* name);
  // The child of that name and class code, created when missing.
  virtual CQObject* GetOrCreateObject(const char* name, DWORD class_code);
  virtual int SetObject(const char* name, CQObject* object);
  // Unlinks the child and hands it back.
  virtual CQObject* DetachObject(const char* name);
  virtual int DeleteObject(const char* name);
  virtual CQPosition GetFirstObjectPosition();
  virtual CQPosition GetLastObjectPosition();
  virtual CQObject* GetPrevObject(CQPosition& position);
  virtual CQObject* GetNextObject(CQPosition& position);

  // Named values. GetValue answers the value itself (not a copy), or null;
  // SetValue stores a copy. Defaults: null or 0.
  virtual CQValue* GetValue(const char* name);
  virtual int SetValue(const char* name, const CQValue& value);
  virtual int RemoveValue(const char* name);
  virtual CQPosition GetFirstValuePosition();
  virtual CQPosition GetLastValuePosition();
  virtual CQValue* GetPrevValue(CQPosition& position);
  virtual CQValue* GetNextValue(CQPosition& position);

  // Runs the named operation, writes its text into `output` and returns
  // its status (0 tells the template engine to stop expanding). Default:
  // empties the output and returns 1.
  virtual int DispatchOperation(const char* name, CQString& output);

 protected:
  CQIFObject() = default;
  CQIFObject(const CQIFObject&) = default;
  CQIFObject& operator=(const CQIFObject&) = default;
  ~CQIFObject() = default;
};

#endif  // TOVI_BASE_OBJECT_H_
