// The user application: its logic, dispatcher, write and view operations
// and the tree view. Login and cookies are in user_cgi_app_login.cc.
#include "apps/user/user_cgi_app.h"

#include <new>

#include "apps/user/user_logic.h"
#include "apps/user/user_tree.h"
#include "base/date.h"
#include "base/exception.h"
#include "base/sjis.h"
#include "base/value_collection.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// One operation name of the dispatcher and its call.
struct CQUserOperation {
  // Compared without regard to case, and as a whole: "viewuser" finds ViewUser but not
  // ViewUserDetail.
  const char* name;
  // The lambdas in the table capture nothing, so they convert to this plain function pointer. View
  // operations return 1 after writing `output`; write operations return 0 after a redirect, or 1
  // with `output` empty when the request is not a POST.
  int (*call)(CQUserCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQUserOperation kUserOperations[] = {
    {"AddUser", [](CQUserCGIApp& a, CQString&) { return a.AddUser(); }},
    {"ModifyUser", [](CQUserCGIApp& a, CQString&) { return a.ModifyUser(); }},
    {"DeleteUser", [](CQUserCGIApp& a, CQString&) { return a.DeleteUser(); }},
    {"DeleteAllUser",
     [](CQUserCGIApp& a, CQString&) { return a.DeleteAllUser(); }},
    {"SetUserOrder",
     [](CQUserCGIApp& a, CQString&) { return a.SetUserOrder(); }},
    {"AddGroup", [](CQUserCGIApp& a, CQString&) { return a.AddGroup(); }},
    {"ModifyGroup", [](CQUserCGIApp& a, CQString&) { return a.ModifyGroup(); }},
    {"DeleteGroup", [](CQUserCGIApp& a, CQString&) { return a.DeleteGroup(); }},
    {"DeleteAllGroup",
     [](CQUserCGIApp& a, CQString&) { return a.DeleteAllGroup(); }},
    {"SetGroupOrder",
     [](CQUserCGIApp& a, CQString&) { return a.SetGroupOrder(); }},
    {"SetFirstLogin",
     [](CQUserCGIApp& a, CQString&) { return a.SetFirstLogin(); }},
    {"ImportUser", [](CQUserCGIApp& a, CQString&) { return a.ImportUser(); }},
    {"ViewUser",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUser(o, 0, 0); }},
    {"ViewUserDetail",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUser(o, 1, 0); }},
    {"ViewUserDetailTag",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUser(o, 1, 1); }},
    {"ViewUsers",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUsers(o, 0, 0); }},
    {"ViewUserDetails",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUsers(o, 1, 0); }},
    {"ViewUserMobileAddresses",
     [](CQUserCGIApp& a, CQString& o) {
       return a.ViewUserMobileAddresses(o, 0);
     }},
    {"ViewUserDetailTags",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroupUsers(o, 1, 1); }},
    {"ViewGroupUsers",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroupUsers(o, 0, 0); }},
    {"ViewGroup",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroup(o, 0, 0); }},
    {"ViewGroupDetail",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroup(o, 1, 0); }},
    {"ViewGroupDetailTag",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroup(o, 1, 1); }},
    {"ViewGroups",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroups(o, 0, 0); }},
    {"ViewGroupDetails",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroups(o, 1, 0); }},
    {"ViewGroupDetailTags",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewGroups(o, 1, 1); }},
    {"SetLoginUser",
     [](CQUserCGIApp& a, CQString&) { return a.SetLoginUser(); }},
    {"IsSuperior",
     [](CQUserCGIApp& a, CQString& o) { return a.IsSuperior(o); }},
    {"IsStaff", [](CQUserCGIApp& a, CQString& o) { return a.IsStaff(o); }},
    {"ViewRelativeUsers",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewRelativeUsers(o); }},
    {"SetBackupTime",
     [](CQUserCGIApp& a, CQString&) { return a.SetBackupTime(); }},
    {"ViewBackupTime",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewBackupTime(o); }},
    {"ViewUserTree",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUserTree(0, o); }},
    {"ViewUserTreeAdmin",
     [](CQUserCGIApp& a, CQString& o) { return a.ViewUserTree(1, o); }},
};

