// The application list and the application base: lookup, request
// arguments and their checks, redirects, formatting, and the typed view
// setters with hostile texts.
#include <gtest/gtest.h>

#include <string>

#include "base/date.h"
#include "base/exception.h"
#include "framework/app_csv.h"
#include "framework/cgi_app_base.h"
#include "framework/logic_base.h"
#include "framework/view_item.h"
#include "tests/error_of.h"
#include "tests/framework/memory_streams.h"
#include "tests/framework/request_runner.h"
#include "tests/framework/test_system.h"

namespace {

using tovi_test::CgiEnvironment;

// An application with just a name and, by default, a plain logic object. The name pointer is kept,
// not copied, so the text must outlive the object; the tests pass literals. With with_logic 0 no
// logic is made, and GetLogic then raises 7.
class NamedApp : public CQCGIAppBase {
 public:
  NamedApp(CQSystem* system, const char* name, int with_logic = 1)
      : CQCGIAppBase(system), name_(name) {
    if (with_logic) MakeLogic<CQLogicBase>();
  }
  const char* GetName() override { return name_; }

 private:
  const char* name_;
};

// A system that answers the return page and arguments from "_rf", "_rd"
// and "_ra" as the gate's system does.
class ReturnSystem : public CQSystem {
 public:
  const char* GetReturnPage() override { return Text("_rf"); }
  const char* GetReturnDirectory() override {
    // Without "_rd" the current directory "_d" stands in, which is how the redirect case with
    // _d=user and no _rd still leads to user.
    const char* rd = Text("_rd");
    return rd != nullptr ? rd : Text("_d");
  }
  const char* GetReturnArgs() override { return Text("_ra"); }

 private:
  const char* Text(const char* name) {
    CQValue* value = GetRequestArg(name);
    return value != nullptr ? value->GetString() : nullptr;
  }
};

class AppBaseTest : public ::testing::Test {
 protected:
  AppBaseTest() : app_(&system_, "Alpha") {}

  // Reads a request with `query` (and for a POST `body`) into the system.
  void Request(const char* method, const std::string& query,
               const std::string& body = "") {
    tovi_test::HttpRequest request;
    request.method = method;
    request.query = query;
    request.body = body;
    // CGI passes the request in environment variables and a POST body on the input stream, so both
    // are set up before ReadRequest.
    CgiEnvironment env(tovi_test::CgiVariables(request));
    tovi_test::MemoryStreams streams(body);
    system_.GetController().SetStreams(streams.in(), nullptr);
    system_.SetExecutablePath(request.program.c_str());
    system_.GetController().ReadRequest();
  }

