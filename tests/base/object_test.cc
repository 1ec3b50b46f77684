/*
 * Checks how objects hand out optional interfaces, and how value collections and named lists
 * store, find and delete their entries. A CQObject answers each interface query with null unless
 * its class overrides it, and the tests also call through base pointers so that virtual dispatch
 * is checked. Collections copy the values added to them and are read by index or by cursors. Named
 * lists hold nodes looked up by name without regard to ASCII case, with duplicates allowed and the
 * earliest match found first.
 */
#include "base/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/named_list.h"
#include "base/value.h"
#include "base/value_collection.h"

namespace {

// Long and DWord store the same number under different types, a difference that Find and Remove on
// a collection respect.
CQValue Long(int n) {
  CQValue v;
  v.SetLong(n);
  return v;
}
CQValue DWord(DWORD n) {
  CQValue v;
  v.SetDWord(n);
  return v;
}
CQValue String(const char* s) {
  CQValue v;
  v.SetString(s);
  return v;
}

// An object with the scripting interface and nothing overridden in it.
class PlainScriptable : public CQObject, public CQIFObject {
 public:
  CQIFObject* GetIFObject() override { return this; }
};

// Stands in for stored data: it answers GetIFDBData with a non-null marker
// that is only ever tested against null.
class FakeStoredObject : public CQObject {
 public:
  CQIFDBData* GetIFDBData() override {
    return reinterpret_cast<CQIFDBData*>(&marker_);
  }