// Adds an array property of the ids as DWORD items.
void SetIDArray(CQUserCGIApp& app, CQViewObjectItem* object, const char* name,
                const CQDWordArray& ids) {
  // The array is created even when there are no ids, so a reader of the view finds an empty array
  // and not a missing property.
  CQViewArrayItem* array = object->SetArray(name);
  for (int i = 0; i < ids.GetCount(); ++i)
    app.AddDWordItem(array, ids.GetAt(i));
}

}  // namespace

CQUserCGIApp::CQUserCGIApp(CQSystem* system) : CQCGIAppBase(system) {}

CQUserCGIApp::~CQUserCGIApp() = default;

CQLogicBase* CQUserCGIApp::GetLogic() {
  // The logic is created on first use and then kept by the base class. PeekLogic lets this test
  // run without creating one.
  if (PeekLogic() == nullptr) SetLogic(CreateLogic());
  return CQCGIAppBase::GetLogic();
}

// The cast holds because GetLogic installs what CreateLogic returns; a logic of another class
// passed to SetLogic would break it.
CQUserLogic* CQUserCGIApp::GetUserLogic() {
  return static_cast<CQUserLogic*>(GetLogic());
}

CQUserLogic* CQUserCGIApp::CreateLogic() {
  // The nothrow form returns null when memory runs out, and the next line turns that into the
  // application's own error. The new object is handed to the caller; GetLogic passes it on to
  // SetLogic.
  CQUserLogic* logic = new (std::nothrow) CQUserLogic(GetSystem());
  if (logic == nullptr) ThrowLogicAllocationError();
  return logic;
}

// Runs the first table entry that matches and returns its result. A name not in the table goes to
// the base class, with `output` left as it came.
int CQUserCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQUserOperation& operation : kUserOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      output.Empty();
      return operation.call(*this, output);
    }
  }
  return CQCGIAppBase::DispatchOperation(name, output);
}

int CQUserCGIApp::GetUserCount() { return GetUserLogic()->GetUserCount(0); }

void CQUserCGIApp::CloseUserDatabase() { GetUserLogic()->CloseUserDatabase(); }

// ---- Helpers ----

const char* CQUserCGIApp::ArgText(const char* name) {
  // A field missing from the request and one sent empty look the same to callers, which therefore
  // never handle null.
  const char* text = GetArgText(name, 0);
  return text != nullptr ? text : "";
}

int CQUserCGIApp::TextFlags(int tag) {
  int flags = kFlagScript;
  return tag ? flags | kFlagLinks | kFlagScript : flags;
}

// Passes on the 0 that write operations return once the redirect is set. `extra` holds further URL
// arguments, or null when there are none.
int CQUserCGIApp::RedirectWith(const char* extra) {
  RedirectToPage(extra, nullptr, nullptr, 0);
  return 0;
}

// Reads the fields that adding and modifying share. The user id is left out because a new user has
// none yet, and the password because it goes through StoreFormPassword.
void CQUserCGIApp::ReadUserForm(CQUserData& data) {
  data.last_name = ArgText("lastname");
  data.first_name = ArgText("firstname");
  data.email = ArgText("email");
  data.tel = ArgText("tel");
  data.mobile_address = ArgText("mobile_address");
  data.mobile_number = ArgText("mobile_number");
  data.memo = ArgText("memo");
  GetArgDWordList("gid", data.group_ids, 0);
  data.fgid = GetArgLong("fgid", 0, 0);
  data.spuid = GetArgDWord("spuid", 0, 0);
  GetArgDWordList("staffuid", data.staff_ids, 0);
}

// ---- Write operations ----

int CQUserCGIApp::AddUser() {
  // The administrative write operations share this opening: a request other than POST returns 1
  // before anything is read or changed, then the admin right is checked before the logic is
  // called.
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQUserData data;
  ReadUserForm(data);
  // The user must be stored first, since the password, the OnUserAdded hook and the redirect all
  // need the new id. For id 12 the redirect carries "&uid=12".
  DWORD uid = GetUserLogic()->AddUser(data);
  StoreFormPassword(uid, ArgText("password"), ArgText("retype"));
  OnUserAdded(uid);
  CQString extra;
  extra.Format("&%s=%d", "uid", static_cast<int>(uid));
  return RedirectWith(extra.GetString());
}

