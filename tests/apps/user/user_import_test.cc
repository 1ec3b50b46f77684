// The user CSV import: record rules, groups made on the way, superiors of
// earlier records, password digests, the error list, the stored upload,
// and the all-or-nothing end of a run whose import failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/exception.h"
#include "base/password_hash.h"
#include "base/string_list.h"
#include "framework/cgi_arg.h"
#include "tests/apps/user/user_test_support.h"

namespace {

using user_test::ToVector;
using user_test::UserLogicTest;

class UserImportTest : public UserLogicTest {
 protected:
  UserImportTest() { system_.SetFileDirectory(dir_.Path("file")); }

  // Uploads `csv` as a browser would send it and imports it; the code of
  // the raised error, 0 when none. The upload's bytes live as long as the
  // fixture, as a request body lives for the run.
  int Import(const std::string& csv) {
    body_ = csv;
    CQFileData upload;
    upload.Set(reinterpret_cast<const BYTE*>(body_.data()),
               static_cast<int>(body_.size()), "users.csv", "text/csv");
    return ErrorOf([&] { logic_.ImportUserFile(&upload); });
  }
  // ImportRecord of one record given as its fields.
  int ImportFields(const std::vector<std::string>& fields,
                   std::string* message = nullptr) {
    CQStringList list;
    for (const std::string& field : fields) list.AddTail(field.c_str());
    CQString text;
    int code = logic_.ImportRecord(list, text);
    if (message != nullptr) *message = text.GetString();
    return code;
  }
  // "record code" of every entry of the error list, with " message" when
  // the entry has one.
  std::vector<std::string> Errors() {
    std::vector<std::string> list;
    CQPtrList<CQCSVError>& errors = logic_.GetErrors();
    for (CQPosition pos = errors.GetHeadPosition(); pos != nullptr;) {
      CQCSVError* error = errors.GetNext(pos);
      std::string entry = std::to_string(error->GetLine()) + " " +
                          std::to_string(error->GetCode());
      if (*error->GetText() != '\0')
        entry += std::string(" ") + error->GetText();
      list.push_back(entry);
    }
    return list;
  }
  DWORD UserNamed(const char* name) {
    CQObject* user = logic_.FindUserByName(name, 0);
    return user != nullptr ? logic_.GetObjectID(user) : 0;
  }
  DWORD GroupNamed(const char* name) {
    CQObject* group = logic_.FindGroupByName(name, 0);
    return group != nullptr ? logic_.GetObjectID(group) : 0;
  }
  std::vector<std::string> GroupNames() {
    CQDWordArray gids;
    logic_.GetGroupIDs(gids, 0);
    std::vector<std::string> names;
    for (DWORD gid : ToVector(gids)) {
      CQGroupData data;
      logic_.GetGroupData(gid, 0, data);
      names.push_back(data.name.GetString());
    }
    return names;
  }
  bool StoredFileExists() { return dir_.Exists("file/user/user.csv"); }

  std::string body_;
};

TEST_F(UserImportTest, RecordWithoutFieldsIsSkipped) {
  std::string message = "untouched";
  EXPECT_EQ(ImportFields({}, &message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(logic_.GetUserCount(0), 0);
}

TEST_F(UserImportTest, NamesAndAddressDecideWhetherARecordIsAUser) {
  const struct {
    std::vector<std::string> fields;
    int code;
    const char* name;  // of the user made, when the code is 0
  } cases[] = {
      {{"Yamada", "", "yamada@ex.jp", "", "", "", "", "pw"}, 0, "Yamada"},
      {{"", "Hanako", "hanako@ex.jp", "", "", "", "", "pw"}, 0, "Hanako"},
      {{"Sato", "Jiro", "sato@ex.jp", "", "", "", "", "pw"}, 0, "Sato Jiro"},
      // A user without a password could never log in.
      {{"Kato", "Ken", "ken@ex.jp"}, 404, nullptr},
      {{"Kato", "Ken", "ken@ex.jp", "", "", "", "", ""}, 404, nullptr},
      {{"Kato", "Ken"}, 404, nullptr},
      {{"Kato"}, 404, nullptr},
      {{"", "", "kato@ex.jp"}, 404, nullptr},
      {{"Kato", "Ken", ""}, 404, nullptr},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.fields));
    std::string message;
    EXPECT_EQ(ImportFields(c.fields, &message), c.code);
    if (c.code != 0) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(logic_.GetUserCount(0), made);
      continue;
    }
    ++made;
    CQObject* user = logic_.FindUserByEMail(c.fields[2].c_str(), 0);
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(logic_.GetRecordName(user), c.name);
  }
}

