// The product's record factory: which part of it answers each type id, and
// that every object it makes reports the id it was made for.
#include "product/tovi_db_object_creator.h"

#include <gtest/gtest.h>

#include <string>

#include "db/database.h"
#include "tests/temp_dir.h"

namespace {

// Notes which range factory a Create call went through.
class RoutingCreator : public CQToviDBObjectCreator {
 public:
  std::string route;
  CQObject* CreateScheduleObject(DWORD id, CQDatabase* db) override {
    route = "schedule";
    return CQToviDBObjectCreator::CreateScheduleObject(id, db);
  }
  CQObject* CreateMemoObject(DWORD id, CQDatabase* db) override {
    route = "memo";
    return CQToviDBObjectCreator::CreateMemoObject(id, db);
  }
  CQObject* CreateReportObject(DWORD id, CQDatabase* db) override {
    route = "report";
    return CQToviDBObjectCreator::CreateReportObject(id, db);
  }
  CQObject* CreateProjectObject(DWORD id, CQDatabase* db) override {
    route = "project";
    return CQToviDBObjectCreator::CreateProjectObject(id, db);
  }
};

class ToviDBObjectCreatorTest : public ::testing::Test {
 protected:
  // Makes the object for `id`; its class code, or 0 when none was made.
  DWORD Make(DWORD id) {
    creator_.route = "here";
    CQObject* object = creator_.Create(id, &database_);
    if (object == nullptr) return 0;
    DWORD code = object->GetIFDBData()->GetClassCode();
    delete object;
    return code;
  }

  TempDir dir_;
  RoutingCreator creator_;
  CQDatabase database_{dir_.path().c_str(), "f", &creator_};
};

TEST_F(ToviDBObjectCreatorTest, EachIdGoesToItsRangeAndReportsItself) {
  struct Case {
    DWORD id;
    const char* route;
    bool made;
  };
  const Case cases[] = {
      {2, "here", true},    // the engine's plain record
      {153, "here", true},  // a user record of the application factory
      {184, "here", true},
      {202, "here", true},
      {204, "here", true},
      {205, "here", false},  // 205-210 reach the application factory
      {210, "here", false},
      {211, "here", true},
      {215, "here", true},
      {299, "here", false},
      {300, "schedule", false},
      {301, "schedule", true},
      {309, "schedule",
       true},  // no link of this type is written, but it is made
      {314, "schedule", true},
      {315, "schedule", false},
      {349, "schedule", false},
      {350, "memo", false},
      {351, "memo", true},
      {356, "memo", true},
      {357, "memo", false},
      {449, "memo", false},
      {451, "report", true},
      {480, "report", true},
      {481, "report", true},
      {482, "report", true},
      {483, "report", true},
      {484, "report", false},
      {486, "report", true},
      {487, "report", false},
      {499, "report", false},
      {500, "project", false},
      {501, "project", true},
      {506, "project", true},
      {507, "project", false},
      {600, "project", false},
      {0xFFFFFFFF, "project", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DWORD code = Make(c.id);
    EXPECT_EQ(creator_.route, c.route);
    EXPECT_EQ(code, c.made ? c.id : 0);
  }
}

TEST_F(ToviDBObjectCreatorTest, EveryTableIdIsMade) {
  const DWORD ranges[][2] = {{202, 204}, {211, 215}, {301, 314}, {351, 356},
                             {451, 483}, {486, 486}, {501, 506}};
  for (const auto& range : ranges) {
    for (DWORD id = range[0]; id <= range[1]; ++id) {
      EXPECT_EQ(Make(id), id);
    }
  }
}

}  // namespace