int CQUserCGIApp::ModifyUser() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQUserData data;
  // The id is set here because ReadUserForm does not touch it.
  data.uid = GetArgDWord("uid", 0, 0);
  ReadUserForm(data);
  GetUserLogic()->ModifyUser(data);
  // The password is stored apart from the other fields and before OnUserModified, so the hook runs
  // after both writes.
  StoreFormPassword(data.uid, ArgText("password"), ArgText("retype"));
  OnUserModified(data.uid);
  CQString extra;
  extra.Format("&%s=%d", "uid", static_cast<int>(data.uid));
  return RedirectWith(extra.GetString());
}

int CQUserCGIApp::DeleteUser() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetUserLogic()->DeleteUser(GetArgDWord("uid", 0, 0));
  return RedirectWith(nullptr);
}

int CQUserCGIApp::DeleteAllUser() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetUserLogic()->DeleteAllUsers();
  return RedirectWith(nullptr);
}

int CQUserCGIApp::SetUserOrder() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQValues order;
  GetArgValues("uid", order, 0);
  // The presence of "gid" chooses what is ordered, not its value: with it the users within that
  // group are reordered, without it the overall user list.
  if (GetArg("gid", 0) != nullptr) {
    GetUserLogic()->ReorderGroupUsers(GetArgDWord("gid", 0, 0), order);
  } else {
    GetUserLogic()->ReorderUsers(order);
  }
  return RedirectWith(nullptr);
}

int CQUserCGIApp::AddGroup() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQGroupData data;
  data.name = GetArgText("name", 1);
  // In the group forms "uid" lists the members, while in the user forms it names the one user
  // being handled.
  GetArgDWordList("uid", data.member_ids, 0);
  DWORD gid = GetUserLogic()->AddGroup(data);
  CQString extra;
  extra.Format("&%s=%d", "gid", static_cast<int>(gid));
  return RedirectWith(extra.GetString());
}

int CQUserCGIApp::ModifyGroup() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQGroupData data;
  // The id names the group to change, and the same id goes back in the redirect so that the page
  // shows that group again.
  data.gid = GetArgDWord("gid", 0, 0);
  data.name = GetArgText("name", 1);
  GetArgDWordList("uid", data.member_ids, 0);
  GetUserLogic()->ModifyGroup(data);
  CQString extra;
  extra.Format("&%s=%d", "gid", static_cast<int>(data.gid));
  return RedirectWith(extra.GetString());
}

int CQUserCGIApp::DeleteGroup() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetUserLogic()->DeleteGroup(GetArgDWord("gid", 0, 0));
  return RedirectWith(nullptr);
}

int CQUserCGIApp::DeleteAllGroup() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  GetUserLogic()->DeleteAllGroups();
  return RedirectWith(nullptr);
}

int CQUserCGIApp::SetGroupOrder() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQValues order;
  GetArgValues("gid", order, 0);
  // The mirror of SetUserOrder: with "uid" the groups of that one user are reordered, without it
  // the overall group list.
  if (GetArg("uid", 0) != nullptr) {
    GetUserLogic()->ReorderUserGroups(GetArgDWord("uid", 0, 0), order);
  } else {
    GetUserLogic()->ReorderGroups(order);
  }
  return RedirectWith(nullptr);
}

// Works on the login user, not on an id from the request, so it checks the first-login state
// instead of the admin right.
int CQUserCGIApp::SetFirstLogin() {
  if (!IsPostRequest()) return 1;
  CQUserLogic* logic = GetUserLogic();
  // The first-login page sets a password without the current one: only
  // while the first login holds.
  if (!logic->IsFirstLogin(0)) ThrowError(kErrRecordUnavailable);
  // The time stamp is written only after the first-login test above, so the test sees the state
  // from before this request.
  logic->SetLoginTimeStamp();
  StoreFirstLoginSettings();
  StoreFormPassword(logic->GetLoginUserID(), ArgText("password"),
                    ArgText("retype"));
  CQString extra;
  extra.Format("&%s=1", "_nc");
  GetSystem()->RedirectToPage(extra.GetString(), "", "", 0);
  return 0;
}

int CQUserCGIApp::ImportUser() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  CQFileData* file = GetUploadedFile("file");
  // A form sent without a file ends here, before the import starts. Errors in single records are
  // kept by the logic, and ViewImportErrors shows them.
  if (file == nullptr) ThrowError(kErrNoUpload);
  GetUserLogic()->ImportUserFile(file);
  return RedirectWith(nullptr);
}

