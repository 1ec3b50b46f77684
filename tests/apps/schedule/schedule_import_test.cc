// The schedule CSV import (records, a file with a heading, one bad record
// storing nothing, its own upload file), the purge of old entries, and the
// two repairs of the map and of a member's indexes.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/stdio_file.h"
#include "framework/cgi_arg.h"
#include "tests/apps/schedule/schedule_test_support.h"
#include "tests/mail/mail_test_util.h"

namespace schedule_test {
namespace {

using Ids = std::vector<DWORD>;

// Feeds schedule CSV data to the import, either as a whole uploaded file or as the fields of one
// record, and reads the stored entries back as short text lines. Two users with Japanese names are
// set up first, because records name their members instead of giving ids. A successful import is
// committed before it is checked, and a failed one discarded. The remaining cases store entries
// directly, then purge them up to a date or damage the indexes and have them rebuilt.
class ScheduleImportTest : public ScheduleTest {
 protected:
  ScheduleImportTest() {
    // The import keeps its upload under "schedule" in this directory, which is where ImportFiles()
    // looks.
    system_.SetFileDirectory(dir_.Path("file"));
    std::filesystem::create_directories(dir_.Path("file"));
    // The names are stored as Shift_JIS, the encoding in which Import() and Record() send them, so
    // that a member name in a record matches byte for byte.
    yamada_ = AddUser(Sjis("山田").GetString(), "yamada@example.com");
    suzuki_ = AddUser(Sjis("鈴木").GetString(), "suzuki@example.com");
    Commit();
  }