 private:
  int marker_ = 0;
};

// The texts of the long values of a collection, in order: "1,2,3".
std::string Contents(CQIFValues& values) {
  // GetAt is dereferenced unchecked, which relies on i staying below GetCount. A DWORD entry is
  // read through GetLong too, so 6 stored as a DWORD prints as 6.
  std::string text;
  for (int i = 0; i < values.GetCount(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(values.GetAt(i)->GetLong());
  }
  return text;
}

TEST(ObjectTest, QueriesAnswerOnlyTheInterfacesAClassHas) {
  CQObject plain;
  EXPECT_EQ(plain.GetIFDBData(), nullptr);
  EXPECT_EQ(plain.GetIFObject(), nullptr);
  EXPECT_EQ(plain.GetIFValues(), nullptr);
  EXPECT_EQ(plain.GetBTreeNode(), nullptr);
  EXPECT_EQ(plain.GetIFTable(), nullptr);
  EXPECT_EQ(plain.GetIFDBRelated(), nullptr);

  CQValues values;
  CQObject* object = &values;
  // The cast yields the address of the interface part of the object, which can differ from the
  // address of the object itself.
  EXPECT_EQ(object->GetIFValues(), static_cast<CQIFValues*>(&values));
  EXPECT_EQ(object->GetIFObject(), nullptr);
  EXPECT_EQ(object->GetIFDBData(), nullptr);

  PlainScriptable scriptable;
  object = &scriptable;
  EXPECT_EQ(object->GetIFObject(), static_cast<CQIFObject*>(&scriptable));
  EXPECT_EQ(object->GetIFValues(), nullptr);
}

TEST(ObjectTest, ScriptingDefaultsAnswerNothing) {
  PlainScriptable scriptable;
  CQIFObject* object = scriptable.GetIFObject();

  // An operation nobody handles expands to nothing and lets the page go on.
  CQString output("left over from before");
  EXPECT_EQ(object->DispatchOperation("NoSuchOperation", output), 1);
  EXPECT_TRUE(output.IsEmpty());

  CQObject child;
  CQValue value = Long(1);
  CQPosition position = nullptr;
  EXPECT_EQ(object->GetObject("child"), nullptr);
  EXPECT_EQ(object->GetOrCreateObject("child", 2), nullptr);
  EXPECT_EQ(object->SetObject("child", &child), 0);
  EXPECT_EQ(object->DetachObject("child"), nullptr);
  EXPECT_EQ(object->DeleteObject("child"), 0);
  EXPECT_EQ(object->GetFirstObjectPosition(), nullptr);
  EXPECT_EQ(object->GetLastObjectPosition(), nullptr);
  EXPECT_EQ(object->GetNextObject(position), nullptr);
  EXPECT_EQ(object->GetPrevObject(position), nullptr);
  EXPECT_EQ(object->GetValue("value"), nullptr);
  EXPECT_EQ(object->SetValue("value", value), 0);
  EXPECT_EQ(object->RemoveValue("value"), 0);
  EXPECT_EQ(object->GetFirstValuePosition(), nullptr);
  EXPECT_EQ(object->GetLastValuePosition(), nullptr);
  EXPECT_EQ(object->GetNextValue(position), nullptr);
  EXPECT_EQ(object->GetPrevValue(position), nullptr);
}

// A class that implements CQIFValues only in part keeps the empty
// collection's answers for the rest.
TEST(ValuesTest, InterfaceDefaultsAreAnEmptyCollection) {
  // Overrides only the count. IsEmpty follows it and answers false for 2, while GetAt, Find and
  // Add still act as if nothing were stored.
  class CountOnly : public CQIFValues {
   public:
    int GetCount() override { return 2; }
  } count_only;
  EXPECT_FALSE(count_only.IsEmpty());
  EXPECT_EQ(count_only.Find(Long(1)), -1);
  EXPECT_EQ(count_only.GetAt(0), nullptr);
  EXPECT_EQ(count_only.Add(Long(1)), 0);
  EXPECT_EQ(count_only.RemoveAll(), 0);
  EXPECT_EQ(count_only.CreateIterator(), nullptr);
}

TEST(ValuesTest, InsertAtAndAddPlaceCopies) {
  // The list starts as 1,2,3. Indexes 0 to 2 put the 9 before that entry; 3, which equals the
  // count, and the out-of-range 4 and -1 append it, and the call still returns 1.
  struct Case {
    int index;
    const char* expected;
  } cases[] = {
      {0, "9,1,2,3"}, {1, "1,9,2,3"}, {2, "1,2,9,3"},
      {3, "1,2,3,9"}, {4, "1,2,3,9"}, {-1, "1,2,3,9"},
  };
  for (const Case& c : cases) {
    CQValues values;
    values.Add(Long(2));
    values.AddHead(Long(1));
    values.Add(Long(3));
    EXPECT_EQ(values.InsertAt(c.index, Long(9)), 1);
    EXPECT_EQ(Contents(values), c.expected) << "index " << c.index;
  }

  CQValues values;
  CQValue source = String("original");
  values.Add(source);
  source.SetString("changed");
  EXPECT_STREQ(values.GetFirst()->GetString(), "original");
  EXPECT_NE(values.GetFirst(), &source);
}

TEST(ValuesTest, FindAndRemoveCompareByTypeAndContents) {
  CQValues values;
  for (int n : {5, 7, 5, 8, 5}) values.Add(Long(n));
  values.Add(DWord(6));

  EXPECT_EQ(values.Find(Long(5)), 0);
  EXPECT_EQ(values.Find(Long(8)), 3);
  EXPECT_EQ(values.Find(Long(6)), -1);  // only the DWORD 6 is there
  EXPECT_EQ(values.Find(DWord(6)), 5);
  EXPECT_EQ(values.Find(String("5")), -1);

  // Takes out all three 5s; the 1 means something was removed and is not a count. A second attempt
  // finds nothing and returns 0.
  EXPECT_EQ(values.Remove(Long(5)), 1);
  EXPECT_EQ(Contents(values), "7,8,6");
  EXPECT_EQ(values.Remove(Long(5)), 0);
  EXPECT_EQ(values.Remove(Long(6)), 0);
  EXPECT_EQ(values.GetCount(), 3);

  // Removing by one of the collection's own values removes all its equals.
  values.AddHead(Long(8));
  // The list is 8,7,8,6 and the argument refers to the first 8, which this call deletes. The
  // comparison must not depend on that value afterwards, or the second 8 could be missed.
  EXPECT_EQ(values.Remove(*values.GetAt(0)), 1);
  EXPECT_EQ(Contents(values), "7,6");
}

TEST(ValuesTest, RemovalsAtTheEnds) {
  CQValues values;
  EXPECT_TRUE(values.IsEmpty());
  EXPECT_EQ(values.GetFirst(), nullptr);
  EXPECT_EQ(values.GetLast(), nullptr);
  EXPECT_EQ(values.RemoveFirst(), 0);
  EXPECT_EQ(values.RemoveLast(), 0);
  EXPECT_EQ(values.RemoveAll(), 0);
  EXPECT_EQ(values.RemoveAt(0), 0);

  for (int n = 1; n <= 5; ++n) values.Add(Long(n));
  EXPECT_EQ(values.GetAt(5), nullptr);
  EXPECT_EQ(values.GetAt(-1), nullptr);
  EXPECT_EQ(values.RemoveAt(5), 0);
  EXPECT_EQ(values.RemoveAt(-1), 0);
  // From 1,2,3,4,5 this drops the 3, and the next two calls drop 1 and 5, leaving 2,4. The
  // out-of-range calls before it changed nothing.
  EXPECT_EQ(values.RemoveAt(2), 1);
  EXPECT_EQ(values.RemoveFirst(), 1);
  EXPECT_EQ(values.RemoveLast(), 1);
  EXPECT_EQ(Contents(values), "2,4");
  EXPECT_EQ(values.GetLast()->GetLong(), 4);
  EXPECT_EQ(values.RemoveAll(), 1);
  EXPECT_TRUE(values.IsEmpty());
}

TEST(ValuesTest, CursorsWalkBothWays) {
  CQValues values;
  for (int n = 1; n <= 3; ++n) values.Add(Long(n));
  CQIFValueIterator* cursor = values.CreateIterator();
  ASSERT_NE(cursor, nullptr);

  std::string forward;
  // GetNext returns the current value and then steps, so null marks the end. After that the cursor
  // has no position and needs MoveLast or MoveFirst before it can walk again.
  while (CQValue* value = cursor->GetNext())
    forward += std::to_string(value->GetLong());
  EXPECT_EQ(forward, "123");
  EXPECT_EQ(cursor->GetNext(), nullptr);

  cursor->MoveLast();
  std::string backward;
  while (CQValue* value = cursor->GetPrev())
    backward += std::to_string(value->GetLong());
  EXPECT_EQ(backward, "321");

  cursor->MoveFirst();
  EXPECT_EQ(cursor->GetNext()->GetLong(), 1);

  // A cursor made on an empty collection has no position.
  CQValues empty;
  EXPECT_EQ(empty.CreateIterator()->GetNext(), nullptr);
}

// A cursor whose value is deleted loses its position instead of reading
// freed memory; other cursors are untouched.
TEST(ValuesTest, DeletingTheValueUnderACursor) {
  CQValues values;
  for (int n = 1; n <= 3; ++n) values.Add(Long(n));
  CQIFValueIterator* on_second = values.CreateIterator();
  // One step leaves this cursor on the 2, the value RemoveAt(1) deletes, while on_first still
  // stands on the 1.
  on_second->GetNext();
  CQIFValueIterator* on_first = values.CreateIterator();

  EXPECT_EQ(values.RemoveAt(1), 1);
  EXPECT_EQ(on_second->GetNext(), nullptr);
  EXPECT_EQ(on_first->GetNext()->GetLong(), 1);
  EXPECT_EQ(on_first->GetNext()->GetLong(), 3);

  on_second->MoveFirst();
  EXPECT_EQ(on_second->GetNext()->GetLong(), 1);
  // on_second stands on the 3 by now, so clearing the collection takes its position away again.
  values.RemoveAll();
  EXPECT_EQ(on_second->GetNext(), nullptr);
}

TEST(NamedListTest, FindIgnoresAsciiCaseOnly) {
  CQNamedList list;
  list.Add(new CQNamedNode("Title"));
  list.Add(new CQNamedNode("\x82\x60"));  // full-width A
  // A null name is kept as an empty one, so the lookup of "" in the table finds this node.
  list.Add(new CQNamedNode(nullptr));
  struct Case {
    const char* name;
    int found;
  } cases[] = {
      {"title", 1},    {"TITLE", 1},    {"Title", 1}, {"Titles", 0},
      {"\x82\x60", 1}, {"\x82\x81", 0},  // full-width a is another character
      {"", 1},         {"x", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list.Find(c.name) != nullptr, c.found != 0) << c.name;
  }
  EXPECT_STREQ(list.Find("TITLE")->GetName().GetString(), "Title");
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(NamedListTest, RemoveDeletesTheFirstOfAName) {
  CQNamedList list;
  CQNamedNode* first = list.Add(new CQNamedNode("a"));
  CQNamedNode* second = list.Add(new CQNamedNode("A"));
  list.Add(new CQNamedNode("b"));
  EXPECT_EQ(list.Find("a"), first);
  // Deletes the node called a, since "A" matches it first; the pointer first must not be used
  // after this.
  EXPECT_EQ(list.Remove("A"), 1);
  EXPECT_EQ(list.Find("a"), second);
  EXPECT_EQ(list.Remove("c"), 0);
  EXPECT_EQ(list.GetCount(), 2);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Find("b"), nullptr);
}

TEST(NamedListTest, PropertiesKeepDuplicatesAndCopies) {
  CQPropertyList properties;
  CQValue value = String("first");
  CQPropertyNode* first = properties.AddValue("Name", value);
  value.SetString("second");
  CQPropertyNode* second = properties.AddValue("name", value);
  // A property added without a value still has a value object, and that object is null.
  CQPropertyNode* empty = properties.AddProperty("Empty");

  EXPECT_EQ(properties.GetCount(), 3);
  EXPECT_NE(first, second);
  EXPECT_EQ(properties.FindProperty("NAME"), first);
  EXPECT_STREQ(first->GetValue()->GetString(), "first");
  EXPECT_STREQ(second->GetValue()->GetString(), "second");
  EXPECT_TRUE(empty->GetValue()->IsNull());
  EXPECT_EQ(properties.FindProperty("missing"), nullptr);

  std::vector<std::string> forward, backward;
  for (CQPosition pos = properties.GetHeadPosition(); pos != nullptr;) {
    forward.push_back(properties.GetNext(pos)->GetName().GetString());
  }
  for (CQPosition pos = properties.GetTailPosition(); pos != nullptr;) {
    backward.push_back(properties.GetPrev(pos)->GetName().GetString());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"Name", "name", "Empty"}));
  EXPECT_EQ(backward, (std::vector<std::string>{"Empty", "name", "Name"}));
}