  // Declared before app_, whose constructor receives its address, so the system is built first and
  // destroyed last.
  ReturnSystem system_;
  NamedApp app_;
};

TEST_F(AppBaseTest, ListFindsByNameIgnoringAsciiCase) {
  CQAppList list;
  list.AddTail(new NamedApp(&system_, "User"));
  list.AddTail(new NamedApp(&system_, "System"));
  list.AddTail(new NamedApp(&system_, "user"));  // never reached
  EXPECT_STREQ(list.Find("user")->GetName(), "User");
  EXPECT_STREQ(list.Find("SYSTEM")->GetName(), "System");
  EXPECT_EQ(list.Find("Users"), nullptr);
  EXPECT_EQ(list.Find(nullptr), nullptr);
  EXPECT_EQ(list.Find(""), nullptr);
}

TEST_F(AppBaseTest, UnknownOperationWritesNothingAndGoesOn) {
  // The text starts non-empty because the dispatch must clear it even when no operation is found.
  CQString out("left over");
  EXPECT_EQ(app_.DispatchOperation("NoSuchOperation", out), 1);
  EXPECT_STREQ(out.GetString(), "");
  EXPECT_EQ(app_.GetValue("x"), nullptr);
  EXPECT_EQ(app_.GetIFObject(), static_cast<CQIFObject*>(&app_));
  EXPECT_EQ(app_.GetIFValues(), nullptr);
}

TEST_F(AppBaseTest, MissingSystemOrLogicRaisesSeven) {
  // A null system raises during construction, while an application without logic can be built and
  // raises only when GetLogic is called.
  EXPECT_EQ(ErrorOf([] { NamedApp app(nullptr, "X"); }), 7);
  NamedApp no_logic(&system_, "X", 0);
  EXPECT_EQ(ErrorOf([&] { no_logic.GetLogic(); }), 7);
  EXPECT_NE(app_.GetLogic(), nullptr);
  EXPECT_EQ(app_.GetLogic()->GetSystem(), &system_);
}

TEST_F(AppBaseTest, TextLengthCheck) {
  std::string at_limit(4096, 'a');
  std::string over = at_limit + "b";
  // The limit is inclusive: 4096 characters pass and 4097 raise 406. The over-long value comes
  // first under "long" because the single-value readers look at the first one; the read at the
  // end, with the limit off, gets exactly that one back.
  Request("GET", "ok=" + at_limit + "&long=" + over + "&long=" + at_limit);
  EXPECT_EQ(app_.GetMaxTextLength(), 4096);
  EXPECT_EQ(std::string(app_.GetArgText("ok", 1)), at_limit);
  EXPECT_EQ(ErrorOf([&] { app_.GetArgText("long", 0); }), 406);
  EXPECT_EQ(ErrorOf([&] { app_.GetArg("long", 0); }), 406);
  EXPECT_EQ(ErrorOf([&] { app_.GetArgLong("long", 0, 0); }), 406);

  // The list readers never check.
  CQStringList texts;
  app_.GetArgTextList("long", texts, 1);
  ASSERT_EQ(texts.GetCount(), 2);
  EXPECT_EQ(std::string(texts.GetHead()), over);
  CQValues values;
  app_.GetArgValues("long", values, 1);
  EXPECT_EQ(values.GetCount(), 2);

  // Another non-zero switch still checks against 4096; 0 turns it off.
  app_.SetMaxTextLength(10);
  EXPECT_EQ(std::string(app_.GetArgText("ok", 1)), at_limit);
  EXPECT_EQ(ErrorOf([&] { app_.GetArgText("long", 0); }), 406);
  app_.SetMaxTextLength(0);
  EXPECT_EQ(std::string(app_.GetArgText("long", 0)), over);
  EXPECT_EQ(ErrorOf([&] { app_.CheckTextLength(nullptr); }), 0);
}

TEST_F(AppBaseTest, TypedReaders) {
  Request("GET",
          "n=12abc&t=abc&neg=-7&big=4294967295&i64=9000000000&ids=3&ids=x"
          "&ids=4000000000&y=2024&m=2&d=29");
  app_.SetArgText("e", "");  // a query string never carries an empty value
  struct LongCase {
    const char* name;
    int def;
    int expected;
  };
  const LongCase longs[] = {
      {"n", 5, 12},                 // atol stops at the letters
      {"t", 5, 0},                  // no leading number: 0, not the default
      {"neg", 5, -7}, {"e", 5, 0},  // present but empty
      {"none", 5, 5},               // missing: the default
      {"big", 5, -1},               // atol of 4294967295 kept in 32 bits
  };
  for (const LongCase& c : longs) {
    EXPECT_EQ(app_.GetArgLong(c.name, 0, c.def), c.expected) << c.name;
  }
  EXPECT_EQ(app_.GetArgDWord("none", 0, 77u), 77u);
  EXPECT_EQ(app_.GetArgInt64("i64", 0, 0), 9000000000LL);
  EXPECT_EQ(app_.GetArgInt64("none", 0, -3), -3);
  // With the required switch at 1 a missing argument raises 404 and the default is not used.
  EXPECT_EQ(ErrorOf([&] { app_.GetArgLong("none", 1, 0); }), 404);
  EXPECT_EQ(ErrorOf([&] { app_.GetArg("none", 1); }), 404);
  CQValues values;
  EXPECT_EQ(ErrorOf([&] { app_.GetArgValues("none", values, 1); }), 404);
  EXPECT_EQ(app_.GetArgText("none", 0), nullptr);

  CQDWordArray ids;
  // The 99 must be gone afterwards: the reader replaces the content of the array.
  ids.Add(99);
  app_.GetArgDWordList("ids", ids, 0);
  ASSERT_EQ(ids.GetCount(), 3);
  EXPECT_EQ(ids.GetAt(0), 3u);
  EXPECT_EQ(ids.GetAt(1), 0u);
  // The expected value goes through atol too, so it follows the width of long on the platform;
  // where long has 64 bits it is 4000000000.
  EXPECT_EQ(ids.GetAt(2), static_cast<DWORD>(atol("4000000000")));

  CQDate date;
  app_.GetArgYmd("y", "m", "d", date, 0);
  // Packs the date into one number: 2024 * 10000 + 2 * 100 + 29 = 20240229.
  EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20240229);
  // One missing part unsets the whole date: the valid date read just before is overwritten with -1
  // in all three fields.
  app_.GetArgYmd("y", "month", "d", date, 0);  // month missing
  EXPECT_EQ(date.year, -1);
  EXPECT_EQ(date.month, -1);
  EXPECT_EQ(date.day, -1);