TEST_F(UserImportTest, CleanImportStoresEveryFieldCommitsAndRemovesTheFile) {
  ASSERT_EQ(Import("Yamada,Taro,taro@ex.jp,03-1111-2222,taro@mobile.jp,"
                   "090-1111-2222,\"first line\r\nsecond\",secret\r\n"
                   "Sato,Hanako,hanako@ex.jp,,,,,hpw\n"),
            0);
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(StoredFileExists());
  Commit();

  CQUserData taro = Read(UserNamed("Yamada Taro"));
  EXPECT_STREQ(taro.email.GetString(), "taro@ex.jp");
  EXPECT_STREQ(taro.tel.GetString(), "03-1111-2222");
  EXPECT_STREQ(taro.mobile_address.GetString(), "taro@mobile.jp");
  EXPECT_STREQ(taro.mobile_number.GetString(), "090-1111-2222");
  EXPECT_STREQ(taro.memo.GetString(), "first line\r\nsecond");
  EXPECT_EQ(CheckPassword("secret", taro.password.GetString()), kPasswordRight);
  EXPECT_EQ(taro.fgid, 0);
  EXPECT_EQ(taro.spuid, 0u);
  EXPECT_EQ(taro.group_ids.GetCount(), 0);
  DWORD hanako = UserNamed("Sato Hanako");
  EXPECT_EQ(logic_.Login(hanako, "hpw"), 1);
  EXPECT_TRUE(PersonalDatabaseExists(hanako));
}

TEST_F(UserImportTest, GroupFieldFindsTrimsSkipsAndCreates) {
  DWORD sales = AddGroup("Sales");
  Commit();
  // Existing name with spaces around, a new name, two empty pieces; the
  // main group is the one the same record creates. The next record finds
  // that new group in other letter case instead of making a second one.
  ASSERT_EQ(
      Import("Yamada,Taro,taro@ex.jp,,,,,pw,\" Sales , Design,, \",Design\r\n"
             "Sato,Jiro,jiro@ex.jp,,,,,pw,design ,Sales\r\n"),
      0);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Sales", "Design"}));
  DWORD design = GroupNamed("Design");
  DWORD taro = UserNamed("Yamada Taro");
  DWORD jiro = UserNamed("Sato Jiro");
  CQUserData data = Read(taro);
  EXPECT_EQ(ToVector(data.group_ids), (std::vector<DWORD>{sales, design}));
  EXPECT_EQ(data.fgid, static_cast<int>(design));
  EXPECT_EQ(ToVector(Read(jiro).group_ids), (std::vector<DWORD>{design}));
  EXPECT_EQ(Read(jiro).fgid, static_cast<int>(sales));
  CQGroupData members;
  ASSERT_TRUE(logic_.GetGroupData(design, 0, members));
  EXPECT_EQ(ToVector(members.member_ids), (std::vector<DWORD>{taro, jiro}));
}

