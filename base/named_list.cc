/*
 * Keeps named nodes in the order of their addition and finds them by a walk from the head, so the
 * first of several equal names wins. CQNamedList owns the nodes and does the adding, searching and
 * deleting. CQDBObjectList and CQPropertyList create nodes of their own type, pass them to Add,
 * and cast the results of Find and of the list walks back to that type. Those casts are unchecked,
 * so a node of another type in such a list would break them.
 */
#include "base/named_list.h"

#include <new>

#include "base/exception.h"
#include "base/sjis.h"

// ---- CQNamedNode
// -------------------------------------------------------------

CQNamedNode::CQNamedNode(const char* name) : name_(CQString::Exact(name)) {}

CQNamedNode::~CQNamedNode() {}

void CQNamedNode::SetName(const char* name) { name_ = CQString::Exact(name); }

const CQString& CQNamedNode::GetName() const { return name_; }

namespace {

// The first byte of a name as a caseless compare sees it (0 for a null or
// empty name).
BYTE FoldedFirstByte(const char* name) {
  return LowerAscii(name != nullptr ? static_cast<BYTE>(*name) : 0);
}

}  // namespace

// ---- CQNamedList
// -------------------------------------------------------------

CQNamedList::CQNamedList() {}

// The nodes are deleted here for the derived lists too, whose own destructors are empty.
CQNamedList::~CQNamedList() { nodes_.DeleteAll(); }

CQNamedNode* CQNamedList::Add(CQNamedNode* node) {
  if (node == nullptr) return nullptr;
  if (nodes_.AddTail(node) == nullptr) {
    // The list takes the node over even when it can't link it, so the node is freed before the
    // error is raised. The caller must not use or delete it afterwards.
    delete node;
    ThrowError(kErrNoMemory);
  }
  return node;
}

// Only the first match goes; a later node of the same name is then the one that Find returns.
int CQNamedList::Remove(const char* name) {
  CQPosition position = FindPosition(name);
  if (position == nullptr) return 0;
  nodes_.DeleteAt(position);
  return 1;
}

void CQNamedList::DeleteAll() { nodes_.DeleteAll(); }

CQNamedNode* CQNamedList::Find(const char* name) const {
  // FindPosition gives null for an unknown name, so GetAt has to answer null for a null position.
  return nodes_.GetAt(FindPosition(name));
}

int CQNamedList::GetCount() const { return nodes_.GetCount(); }

CQPosition CQNamedList::FindPosition(const char* name) const {
  // Most nodes differ from the name in the first byte, which is never a
  // trail byte and is folded like any byte outside a double-byte character.
  const BYTE first = FoldedFirstByte(name);
  for (CQPosition pos = nodes_.GetHeadPosition(); pos != nullptr;) {
    // GetNext moves `pos` on to the following node, so the position of the node under test is
    // saved first.
    CQPosition here = pos;
    const CQString& node = nodes_.GetNext(pos)->GetName();
    // Looking for "Title", a node "body" is skipped here, while "total" passes and is turned down
    // by the full compare.
    if (FoldedFirstByte(node.GetString()) != first) continue;
    if (node.CompareNoCase(name) == 0) return here;
  }
  return nullptr;
}

// ---- CQDBObjectNode and CQDBObjectList
// ---------------------------------------

CQDBObjectNode::CQDBObjectNode(const char* name, DWORD id, CQObject* object)
    : CQNamedNode(name), id_(id), object_(object) {}

CQDBObjectNode::~CQDBObjectNode() {}

CQDBObjectList::CQDBObjectList() {}

CQDBObjectList::~CQDBObjectList() {}

CQDBObjectNode* CQDBObjectList::AddObject(const char* name, DWORD id,
                                          CQObject* object) {
  // Only the object pointer is dropped; the link is still added with its name and id.
  if (object != nullptr && object->GetIFDBData() == nullptr) object = nullptr;
  CQDBObjectNode* node =
      CheckAllocated(new (std::nothrow) CQDBObjectNode(name, id, object));
  // The result needs no check: the node is not null here, and a failure to link it raises an
  // error.
  Add(node);
  return node;
}

CQDBObjectNode* CQDBObjectList::FindObject(const char* name) const {
  return static_cast<CQDBObjectNode*>(Find(name));
}

CQPosition CQDBObjectList::GetHeadPosition() const {
  return GetNodes().GetHeadPosition();
}

CQPosition CQDBObjectList::GetTailPosition() const {
  return GetNodes().GetTailPosition();
}

CQDBObjectNode* CQDBObjectList::GetPrev(CQPosition& position) const {
  return static_cast<CQDBObjectNode*>(GetNodes().GetPrev(position));
}

// Returns the link at `position` and moves `position` on, so a walk starts at GetHeadPosition and
// ends when the position is null.
CQDBObjectNode* CQDBObjectList::GetNext(CQPosition& position) const {
  return static_cast<CQDBObjectNode*>(GetNodes().GetNext(position));
}

// ---- CQPropertyNode and CQPropertyList
// ---------------------------------------

CQPropertyNode::CQPropertyNode(const char* name) : CQNamedNode(name) {}

CQPropertyNode::~CQPropertyNode() {}

CQPropertyList::CQPropertyList() {}

CQPropertyList::~CQPropertyList() {}

CQPropertyNode* CQPropertyList::AddValue(const char* name,
                                         const CQValue& value) {
  // The list already owns the node when the value is copied into it, so nothing has to be freed
  // here if the copy fails.
  CQPropertyNode* node = AddProperty(name);
  node->GetValue()->Assign(value);
  return node;
}

// A second property of the same name is hidden behind the first: FindProperty does not reach it
// until Remove has deleted the earlier one.
CQPropertyNode* CQPropertyList::AddProperty(const char* name) {
  CQPropertyNode* node =
      CheckAllocated(new (std::nothrow) CQPropertyNode(name));
  Add(node);
  return node;
}

CQPropertyNode* CQPropertyList::FindProperty(const char* name) const {
  return static_cast<CQPropertyNode*>(Find(name));
}

CQPosition CQPropertyList::GetHeadPosition() const {
  return GetNodes().GetHeadPosition();
}

CQPosition CQPropertyList::GetTailPosition() const {
  return GetNodes().GetTailPosition();
}

CQPropertyNode* CQPropertyList::GetPrev(CQPosition& position) const {
  return static_cast<CQPropertyNode*>(GetNodes().GetPrev(position));
}

CQPropertyNode* CQPropertyList::GetNext(CQPosition& position) const {
  return static_cast<CQPropertyNode*>(GetNodes().GetNext(position));
}