  int triple[3];
  // Unlike a date, a triple needs only its first part. A null name, an empty value or a missing
  // argument counts as 0 in the later places, so 2024 and 2 give 20240200, while an empty first
  // part makes all three -1.
  app_.GetArgLongTriple("y", "m", nullptr, triple, 0);
  EXPECT_EQ(triple[0] * 10000 + triple[1] * 100 + triple[2], 20240200);
  app_.GetArgLongTriple("y", "e", "none", triple, 0);
  EXPECT_EQ(triple[1], 0);
  EXPECT_EQ(triple[2], 0);
  app_.GetArgLongTriple("e", "m", "d", triple, 0);
  EXPECT_EQ(triple[0], -1);
  EXPECT_EQ(triple[1], -1);
  EXPECT_EQ(triple[2], -1);
}

TEST_F(AppBaseTest, SettersWriteRequestArguments) {
  Request("GET", "a=1");
  app_.SetArgText("t", "x y");
  app_.SetArgText("nothing", nullptr);
  // Replaces the 1 that came with the request, so the reader below gets -4.
  app_.SetArgLong("a", -4);
  app_.SetArgDWord("dw", 4000000000u);
  app_.SetArgInt64("big", 1LL << 40);
  CQDate date;
  date.Set(2023, 12, 31);
  app_.SetArgYmd("y", "m", "d", date);
  app_.SetArgIfPresent("absent", nullptr);
  app_.SetArg(nullptr, CQValue());

  EXPECT_STREQ(app_.GetArgText("t", 1), "x y");
  EXPECT_EQ(app_.GetArg("nothing", 0), nullptr);
  EXPECT_EQ(app_.GetArg("absent", 0), nullptr);
  EXPECT_EQ(app_.GetArgLong("a", 1, 0), -4);
  // The argument keeps its DWORD type instead of turning into text.
  EXPECT_EQ(app_.GetArg("dw", 1)->GetType(), CQValue::kDWord);
  EXPECT_EQ(app_.GetArgDWord("dw", 1, 0), 4000000000u);
  EXPECT_EQ(app_.GetArgInt64("big", 1, 0), 1LL << 40);
  CQDate back;
  app_.GetArgYmd("y", "m", "d", back, 1);
  EXPECT_EQ(back.Compare(date), 0);
}

TEST_F(AppBaseTest, Redirects) {
  struct Case {
    const char* query;
    void (*act)(NamedApp&);
    const char* location;
  };
  // With a null directory the index goes to the return directory and the decoded "_ra" is
  // appended, so %26x%3D1 ends the URL as &x=1. With no directory at all, or an empty one, both _d
  // and _f stay empty. RedirectToPage fills a null page and directory from the request and puts
  // its own arguments after the returned ones: &p=2, then &done=1.
  const Case cases[] = {
      {"_d=report&_ra=%26x%3D1",
       [](NamedApp& a) { a.RedirectToIndex(nullptr); },
       "/cgi-bin/tovi?_d=report&_f=index&x=1"},
      {"_d=report", [](NamedApp& a) { a.RedirectToIndex("memo"); },
       "/cgi-bin/tovi?_d=memo&_f=index"},
      {"", [](NamedApp& a) { a.RedirectToIndex(nullptr); },
       "/cgi-bin/tovi?_d=&_f="},
      {"_d=x", [](NamedApp& a) { a.RedirectToIndex(""); },
       "/cgi-bin/tovi?_d=&_f="},
      {"_d=user&_rf=list&_ra=%26p%3D2",
       [](NamedApp& a) { a.RedirectToPage("&done=1", nullptr, nullptr, 0); },
       "/cgi-bin/tovi?_d=user&_f=list&p=2&done=1"},
  };
  for (const Case& c : cases) {
    // A new system for each case keeps the arguments and the redirect of one case out of the next.
    ReturnSystem system;
    NamedApp app(&system, "A");
    CgiEnvironment env(
        tovi_test::CgiVariables(tovi_test::HttpRequest::Form("GET", c.query)));
    system.SetExecutablePath("/srv/cgi/tovi");
    system.GetController().ReadRequest();
    c.act(app);
    EXPECT_STREQ(system.GetController().GetRedirectUrl(), c.location)
        << c.query;
  }
}

}  // namespace
