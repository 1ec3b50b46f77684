// The stored SMTP settings without a mail server: defaults, the "Disable"
// switch, the mail log switch by the run's start time, and the password
// kept enciphered with the key file beside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "apps/system/smtp_password.h"
#include "base/exception.h"
#include "base/md5.h"
#include "mail/server_info.h"
#include "mail/smtp_connection.h"
#include "tests/apps/system/system_test_support.h"

namespace system_test {
namespace {

// The fixture writes SMTP records property by property, so tests can read settings back without
// going through SetSMTPServer. It also builds old password texts from the key file in the test's
// directory.
class SmtpSettingsTest : public SiteTest {
 protected:
  // A stored record as SetSMTPServer leaves it.
  CQObject* StoreSettings(const char* host) {
    // With 1 the record is made if there is none yet; with 0, as in StoredPassword, it is just
    // looked up.
    CQObject* record = site().GetSMTPRecord(1);
    site().SetStringProperty(record, "Name", host);
    site().SetDWordProperty(record, "Port", 2525);
    site().SetLongProperty(record, "Timeout", 9);
    site().SetLongProperty(record, "Auth", 1);
    site().SetStringProperty(record, "UserName", "alice");
    site().SetStringProperty(record, "POP", "pop.test");
    site().SetLongProperty(record, "APOP", 1);
    site().SetLongProperty(record, "Wait", 3);
    site().SetStringProperty(record, "From", "site@mail.test");
    return record;
  }
  std::string KeyPath() { return dir_.Path(kSmtpKeyFileName); }
  std::string StoredPassword() {
    const char* text =
        site().GetStringProperty(site().GetSMTPRecord(0), "Password");
    // A missing password becomes an empty text, because a std::string must not be built from a
    // null pointer.
    return text != nullptr ? text : "";
  }
  // `plain` as an older version stored it under the key file: "{SMTPK1}",
  // then hex of an 8-byte nonce, a 4-byte check MD5("check", key, nonce,
  // plain) and the bytes XOR MD5(key, nonce, block number) per 16 bytes.
  std::string OldForm(const std::string& plain) {
    // The key file holds hex text, two digits per key byte. It must already exist, so a test has
    // to protect some password before it calls this.
    std::string hex = dir_.Read(kSmtpKeyFileName), key;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      key.push_back(
          static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    // A fixed nonce makes the result the same each time for one key and one text.
    const std::string nonce = "12345678";
    auto md5 = [](const std::string& bytes) {
      CQMd5Context context;
      Md5Digest(&context, bytes.data(), bytes.size());
      return std::string(reinterpret_cast<const char*>(context.digest), 16);
    };
    std::string body = md5("check" + key + nonce + plain).substr(0, 4);
    for (size_t at = 0; at < plain.size(); ++at) {
      // Just the first of the four number bytes is set, which is enough for texts up to 4096
      // bytes. The ten bytes of "old secret" all lie in block 0.
      std::string number(4, '\0');
      number[0] = static_cast<char>(at / 16);
      body.push_back(
          static_cast<char>(plain[at] ^ md5(key + nonce + number)[at % 16]));
    }
    std::string out = "{SMTPK1}";
    static const char kDigits[] = "0123456789abcdef";
    // The bytes are taken as unsigned so that the shift gives 0 to 15; a negative char would index
    // outside the digits. For "old secret" that is 8 + 4 + 10 = 22 bytes, or 44 digits after the
    // marker.
    for (unsigned char c : nonce + body) {
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
    return out;
  }
};

TEST_F(SmtpSettingsTest, NoRecordGivesDefaultsAndNoMail) {
  CQSMTPServerInfo info;
  // The port is set to a wrong value first, to show that GetSMTPServer overwrites it with the
  // default even when it returns false.
  info.SetPort(1);
  EXPECT_FALSE(site().GetSMTPServer(info, 0));
  EXPECT_EQ(info.GetPort(), 25);
  EXPECT_EQ(info.GetPOPServer().GetPort(), 110);
  EXPECT_EQ(info.GetPOPServer().GetTimeout(), 60);
  EXPECT_FALSE(site().IsMailSendable(0));
  EXPECT_EQ(site().GetSMTPRecord(0), nullptr);
}

TEST_F(SmtpSettingsTest, StoredSettingsAndTheDisableSwitch) {
  StoreSettings("smtp.test");
  EXPECT_TRUE(site().IsMailSendable(0));
  CQSMTPServerInfo info;
  ASSERT_TRUE(site().GetSMTPServer(info, 0));
  EXPECT_STREQ(info.GetHost(), "smtp.test");
  EXPECT_EQ(info.GetPort(), 2525);
  EXPECT_EQ(info.GetTimeout(), 9);
  EXPECT_EQ(info.GetAuthMode(), 1);
  EXPECT_STREQ(info.GetPOPServer().GetHost(), "pop.test");
  // The record holds no POP port, so the default 110 applies, while the POP timeout follows the
  // record's Timeout of 9.
  EXPECT_EQ(info.GetPOPServer().GetPort(), 110);
  EXPECT_EQ(info.GetPOPServer().GetTimeout(), 9);
  EXPECT_TRUE(info.GetPOPServer().IsAPOP());
  EXPECT_EQ(info.GetWait(), 3);
  EXPECT_STREQ(info.GetFrom(), "site@mail.test");
  EXPECT_EQ(info.GetLogPath(), nullptr);

  // Disabling adds a switch and leaves the other settings alone, so they are still there to be
  // read.
  site().DisableSMTPServer();
  EXPECT_FALSE(site().IsMailSendable(0));
  CQSMTPServerInfo disabled;
  EXPECT_FALSE(site().GetSMTPServer(disabled, 0));
  EXPECT_STREQ(disabled.GetHost(), "smtp.test");  // filled all the same
}

// The switch can be stored before there are any settings. The record made for it holds no host
// name, and the setting must survive a new run.
TEST_F(SmtpSettingsTest, DisableWithoutSettingsMakesARecordOfTheSwitchOnly) {
  site().DisableSMTPServer();
  Reopen();
  CQObject* record = site().GetSMTPRecord(0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(site().GetLongProperty(record, "Disable", 0), 1);
  EXPECT_EQ(site().GetProperty(record, "Name"), nullptr);
  EXPECT_FALSE(site().IsMailSendable(0));
}

TEST_F(SmtpSettingsTest, HostIsRequired) {
  CQSMTPConnection connection;
  EXPECT_EQ(ErrorOf([&] { site().SetSMTPServer(connection); }), 404);
}

TEST_F(SmtpSettingsTest, MailLogRunsUntilTheEndOfItsDay) {
  StoreSettings("smtp.test");
  site().SetMailLog(1, 2024, 6, 12);
  // The run's start time decides two things: whether there is a log, and which day names its file.
  // The last second of 12 June still logs, and midnight one second later does not.
  struct Case {
    INT64 start;
    const char* path;  // below the site, null for no log
  } cases[] = {
      {LocalTime(2024, 6, 5, 8), "/db/log/m20240605.log"},
      {LocalTime(2024, 6, 12, 23, 59, 59), "/db/log/m20240612.log"},
      {LocalTime(2024, 6, 13, 0, 0, 0), nullptr},
  };
  for (const Case& c : cases) {
    system_->SetStartTime(c.start);
    // A fresh object for each case keeps a path from the case before from being mistaken for a new
    // one.
    CQSMTPServerInfo info;
    site().GetSMTPServer(info, 0);
    if (c.path == nullptr) {
      EXPECT_EQ(info.GetLogPath(), nullptr);
      EXPECT_EQ(info.GetPOPServer().GetLogPath(), nullptr);
      continue;
    }
    std::string want = dir_.path() + c.path;
    ASSERT_NE(info.GetLogPath(), nullptr) << c.path;
    EXPECT_EQ(info.GetLogPath(), want);
    ASSERT_NE(info.GetPOPServer().GetLogPath(), nullptr);
    // SMTP and POP write to the same log file.
    EXPECT_EQ(info.GetPOPServer().GetLogPath(), want);
  }
  site().SetMailLog(0, 0, 0, 0);
  // This start time gave a log in the first case, so the missing path can come just from the
  // switch being off.
  system_->SetStartTime(LocalTime(2024, 6, 5, 8));
  CQSMTPServerInfo info;
  site().GetSMTPServer(info, 0);
  EXPECT_EQ(info.GetLogPath(), nullptr);
}

// The steps share one key file and depend on their order: protect and read back, convert older
// forms, then replace, damage and remove the key.
TEST_F(SmtpSettingsTest, PasswordIsEncipheredWithTheKeyBesideTheProgram) {
  CQString stored;
  ProtectSmtpPassword(KeyPath().c_str(), "pa ss word", stored);
  std::string text = stored.GetString();
  // A search backwards from position 0 can match just at the start, so this tests for the prefix.
  EXPECT_EQ(text.rfind("{SMTPK2}", 0), 0u);
  EXPECT_EQ(text.find("pa ss word"), std::string::npos);
  struct stat info;
  ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
  // The mask keeps the permission bits: 0600 lets the owner alone read and write the key.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Two protections of one password differ; both read back.
  CQString again;
  ProtectSmtpPassword(KeyPath().c_str(), "pa ss word", again);
  EXPECT_STRNE(again.GetString(), stored.GetString());
  CQString plain;
  EXPECT_TRUE(RevealSmtpPassword(KeyPath().c_str(), again.GetString(), plain));
  EXPECT_STREQ(plain.GetString(), "pa ss word");

  // Through the stored settings; older forms (in clear, and enciphered
  // with the MD5 key stream under this key) still read and are stored
  // again in the current form.
  CQObject* record = StoreSettings("smtp.test");
  site().SetStringProperty(record, "Password", stored.GetString());
  CQSMTPServerInfo settings;
  site().GetSMTPServer(settings, 0);
  EXPECT_STREQ(settings.GetAccount().password.GetString(), "pa ss word");
  // A password already in the current form must stay untouched when read. Since protecting it
  // again gives a different text, equality shows that it was not rewritten.
  EXPECT_EQ(StoredPassword(), stored.GetString());
  // The old text is built now, while the key file still holds the key that reading it needs.
  const std::string kOldForm = OldForm("old secret");
  for (const std::string& old : {std::string("old clear"), kOldForm}) {
    SCOPED_TRACE(old);
    site().SetStringProperty(record, "Password", old.c_str());
    // Reading has a side effect here: it also replaces the old text in the record, which the
    // checks below look at.
    site().GetSMTPServer(settings, 0);
    std::string expected = old == kOldForm ? "old secret" : "old clear";
    EXPECT_EQ(settings.GetAccount().password.GetString(), expected);
    std::string rewritten = StoredPassword();
    EXPECT_EQ(rewritten.rfind("{SMTPK2}", 0), 0u) << rewritten;
    EXPECT_TRUE(
        RevealSmtpPassword(KeyPath().c_str(), rewritten.c_str(), plain));
    EXPECT_EQ(plain.GetString(), expected);
  }

  // Another key, a damaged or a missing key file: nothing to read.
  dir_.Write(kSmtpKeyFileName, std::string(64, '7'));
  EXPECT_FALSE(
      RevealSmtpPassword(KeyPath().c_str(), stored.GetString(), plain));
  // A failed read empties the output, which still held "old secret" from the loop above, so no
  // earlier password is left in it.
  EXPECT_STREQ(plain.GetString(), "");
  dir_.Write(kSmtpKeyFileName, "short");
  EXPECT_FALSE(
      RevealSmtpPassword(KeyPath().c_str(), stored.GetString(), plain));
  std::filesystem::remove(KeyPath());
  EXPECT_FALSE(
      RevealSmtpPassword(KeyPath().c_str(), stored.GetString(), plain));
  // Text after the old marker that is not hex is refused with false, not with an error.
  EXPECT_FALSE(RevealSmtpPassword(KeyPath().c_str(), "{SMTPK1}zz", plain));

  // A key file that cannot be made.
  std::string blocked = dir_.Path("none/there/") + kSmtpKeyFileName;
  // The directories in this path do not exist, so no key file can be created, and protecting
  // raises error 3.
  EXPECT_EQ(ErrorOf([&] { ProtectSmtpPassword(blocked.c_str(), "x", plain); }),
            3);
}

}  // namespace
}  // namespace system_test
