// The memo store: where a new memo is listed, moving memos between the
// to-do and done lists, who may change and delete them, deleting received
// memos, the pages of the done and sent lists, the forwarding mode and the
// errors. Every change is read back after its run was committed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apps/memo/ja_texts.h"
#include "tests/apps/memo/memo_test_support.h"

namespace memo_test {
namespace {

class MemoLogicTest : public MemoSiteTest {};

TEST_F(MemoLogicTest, NewMemoIsInRecipientsToDoAndWritersSentAfterReopen) {
  DWORD id = Write(baba_, "Tanaka", "Call about the site", 0, 1, "03-1111");
  Run(aoki_);
  // Aoki is the writer, so the memo counts as sent here, while the to-do list and its count belong
  // to the recipient.
  EXPECT_EQ(SentIds(), IdList{id});
  EXPECT_EQ(ToDoIds(), IdList{});
  EXPECT_EQ(memo().GetToDoCount(), 0);

  Run(baba_);
  EXPECT_EQ(ToDoIds(), IdList{id});
  EXPECT_EQ(DoneIds(), IdList{});
  EXPECT_EQ(SentIds(), IdList{});
  EXPECT_EQ(memo().GetToDoCount(), 1);
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(id, 0), data);
  EXPECT_EQ(data.uid, baba_);
  EXPECT_EQ(data.cuid, aoki_);
  EXPECT_STREQ(data.name.GetString(), "Tanaka");
  EXPECT_STREQ(data.tel.GetString(), "03-1111");
  EXPECT_STREQ(data.memo.GetString(), "Call about the site");
  EXPECT_EQ(data.callback, 1);
  EXPECT_EQ(data.etc, 0);
  EXPECT_EQ(data.done, 0);
  EXPECT_TRUE(data.forward.IsEmpty());  // mail is off on this site
  // The creation time equals the start time that Run gave the system, to the second, so tests can
  // date memos through Run's second argument.
  EXPECT_EQ(data.cdt.Compare(CQDateTime(DefaultStart())), 0);
}

TEST_F(MemoLogicTest, MemoForOneselfIsInOwnToDoAndSentLists) {
  DWORD id = Write(aoki_);
  Run(aoki_);
  EXPECT_EQ(ToDoIds(), IdList{id});
  EXPECT_EQ(SentIds(), IdList{id});
}

// Both memos carry the same creation time, and both are later marked done in one run, so a list
// that told its entries apart by time alone would lose one of them.
TEST_F(MemoLogicTest, TwoMemosOfOneRunShareTheirTimeAndBothStay) {
  DWORD first = Write(baba_, "One");
  DWORD second = Write(baba_, "Two");
  Run(baba_);
  EXPECT_EQ(ToDoIds(), (IdList{first, second}));
  memo().SetDone(first);
  memo().SetDone(second);
  Run(baba_);
  // Only the number is compared, because the two entries have equal times and this test fixes no
  // order between them.
  EXPECT_EQ(DoneIds().size(), 2u);
  Run(aoki_);
  EXPECT_EQ(SentIds().size(), 2u);
}

TEST_F(MemoLogicTest, DoneAndToDoMoveMemosAndRepeatingChangesNothing) {
  DWORD first = Write(baba_, "One");
  DWORD second = Write(baba_, "Two");
  Run(baba_);
  memo().SetToDo(first);  // open already: nothing happens
  memo().SetDone(first);
  memo().SetDone(first);  // done already: stays done
  Run(baba_);
  EXPECT_EQ(ToDoIds(), IdList{second});
  EXPECT_EQ(DoneIds(), IdList{first});
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(first, 0), data);
  EXPECT_EQ(data.done, 1);