TEST(NamedListTest, LinksKeepOnlyStoredObjects) {
  CQDBObjectList links;
  // Declared after links, these two objects are destroyed before it, so the list only points at
  // them and must not delete them.
  CQObject not_stored;
  FakeStoredObject stored;
  // AddObject keeps the pointer only if the object answers GetIFDBData with something other than
  // null. This one answers null, so the node has the ID 7 but no object.
  CQDBObjectNode* plain = links.AddObject("Plain", 7, &not_stored);
  CQDBObjectNode* kept = links.AddObject("Stored", 8, &stored);
  CQDBObjectNode* unloaded = links.AddObject("Unloaded", 9, nullptr);
  links.AddObject("stored", 10, &stored);

  EXPECT_EQ(plain->GetObject(), nullptr);
  EXPECT_EQ(plain->GetID(), 7u);
  EXPECT_EQ(kept->GetObject(), &stored);
  EXPECT_EQ(unloaded->GetObject(), nullptr);
  // The later "stored" with ID 10 matches as well, but the earlier node wins.
  EXPECT_EQ(links.FindObject("STORED"), kept);
  EXPECT_EQ(links.GetCount(), 4);

  std::vector<DWORD> ids;
  for (CQPosition pos = links.GetTailPosition(); pos != nullptr;) {
    ids.push_back(links.GetPrev(pos)->GetID());
  }
  EXPECT_EQ(ids, (std::vector<DWORD>{10, 9, 8, 7}));
}

}  // namespace
