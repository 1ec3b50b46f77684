// The product's user application: its logic, the settings operations and
// the logout that works on any request method.
#include "common/tovi_user_cgi_app.h"

#include <new>

#include "base/exception.h"
#include "base/sjis.h"
#include "common/tovi_user_logic.h"
#include "framework/system.h"
#include "framework/view_item.h"

namespace {

// One operation name of the dispatcher and its call.
struct CQToviUserOperation {
  const char* name;
  // The result becomes that of DispatchOperation. Write operations and the logout have no use for
  // the output, so their entries ignore it.
  int (*call)(CQToviUserCGIApp& app, CQString& output);
};

// The operations in the order they are compared.
const CQToviUserOperation kToviUserOperations[] = {
    {"SetTopPage",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetTopPage(); }},
    {"SetReloadTime",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetReloadTime(); }},
    {"SetScheduleMail",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetScheduleMail(); }},
    {"SetScheduleUserAccess",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetScheduleUserAccess(); }},
    {"SetReportMail",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetReportMail(); }},
    {"SetReportView",
     [](CQToviUserCGIApp& a, CQString&) { return a.SetReportView(); }},
    {"ViewTopPageConfig",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewTopPageConfig(o); }},
    {"GetReloadTime",
     [](CQToviUserCGIApp& a, CQString& o) { return a.GetReloadTime(o); }},
    {"ViewScheduleMail",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewScheduleMail(o); }},
    {"ViewScheduleAccessUsers",
     [](CQToviUserCGIApp& a, CQString& o) {
       return a.ViewScheduleAccessUsers(o);
     }},
    {"ViewScheduleUserAccess",
     [](CQToviUserCGIApp& a, CQString& o) {
       return a.ViewScheduleUserAccess(o);
     }},
    {"ViewScheduleLoginUserAccess",
     [](CQToviUserCGIApp& a, CQString& o) {
       return a.ViewScheduleLoginUserAccess(o);
     }},
    {"ViewScheduleUsers",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewScheduleUsers(o); }},
    {"ViewScheduleGroups",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewScheduleGroups(o); }},
    {"ViewScheduleRelativeUsers",
     [](CQToviUserCGIApp& a, CQString& o) {
       return a.ViewScheduleRelativeUsers(o);
     }},
    {"ViewReportMail",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewReportMail(o); }},
    {"ViewReportView",
     [](CQToviUserCGIApp& a, CQString& o) { return a.ViewReportView(o); }},
    {"Logout", [](CQToviUserCGIApp& a, CQString&) { return a.Logout(); }},
};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// ---- CQToviUserAppBase ----

CQToviUserAppBase::CQToviUserAppBase(CQSystem* system) : CQUserCGIApp(system) {}

CQToviUserAppBase::~CQToviUserAppBase() = default;

CQUserLogic* CQToviUserAppBase::CreateLogic() {
  // The nothrow form returns null instead of throwing std::bad_alloc, which lets the failure be
  // reported as kErrNoMemory.
  CQToviUserLogic* logic = new (std::nothrow) CQToviUserLogic(GetSystem());
  if (logic == nullptr) ThrowError(kErrNoMemory);
  return logic;
}

CQToviUserLogic* CQToviUserAppBase::GetToviUserLogic() {
  // The cast is unchecked and holds because CreateLogic makes a CQToviUserLogic. A subclass that
  // overrides CreateLogic has to return that type or one derived from it.
  return static_cast<CQToviUserLogic*>(GetUserLogic());
}

// ---- CQToviUserCGIApp ----

CQToviUserCGIApp::CQToviUserCGIApp(CQSystem* system)
    : CQToviUserAppBase(system) {}

CQToviUserCGIApp::~CQToviUserCGIApp() = default;

int CQToviUserCGIApp::DispatchOperation(const char* name, CQString& output) {
  for (const CQToviUserOperation& operation : kToviUserOperations) {
    if (CompareNoCaseSjis(name, operation.name) == 0) {
      // Emptied only after a match, so the base class receives the output as the caller passed it.
      output.Empty();
      return operation.call(*this, output);
    }
  }
  return CQUserCGIApp::DispatchOperation(name, output);
}

int CQToviUserCGIApp::Logout() {
  if (IsPostRequest()) LogoutUser();
  return 1;
}

