// The memo pages: forms act only on a POST and redirect, the to-do/done/
// delete actions, the list views with their paging arguments, the counts
// and forwarding views, the script request and the text limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/apps/memo/memo_test_support.h"

namespace memo_test {
namespace {

class MemoPageTest : public MemoSiteTest {
 protected:
  // Mail on, through a server that cannot be reached (every send fails).
  void UnreachableMailServer() {
    // Nothing is expected to listen on port 1 of the local machine, so each connection fails, and
    // the short timeout keeps a hanging one from stalling the test.
    CQObject* record = site().GetSMTPRecord(1);
    site().SetStringProperty(record, "Name", "127.0.0.1");
    site().SetDWordProperty(record, "Port", 1);
    site().SetLongProperty(record, "Timeout", 2);
    Run(aoki_);
    // IsMailSendable answers from the settings without contacting the server, which is why it is
    // true here. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(site().IsMailSendable(0));
  }
  std::string A() { return std::to_string(aoki_); }
  std::string B() { return std::to_string(baba_); }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(MemoPageTest, FormsChangeNothingWithoutAPost) {
  DWORD id = Write(baba_, "Tanaka", "old");
  // AddMemo, ModifyMemo and SetForward carry the kind of arguments that their POST tests below
  // accept, so the request method is what stops them.
  const struct {
    const char* operation;
    std::string args;
  } cases[] = {
      {"AddMemo", "uid=" + B() + "&name=X&memo=new"},
      {"ModifyMemo",
       "memoid=" + std::to_string(id) + "&uid=" + B() + "&memo=new"},
      {"Operation", "memoid=" + std::to_string(id) + "&delete=1"},
      {"DeleteMemos", ""},
      {"SetForward", "forward=3"},
  };
  for (const auto& c : cases) {
    PageResult page = Page("GET", c.args, aoki_, c.operation);
    // Status 1 without a location is a page shown in place; a form that acted answers 0 and a
    // redirect.
    EXPECT_EQ(page.status, 1) << c.operation;
    EXPECT_EQ(page.location, "") << c.operation;
  }
  // Read before Run(baba_), because the setting belongs to the logged-in user and it was aoki_ who
  // sent SetForward. After the switch this would test a setting that no request touched.
  EXPECT_EQ(memo().GetForward(0), 0);
  Run(baba_);
  EXPECT_EQ(ToDoIds(), IdList{id});
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(id, 0), data);
  EXPECT_STREQ(data.memo.GetString(), "old");
}

TEST_F(MemoPageTest, AddMemoLandsOnTheSentListOfTheFormsUser) {
  // "uid" names the receiver and the login the writer: the memo lands on baba_'s list with aoki_
  // as its `cuid`.
  PageResult page =
      Post("uid=" + B() + "&etc=0&name=Tanaka&callback=1&tel=03-1&memo=hi",
           aoki_, "AddMemo");
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(Has(page.location, "/cgi-bin/tovi?")) << page.location;
  EXPECT_TRUE(Has(page.location, "&uid=" + B() + "&view=sent"))
      << page.location;
  EXPECT_FALSE(Has(page.location, "_me")) << page.location;
  Run(baba_);
  // ASSERT rather than EXPECT, since the code below indexes element 0 and must not run on an empty
  // list.
  ASSERT_EQ(ToDoIds().size(), 1u);
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(ToDoIds()[0], 0), data);
  EXPECT_EQ(data.cuid, aoki_);
  EXPECT_STREQ(data.name.GetString(), "Tanaka");
  EXPECT_STREQ(data.tel.GetString(), "03-1");
  EXPECT_EQ(data.callback, 1);

