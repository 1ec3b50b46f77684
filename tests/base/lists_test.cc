/*
 * Exercises the pointer list, the string list, the text splitter and the DWORD array. The
 * pointer-list tests use items that log their name when destroyed, so the log tells whether a call
 * merely unlinked an item or deleted it. Walks hand a position to GetNext or GetPrev, which return
 * the item there and move the position on until it is null. The array tests end with indexes that
 * must stop the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dword_array.h"
#include "base/ptr_list.h"
#include "base/string_list.h"

namespace {

// An item that records its destruction, to see who deletes what.
struct Item {
  Item(const char* name, std::vector<std::string>* deleted)
      : name(name), deleted(deleted) {}
  ~Item() { deleted->push_back(name); }
  std::string name;
  std::vector<std::string>* deleted;
};

// The log is a member of the fixture, so it outlives the lists a test body declares and still
// takes entries while their destructors run.
class PtrListTest : public testing::Test {
 protected:
  Item* Make(const char* name) { return new Item(name, &deleted_); }

  static std::string Names(const CQPtrList<Item>& list) {
    std::string names;
    // GetNext takes the position by reference and advances it, so the loop has no step of its own.
    // A null item still counts as a node and shows up as "-".
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      Item* item = list.GetNext(pos);
      names += item != nullptr ? item->name : "-";
    }
    return names;
  }

  std::vector<std::string> deleted_;
};

TEST_F(PtrListTest, WalksBothWays) {
  CQPtrList<Item> list;
  EXPECT_EQ(nullptr, list.GetHead());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  list.AddTail(Make("b"));
  list.AddHead(Make("a"));
  CQPosition tail = list.AddTail(Make("c"));
  EXPECT_EQ(3, list.GetCount());
  EXPECT_EQ("abc", Names(list));
  EXPECT_EQ("a", list.GetHead()->name);
  EXPECT_EQ("c", list.GetTail()->name);

  CQPosition pos = tail;
  EXPECT_EQ("c", list.GetNext(pos)->name);
  EXPECT_EQ(nullptr, pos);
  EXPECT_EQ(nullptr, list.GetNext(pos));
  EXPECT_EQ(nullptr, pos);

  std::string backwards;
  for (pos = list.GetTailPosition(); pos != nullptr;) {
    backwards += list.GetPrev(pos)->name;
  }
  EXPECT_EQ("cba", backwards);

  EXPECT_EQ("b", list.GetAt(list.FindIndex(1))->name);
  EXPECT_EQ(nullptr, list.FindIndex(3));
  EXPECT_EQ(nullptr, list.FindIndex(-1));
  EXPECT_EQ(nullptr, list.GetAt(nullptr));
}

TEST_F(PtrListTest, InsertsAroundPositions) {
  CQPtrList<Item> list;
  CQPosition b = list.AddTail(Make("b"));
  list.InsertBefore(b, Make("a"));
  list.InsertAfter(b, Make("c"));
  list.InsertAfter(list.GetTailPosition(), Make("d"));
  list.InsertBefore(list.GetHeadPosition(), Make("_"));
  EXPECT_EQ("_abcd", Names(list));
  EXPECT_EQ("_", list.GetHead()->name);
  EXPECT_EQ("d", list.GetTail()->name);

  // An insert at a null position does not take the item, so the test still owns it and deletes it
  // itself.
  Item* orphan = Make("x");
  EXPECT_EQ(nullptr, list.InsertBefore(nullptr, orphan));
  EXPECT_EQ(nullptr, list.InsertAfter(nullptr, orphan));
  EXPECT_EQ(5, list.GetCount());
  delete orphan;
}

TEST_F(PtrListTest, RemoveKeepsItemsDeleteDestroysThem) {
  Item* a = Make("a");
  Item* d = Make("d");
  {
    CQPtrList<Item> list;
    list.RemoveHead();  // empty: nothing happens
    list.DeleteTail();
    list.AddTail(a);
    list.AddTail(Make("b"));
    list.AddTail(nullptr);
    list.AddTail(Make("c"));
    list.AddTail(d);

    // Unlinks a and d without deleting them, leaving b, null and c, which is why the count is 3
    // and the log is empty.
    list.RemoveHead();
    list.RemoveTail();
    EXPECT_EQ(3, list.GetCount());
    EXPECT_TRUE(deleted_.empty());

    list.DeleteHead();                      // b
    list.DeleteAt(list.GetHeadPosition());  // the null item
    EXPECT_EQ("c", list.GetHead()->name);
    EXPECT_EQ(std::vector<std::string>{"b"}, deleted_);
  }  // auto-delete: c
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), deleted_);

  {
    CQPtrList<Item> list;
    list.SetAutoDelete(0);
    list.AddTail(a);
  }
  // Checked before the deletes below, because each of them adds its own name to the log.
  EXPECT_EQ(2u, deleted_.size());
  delete a;
  delete d;
}

TEST_F(PtrListTest, DeleteAllSkipsNullItems) {
  CQPtrList<Item> list;
  list.AddTail(nullptr);
  list.AddTail(Make("a"));
  list.AddTail(nullptr);
  list.DeleteAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(nullptr, list.GetHeadPosition());
  EXPECT_EQ(nullptr, list.GetTailPosition());
  EXPECT_EQ(std::vector<std::string>{"a"}, deleted_);
}

TEST_F(PtrListTest, AddListSharesItemsInOrder) {
  CQPtrList<Item> abc;
  abc.AddTail(Make("a"));
  abc.AddTail(Make("b"));
  abc.AddTail(Make("c"));
  CQPtrList<Item> list;
  list.AddTail(Make("x"));
  list.AddHeadList(&abc);
  EXPECT_EQ("abcx", Names(list));
  list.AddTailList(&abc);
  EXPECT_EQ("abcxabc", Names(list));
  list.AddHeadList(nullptr);
  list.AddTailList(nullptr);
  EXPECT_EQ(abc.GetHead(), list.GetHead());

  list.SetAutoDelete(0);             // abc keeps ownership
  // DeleteAt destroys x even with auto-delete off; that setting governs what the destructor does.
  // Index 3 is x in abcxabc.
  list.DeleteAt(list.FindIndex(3));  // x
  list.RemoveAll();
  EXPECT_EQ(std::vector<std::string>{"x"}, deleted_);

  // A list given itself copies its pointers once instead of looping.
  CQPtrList<Item> self;
  // The items still belong to abc, so self must not delete them. Its length goes 3, 6, 12.
  self.SetAutoDelete(0);
  self.AddTailList(&abc);
  self.AddTailList(&self);
  self.AddHeadList(&self);
  EXPECT_EQ("abcabcabcabc", Names(self));
}

TEST(CQStringListTest, OwnsCopiesOfTexts) {
  CQStringList list;
  EXPECT_EQ(nullptr, list.GetHead());
  char text[] = "Name";
  list.AddTail(text);
  text[0] = 'G';
  list.AddTail(nullptr);
  list.AddHead("first");
  list.AddTailItem(new CQString("Item"));
  list.InsertAfter(list.GetHeadPosition(), "second");
  list.InsertBefore(list.GetTailPosition(), "third");
  EXPECT_EQ(nullptr, list.InsertBefore(nullptr, "lost"));

  const char* expected[] = {"first", "second", "Name", "", "third", "Item"};
  ASSERT_EQ(6, list.GetCount());
  CQPosition pos = list.GetHeadPosition();
  for (const char* e : expected)
    EXPECT_STREQ(e, list.GetNext(pos)->GetString());
  EXPECT_STREQ("Item", list.GetTail());
  EXPECT_STREQ("Name", list.GetAt(list.FindIndex(2)));

  // A nonzero second argument makes the search ignore case. The null text added above was stored
  // as an empty one, so "" is found at index 3, while a null search text matches nothing.
  EXPECT_EQ(list.FindIndex(2), list.Find("NAME", 1));
  EXPECT_EQ(nullptr, list.Find("NAME", 0));
  EXPECT_EQ(list.FindIndex(2), list.Find("Name", 0));
  EXPECT_EQ(list.FindIndex(3), list.Find("", 0));
  EXPECT_EQ(nullptr, list.Find(nullptr, 1));

  CQStringList copy;
  copy.AddTail("x");
  copy.AddHeadList(&list);
  copy.AddTailList(&list);
  copy.AddTailList(&copy);
  // 1 + 6 + 6 makes 13, and adding the list to itself doubles that to 26.
  EXPECT_EQ(26, copy.GetCount());
  list.DeleteAll();
  EXPECT_STREQ("first", copy.GetHead());  // copies, not shared
  EXPECT_STREQ("Item", copy.GetTail());
}

TEST(SplitTextTest, KeepsEmptyPiecesAndSjisBoundaries) {
  // Text with n separators yields n + 1 pieces, so "," yields two empty ones, but empty or null
  // text yields none. In "\x95\x5C\\x" the first 0x5C is a trail byte and only the second one
  // splits.
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a,,b,", ",", {"a", "", "b", ""}},
      {"", ",", {}},
      {nullptr, ",", {}},
      {"abc", ",", {"abc"}},
      {",", ",", {"", ""}},
      {"k=v&x=\x83\x41", "&", {"k=v", "x=\x83\x41"}},
      {"one\r\ntwo\r\n", "\r\n", {"one", "two", ""}},
      {"\x83\x7C|\x95\x5C", "|", {"\x83\x7C", "\x95\x5C"}},
      {"\x95\x5C\\x", "\\", {"\x95\x5C", "x"}},
  };
  for (const Case& c : cases) {
    CQStringList out;
    // Must be gone afterwards: SplitText replaces the list's contents.
    out.AddTail("stale");
    SplitText(c.text, c.separator, out);
    std::vector<std::string> pieces;
    for (CQPosition pos = out.GetHeadPosition(); pos != nullptr;) {
      pieces.push_back(out.GetNext(pos)->GetString());
    }
    EXPECT_EQ(c.pieces, pieces) << (c.text ? c.text : "(null)");
  }
}

TEST(CQDWordArrayTest, KeepsOrderAndDuplicates) {
  CQDWordArray ids;
  EXPECT_TRUE(ids.IsEmpty());
  EXPECT_EQ(-1, ids.Find(1));
  ids.Add(5);
  ids.Add(7);
  ids.Add(5);
  ids.InsertAt(0, 1);
  // Index 4 equals the count at this point, 1 5 7 5, and so appends.
  ids.InsertAt(4, 9);
  ids.InsertAt(2, 6);
  // 1 5 6 7 5 9
  EXPECT_EQ(6, ids.GetCount());
  EXPECT_EQ(1, ids.Find(5));
  EXPECT_EQ(-1, ids.Find(8));
  ids.RemoveAt(1);
  ids.ElementAt(0) = 2;
  DWORD expected[] = {2, 6, 7, 5, 9};
  ASSERT_EQ(5, ids.GetSize());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], ids.GetAt(i));

  CQDWordArray copy;
  copy.Add(100);
  // Replaces the 100 already there, so the count is 5 and not 6.
  copy.Copy(ids);
  EXPECT_EQ(5, copy.GetCount());
  EXPECT_EQ(9u, copy.GetAt(4));
  ids.RemoveAll();
  EXPECT_TRUE(ids.IsEmpty());
  EXPECT_EQ(5, copy.GetCount());
}

TEST(CQDWordArrayDeathTest, IndexOutsideTheArrayStops) {
  CQDWordArray ids;
  ids.Add(1);
  // Each statement runs in a child process, so ids keeps its single element throughout. InsertAt
  // accepts an index up to the count, here 1, and stops at 2.
  EXPECT_DEATH(ids.GetAt(1), "");
  EXPECT_DEATH(ids.RemoveAt(-1), "");
  EXPECT_DEATH(ids.InsertAt(2, 0), "");
}

}  // namespace
