// Fixture of the mobile page tests: whole requests of a logged-in handset
// on the site of MobileSiteTest, and a look at the stored data through the
// logic of a separate run.
#ifndef TOVI_TESTS_MOBILE_MOBILE_PAGES_SUPPORT_H_
#define TOVI_TESTS_MOBILE_MOBILE_PAGES_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/date.h"
#include "base/exception.h"
#include "tests/mobile/mobile_test_support.h"

namespace mobile_test {

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The value of `name` in a URL or query ("" when absent).
inline std::string QueryValue(const std::string& url, const std::string& name) {
  for (size_t at = url.find(name + "="); at != std::string::npos;
       at = url.find(name + "=", at + 1)) {
    if (at == 0 || url[at - 1] == '?' || url[at - 1] == '&') {
      size_t start = at + name.size() + 1;
      return url.substr(start, url.find_first_of("&#", start) - start);
    }
  }
  return "";
}

inline CQDate TodayDate() {
  CQDate today;
  today.SetToday();
  return today;
}

inline std::string DateArgs(const CQDate& date) {
  return "y=" + std::to_string(date.year) + "&m=" + std::to_string(date.month) +
         "&d=" + std::to_string(date.day);
}

class MobilePagesTest : public MobileSiteTest {
 protected:
  MobilePagesTest() { aoki_ss_ = LoginSession(aoki_, "apw"); }

  Response Page(const std::string& query, const std::string& session,
                const Handset* handset = &Handsets()[0]) {
    return Get(query + "&_ss=" + session, handset);
  }
  Response Form(const std::string& page, const std::string& body,
                const std::string& session,
                const Handset* handset = &Handsets()[0]) {
    return Post(page, body + "&_ss=" + session, handset);
  }

  // A run of the mobile system on the site as `uid`, not a request; what
  // `use` stores is committed.
  void AsUser(DWORD uid, const std::function<void(CQToviMobileSystem&)>& use) {
    CQToviMobileSystem system;
    system.SetExecutablePath((prog_ + "/kesra").c_str());
    system.SetDefaultDirectories();
    system.RegisterApplications();
    system.GetToviUserApp()->GetUserLogic()->SetLoginUserID(uid);
    try {
      use(system);
    } catch (const CQException&) {
      ADD_FAILURE() << "error " << g_Error.GetCode() << " "
                    << g_Error.GetMessage().GetString();
      system.CloseAllDatabases();
      return;
    }
    system.FlushAllDatabases();
    system.CommitFileOperations();
    system.CloseAllDatabases();
  }
  static CQScheduleLogic& Schedules(CQToviMobileSystem& system) {
    return *dynamic_cast<CQScheduleAppBase*>(system.FindApplication("Schedule"))
                ->GetScheduleLogic();
  }
  static CQReportLogic& Reports(CQToviMobileSystem& system) {
    return *dynamic_cast<CQReportAppBase*>(system.FindApplication("Report"))
                ->GetReportLogic();
  }

  std::string aoki_ss_;
};

}  // namespace mobile_test

#endif  // TOVI_TESTS_MOBILE_MOBILE_PAGES_SUPPORT_H_