  memo().SetToDo(first);  // back to the end of the to-do list
  Run(baba_);
  // `first` was written before `second`, so its place behind it shows that reopening appends the
  // memo and does not restore its old position.
  EXPECT_EQ(ToDoIds(), (IdList{second, first}));
  EXPECT_EQ(DoneIds(), IdList{});
  memo().LoadMemoData(memo().FindMemoById(first, 0), data);
  EXPECT_EQ(data.done, 0);
}

TEST_F(MemoLogicTest, OnlyWriterModifiesAndTheMemoKeepsItsLists) {
  DWORD id = Write(baba_, "Tanaka", "old", 0, 1, "03");
  CQMemoData change;
  change.id = id;
  change.uid = chiba_;
  change.name = "Suzuki";
  change.memo = "new";
  change.etc = 1;
  // This is still Aoki's run, which Write left open, so the change is made by the writer; a
  // recipient would get 1032.
  memo().ModifyMemo(change);
  Run(baba_);
  // The memo now names Chiba as its recipient but stays in Baba's to-do list: ModifyMemo changes
  // the record, not the list membership.
  EXPECT_EQ(ToDoIds(), IdList{id});
  CQMemoData data;
  memo().LoadMemoData(memo().FindMemoById(id, 0), data);
  EXPECT_EQ(data.uid, chiba_);
  EXPECT_STREQ(data.name.GetString(), "Suzuki");
  EXPECT_STREQ(data.memo.GetString(), "new");
  EXPECT_EQ(data.etc, 1);
  // `change` set neither callback nor tel, and the old 1 and "03" are gone: fields left unset are
  // overwritten, not merged, so a caller has to fill in what it wants to keep.
  EXPECT_EQ(data.callback, 0);
  EXPECT_TRUE(data.tel.IsEmpty());
}

TEST_F(MemoLogicTest, RecipientOrWriterDeletesFromEveryList) {
  DWORD by_writer = Write(baba_, "One");
  DWORD by_recipient = Write(baba_, "Two");
  Run(chiba_);
  // Chiba neither wrote nor received the memo, which gives 1033 for a deletion; the other changes
  // answer a missing right with 1032.
  EXPECT_EQ(ErrorOf([&] { memo().DeleteMemo(by_writer); }), 1033);
  Run(aoki_);
  EXPECT_EQ(memo().DeleteMemo(by_writer), 1);
  Run(baba_);
  // Marking the memo done first means that the deletion has to clear it from the done list, not
  // the to-do list.
  memo().SetDone(by_recipient);
  EXPECT_EQ(memo().DeleteMemo(by_recipient), 1);
  EXPECT_EQ(memo().DeleteMemo(by_recipient), 0);  // gone: no error
  Run(baba_);
  EXPECT_EQ(ToDoIds(), IdList{});
  EXPECT_EQ(DoneIds(), IdList{});
  EXPECT_EQ(memo().FindMemoById(by_writer, 0), nullptr);
  Run(aoki_);
  EXPECT_EQ(SentIds(), IdList{});
}