int CQUserCGIApp::SetLoginUser() {
  if (!IsPostRequest()) return 1;
  // Only the contact fields, memo and "fgid" are filled. Names, groups, superior and staff are not
  // read from this form, so the profile goes to SetLoginUserProfile and not to ModifyUser, which
  // takes the full set.
  CQUserData data;
  data.email = ArgText("email");
  data.tel = ArgText("tel");
  data.mobile_address = ArgText("mobile_address");
  data.mobile_number = ArgText("mobile_number");
  data.memo = ArgText("memo");
  data.fgid = GetArgLong("fgid", 0, 0);
  CQUserLogic* logic = GetUserLogic();
  const char* password = ArgText("password");
  const char* retype = ArgText("retype");
  logic->SetLoginUserProfile(data);
  // A new password needs the current one (from the form's body); a wrong
  // one fails the run, which then stores nothing.
  if (IsPasswordChange(password, retype)) {
    CQValue* current = GetSystem()->GetBodyArg("current");
    const char* text = current != nullptr ? current->GetString() : nullptr;
    // A missing current password is passed as empty text, so the check still runs and is not
    // skipped.
    logic->Login(logic->GetLoginUserID(), text != nullptr ? text : "");
  }
  StoreFormPassword(logic->GetLoginUserID(), password, retype);
  return RedirectWith(nullptr);
}

int CQUserCGIApp::SetBackupTime() {
  if (!IsPostRequest()) return 1;
  GetSystem()->CheckAdminRight();
  // The "backup" switch decides alone: when it is 0, any hour and minute sent with the form are
  // ignored and the stored time is cleared.
  if (GetArgLong("backup", 0, 0) != 0) {
    GetUserLogic()->SetBackupTime(GetArgLong("hour", 0, 0),
                                  GetArgLong("minute", 0, 0));
  } else {
    GetUserLogic()->ClearBackupTime();
  }
  return RedirectWith(nullptr);
}

// ---- Views of one record ----

void CQUserCGIApp::WriteUserView(CQUserData& data, CQViewObjectItem* object,
                                 int detail, int tag) {
  // Two sets of flags are used: `tagged` for the email, mobile address and memo, which can carry
  // links when `tag` is set, and `flags` for the other texts, which never do.
  int flags = TextFlags(0);
  int tagged = TextFlags(tag);
  SetDWordProperty(object, "id", data.uid);
  SetTextProperty(object, "name", data.name.GetString(), flags);
  // Lists without detail stop here. WriteUserList relies on this, since it then loads only part of
  // the user data and the fields below would not be filled.
  if (!detail) return;
  SetTextProperty(object, "lastname", data.last_name.GetString(), flags);
  SetTextProperty(object, "firstname", data.first_name.GetString(), flags);
  SetTextProperty(object, "email", data.email.GetString(), tagged);
  SetTextProperty(object, "tel", data.tel.GetString(), flags);
  SetTextProperty(object, "mobile_address", data.mobile_address.GetString(),
                  tagged);
  SetTextProperty(object, "mobile_number", data.mobile_number.GetString(),
                  flags);
  SetTextProperty(object, "memo", data.memo.GetString(), tagged);
  // This setting is shown only to the user it belongs to, or in the system area; for other viewers
  // the property is missing altogether.
  if (data.uid == GetLoginUserID() || GetSystem()->IsSystemArea()) {
    SetLongProperty(object, "fgid", data.fgid);
  }
  SetIDArray(*this, object, "gids", data.group_ids);
  // An id of 0 means there is no superior. The property is then written as empty text, so it
  // exists in either case.
  if (data.spuid != 0) {
    SetDWordProperty(object, "spuid", data.spuid);
  } else {
    object->SetValue("spuid", "");
  }
  SetIDArray(*this, object, "staffuids", data.staff_ids);
}

void CQUserCGIApp::WriteUserMobileView(CQUserData& data,
                                       CQViewObjectItem* object, int tag) {
  SetDWordProperty(object, "id", data.uid);
  SetTextProperty(object, "name", data.name.GetString(), TextFlags(0));
  SetTextProperty(object, "mobile_address", data.mobile_address.GetString(),
                  TextFlags(tag));
}

void CQUserCGIApp::WriteGroupView(CQGroupData& data, CQViewObjectItem* object,
                                  int detail, int tag) {
  (void)tag;
  SetDWordProperty(object, "id", data.gid);
  SetTextProperty(object, "name", data.name.GetString(), TextFlags(0));
  // The member ids are written only with detail, which matches ReadGroupView: without detail it
  // leaves them unread.
  if (detail) SetIDArray(*this, object, "uids", data.member_ids);
}

