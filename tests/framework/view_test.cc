// The view model's written form, byte for byte, and its ownership rules.
#include <gtest/gtest.h>

#include "framework/view_item.h"

namespace {

// Returns the item's text alone: Write appends to the string it is given, so each call starts from
// a fresh CQString, and the result is copied out before that string goes away.
std::string Written(const CQViewItem& item) {
  CQString out;
  item.Write(out);
  return out.GetString();
}

TEST(ViewTest, RecordWithNestedArraysAndObjects) {
  // A report-like record: plain values, a list of rows that are objects
  // holding arrays, an empty array and an empty object.
  CQViewObjectItem root;
  root.SetValue("id", "17");
  root.SetValue("title", "Site A");
  CQViewArrayItem* rows = root.SetArray("rows");
  // The pointers handed out while building belong to the tree under root, so the test never
  // deletes them.
  CQViewObjectItem* row = rows->AddObject();
  row->SetValue("from", "09:00");
  CQViewArrayItem* members = row->SetArray("members");
  members->AddValue("3");
  members->AddValue("5");
  // This row's array gets no elements and is written as brackets with two spaces between them, the
  // form the expected text has for the empty object too.
  rows->AddObject()->SetArray("members");
  CQViewArrayItem* nested = rows->AddArray();
  nested->AddArray()->AddValue("x");
  nested->AddValue("");
  root.SetArray("files");
  root.SetObject("extra");
  // A property that never gets a value is written like an empty text, as none:''.
  root.AddProperty("none");

  EXPECT_EQ(Written(root),
            "{ id:'17', title:'Site A', rows:[ { from:'09:00', members:[ '3', "
            "'5' ] }, { members:[  ] }, [ [ 'x' ], '' ] ], files:[  ], "
            "extra:{  }, none:'' }");
}

TEST(ViewTest, FormsOfEachKind) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each builds its tree
    // and writes it before the local root is destroyed.
    std::string (*build)();
    const char* expected;
  };
  const Case cases[] = {
      {"empty array", [] { return Written(CQViewArrayItem()); }, "[  ]"},
      {"empty object", [] { return Written(CQViewObjectItem()); }, "{  }"},
      {"value", [] { return Written(CQViewValueItem("a b")); }, "'a b'"},
      {"null text", [] { return Written(CQViewValueItem(nullptr)); }, "''"},
      {"example",
       [] {
         CQViewObjectItem o;
         o.SetValue("name", "value");
         CQViewArrayItem* list = o.SetArray("list");
         list->AddValue("a");
         list->AddValue("b");
         o.SetObject("obj");
         return Written(o);
       },
       "{ name:'value', list:[ 'a', 'b' ], obj:{  } }"},
      {"one element",
       [] {
         CQViewArrayItem a;
         a.AddValue("only");
         return Written(a);
       },
       "[ 'only' ]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.build(), c.expected) << c.what;
}

TEST(ViewTest, TextsAndNamesAreWrittenUnchanged) {
  // The tree escapes nothing: escaping is the caller's duty.
  CQViewObjectItem o;
  o.SetValue("a-b", "it's <b>&</b>\\");
  o.SetValue("\x93\xfa", "\x95\x5c");  // Shift_JIS name, trail byte '\'
  EXPECT_EQ(Written(o), "{ a-b:'it's <b>&</b>\\', \x93\xfa:'\x95\x5c' }");
}

TEST(ViewTest, PropertyValueReplacementAndDuplicateNames) {
  CQViewObjectItem o;
  // SetValue on a property replaces its value, so only 'second' is left, while SetValue on the
  // object adds a property each time, so n is written twice in the order of the calls.
  CQViewProperty* p = o.AddProperty("p");
  p->SetValue("first");
  p->SetValue("second");
  o.SetValue("n", "1");
  o.SetValue("n", "2");
  CQViewProperty* q = o.AddProperty("q");
  q->SetArray()->AddValue("gone");
  // Clearing drops the array together with its element, and q is written as '' again.
  q->ClearValue();
  CQViewProperty* r = o.AddProperty("r");
  r->SetObject()->SetValue("k", "v");
  r->SetName("renamed");
  EXPECT_EQ(Written(o),
            "{ p:'second', n:'1', n:'2', q:'', renamed:{ k:'v' } }");

  // SetValue on a value item returns the item itself, and the As functions return the item for its
  // own kind and null for the other two.
  CQViewValueItem* v = o.SetValue("v", "old");
  EXPECT_EQ(v->SetValue("new"), v);
  EXPECT_EQ(v->AsValue(), v);
  EXPECT_EQ(v->AsArray(), nullptr);
  EXPECT_EQ(v->AsObject(), nullptr);
  EXPECT_STREQ(v->GetText(), "new");
}

TEST(ViewTest, WriteAppendsWithoutClearing) {
  CQViewArrayItem a;
  a.AddValue("1");
  CQViewObjectItem b;
  b.SetValue("k", "v");
  CQString out("var x = ");
  a.Write(out);
  out.Append("; var y = ");
  b.Write(out);
  EXPECT_STREQ(out.GetString(), "var x = [ '1' ]; var y = { k:'v' }");
}

TEST(ViewTest, LargeTreeIsFreedByItsRoot) {
  // Run under the sanitizers: every item and property must be freed once.
  CQViewArrayItem root;
  for (int i = 0; i < 200; ++i) {
    CQViewObjectItem* o = root.AddObject();
    o->SetValue("i", "x");
    o->SetArray("a")->AddObject()->SetObject("o")->SetValue("k", "v");
    o->AddProperty("p")->SetArray()->AddValue("y");
  }
  // The count covers the root's direct children, one for each pass, and not the items nested below
  // them.
  EXPECT_EQ(root.GetItems().GetCount(), 200);
}

}  // namespace
