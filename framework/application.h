// CQApplication and CQAppList: the named areas of the system that templates
// reach by name ("User", "System", "Project" ...), and the system object's
// list of them.
//
// An application belongs to one system object, given at construction and
// never changed. Its CQIFObject part answers the defaults (no values, and
// DispatchOperation empties the output and returns 1) until a page class
// overrides them.
#ifndef TOVI_FRAMEWORK_APPLICATION_H_
#define TOVI_FRAMEWORK_APPLICATION_H_

#include "base/object.h"
#include "base/ptr_list.h"

class CQSystem;

class CQApplication : public CQObject, public CQIFObject {
 public:
  explicit CQApplication(CQSystem* system);
  ~CQApplication() override;

  // The application's CQIFObject part.
  CQIFObject* GetIFObject() override;
  // The application's name, for example "User".
  virtual const char* GetName() = 0;
  // The system object; kErrNoObject (7) when there is none.
  CQSystem* GetSystem();

 private:
  CQSystem* system_;
};

// The system's applications in registration order; deletes them when
// destroyed.
class CQAppList : public CQPtrList<CQApplication> {
 public:
  // The first application whose name equals `name` (CompareNoCaseSjis);
  // null for a null name or none.
  virtual CQApplication* Find(const char* name) const;
};

#endif  // TOVI_FRAMEWORK_APPLICATION_H_