// ---- View operations ----

void CQUserCGIApp::WriteUserList(const CQDWordArray& ids, int detail, int tag,
                                 int mobile, CQString& output) {
  // Common path of the user lists. An id whose record can't be found is skipped, so the result can
  // be shorter than `ids`: for 3, 7 and 9 with 7 missing, two objects are written, in the order of
  // the ids.
  CQUserLogic* logic = GetUserLogic();
  CQViewArrayItem array;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQObject* user = logic->FindUserRecord(ids.GetAt(i), 0);
    if (user == nullptr) continue;
    CQUserData data;
    // Without detail a list shows a few texts of each user: the groups
    // and staff that the whole record would load are left alone.
    if (detail) {
      logic->ReadUserData(user, data);
    } else {
      logic->ReadUserListData(user, data);
    }
    // The mobile form uses its own small view of id, name and mobile address, and `detail` then
    // affects only how much is loaded.
    if (mobile) {
      WriteUserMobileView(data, array.AddObject(), tag);
    } else {
      WriteUserView(data, array.AddObject(), detail, tag);
    }
  }
  array.Write(output);
}

int CQUserCGIApp::ViewUser(CQString& output, int detail, int tag) {
  CQUserData data;
  // A single missing user is an error here, whereas WriteUserList passes over it.
  if (!GetUserLogic()->GetUserData(GetArgDWord("uid", 0, 0), 0, data)) {
    ThrowError(kErrUserMissing);
  }
  CQViewObjectItem object;
  WriteUserView(data, &object, detail, tag);
  object.Write(output);
  return 1;
}

int CQUserCGIApp::ViewUsers(CQString& output, int detail, int tag) {
  CQDWordArray ids;
  GetUserLogic()->GetUserIDs(ids, 0);
  WriteUserList(ids, detail, tag, 0, output);
  return 1;
}

int CQUserCGIApp::ViewUserMobileAddresses(CQString& output, int tag) {
  CQDWordArray ids;
  GetUserLogic()->GetUserIDs(ids, 0);
  // Detail is off and the mobile view is on, so each user is read through the short list form.
  WriteUserList(ids, 0, tag, 1, output);
  return 1;
}

int CQUserCGIApp::ViewGroupUsers(CQString& output, int detail, int tag) {
  // Without "gid" this becomes the list of all users with the same detail and tag settings, so one
  // operation serves both pages.
  if (GetArg("gid", 0) == nullptr) return ViewUsers(output, detail, tag);
  CQDWordArray ids;
  GetUserLogic()->GetGroupMemberIDs(GetArgDWord("gid", 0, 0), ids, 0);
  WriteUserList(ids, detail, tag, 0, output);
  return 1;
}

int CQUserCGIApp::ViewGroup(CQString& output, int detail, int tag) {
  CQGroupData data;
  // As with ViewUser, a missing group raises an error here, while ViewGroups leaves it out of its
  // list.
  if (!GetUserLogic()->GetGroupData(GetArgDWord("gid", 0, 0), 0, data)) {
    ThrowError(kErrRecordMissing);
  }
  CQViewObjectItem object;
  WriteGroupView(data, &object, detail, tag);
  object.Write(output);
  return 1;
}

int CQUserCGIApp::ViewGroups(CQString& output, int detail, int tag) {
  CQDWordArray ids;
  GetUserLogic()->GetGroupIDs(ids, 0);
  CQViewArrayItem array;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQGroupData data;
    // The data object is new for each group, so nothing from the previous one can carry over; a
    // group that can't be read adds no object to the array.
    if (!ReadGroupView(ids.GetAt(i), detail, data)) continue;
    WriteGroupView(data, array.AddObject(), detail, tag);
  }
  array.Write(output);
  return 1;
}

// With detail the whole group is loaded, members included. Without it only the record's name is
// read, which saves loading the members for a plain list. Returns 0 when the group does not exist.
int CQUserCGIApp::ReadGroupView(DWORD gid, int detail, CQGroupData& data) {
  CQUserLogic* logic = GetUserLogic();
  if (detail) return logic->GetGroupData(gid, 0, data);
  CQObject* group = logic->FindGroupRecord(gid, 0);
  if (group == nullptr) return 0;
  const char* name = logic->GetStringProperty(group, "Name");
  data.gid = gid;
  data.name = name != nullptr ? name : "";
  return 1;
}

