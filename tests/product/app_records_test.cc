// The application record classes: every type id made by the product's
// record factory (the applications' record classes first, then the
// engine), stored, and read back as the same class by another process;
// and the behaviour they take from their base kinds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/memo/memo_records.h"
#include "apps/project/project_records.h"
#include "apps/report/report_records.h"
#include "apps/schedule/schedule_records.h"
#include "apps/system/system_records.h"
#include "common/tovi_user_records.h"
#include "product/tovi_db_object_creator.h"
#include "tests/db/btree_db_support.h"

namespace {

using btree_test::BackReferences;
using btree_test::IdOf;
using btree_test::Store;

// Each application's "create by type id" function.
using RecordFunction = CQObject* (*)(DWORD type_id, CQDatabase* database);
const RecordFunction kRecordFunctions[] = {
    CreateToviUserRecord, CreateSystemRecord, CreateScheduleRecord,
    CreateMemoRecord,     CreateReportRecord, CreateProjectRecord};

const DWORD kTypeIds[] = {
    202, 203, 204, 211, 212, 213, 214, 215, 301, 302, 303, 304, 305, 306,
    307, 308, 309, 310, 311, 312, 313, 314, 351, 352, 353, 354, 355, 356,
    451, 452, 453, 454, 455, 456, 457, 458, 459, 460, 461, 462, 463, 464,
    465, 466, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477, 478,
    479, 480, 481, 482, 483, 486, 501, 502, 503, 504, 505, 506};

// The base kind a record class must show: 0 record, 1 list, 2 value
// array, 3 map, 4 table, 5 index.
int KindOf(CQObject* object) {
  if (object->GetIFMap() != nullptr) return 3;
  if (object->GetIFTable() != nullptr) return 4;
  if (object->GetIFIndex() != nullptr) return 5;
  if (object->GetIFDBList() != nullptr) return 1;
  if (object->GetIFValues() != nullptr) return 2;
  return object->GetIFObject() != nullptr ? 0 : -1;
}

int ExpectedKind(DWORD type_id) {
  switch (type_id) {
    case 212:
    case 302:
    case 355:
    case 455:
    case 457:
    case 459:
    case 469:
      return 1;
    case 203:
    case 306:
    case 312:
    case 452:
    case 473:
      return 2;
    case 204:
    case 214:
    case 304:
    case 307:
    case 309:
    case 310:
    case 311:
    case 313:
    case 351:
    case 353:
    case 356:
    case 453:
    case 461:
    case 463:
    case 464:
    case 465:
    case 467:
    case 478:
    case 479:
    case 480:
    case 502:
    case 504:
      return 3;
    case 468:
    case 472:
    case 475:
    case 476:
    case 481:
    case 482:
    case 486:
      return 4;
    case 483:
      return 5;
    default:
      return 0;
  }
}

std::string LinkName(DWORD type_id) { return "T" + std::to_string(type_id); }

TEST(AppRecordsTest, EveryTypeIdIsMadeByTheChainAndReadBackElsewhere) {
  CQToviDBObjectCreator creator;
  Store store(&creator);
  for (DWORD id : kTypeIds) {
    CQObject* object = store.NewLinked(LinkName(id).c_str(), id);
    ASSERT_NE(object, nullptr) << id;
    EXPECT_EQ(object->GetIFDBData()->GetClassCode(), id);
    EXPECT_EQ(KindOf(object), ExpectedKind(id)) << id;
  }
  // An id between the tables names no class of any application.
  for (DWORD id : {205u, 210u, 300u, 315u, 357u, 449u, 489u, 507u, 600u}) {
    for (RecordFunction create : kRecordFunctions) {
      EXPECT_EQ(create(id, store.db()), nullptr) << id;
    }
  }
  store.Close();

  // Another process opens the files and finds every record as its class.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CQToviDBObjectCreator reader_creator;
    CQDatabase db(store.dir().c_str(), "t", &reader_creator);
    int failures = 0;
    if (db.Open(1) != 1) _exit(100);
    CQIFObject* root = db.GetRootObject()->GetIFObject();
    for (DWORD id : kTypeIds) {
      CQObject* object = root->GetObject(LinkName(id).c_str());
      if (object == nullptr || object->GetIFDBData()->GetClassCode() != id ||
          KindOf(object) != ExpectedKind(id)) {
        ++failures;
      }
    }
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "records not read back as their class";
}

TEST(AppRecordsTest, RecordClassesKeepTheirBaseBehaviour) {
  CQToviDBObjectCreator creator;
  Store store(&creator);
  CQDatabase* db = store.db();
  CQIFDBMap* reports =
      store.NewLinked("Reports", kReportDateMapType)->GetIFDBMap();
  CQIFDBMap* by_date =
      store.NewLinked("ByDate", kReportUniqueRelationDateMapType)->GetIFDBMap();
  CQIFDBMap* by_update =
      store.NewLinked("ByUpdate", kReportUniqueRelationDWORDMapType)
          ->GetIFDBMap();
  CQDate day;
  day.Set(2024, 4, 1);
  CQValue date;
  date.SetDate(day);
  CQObject* first = db->NewObject(kReportObjectType);
  CQObject* second = db->NewObject(kReportObjectType);
  // The owning date map holds several reports of one day; the user's
  // unique relation date map refuses the second.
  EXPECT_EQ(reports->Add(date, first), 1);
  EXPECT_EQ(reports->Add(date, second), 1);
  EXPECT_EQ(by_date->Add(date, first), 1);
  EXPECT_EQ(by_date->Add(date, second), 0);
  EXPECT_EQ(by_update->Add(btree_test::DWord(7), first), 1);
  EXPECT_EQ(btree_test::ErrorOf([&] { by_update->Add(date, second); }), 16);
  store.Reopen();

  // Deleting the report from its owning map takes it out of the relation
  // maps that index it.
  DWORD first_id = IdOf(store.Linked("ByDate")->GetIFMap()->Find(date));
  reports = store.Linked("Reports")->GetIFDBMap();
  ASSERT_EQ(reports->DeleteEntry(date, first_id), 1);
  store.Reopen();
  EXPECT_EQ(store.db()->GetObject(first_id), nullptr);
  EXPECT_EQ(store.Linked("ByDate")->GetIFMap()->GetCount(), 0);
  EXPECT_EQ(store.Linked("ByUpdate")->GetIFMap()->GetCount(), 0);
  EXPECT_EQ(store.Linked("Reports")->GetIFMap()->GetCount(), 1);
}

}  // namespace