void CQToviUserCGIApp::StoreFirstLoginSettings() {
  CQToviUserLogic* logic = GetToviUserLogic();
  DWORD uid = logic->GetLoginUserID();
  // Stored before the mail form, because SetScheduleMailSettings throws for "mailto" 1 or 2 while
  // the user has no mobile address. A missing parameter stores an empty address.
  logic->SetUserMobileAddress(uid, OrEmpty(GetArgText("mobile_address", 0)));
  // Only the presence of "smtp" counts; its value is not read.
  if (GetArg("smtp", 0) == nullptr) return;
  CQScheduleMailConfig config;
  ReadScheduleMailForm(config);
  logic->SetScheduleMailSettings(uid, config);
}

// ---- Helpers ----

void CQToviUserCGIApp::ReadScheduleMailForm(CQScheduleMailConfig& config) {
  config.mail_to = GetArgLong("mailto", 0, 0);
  config.remind_time = GetArgLong("remindtime", 0, 0);
  // Span 0 stands for no delivery. The remaining fields are not read from the form then, and
  // SetScheduleMailSettings removes their stored values.
  if (GetArgLong("deliver", 0, 0) == 0) {
    config.span = 0;
    return;
  }
  config.hour = GetArgLong("hour", 0, 0);
  config.minute = GetArgLong("minute", 0, 0);
  config.second = 0;
  // This can be 0 even with "deliver" set, and the settings are then stored as no delivery.
  config.span = GetArgLong("span", 0, 0);
  // The form's check boxes mean "include"; the stored flags mean "omit".
  config.memo = GetArg("memo", 0) == nullptr ? 1 : 0;
  // Presence alone decides, so "member" with the value 0 still counts as ticked and stores 0.
  // ReadViewChoice reads a parameter of the same name as a number.
  config.member = GetArg("member", 0) == nullptr ? 1 : 0;
  config.holiday = GetArgLong("holiday", 0, 0);
}

int CQToviUserCGIApp::ReadViewChoice(CQDWordArray& ids) {
  // The ids stay empty on this path; the logic stores an id list only for kUserListGID.
  if (GetArgLong("member", 0, 0) == 0) return GetArgLong("gid", 0, 0);
  GetArgDWordList("uid", ids, 0);
  return kUserListGID;
}

int CQToviUserCGIApp::RedirectBack() {
  RedirectToPage(nullptr, nullptr, nullptr, 0);
  return 0;
}

void CQToviUserCGIApp::SetIDs(CQViewObjectItem* object, const char* name,
                              const CQDWordArray& ids) {
  // The property is made before the loop, so an empty list still shows up in the view as an empty
  // array.
  CQViewArrayItem* array = object->SetArray(name);
  for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(array, ids.GetAt(i));
}

void CQToviUserCGIApp::SetBoolean(CQViewObjectItem* object, const char* name,
                                  int value) {
  SetTextProperty(object, name, value ? "true" : "false", kFlagScript);
}

// ---- Write operations ----

int CQToviUserCGIApp::SetTopPage() {
  if (!IsPostRequest()) return 1;
  CQDWordArray ids;
  int gid = ReadViewChoice(ids);
  // "myself" is passed in both cases, but the logic stores it only when the gid is not
  // kUserListGID.
  GetToviUserLogic()->SetTopPage(gid, ids, GetArgLong("myself", 0, 0));
  return RedirectBack();
}

int CQToviUserCGIApp::SetReloadTime() {
  if (!IsPostRequest()) return 1;
  GetToviUserLogic()->SetReloadTime(GetArgDWord("reload", 0, 0));
  return RedirectBack();
}

int CQToviUserCGIApp::SetScheduleMail() {
  if (!IsPostRequest()) return 1;
  CQScheduleMailConfig config;
  ReadScheduleMailForm(config);
  CQToviUserLogic* logic = GetToviUserLogic();
  // Throws for "mailto" 1 or 2 when the user has no mobile address, in which case the redirect is
  // not reached.
  logic->SetScheduleMailSettings(logic->GetLoginUserID(), config);
  return RedirectBack();
}

int CQToviUserCGIApp::SetScheduleUserAccess() {
  if (!IsPostRequest()) return 1;
  // This operation changes the user named by "uid" rather than the logged-in one, so the right is
  // checked before anything is read or stored.
  GetSystem()->CheckAdminRight();
  int access = GetArgLong("access", 0, 0);
  CQDWordArray gids;
  // For another access value the list stays empty, and storing it clears the groups chosen
  // earlier. Value 1 needs no list, since GetScheduleAccessGroups takes the user's own groups at
  // reading time.
  if (access == 2) GetArgDWordList("access_gids", gids, 0);
  GetToviUserLogic()->SetScheduleAccessGroups(GetArgDWord("uid", 0, 0), access,
                                              gids);
  return RedirectBack();
}

