// The (date, writer) index against the writers' date maps: the five-day
// overview and the month calendars read with the complete index show, for
// every viewer and read right, exactly what they show without it; the index
// follows writing, date changes, deleting and restoring; a store without it
// (or without its mark) works, and the map repairs build it.
#include "apps/report/report_date_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/btree_interfaces.h"
#include "tests/apps/report/report_page_support.h"

namespace report_page_test {
namespace {

class ReportDateIndexTest : public ReportPageTest {
 protected:
  // A report of `author` on that day of May 2024 to the recipients.
  DWORD WriteOn(DWORD author, int day, const std::vector<DWORD>& to) {
    return WriteReportOn(author, Date(2024, 5, day), to);
  }
  void MoveTo(DWORD actor, DWORD rid, int day) {
    users().SetLoginUserID(actor);
    std::unique_ptr<CQReportData> data = Stored(rid);
    data->Date = Date(2024, 5, day);
    CQDWordArray added;
    reports().ModifyReport(*data, CQDWordArray(), added);
    Run(actor);
  }
  void Delete(DWORD actor, DWORD rid) {
    users().SetLoginUserID(actor);
    reports().DeleteReport(rid);
    Run(actor);
  }

  // Aoki writes to Baba (later moved to another day), to nobody (closed to
  // all but its readers) and a report moved onto a freed day; Baba writes
  // to Aoki; Doi writes to Eto and deletes it, then writes that day again;
  // Eto writes to nobody.
  void Seed() {
    DWORD moved = WriteOn(aoki_, 6, {baba_});
    WriteOn(aoki_, 7, {});
    DWORD onto_freed = WriteOn(aoki_, 9, {baba_});
    WriteOn(baba_, 8, {aoki_});
    DWORD gone = WriteOn(doi_, 9, {eto_});
    WriteOn(eto_, 10, {});
    MoveTo(aoki_, moved, 10);
    MoveTo(aoki_, onto_freed, 6);
    Delete(doi_, gone);
    WriteOn(doi_, 8, {aoki_, eto_});
  }

  // Every overview and calendar page, for each viewer and read right, in
  // one text.
  std::string Pages() {
    std::string all;
    for (int access : {0, 1, 1 | 2}) {
      reports().SetAccess(access, 1);
      for (DWORD viewer : {aoki_, baba_, chiba_, doi_, eto_}) {
        Run(viewer);
        all +=
            Get("year=2024&month=5&day=10", viewer, "ViewPresentation").output;
        for (DWORD uid : {aoki_, baba_, doi_, eto_}) {
          all += Get("uid=" + Id(uid) + "&year=2024&month=5", viewer,
                     "ViewUserMonth")
                     .output;
        }
        all += "\n";
      }
    }
    reports().SetAccess(0, 1);
    Run(aoki_);
    return all;
  }

  // The index as stored, or null.
  CQIFTable* Table(int writable) {
    CQObject* root =
        reports().OpenDatabase("report", "report", writable, 0, kLogicUnitSize);
    CQObject* table = reports().GetLinked(root, "DateIndex", -1);
    return table != nullptr ? reports().ToTable(table) : nullptr;
  }
  // The index's entries, mark included; -1 without the index.
  int Entries() {
    CQIFTable* table = Table(0);
    return table != nullptr ? table->GetCount() : -1;
  }
  int IsComplete() {
    return CQReportDateIndex(reports()).OpenComplete() != nullptr;
  }
  // Removes the index's root link, as in a store made before it.
  void DropIndex() {
    DropReportLink("DateIndex");
    ASSERT_EQ(Entries(), -1);
  }
};

// Six live reports and the mark.
constexpr int kSeededEntries = 6 + 1;

TEST_F(ReportDateIndexTest, PagesWithTheIndexEqualPagesWithoutIt) {
  Seed();
  ASSERT_EQ(Entries(), kSeededEntries);
  ASSERT_TRUE(IsComplete());
  std::string indexed = Pages();
  // Sanity of the table: reports, closed cells and empty cells occur.
  for (const char* mark : {"closed:'true'", "rid:'0'"}) {
    EXPECT_NE(indexed.find(mark), std::string::npos) << mark;
  }
  DropIndex();
  EXPECT_EQ(Pages(), indexed);

  // Without the index a write makes none (the store is not empty).
  WriteOn(chiba_, 10, {aoki_});
  EXPECT_EQ(Entries(), -1);
  std::string later = Pages();
  // The map repair fills the index and marks it complete.
  EXPECT_EQ(reports().FixReportMap(nullptr, 0), 1);
  Run(aoki_);
  EXPECT_EQ(Entries(), kSeededEntries + 1);
  EXPECT_TRUE(IsComplete());
  EXPECT_EQ(Pages(), later);
}

TEST_F(ReportDateIndexTest, AnIndexWithoutItsMarkIsNotReadUntilRepaired) {
  Seed();
  std::string indexed = Pages();
  // The mark gone and an entry lost, as in a rebuild cut short.
  CQIFTable* table = Table(1);
  ASSERT_TRUE(table->Remove(CQReportDateIndex::Key(Date(2024, 5, 10), eto_)));
  CQValue mark;
  mark.SetInt64(0);
  ASSERT_TRUE(table->Remove(mark));
  Run(aoki_);
  ASSERT_FALSE(IsComplete());
  EXPECT_EQ(Pages(), indexed);
  EXPECT_EQ(reports().FixReportMap(nullptr, 0), 1);
  Run(aoki_);
  EXPECT_TRUE(IsComplete());
  EXPECT_EQ(Entries(), kSeededEntries);
  EXPECT_EQ(Pages(), indexed);
}

TEST_F(ReportDateIndexTest, ResetRebuildsTheIndexFromTheReports) {
  Seed();
  std::string indexed = Pages();
  // A stale entry of a report that is no more.
  Table(1)->SetAt(CQReportDateIndex::Key(Date(2024, 5, 7), baba_),
                  DWordValue(999999));
  Run(aoki_);
  ASSERT_EQ(Entries(), kSeededEntries + 1);
  EXPECT_EQ(reports().ResetReportMap(nullptr), 1);
  Run(aoki_);
  EXPECT_EQ(Entries(), kSeededEntries);
  EXPECT_TRUE(IsComplete());
  EXPECT_EQ(Pages(), indexed);
}

}  // namespace
}  // namespace report_page_test