TEST_F(MemoLogicTest, ErrorsOfTheChanges) {
  DWORD id = Write(baba_);
  CQMemoData change;
  change.id = id;
  change.uid = baba_;
  // Exactly kMaxMemoLength characters pass here; one more gives 406 further down, which pins the
  // limit from both sides.
  change.memo = std::string(CQMemoLogic::kMaxMemoLength, 'x').c_str();
  memo().ModifyMemo(change);  // the longest message is fine
  Run(baba_);
  struct Case {
    const char* what;
    std::function<void()> body;
    int code;
  };
  const DWORD missing = 9999;
  const std::vector<Case> cases = {
      {"modify by the recipient",
       [&] {
         // The cases share `change` by reference and run in order, so this short text also reaches
         // the later cases that copy it. Baba is the recipient but not the writer, hence 1032.
         change.memo = "x";
         memo().ModifyMemo(change);
       },
       1032},
      {"modify a missing memo",
       [&] {
         CQMemoData other = change;
         other.id = missing;
         memo().ModifyMemo(other);
       },
       403},
      {"done of a missing memo", [&] { memo().SetDone(missing); }, 403},
      {"modify the root record",
       [&] {
         // Record 1 exists but is not a memo, and it is answered with 403 just like an id that
         // does not exist.
         CQMemoData other = change;
         other.id = 1;
         memo().ModifyMemo(other);
       },
       403},
      {"done of a memo user record",
       [&] {
         memo().SetDone(memo().GetObjectID(memo().GetMemoUser(baba_, 0)));
       },
       403},
      {"to-do of a missing memo", [&] { memo().SetToDo(missing); }, 403},
      {"month 13", [&] { memo().DeleteMemos(Date(2024, 13, 1)); }, 405},
      {"February 30", [&] { memo().DeleteMemos(Date(2024, 2, 30)); }, 405},
      {"day 0", [&] { memo().DeleteMemos(Date(2024, 1, 0)); }, 405},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.body), c.code) << c.what;
  }
  Run(chiba_);
  EXPECT_EQ(ErrorOf([&] { memo().SetDone(id); }), 1032);
  EXPECT_EQ(ErrorOf([&] { memo().SetToDo(id); }), 1032);
  // Back to the writer, so that the length check is reached and not the refusal for a missing
  // right.
  Run(aoki_);
  change.memo = std::string(CQMemoLogic::kMaxMemoLength + 1, 'x').c_str();
  EXPECT_EQ(ErrorOf([&] { memo().ModifyMemo(change); }), 406);
  CQMemoData fresh;
  fresh.uid = baba_;
  fresh.memo = change.memo;
  CQException error;
  // The length error is thrown; it does not come back through the `error` argument, which is where
  // a failed mail is reported.
  EXPECT_EQ(ErrorOf([&] { memo().AddMemo(fresh, error); }), 406);
}

TEST_F(MemoLogicTest, DeleteMemosTakesAllOrThoseBeforeTheDate) {
  std::vector<DWORD> ids;
  for (int day = 1; day <= 3; ++day) {
    Run(aoki_, LocalTime(2024, 5, day, 10));
    ids.push_back(Write(baba_));
  }
  Run(chiba_);
  // This memo dates from May 1, before the limit used below, so it is the recipient and not the
  // date that spares it.
  DWORD other = Write(chiba_);  // received by someone else: stays
  Run(baba_);
  // The limit itself is excluded: the memo of May 1 goes, while the one of May 2, 10:00 stays.
  memo().DeleteMemos(Date(2024, 5, 2));
  Run(baba_);
  EXPECT_EQ(ToDoIds(), (IdList{ids[1], ids[2]}));
  // An empty date sets no limit, so the remaining received memos go, from the writer's sent list
  // as well.
  memo().DeleteMemos(CQDate());
  Run(baba_);
  EXPECT_EQ(ToDoIds(), IdList{});
  Run(aoki_);
  EXPECT_EQ(SentIds(), IdList{});
  Run(chiba_);
  EXPECT_EQ(ToDoIds(), IdList{other});
}

TEST_F(MemoLogicTest, DoneAndSentPagesShowTheNewestFirst) {
  std::vector<DWORD> ids;  // oldest first
  for (int i = 0; i < 25; ++i) {
    // One run per minute, from 8:00 to 8:24, gives each memo its own creation time and so a
    // definite order.
    Run(aoki_, LocalTime(2024, 5, 1, 8, i));
    ids.push_back(Write(baba_));
  }
  Run(baba_);
  for (DWORD id : ids) memo().SetDone(id);
  Run(baba_);
  IdList newest(ids.rbegin(), ids.rend());
  DWORD prev = 1, next = 1;
  EXPECT_EQ(PageIds(0, 20, 0, 0, &prev, &next),
            IdList(newest.begin(), newest.begin() + 20));
  EXPECT_EQ(prev, 0u);
  // `next` is the first id of the following page: 20 of the 25 memos are shown, so it is
  // newest[20], and using it as the anchor yields that memo and the four after it.
  EXPECT_EQ(next, newest[20]);
  EXPECT_EQ(PageIds(0, 20, next, 0, &prev, &next),
            IdList(newest.begin() + 20, newest.end()));
  // `prev` is the last id of the page before, and a backward page ends with its anchor, so
  // newest[19] brings back newest[0] to newest[19].
  EXPECT_EQ(prev, newest[19]);
  EXPECT_EQ(next, 0u);
  // Backward: the page that ends at the anchor.
  EXPECT_EQ(PageIds(0, 20, newest[19], 1, &prev, &next),
            IdList(newest.begin(), newest.begin() + 20));
  EXPECT_EQ(next, newest[20]);
  Run(aoki_);
  EXPECT_EQ(SentIds(3), IdList(newest.begin(), newest.begin() + 3));
}

