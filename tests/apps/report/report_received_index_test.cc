// The received index against the reports themselves: the five-day
// overview and the month calendars read from the index show, for every
// viewer and read right, exactly what they show read from the reports; the
// index follows writing, changing, commenting and deleting; a store without
// it works, and the map repairs build it.
#include "apps/report/report_received_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/btree_interfaces.h"
#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

class ReportReceivedIndexTest : public ReportPageTest {
 protected:
  // A report of `author` on that day of May 2024 to the recipients.
  DWORD WriteOn(DWORD author, int day, const std::vector<DWORD>& to) {
    return WriteReportOn(author, Date(2024, 5, day), to);
  }
  void Comment(DWORD viewer, DWORD rid, const char* text) {
    users().SetLoginUserID(viewer);
    reports().SetComment(rid, text);
    Run(viewer);
  }
  void AddRecipient(DWORD actor, DWORD rid, DWORD uid) {
    users().SetLoginUserID(actor);
    std::unique_ptr<CQReportData> data = Stored(rid);
    auto* recipient = new CQReportRecipientData();
    recipient->UID = uid;
    data->Recipients.AddTail(recipient);
    CQDWordArray added;
    reports().ModifyReport(*data, CQDWordArray(), added);
    Run(actor);
  }
  void Read(DWORD viewer, DWORD rid) {
    users().SetLoginUserID(viewer);
    reports().MarkRead(rid);
    Run(viewer);
  }

  // The store of the table: Aoki (Chiba's staff, Doi's group) writes to
  // Baba, to nobody, to Baba and later Eto; Baba writes to Aoki; Doi
  // writes to Eto and deletes it; comments are set and cleared, reports
  // read and then changed.
  void Seed() {
    DWORD to_baba = WriteOn(aoki_, 6, {baba_});
    WriteOn(aoki_, 7, {});
    DWORD widened = WriteOn(aoki_, 8, {baba_});
    DWORD from_baba = WriteOn(baba_, 8, {aoki_});
    DWORD gone = WriteOn(doi_, 9, {eto_});
    WriteOn(doi_, 10, {aoki_, eto_});
    Comment(baba_, to_baba, "seen");
    Comment(aoki_, from_baba, "ok");
    Comment(aoki_, from_baba, "");
    Read(baba_, widened);
    Read(baba_, to_baba);
    AddRecipient(aoki_, widened, eto_);
    Read(eto_, gone);
    users().SetLoginUserID(doi_);
    reports().DeleteReport(gone);
    Run(doi_);
    WriteOn(eto_, 10, {});
  }

  // Every overview and calendar page, for each viewer, read right and
  // "read once" setting, in one text.
  std::string Pages() {
    std::string all;
    for (int access : {0, 1, 1 | 2, 1 | 4}) {
      reports().SetAccess(access, 1);
      for (int once : {0, 1}) {
        for (DWORD viewer : {aoki_, baba_, chiba_, doi_, eto_}) {
          users().SetReportView(viewer, 0, CQDWordArray(), once);
          Run(viewer);
          all += Get("year=2024&month=5&day=10", viewer, "ViewPresentation")
                     .output;
          for (DWORD uid : {aoki_, baba_, doi_}) {
            all += Get("uid=" + Id(uid) + "&year=2024&month=5", viewer,
                       "ViewUserMonth")
                       .output;
          }
          all += "\n";
        }
      }
    }
    reports().SetAccess(0, 1);
    Run(aoki_);
    return all;
  }

  static CQValue Stale() {
    CQValue value;
    value.SetDWord(7);
    return value;
  }
  // The index's entries; -1 without the index.
  int Entries() {
    CQIFTable* table = CQReportReceivedIndex(reports()).Open(0);
    return table != nullptr ? table->GetCount() : -1;
  }
  // Removes the index's root link, as in a store made before it.
  void DropIndex() {
    DropReportLink("Received");
    ASSERT_EQ(Entries(), -1);
  }
};

// Six live reports with six recipients between them.
constexpr int kSeededEntries = 6 + 6;

TEST_F(ReportReceivedIndexTest, PagesFromTheIndexEqualPagesFromTheReports) {
  Seed();
  ASSERT_EQ(Entries(), kSeededEntries);
  std::string indexed = Pages();
  // Sanity of the table: closed cells, comments and unread marks occur.
  for (const char* mark :
       {"closed:'true'", "comment:'true'", "update:'true'"}) {
    EXPECT_NE(indexed.find(mark), std::string::npos) << mark;
  }
  DropIndex();
  EXPECT_EQ(Pages(), indexed);

  // A report written now is the only one the index knows.
  WriteOn(chiba_, 10, {aoki_});
  EXPECT_EQ(Entries(), 2);
  std::string partial = Pages();
  // The map repair enters every report.
  EXPECT_EQ(reports().FixReportMap(nullptr, 0), 1);
  Run(aoki_);
  EXPECT_EQ(Entries(), kSeededEntries + 2);
  EXPECT_EQ(Pages(), partial);
  DropIndex();
  EXPECT_EQ(Pages(), partial);
}

// A report with more recipients before the viewer than the reader steps
// over: the viewer's entry is looked up by key, and the cells still match
// the reports for a recipient with a comment, one without, and a viewer
// who received nothing.
TEST_F(ReportReceivedIndexTest, ManyRecipientsReadAsFromTheReports) {
  std::vector<DWORD> to = {baba_, chiba_, doi_, eto_};
  for (int i = 0; i < 10; ++i) {
    to.push_back(AddUser(("Extra" + std::to_string(i)).c_str()));
  }
  const DWORD last = to.back();
  const DWORD outsider = AddUser("Outsider");
  Run(aoki_);
  const DWORD rid = WriteOn(aoki_, 9, to);
  WriteOn(aoki_, 10, std::vector<DWORD>(to.begin(), to.end() - 1));
  Comment(last, rid, "seen");
  auto pages = [&] {
    std::string all;
    for (int access : {0, 1}) {
      reports().SetAccess(access, 1);
      for (DWORD viewer : {last, to[to.size() - 2], outsider}) {
        users().SetReportView(viewer, 0, CQDWordArray(), 0);
        Run(viewer);
        all +=
            Get("year=2024&month=5&day=10", viewer, "ViewPresentation").output;
        all += Get("uid=" + Id(aoki_) + "&year=2024&month=5", viewer,
                   "ViewUserMonth")
                   .output;
      }
    }
    reports().SetAccess(0, 1);
    Run(aoki_);
    return all;
  };
  std::string indexed = pages();
  for (const char* mark : {"closed:'true'", "comment:'true'"}) {
    EXPECT_NE(indexed.find(mark), std::string::npos) << mark;
  }
  DropIndex();
  EXPECT_EQ(pages(), indexed);
}

TEST_F(ReportReceivedIndexTest, ResetRebuildsTheIndexFromTheReports) {
  Seed();
  std::string indexed = Pages();
  // A stale entry of a report that is no more.
  CQReportReceivedIndex(reports()).Open(1)->SetAt(
      CQReportReceivedIndex::Key(999999, 0), Stale());
  Run(aoki_);
  ASSERT_EQ(Entries(), kSeededEntries + 1);
  EXPECT_EQ(reports().ResetReportMap(nullptr), 1);
  Run(aoki_);
  EXPECT_EQ(Entries(), kSeededEntries);
  EXPECT_EQ(Pages(), indexed);
}

}  // namespace
}  // namespace report_page_test
