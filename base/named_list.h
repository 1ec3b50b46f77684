// Named node lists: the lists from which stored records are built.
//
// CQNamedList owns a list of CQNamedNode found by name: the first node whose
// name equals the name without regard to the case of ASCII letters
// (CQString::CompareNoCase); several nodes may share a name. Its two forms
// hold the named links of a record (CQDBObjectList: name, object id, loaded
// object) and its named values (CQPropertyList: name, CQValue).
//
// The additions that allocate a node (AddObject, AddProperty, AddValue, and Add
// when the list cannot link the node) raise kErrNoMemory (1).
#ifndef TOVI_BASE_NAMED_LIST_H_
#define TOVI_BASE_NAMED_LIST_H_

#include "base/object.h"
#include "base/ptr_list.h"
#include "base/qstring.h"
#include "base/types.h"
#include "base/value.h"

// A node with a name.
class CQNamedNode : public CQObject {
 public:
  // A null name leaves the name empty.
  explicit CQNamedNode(const char* name);
  ~CQNamedNode() override;

  virtual void SetName(const char* name);
  virtual const CQString& GetName() const;

 private:
  CQString name_;
};

// An owning list of named nodes.
class CQNamedList {
 public:
  CQNamedList();
  CQNamedList(const CQNamedList&) = delete;
  CQNamedList& operator=(const CQNamedList&) = delete;
  // Deletes every node.
  virtual ~CQNamedList();

  // Appends the node, which the list takes over, and returns it. A null
  // node is not added (null is returned).
  virtual CQNamedNode* Add(CQNamedNode* node);
  // Deletes the first node of that name; 1, or 0 when there is none.
  virtual int Remove(const char* name);
  // Deletes every node.
  virtual void DeleteAll();
  // The first node of that name, or null.
  virtual CQNamedNode* Find(const char* name) const;
  // The number of nodes.
  virtual int GetCount() const;

 protected:
  // The nodes in order, for the walks of the derived lists.
  const CQPtrList<CQNamedNode>& GetNodes() const { return nodes_; }

 private:
  // The position of the first node of that name, or null.
  CQPosition FindPosition(const char* name) const;

  CQPtrList<CQNamedNode> nodes_;
};

// A named link of a stored record: the id of the linked object and the
// object once loaded (or null). The node does not own the object.
class CQDBObjectNode : public CQNamedNode {
 public:
  CQDBObjectNode(const char* name, DWORD id, CQObject* object);
  ~CQDBObjectNode() override;

  DWORD GetID() const { return id_; }
  void SetID(DWORD id) { id_ = id; }
  // The loaded object, or null when it is not loaded.
  CQObject* GetObject() const { return object_; }
  void SetObject(CQObject* object) { object_ = object; }

 private:
  DWORD id_;
  CQObject* object_;
};

// The named links of a stored record. It holds only CQDBObjectNode (the
// typed lookups and walks rely on it): add links with AddObject.
class CQDBObjectList : public CQNamedList {
 public:
  CQDBObjectList();
  ~CQDBObjectList() override;

  // Appends a new link (no check for an existing name) and returns it. The
  // node keeps `object` only when it is stored data (answers GetIFDBData);
  // otherwise it has no object.
  virtual CQDBObjectNode* AddObject(const char* name, DWORD id,
                                    CQObject* object);
  // The first link of that name, or null.
  virtual CQDBObjectNode* FindObject(const char* name) const;
  // Positions and walk over the links (see CQPtrList).
  virtual CQPosition GetHeadPosition() const;
  virtual CQPosition GetTailPosition() const;
  virtual CQDBObjectNode* GetPrev(CQPosition& position) const;
  virtual CQDBObjectNode* GetNext(CQPosition& position) const;
};

// A named property of a stored record; the node owns its value.
class CQPropertyNode : public CQNamedNode {
 public:
  // A null value.
  explicit CQPropertyNode(const char* name);
  ~CQPropertyNode() override;

  // The value in place.
  CQValue* GetValue() { return &value_; }
  const CQValue* GetValue() const { return &value_; }

 private:
  CQValue value_;
};

// The named values of a stored record. It holds only CQPropertyNode (the
// typed lookups and walks rely on it): add values with AddProperty or
// AddValue.
class CQPropertyList : public CQNamedList {
 public:
  CQPropertyList();
  ~CQPropertyList() override;

  // AddProperty, then a copy of the value into it; returns the node.
  virtual CQPropertyNode* AddValue(const char* name, const CQValue& value);
  // Appends a new node with a null value (no check for an existing name)
  // and returns it.
  virtual CQPropertyNode* AddProperty(const char* name);
  // The first property of that name, or null.
  virtual CQPropertyNode* FindProperty(const char* name) const;
  // Positions and walk over the properties (see CQPtrList).
  virtual CQPosition GetHeadPosition() const;
  virtual CQPosition GetTailPosition() const;
  virtual CQPropertyNode* GetPrev(CQPosition& position) const;
  virtual CQPropertyNode* GetNext(CQPosition& position) const;
};

#endif  // TOVI_BASE_NAMED_LIST_H_