void CQUserCGIApp::WriteMembership(const CQDWordArray& ids, CQString& output) {
  // Find gives a position, so 0 is a hit on the first id; testing for nonzero would miss it. The
  // answer is the bare text true or false, without an object around it.
  output = ids.Find(GetArgDWord("uid", 0, 0)) >= 0 ? "true" : "false";
}

// Asks whether the "uid" of the request is among the superiors of the login user, not the other
// way round.
int CQUserCGIApp::IsSuperior(CQString& output) {
  CQUserLogic* logic = GetUserLogic();
  CQDWordArray ids;
  logic->GetSuperiorIDs(logic->GetLoginUserID(), ids, 0);
  WriteMembership(ids, output);
  return 1;
}

// The counterpart of IsSuperior: it looks for the "uid" of the request among the staff of the
// login user.
int CQUserCGIApp::IsStaff(CQString& output) {
  CQUserLogic* logic = GetUserLogic();
  CQDWordArray ids;
  logic->GetStaffIDs(logic->GetLoginUserID(), ids, 0, 1);
  WriteMembership(ids, output);
  return 1;
}

int CQUserCGIApp::ViewRelativeUsers(CQString& output) {
  CQDWordArray ids;
  GetUserLogic()->GetRelativeUserIDs(ids, 0);
  CQViewArrayItem array;
  // The result is a flat array of ids without names.
  for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(&array, ids.GetAt(i));
  array.Write(output);
  return 1;
}

void CQUserCGIApp::ViewImportErrors(CQViewObjectItem* view) {
  ViewCSVErrors(GetUserLogic()->GetErrors(), view);
}

int CQUserCGIApp::GetBackupTime(CQTime& out) {
  return GetUserLogic()->GetBackupTime(out);
}

int CQUserCGIApp::ViewBackupTime(CQString& output) {
  CQViewObjectItem object;
  CQTime time;
  // When no backup time is set, the object is written without properties, so a reader must test
  // for "backup" before using hour and minute.
  if (GetBackupTime(time)) {
    SetTextProperty(&object, "backup", "true", kFlagScript);
    SetLongProperty(&object, "hour", time.hour);
    SetLongProperty(&object, "minute", time.minute);
  }
  object.Write(output);
  return 1;
}

// ---- User tree ----

void CQUserCGIApp::WriteUserTreeNode(CQUserTreeData* node, int admin,
                                     CQViewArrayItem* array) {
  // Writes one node and then, by calling itself, everyone below it, so a superior comes before
  // their staff. Each level of the tree adds one nested "users" array.
  CQUserLogic* logic = GetUserLogic();
  CQViewObjectItem* object = array->AddObject();
  SetDWordProperty(object, "uid", node->uid);
  SetTextProperty(object, "name", logic->GetUserName(node->uid, 0),
                  kFlagScript);
  SetTextProperty(object, "email", logic->GetUserEMail(node->uid, 0),
                  kFlagScript);
  SetTextProperty(object, "mobile_address",
                  logic->GetUserMobileAddress(node->uid, 0), kFlagScript);
  // A node without children gets no "users" property, unlike the id arrays of the user view, which
  // are written even when empty.
  if (node->children.IsEmpty()) return;
  CQViewArrayItem* users = object->SetArray("users");
  for (CQPosition pos = node->children.GetHeadPosition(); pos != nullptr;) {
    WriteUserTreeNode(node->children.GetNext(pos), admin, users);
  }
}

int CQUserCGIApp::ViewUserTree(int admin, CQString& output) {
  // The tree is built in steps that must keep this order: the root has to exist before AttachAll
  // hangs the collected users below it. The tree stays alive until its nodes are written.
  CQUserTree tree(GetUserLogic(), 0, admin);
  tree.NewRoot();
  tree.SetStop(0);
  tree.CollectUsers();
  tree.AttachAll(tree.GetRoot());
  CQViewArrayItem array;
  CQUserTreeData* root = tree.GetRoot();
  // The root is only a holder and is not written. Its children form the top level: if A and B hang
  // on the root and C below A, the array holds A with C in its "users", then B.
  for (CQPosition pos = root->children.GetHeadPosition(); pos != nullptr;) {
    WriteUserTreeNode(root->children.GetNext(pos), admin, &array);
  }
  array.Write(output);
  return 1;
}