int CQToviUserCGIApp::SetReportMail() {
  if (!IsPostRequest()) return 1;
  CQReportMailSettings settings;
  // "notify_modify" is read only together with "notify", so a request with "notify" 0 and
  // "notify_modify" 1 does not turn the second on.
  if (GetArgLong("notify", 0, 0) != 0) {
    settings.notify_put = 1;
    settings.notify_modify = GetArgLong("notify_modify", 0, 0) != 0;
  }
  settings.notify_comment = GetArgLong("notify_comment", 0, 0) != 0;
  // The default is 1, not 0 as in the schedule mail form. A request without "mailto" therefore
  // needs a mobile address, or SetReportMailSettings throws kErrNoMobileAddress.
  settings.mail_to = GetArgLong("mailto", 0, 1);
  CQToviUserLogic* logic = GetToviUserLogic();
  logic->SetReportMailSettings(logic->GetLoginUserID(), settings);
  return RedirectBack();
}

int CQToviUserCGIApp::SetReportView() {
  if (!IsPostRequest()) return 1;
  CQDWordArray ids;
  int gid = ReadViewChoice(ids);
  CQToviUserLogic* logic = GetToviUserLogic();
  logic->SetReportView(logic->GetLoginUserID(), gid, ids,
                       GetArgLong("toread_once", 0, 0) != 0);
  return RedirectBack();
}

// ---- View operations ----

int CQToviUserCGIApp::ViewTopPageConfig(CQString& output) {
  CQDWordArray ids;
  // Needs its starting value: GetTopPageUsers leaves it alone when there is no top page record or
  // the gid is kUserListGID. Without a record the view shows gid -1 and "myself" as "false".
  int myself = 0;
  int gid = GetToviUserLogic()->GetTopPageUsers(ids, myself);
  CQViewObjectItem object;
  SetLongProperty(&object, "gid", gid);
  if (gid == kUserListGID) {
    SetIDs(&object, "uids", ids);
  } else {
    SetBoolean(&object, "myself", myself);
  }
  object.Write(output);
  return 1;
}

int CQToviUserCGIApp::GetReloadTime(CQString& output) {
  // The output is the bare number, not a view object. The cast gives "%d" the int it expects.
  output.Format("%d", static_cast<int>(GetToviUserLogic()->GetReloadTime()));
  return 1;
}

int CQToviUserCGIApp::ViewScheduleMail(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  CQScheduleMailConfig config;
  // The "mailto" read here is 0 while the user has no mobile address, whatever value is stored.
  logic->GetScheduleMailSettings(logic->GetLoginUserID(), config);
  CQViewObjectItem object;
  SetTextProperty(&object, "mobile_address",
                  OrEmpty(logic->GetLoginUserMobileAddress(0)), kFlagScript);
  SetLongProperty(&object, "mailto", config.mail_to);
  if (config.remind_time != 0) {
    SetLongProperty(&object, "remindtime", config.remind_time);
  }
  // GetScheduleMailSettings does not fill the time and flags for span 0, so they must not be read
  // outside this block.
  if (config.span != 0) {
    SetLongProperty(&object, "hour", config.hour);
    SetLongProperty(&object, "minute", config.minute);
    SetLongProperty(&object, "span", config.span);
    // "memo" and "member" are omit flags here: "true" means left out, the reverse of the form
    // parameters of the same names. A form sent without "memo" comes back as "memo" "true".
    if (config.memo) SetBoolean(&object, "memo", 1);
    if (config.member) SetBoolean(&object, "member", 1);
    // "holiday" is stored as a number, but the view tells only whether it is nonzero.
    if (config.holiday) SetBoolean(&object, "holiday", 1);
  }
  object.Write(output);
  return 1;
}

void CQToviUserCGIApp::WriteScheduleAccess(DWORD uid, CQViewObjectItem* view) {
  CQToviUserLogic* logic = GetToviUserLogic();
  // Looked up first, so an unknown user throws before the view gets a property. In
  // ViewScheduleAccessUsers one such id ends the whole list.
  const char* name = logic->GetAnyUserName(uid, 0);
  if (name == nullptr) ThrowError(kErrUserMissing);
  CQDWordArray gids;
  int access = logic->GetScheduleAccessGroups(uid, gids);
  SetDWordProperty(view, "id", uid);
  SetTextProperty(view, "name", name, kFlagScript);
  SetLongProperty(view, "access", access);
  // For access 1 these are the groups the user belongs to now; for other nonzero values they are
  // the stored ones.
  if (access != 0) SetIDs(view, "access_gids", gids);
}