  // A failed forward keeps the memo and reaches the next page as "_me".
  UnreachableMailServer();
  page = Post("uid=" + B() + "&name=Sato", aoki_, "AddMemo");
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(Has(page.location, "&uid=" + B() + "&view=sent&_me="))
      << page.location;
  Run(baba_);
  // Two memos prove that the second was stored although its mail could not be sent.
  EXPECT_EQ(ToDoIds().size(), 2u);
}

TEST_F(MemoPageTest, OperationActsOnEverySelectedMemo) {
  DWORD first = Write(baba_, "One");
  DWORD second = Write(baba_, "Two");
  DWORD third = Write(baba_, "Three");
  std::string selected =
      "memoid=" + std::to_string(first) + "&memoid=" + std::to_string(second);
  // The paging arguments travel through the action into the redirect: headid=7 comes back as
  // given, though it is no memo chosen by the test, while tailid=0 is left out.
  PageResult page = Post(selected + "&done=1&view=done&headid=7&tailid=0",
                         baba_, "Operation");
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(Has(page.location, "&view=done&headid=7")) << page.location;
  EXPECT_FALSE(Has(page.location, "tailid")) << page.location;
  EXPECT_EQ(ToDoIds(), IdList{third});

  // "todo" wins over "done": both go back to the to-do list.
  Post(selected + "&todo=1&done=1", baba_, "Operation");
  // Reopened memos line up behind `third`, which was never closed, instead of returning to their
  // old places; the expected order is therefore not the order of writing.
  EXPECT_EQ(ToDoIds(), (IdList{third, first, second}));
  EXPECT_EQ(DoneIds(), IdList{});

  // Without any "memoid" the page only redirects.
  page = Post("delete=1", baba_, "Operation");
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.location, "");
  EXPECT_EQ(ToDoIds().size(), 3u);

  Post("memoid=" + std::to_string(third) + "&delete=1", baba_, "Operation");
  EXPECT_EQ(ToDoIds(), (IdList{first, second}));
  // Someone else's memo is refused with the logic's code.
  EXPECT_EQ(ErrorOf([&] {
              Post("memoid=" + std::to_string(first) + "&delete=1", chiba_,
                   "Operation");
            }),
            1033);
}

TEST_F(MemoPageTest, ModifyDeleteMemosAndSetForwardPosts) {
  DWORD id = Write(baba_, "Tanaka", "old");
  PageResult page =
      Post("memoid=" + std::to_string(id) + "&uid=" + B() + "&memo=new", aoki_,
           "ModifyMemo");
  EXPECT_EQ(page.status, 0);
  EXPECT_TRUE(Has(page.location, "&uid=" + B())) << page.location;
  EXPECT_EQ(Post("forward=1", baba_, "SetForward").status, 0);
  // No Run is needed here: baba_ is still logged in from the POST that set the mode.
  EXPECT_EQ(memo().GetForward(0), 1);
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(id, 0), data);
  EXPECT_STREQ(data.memo.GetString(), "new");
  // February 2024 has 29 days, so even in a leap year the 30th is no valid date and the request is
  // refused.
  EXPECT_EQ(
      ErrorOf([&] { Post("year=2024&month=2&day=30", baba_, "DeleteMemos"); }),
      405);
  // Leaving the date out altogether is allowed and sets no bound: the memo goes although it is
  // still open. The text was checked above because it cannot be loaded after this.
  EXPECT_EQ(Post("", baba_, "DeleteMemos").status, 0);
  EXPECT_EQ(ToDoIds(), IdList{});
}