TEST_F(UserImportTest, SuperiorIsAUserOfAnEarlierRecord) {
  // Typed without the space and in other letter case, then with the
  // space; a superior who only comes later is not found yet.
  EXPECT_EQ(Import("Yamada,Taro,taro@ex.jp,,,,,pw\r\n"
                   "Sato,Jiro,jiro@ex.jp,,,,,pw,,,yamadataro\r\n"
                   "Kato,Ken,ken@ex.jp,,,,,pw,,,YAMADA TARO\r\n"
                   "Ito,Mai,mai@ex.jp,,,,,pw,,,Suzuki Ichiro\r\n"
                   "Suzuki,Ichiro,ichiro@ex.jp,,,,,pw\r\n"),
            308);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"4 306 Suzuki Ichiro"}));
  DWORD taro = UserNamed("Yamada Taro");
  EXPECT_EQ(Read(UserNamed("Sato Jiro")).spuid, taro);
  EXPECT_EQ(Read(UserNamed("Kato Ken")).spuid, taro);
  EXPECT_EQ(
      ToVector(Read(taro).staff_ids),
      (std::vector<DWORD>{UserNamed("Sato Jiro"), UserNamed("Kato Ken")}));
}

TEST_F(UserImportTest, FailedRecordsAreListedAndTheRunCommitsNothing) {
  DWORD sales = AddGroup("Sales");
  DWORD old = AddUser("Old", "Hand", "old@ex.jp", {sales});
  Commit();
  const std::string csv =
      "Last,First,EMail,,,,,Password\r\n"  // a user too
      "Yamada,Taro,taro@ex.jp,,,,,pw,NewGroup\r\n"
      "Sato,Jiro,\"Jiro Sato <taro@ex.jp>\",,,,,pw\r\n"  // 305
      "Kato,Ken\r\n"                                     // 404
      "Ito,Mai,mai@ex.jp,,,,,pw,,Nowhere\r\n"            // 403
      "Abe,Yui,yui@ex.jp,,,,\"x\"y\r\n"                  // 502
      "Mori,Aki,aki@ex.jp,,,,,pw\r\n";
  EXPECT_EQ(Import(csv), 308);
  std::vector<std::string> errors = Errors();
  ASSERT_EQ(errors.size(), 4u);
  // 305 carries whatever text g_Error holds; its number and code matter.
  EXPECT_EQ(errors[0].substr(0, 5), "3 305");
  EXPECT_EQ(errors[1], "4 404");
  EXPECT_EQ(errors[2], "5 403 Nowhere");
  EXPECT_EQ(errors[3], "6 502");
  // The header line went in like any record.
  EXPECT_NE(UserNamed("Last First"), 0u);
  // The upload holds passwords in clear: it is gone on a failure too.
  EXPECT_FALSE(StoredFileExists());

  // The run ends in the error: closed without a commit. Reopened, the
  // database holds what it held before the import.
  Discard();
  CQDWordArray uids;
  logic_.GetUserIDs(uids, 0);
  EXPECT_EQ(ToVector(uids), (std::vector<DWORD>{old}));
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Sales"}));
  EXPECT_EQ(logic_.FindUserByEMail("taro@ex.jp", 0), nullptr);
  EXPECT_EQ(ToVector(Read(old).group_ids), (std::vector<DWORD>{sales}));
}

// A user logic whose password store fails with a detail text.
class FailingPasswordLogic : public user_test::TestUserLogic {
 public:
  using TestUserLogic::TestUserLogic;
  void SetPassword(DWORD, const char*) override {
    ThrowError(999, "cannot store the digest");
  }
};

TEST_F(UserImportTest, ErrorRaisedWhileStoringBecomesTheRecordsResult) {
  FailingPasswordLogic logic(&system_);
  CQStringList fields;
  for (const char* field :
       {"Yamada", "Taro", "taro@ex.jp", "", "", "", "", "pw"}) {
    fields.AddTail(field);
  }
  CQString message;
  EXPECT_EQ(logic.ImportRecord(fields, message), 999);
  EXPECT_STREQ(message.GetString(), "cannot store the digest");
}

}  // namespace