int CQToviUserCGIApp::ViewScheduleAccessUsers(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  DWORD gid = GetArgDWord("gid", 0, 0);
  CQDWordArray ids;
  if (gid == 0) {
    logic->GetUserIDs(ids, 0);
  } else {
    logic->GetGroupMemberIDs(gid, ids, 0);
  }
  CQViewArrayItem array;
  for (int i = 0; i < ids.GetCount(); ++i) {
    // AddObject hands out the new entry, which is filled in place. The array is written after the
    // loop, so an exception from WriteScheduleAccess leaves the output without a partial list.
    WriteScheduleAccess(ids.GetAt(i), array.AddObject());
  }
  array.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewScheduleUserAccess(CQString& output) {
  CQViewObjectItem object;
  WriteScheduleAccess(GetArgDWord("uid", 0, 0), &object);
  object.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewScheduleLoginUserAccess(CQString& output) {
  CQViewObjectItem object;
  WriteScheduleAccess(GetToviUserLogic()->GetLoginUserID(), &object);
  object.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewScheduleUsers(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  CQDWordArray ids;
  logic->GetUserIDs(ids, 0);
  // Filtering comes before the loading, so user data is read only for people whose schedule the
  // viewer may see.
  logic->FilterScheduleUsers(ids);
  CQViewArrayItem array;
  for (int i = 0; i < ids.GetCount(); ++i) {
    CQUserData data;
    // An id whose data cannot be read is skipped before AddObject, so it leaves no empty entry and
    // the array can be shorter than the id list.
    if (!logic->GetUserData(ids.GetAt(i), 0, data)) continue;
    WriteUserView(data, array.AddObject(), 0, 0);
  }
  array.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewScheduleGroups(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  CQDWordArray gids;
  logic->GetGroupIDs(gids, 0);
  CQViewArrayItem array;
  for (int i = 0; i < gids.GetCount(); ++i) {
    CQGroupData data;
    if (!logic->GetGroupData(gids.GetAt(i), 0, data)) continue;
    // Only the members in this local copy are reduced. A group whose members are all filtered out
    // is still listed, with an empty member list.
    logic->FilterScheduleUsers(data.member_ids);
    WriteGroupView(data, array.AddObject(), 1, 0);
  }
  array.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewScheduleRelativeUsers(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  CQDWordArray ids;
  logic->GetRelativeUserIDs(ids, 0);
  logic->FilterScheduleUsers(ids);
  CQViewArrayItem array;
  // This view holds bare ids, where ViewScheduleUsers writes an object for each user.
  for (int i = 0; i < ids.GetCount(); ++i) AddDWordItem(&array, ids.GetAt(i));
  array.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewReportMail(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  CQReportMailSettings settings;
  // The result can be ignored: without a report record the settings are reset to the defaults of
  // CQReportMailSettings, and those are shown.
  logic->GetReportMailSettings(logic->GetLoginUserID(), settings);
  CQViewObjectItem object;
  SetTextProperty(&object, "mobile_address",
                  OrEmpty(logic->GetLoginUserMobileAddress(0)), kFlagScript);
  SetLongProperty(&object, "notify", settings.notify_put);
  SetLongProperty(&object, "notify_modify", settings.notify_modify);
  SetLongProperty(&object, "notify_comment", settings.notify_comment);
  SetLongProperty(&object, "mailto", settings.mail_to);
  object.Write(output);
  return 1;
}

int CQToviUserCGIApp::ViewReportView(CQString& output) {
  CQToviUserLogic* logic = GetToviUserLogic();
  DWORD uid = logic->GetLoginUserID();
  CQDWordArray ids;
  // Gives -1 when no report record exists, which reaches the page as the gid.
  int gid = logic->GetReportViewUsers(uid, ids);
  CQViewObjectItem object;
  SetLongProperty(&object, "gid", gid);
  if (gid == kUserListGID) SetIDs(&object, "uids", ids);
  // Written as the number 0 or 1, not through SetBoolean as "true" or "false".
  SetLongProperty(&object, "toread_once", logic->GetToReadOnce(uid));
  object.Write(output);
  return 1;
}