TEST_F(MemoPageTest, ViewIndexListsAndPagesTheViews) {
  std::vector<DWORD> ids;  // oldest first
  // One memo a minute from 8:00 to 8:20 gives each its own time and so a fixed order. 21 is one
  // more than a page of 20 holds, which leaves exactly one memo for the second page.
  for (int i = 0; i < 21; ++i) {
    Run(aoki_, LocalTime(2024, 5, 1, 8, i));
    ids.push_back(Write(baba_, "Tanaka", "line1\r\nline2"));
  }
  Run(baba_);
  for (int i = 0; i < 21; ++i) memo().SetDone(ids[i]);
  // The only open memo; it tells the to-do view from the done view and makes the count at the end
  // 1, since the 21 done ones are not counted.
  DWORD open = Write(baba_);

  PageResult page = Page("GET", "view=done", baba_, "ViewIndex");
  EXPECT_EQ(page.status, 1);
  // The list runs newest first: this page holds ids[20] down to ids[1], and `nextid` is the first
  // memo of the page after it. An empty `previd` marks the first page.
  EXPECT_EQ(page.previd, "");
  EXPECT_EQ(page.nextid, std::to_string(ids[0]));
  EXPECT_TRUE(Has(page.output, "{ id:'" + std::to_string(ids[20]) + "'"))
      << page.output;
  EXPECT_FALSE(Has(page.output, "{ id:'" + std::to_string(ids[0]) + "'"));
  EXPECT_TRUE(Has(page.output, "done:'true'"));
  // The line break of the text becomes a br tag, whose "<" is written as \x3c because the text
  // stands inside a script string.
  EXPECT_TRUE(Has(page.output, "line1\\x3cbr />")) << page.output;

  // "headid" names the first memo of the wanted page. Starting at ids[0] leaves only the oldest
  // one, and `previd` is ids[1], the last memo of the page before.
  page = Page("GET", "view=done&headid=" + std::to_string(ids[0]), baba_,
              "ViewIndex");
  EXPECT_EQ(page.previd, std::to_string(ids[1]));
  EXPECT_EQ(page.nextid, "");
  EXPECT_TRUE(Has(page.output, "{ id:'" + std::to_string(ids[0]) + "'"));
  // "tailid" names the last memo instead, so passing the `previd` from above leads back to the
  // first page, again followed by ids[0].
  page = Page("GET", "view=done&tailid=" + std::to_string(ids[1]), baba_,
              "ViewIndex");
  EXPECT_EQ(page.nextid, std::to_string(ids[0]));

  // Any other view: every open memo, no paging.
  page = Page("GET", "view=x", baba_, "ViewIndex");
  EXPECT_TRUE(Has(page.output, "{ id:'" + std::to_string(open) + "'"));
  EXPECT_FALSE(Has(page.output, "done:'true'"));
  EXPECT_EQ(page.nextid, "");
  EXPECT_EQ(Page("GET", "", baba_, "ViewToDoCount").output, "1");
  EXPECT_EQ(Page("GET", "", aoki_, "ViewToDoCount").output, "0");
}

TEST_F(MemoPageTest, ForwardViewsAndTheScriptRequest) {
  Post("forward=3", baba_, "SetForward");
  PageResult page = Page("GET", "", baba_, "ViewForwardSetting");
  EXPECT_TRUE(Has(page.output, "mobile_address:'baba-m@mail.test'"))
      << page.output;
  EXPECT_TRUE(Has(page.output, "forward:'3'")) << page.output;
  // Mail is off: no addresses.
  EXPECT_EQ(Page("GET", "uid=" + A(), baba_, "ViewForward").output, "");

  UnreachableMailServer();
  // The address is that of the user in "uid", not of the login. aoki_ has set no mode in this
  // test, and the mode then in force gives the "-m" address.
  EXPECT_EQ(Page("GET", "uid=" + A(), baba_, "ViewForward").output,
            "aoki-m@mail.test");
  page = Page("GET", "ope=get_forward&uid=" + A(), baba_, "CallAjax");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.output, "{ forward:'aoki-m@mail.test' }");
  // Mode 3: an object whose "forward" is empty.
  EXPECT_EQ(Page("GET", "ope=get_forward&uid=" + B(), baba_, "CallAjax").output,
            "{ forward:'' }");
  // Nobody logged in, or another "ope": nothing.
  for (auto [args, login] : {std::pair{"ope=get_forward&uid=" + A(), DWORD{0}},
                             std::pair{"ope=other&uid=" + A(), baba_}}) {
    // DWORD{0} in the list above gives both pairs the same type; with a plain 0 the braced list
    // would not compile.
    page = Page("GET", args, login, "CallAjax");
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.output, "") << args;
  }
}

TEST_F(MemoPageTest, LongTextIsRefusedBeforeAnyChange) {
  // One character over the limit, the shortest name that must be refused.
  std::string long_name(CQCGIAppBase::kMaxTextLength + 1, 'x');
  EXPECT_EQ(ErrorOf([&] {
              Post("uid=" + B() + "&name=" + long_name, aoki_, "AddMemo");
            }),
            406);
  Run(baba_);
  // The empty list shows that the length was tested before anything was stored, not merely
  // reported afterwards.
  EXPECT_EQ(ToDoIds(), IdList{});
}

}  // namespace
}  // namespace memo_test
