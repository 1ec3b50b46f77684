// The anniversary CSV import: records stored, skipped and refused with
// their record numbers, nothing kept of an import with errors, and the
// stored upload removed only after a clean import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app_csv.h"
#include "framework/cgi_arg.h"
#include "tests/apps/system/system_test_support.h"

namespace system_test {
namespace {

class ImportTest : public SiteTest {
 protected:
  // Imports `csv` as an uploaded file; the error code (0 for none).
  int Import(const std::string& csv) {
    CQFileData file;
    file.Set(reinterpret_cast<const BYTE*>(csv.data()),
             static_cast<int>(csv.size()), "a.csv", "text/csv");
    return ErrorOf([&] { site().ImportAnniversaryFile(&file); });
  }
  // "line:code:text" of every collected error.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    CQPtrList<CQCSVError>& errors = site().GetErrors();
    for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
      CQCSVError* error = errors.GetNext(pos);
      out.push_back(std::to_string(error->GetLine()) + ":" +
                    std::to_string(error->GetCode()) + ":" + error->GetText());
    }
    return out;
  }
  bool ImportFileExists() { return dir_.Exists("file/system/anniversary.csv"); }
};

TEST_F(ImportTest, CleanFileIsStoredAndRemoved) {
  EXPECT_EQ(Import("2024/1/1,New year\r\n,skipped\r\n\r\n2024/12/31,Eve\r\n"),
            0);
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(ImportFileExists());
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 1, 1), 0), "New year");
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 12, 31), 0), "Eve");
  Reopen();
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 12, 31), 0), "Eve");
}

TEST_F(ImportTest, FailingRecordsAreListedAndNothingIsKept) {
  site().PutAnniversary(Date(2024, 5, 5), "Kept");
  Reopen();
  EXPECT_EQ(Import("2024/4/1,Good\n"     // 1 stored in this run only
                   ",no date\n"          // 2 skipped
                   "2024/13/1,Month\n"   // 3 does not parse
                   "2024/4/2,\n"         // 4 no name
                   "2024/4/3\n"          // 5 no name field at all
                   "2024/5/5,Twice\n"    // 6 date taken
                   "2023/2/29,Leap\n"    // 7 does not parse
                   "2024/4/1,Again\n"),  // 8 taken by record 1
            1023);
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "3:1021:2024/13/1", "4:404:", "5:404:", "6:1022:",
                          "7:1021:2023/2/29", "8:1022:"}));
  // The run ends with the error: nothing is committed, the upload stays.
  Discard();
  EXPECT_EQ(site().GetAnniversaryName(Date(2024, 4, 1), 0), nullptr);
  EXPECT_STREQ(site().GetAnniversaryName(Date(2024, 5, 5), 0), "Kept");
  EXPECT_TRUE(ImportFileExists());
}

}  // namespace
}  // namespace system_test