TEST_F(MemoLogicTest, ForwardingModeIsKeptPerUserAndMailOffSendsNothing) {
  // User id 0 stands for the logged-in user: in Baba's run below it gives Baba's 0, while Aoki's
  // id still gives 2.
  EXPECT_EQ(memo().GetForward(0), 0);
  memo().SetForward(2);
  Run(baba_);
  EXPECT_EQ(memo().GetForward(aoki_), 2);
  EXPECT_EQ(memo().GetForward(0), 0);
  // The old content shows that the call clears its output even when there is no address to return.
  CQString addresses("stale");
  EXPECT_EQ(memo().GetForwardAddresses(aoki_, addresses), 0);
  EXPECT_TRUE(addresses.IsEmpty());
}

TEST_F(MemoLogicTest, ForwardTexts) {
  DWORD call = Write(baba_, "Tanaka", "About the site", 0, 1, "03-1111");
  DWORD plain = Write(baba_, "Tanaka", "About the site", 0, 0, "");
  DWORD note = Write(baba_, "Tanaka", "Buy paper", 1, 1, "03-1111");
  std::string called(kMemoCalledText);
  std::string back(kMemoCallBackText);
  struct Case {
    DWORD id;
    std::string body;
  };
  // Callback 0 drops both the call-back line and the number. With etc 1 the body is the message
  // alone, although callback and tel are set.
  for (const Case& c : {Case{call, "Tanaka" + called + "\r\n" + back +
                                       "\r\n03-1111\r\nAbout the site"},
                        Case{plain, "Tanaka" + called + "\r\nAbout the site"},
                        Case{note, "Buy paper"}}) {
    CQString body;
    memo().GetForwardBody(memo().FindMemoById(c.id, 0), body);
    EXPECT_EQ(std::string(body.GetString()), c.body) << c.id;
  }
  CQString subject;
  memo().GetForwardSubject(subject);
  EXPECT_EQ(
      std::string(subject.GetString()),
      std::string(kMemoMailTitle) + " (" + users().GetUserName(aoki_, 0) + ")");
}

TEST(MemoStoreTest, MissingDatabaseIsError401) {
  tovi_test::ScratchDir dir;
  // Only the user database is set up, so the memo calls below run on a system with a valid login
  // but no memo store.
  std::filesystem::create_directories(dir.Path("db/user"));
  MemoSystem system(dir.path());
  system.users().CreateDatabase("user", "user", 1, kLogicUnitSize);
  system.users().SetLoginUserID(1);
  CQMemoData data;
  data.uid = 1;
  CQException error;
  EXPECT_EQ(ErrorOf([&] { system.memo().AddMemo(data, error); }), 401);
  EXPECT_EQ(ErrorOf([&] { system.memo().GetToDoCount(); }), 401);
  // The lookup reports a missing database as "not found", unlike the calls above, which raise 401.
  EXPECT_EQ(system.memo().FindMemoById(5, 0), nullptr);
  system.CloseAllDatabases();
}

}  // namespace
}  // namespace memo_test