  // Imports `csv` (UTF-8, sent as Shift_JIS) as an upload; the error code.
  int Import(const std::string& csv, int first) {
    // The converted text is a local that outlasts the import call, so the buffer handed to the
    // file object stays valid throughout.
    CQString bytes = Sjis(csv.c_str());
    CQFileData file;
    file.Set(reinterpret_cast<const BYTE*>(bytes.GetString()),
             bytes.GetLength(), "s.csv", "text/csv");
    // `first` is the line of the first record: 2 skips a heading, 1 reads from the top.
    return ErrorOf([&] { logic().ImportSchedules(&file, first); });
  }
  // "record:code:text" of every collected error.
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    CQPtrList<CQCSVError>& errors = logic().GetErrors();
    for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
      CQCSVError* error = errors.GetNext(pos);
      out.push_back(std::to_string(error->GetLine()) + ":" +
                    std::to_string(error->GetCode()) + ":" +
                    Utf8(CQString(error->GetText())));
    }
    return out;
  }
  // The files left in the import directory.
  std::vector<std::string> ImportFiles() {
    std::vector<std::string> names;
    // The directory may not exist yet. With an error code the iterator then equals the end and the
    // result is empty, where the plain constructor would throw.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             dir_.Path("file/schedule"), ignored)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Subject and members of the member's entries of the May 2025 day.
  std::vector<std::string> DayOf(DWORD uid, int year, int month, int day) {
    CQDate date;
    date.Set(year, month, day);
    CQPtrList<CQScheduleData> list;
    // Both calls add to the same list, all-day entries first and timed ones after them, so the
    // result is in that order whatever the order in the file. Unset times print as -1.
    logic().GetDateSchedules(uid, date, list, 0, uid);
    logic().GetDaySchedules(uid, date, list, 0, uid);
    std::vector<std::string> out;
    for (CQPosition pos = list.GetHeadPosition(); pos != nullptr;) {
      CQScheduleData* data = list.GetNext(pos);
      std::ostringstream line;
      line << data->hour << ":" << data->minute << "-" << data->end_hour << ":"
           << data->end_minute << " " << Utf8(data->subject_prefix) << "|"
           << Utf8(data->subject) << "|" << Utf8(data->memo) << "|"
           << data->member_ids.GetCount() << (data->closed ? " private" : "")
           << " by " << data->cuid;
      out.push_back(line.str());
    }
    return out;
  }
  // Hands the fields straight to ImportRecord, past the upload and the CSV parsing, and turns the
  // error text back into UTF-8 for comparison.
  int Record(std::vector<std::string> fields, std::string* message) {
    CQStringList list;
    for (const std::string& field : fields) {
      list.AddTail(Sjis(field.c_str()).GetString());
    }
    CQString text;
    int code = logic().ImportRecord(list, text);
    *message = Utf8(text);
    return code;
  }

  DWORD yamada_ = 0, suzuki_ = 0;
};

TEST_F(ScheduleImportTest, FileWithAHeading) {
  // Besides a plain timed record the file has a blank line, which is skipped, and a record with
  // quoted line breaks in the memo and in the member list. Spaces around a member name are
  // dropped, an end date equal to the date is accepted, and the x in the last column makes the
  // entry private.
  EXPECT_EQ(Import("日付,開始,終了日,終了,分類,件名,メモ,メンバー,非公開\r\n"
                   "2025/1/10,9:00,,10:00,,定例会,,山田;鈴木,\r\n"
                   "\r\n"
                   "2025/1/10,,2025/1/10,,会議,\"棚卸\",\"二行の\r\nメモ\","
                   "\"山田\r\n 鈴木 \",x\r\n",
                   2),
            0)
      << g_Error.GetMessage().GetString();
  Commit();
  // The all-day entry comes first although it is the later record. Its "-1:-1--1:-1" is an unset
  // start, a dash and an unset end.
  EXPECT_EQ(DayOf(yamada_, 2025, 1, 10),
            (std::vector<std::string>{"-1:-1--1:-1 会議|棚卸|二行の\r\nメモ|2 "
                                      "private by 0",
                                      "9:0-10:0 |定例会||2 by 0"}));
  EXPECT_EQ(DayOf(suzuki_, 2025, 1, 10).size(), 2u);
  // Nobody is logged in, which is why both entries read "by 0".
  EXPECT_EQ(logic().GetLoginUserID(), 0u);
  EXPECT_TRUE(ImportFiles().empty());
}

TEST_F(ScheduleImportTest, OneBadRecordStoresNothing) {
  // Another import's file in the same directory is left alone.
  std::filesystem::create_directories(dir_.Path("file/schedule"));
  std::ofstream(dir_.Path("file/schedule/schedule.csv")) << "other";
  // The records for the 10th and 12th are good; the one for the 11th names a user who does not
  // exist.
  EXPECT_EQ(Import("date,time,end date,end,prefix,subject,memo,members,closed\n"
                   "2025/1/10,9:00,,10:00,,A,,山田,\n"
                   "2025/1/11,9:00,,10:00,,B,,田中,\n"
                   "2025/1/12,9:00,,10:00,,C,,鈴木,\n",
                   2),
            kErrScheduleCsv);
  EXPECT_EQ(Errors(), std::vector<std::string>{"3:306:田中"});
  Discard();
  // The good records before and after the bad one must be missing too, for Yamada and, on the
  // 12th, for Suzuki.
  for (int day : {10, 12}) EXPECT_TRUE(DayOf(yamada_, 2025, 1, day).empty());
  EXPECT_TRUE(DayOf(suzuki_, 2025, 1, 12).empty());
  EXPECT_EQ(ImportFiles(), std::vector<std::string>{"schedule.csv"});
  // Without a heading the first line is a record like any.
  EXPECT_EQ(Import("2025/1/10,9:00,,10:00,,A,,山田,\n", 1), 0);
  Commit();
  EXPECT_EQ(DayOf(yamada_, 2025, 1, 10).size(), 1u);
  EXPECT_EQ(ImportFiles(), std::vector<std::string>{"schedule.csv"});
}

TEST_F(ScheduleImportTest, Records) {
  // The fields are date, start, end date, end time, prefix, subject, memo, members and the private
  // mark. The message is the offending field or name, or empty where no single text is to blame. A
  // record without any text succeeds, but one with content needs all nine fields. Members are
  // split at semicolons and line breaks and then trimmed, so "山田; 山田" counts as the same name
  // twice and " ; " as no member.
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    int code;
    const char* message;
  } cases[] = {
      {"timed entry",
       {"2025/1/10", "9:00", "", "10:00", "", "定例会", "", "山田;鈴木", ""},
       0,
       ""},
      {"names on lines",
       {"2025/1/10", "", "", "", "", "x", "", "山田\r\n鈴木\n", ""},
       0,
       ""},
      {"blank line", {""}, 0, ""},
      {"no text at all", {"", "", "", "", "", "", "", "", ""}, 0, ""},
      {"several days",
       {"2025/1/10", "9:00", "2025/1/11", "10:00", "", "x", "", "山田", ""},
       kErrBadValue,
       "2025/1/11"},
      {"bad date",
       {"2025/13/1", "", "", "", "", "x", "", "山田", ""},
       kErrBadDate,
       "2025/13/1"},
      {"bad time",
       {"2025/1/10", "25:00", "", "", "", "x", "", "山田", ""},
       kErrBadTime,
       "25:00"},
      {"bad end date",
       {"2025/1/10", "", "10", "", "", "x", "", "山田", ""},
       kErrBadDate,
       "10"},
      {"end date before the date",
       {"2025/1/10", "", "2025/1/9", "", "", "x", "", "山田", ""},
       kErrBadValue,
       "2025/1/9"},
      {"end time without start",
       {"2025/1/10", "", "", "10:00", "", "x", "", "山田", ""},
       kErrBadValue,
       "10:00"},
      {"bad end time",
       {"2025/1/10", "9:00", "", "10:75", "", "x", "", "山田", ""},
       kErrBadTime,
       "10:75"},
      {"end before start",
       {"2025/1/10", "9:00", "", "8:59", "", "x", "", "山田", ""},
       kErrBadValue,
       "8:59"},
      {"unknown name",
       {"2025/1/10", "", "", "", "", "x", "", "山田;田中", ""},
       kErrUserMissing,
       "田中"},
      {"name twice",
       {"2025/1/10", "", "", "", "", "x", "", "山田; 山田", ""},
       kErrScheduleMembers,
       "山田"},
      {"no member",
       {"2025/1/10", "", "", "", "", "x", "", " ; ", ""},
       kErrScheduleMembers,
       ""},
      {"eight fields",
       {"2025/1/10", "", "", "", "", "x", "", "山田"},
       kErrArgMissing,
       ""},
      {"memo too long",
       {"2025/1/10", "", "", "", "", "x", std::string(4097, 'm'), "山田", ""},
       kErrTextTooLong,
       ""},
  };
  for (const Case& c : cases) {
    std::string message;
    // Good records are neither committed nor looked up here; only the code and message matter.
    EXPECT_EQ(Record(c.fields, &message), c.code) << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
}

TEST_F(ScheduleImportTest, PurgeUpToADate) {
  CQScheduleData series;
  Fill(series, 1, 9, 0, 10, 0, {ann_});
  series.repeat = 1;
  // Four daily occurrences, December 30 to January 2, so that the limit of December 31 cuts the
  // series in the middle.
  series.repeat_begin.Set(2024, 12, 30);
  series.repeat_end.Set(2025, 1, 2);
  logic().AddRepeatSchedule(series, 0, nullptr);
  Ids occurrences;
  for (int day : {30, 31}) {
    // The ids of the occurrences are looked up in Ann's index by their 9:00 start. The key is
    // built by hand because TimeKey() gives times in May 2024.
    occurrences.push_back(IndexIds(ann_, "TimeIndex", [&] {
      CQDateTime when;
      when.Set(2024, 12, day);
      when.hour = 9;
      when.minute = 0;
      when.second = 0;
      CQValue key;
      key.SetDateTime(when);
      return key;
    }())[0]);
  }
  CQScheduleData later;
  Fill(later, 1, -1, -1, -1, -1, {bob_});
  later.date.Set(2025, 1, 5);
  DWORD kept = logic().AddSchedule(later, 0, nullptr);
  DWORD dateless = Add(3, -1, -1, -1, -1, {bob_});
  // An entry without a date cannot be compared with the limit; the purge is expected to remove it
  // as well.
  logic().DeleteProperty(logic().FindScheduleById(dateless, 1), "Date");
  Commit();

  // Without administrator rights the purge is refused; the same limit is used again below once the
  // flag is set.
  EXPECT_EQ(ErrorOf([&] {
              CQDate date;
              date.Set(2024, 12, 31);
              logic().DeleteAll(date);
            }),
            kErrAdminPassword);
  Discard();
  system_.admin = 1;
  CQDate date;
  // The limit is inclusive: the occurrence of December 31 goes, that of January 1 stays.
  date.Set(2024, 12, 31);
  logic().DeleteAll(date);
  Commit();
  for (DWORD id : occurrences) {
    EXPECT_EQ(logic().FindScheduleById(id, 0), nullptr);
  }
  EXPECT_EQ(logic().FindScheduleById(dateless, 0), nullptr);
  EXPECT_NE(logic().FindScheduleById(kept, 0), nullptr);
  // The 2025 occurrences stay as a shorter series.
  CQDateTime jan1;
  jan1.Set(2025, 1, 1);
  jan1.hour = 9;
  jan1.minute = 0;
  jan1.second = 0;
  CQValue key;
  key.SetDateTime(jan1);
  Ids first = IndexIds(ann_, "TimeIndex", key);
  ASSERT_EQ(first.size(), 1u);
  CQObject* entry = logic().FindScheduleById(first[0], 0);
  // January 1 is now the head of the series, so its link back to the deleted December 31 must be
  // gone while the one to January 2 remains.
  EXPECT_EQ(logic().GetDWordProperty(entry, "PrevID", 0), 0u);
  EXPECT_NE(logic().GetDWordProperty(entry, "NextID", 0), 0u);

  CQDate none;  // every part -1: no limit
  logic().DeleteAll(none);
  Commit();
  EXPECT_EQ(logic().ToMap(logic().GetSchedules(0))->GetCount(), 0);
}

TEST_F(ScheduleImportTest, Repairs) {
  DWORD timed = Add(3, 9, 0, 10, 0, {ann_});
  DWORD all_day = Add(4, -1, -1, -1, -1, {ann_, bob_});
  Commit();
  std::string path = dir_.Path("fix.txt");
  // Runs the map repair and returns its report. The file is closed before it is read, so that
  // buffered output is on disk, and read as binary to keep the \r\n line ends.
  auto fix_map = [&] {
    CQStdioFile file;
    EXPECT_TRUE(file.Open(path.c_str(), CQFile::modeWrite | CQFile::modeCreate |
                                            CQFile::shareExclusive));
    EXPECT_TRUE(logic().FixScheduleMap(&file));
    file.Close();
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(fix_map(), "");  // an intact database
  Commit();
  CQIFDBMap* map = logic().ToDBMap(logic().GetSchedules(1));
  // Only the pairs in the root map are removed. The entries and the members' indexes are left as
  // they are, so the repair has something to restore from.
  ASSERT_NE(map->RemoveEntry(TimeKey(3, 9, 0), timed), nullptr);
  ASSERT_NE(map->RemoveEntry(TimeKey(4, 0, 0), all_day), nullptr);
  Commit();
  EXPECT_TRUE(RootIds(TimeKey(3, 9, 0)).empty());
  // The report has one line per restored pair, with the date, the time if the entry has one, and
  // the id. The all-day entry shows no time although its key is 0:00.
  EXPECT_EQ(fix_map(), "2024/5/3 9:00, " + std::to_string(timed) +
                           "\r\n2024/5/4, " + std::to_string(all_day) + "\r\n");
  Commit();
  EXPECT_EQ(RootIds(TimeKey(3, 9, 0)), Ids{timed});
  EXPECT_EQ(RootIds(TimeKey(4, 0, 0)), Ids{all_day});

  // Ann's indexes lose their pairs; the rebuild brings them back and
  // leaves Bob's alone.
  CQObject* member = logic().GetScheduleMember(ann_, 1);
  // Both of Ann's indexes are emptied, so the rebuild must bring the timed entry back to one and
  // the all-day entry to the other.
  logic().ToMap(logic().GetMemberTimeIndex(member))->RemoveAll();
  logic().ToMap(logic().GetMemberDateIndex(member))->RemoveAll();
  Commit();
  EXPECT_TRUE(IndexIds(ann_, "TimeIndex", TimeKey(3, 9, 0)).empty());
  EXPECT_TRUE(logic().FixScheduleRelation(ann_));
  Commit();
  EXPECT_EQ(IndexIds(ann_, "TimeIndex", TimeKey(3, 9, 0)), Ids{timed});
  EXPECT_EQ(IndexIds(ann_, "DateIndex", DayKey(4)), Ids{all_day});
  // Bob shares the all-day entry; his index must still hold it once, not twice, after Ann's
  // rebuild.
  EXPECT_EQ(IndexIds(bob_, "DateIndex", DayKey(4)), Ids{all_day});
}

}  // namespace
}  // namespace schedule_test
