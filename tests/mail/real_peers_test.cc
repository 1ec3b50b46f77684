// One Japanese mail sent with each AUTH method to a real exim, fetched back
// through a real dovecot POP3, and decoded by Python's email package, nkf
// and our own MIME reader. The servers are started by scripts/mail-peers.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "mail/mime_reader.h"
#include "mail/pop3_connection.h"
#include "mail/smtp_connection.h"
#include "tests/mail/mail_peers.h"
#include "tests/mail/mail_test_util.h"

namespace {

// Adds to the peer fixture a clean error state and a POP3 fetch that leaves bob's mailbox empty,
// so that each mail sent can be checked on its own.
class RealPeersTest : public MailPeersTest<> {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp would only return from that function; the macro makes
    // this one stop as well.
    ASSERT_NO_FATAL_FAILURE(MailPeersTest::SetUp());
    ClearMailError();
  }

  // Fetches the newest message of bob, deletes it, and answers it; waits
  // for delivery at most 10 s.
  std::string FetchForBob(int apop, const std::string& log) {
    // Each attempt logs in anew, because a POP3 session shows the mailbox as it was at login and
    // would not see mail that arrives later. 100 attempts with pauses of 100 ms make up the 10 s,
    // plus the time the sessions take.
    for (int attempt = 0; attempt < 100; ++attempt) {
      CQPOP3Connection pop;
      CQPOP3ServerInfo info;
      info.SetHost("127.0.0.1");
      info.SetPort(pop_port());
      info.SetTimeout(10);
      info.SetAPOP(apop);
      info.SetLogPath(log.c_str());
      pop.SetServerInfo(info);
      pop.GetAccount().user = "bob";
      // The spaces belong to the password: PASS takes the rest of its line as a single argument.
      pop.GetAccount().password = "pa ss word";
      pop.OpenProtocolLog();
      EXPECT_EQ(1, pop.Login())
          << g_MailErrorCode << " " << g_MailServerResponse.GetString();
      int count = pop.Stat();
      if (count > 0) {
        EXPECT_EQ(1, count) << "duplicate recipients must get one copy";
        CQPOP3MessageList list;
        EXPECT_EQ(1, pop.List(list));
        EXPECT_EQ(count, list.messages.GetCount());
        EXPECT_FALSE(list.messages.GetHead()->uid.IsEmpty());
        CQString message;
        // POP3 numbers messages from 1, so the count is also the number of the last one.
        EXPECT_EQ(1, pop.Retrieve(count, message));
        for (int i = 1; i <= count; ++i) EXPECT_EQ(1, pop.Delete(i));
        // The server removes messages marked by Delete only on QUIT. Without it the next case
        // would find this mail again and fail the check for a count of 1.
        pop.Quit();
        return message.GetString();
      }
      pop.Quit();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no mail arrived";
    return "";
  }
};

// 40 characters: kanji, kana, half-width katakana and the wave dash.
const char kSubject[] =
    "週報：港区の現場、ｶﾀｶﾅ確認と安全点検～来週の作業予定と資材搬入についての連"
    "絡";
// What a decoder shows: half-width kana as full width (ISO-2022-JP has none)
// and the wave dash of JIS X 0208.
const char kSubjectDecoded[] =
    "週報：港区の現場、カタカナ確認と安全点検〜来週の作業予定と資材搬入について"
    "の連絡";
// What our reader gives back in Shift_JIS (shown here in UTF-8).
const char kSubjectRead[] =
    "週報：港区の現場、カタカナ確認と安全点検～来週の作業予定と資材搬入について"
    "の連絡";
// The lines that begin with one and with two dots must survive dot-stuffing twice, on the way out
// by SMTP and on the way back by POP3.
const char kText[] =
    "山田様\r\n\r\n本日の作業は９時～１７時、ｺﾝｸﾘｰﾄ打設です。\r\n"
    ".で始まる行\r\n..二つの点\r\n以上";
const char kTextDecoded[] =
    "山田様\n\n本日の作業は９時〜１７時、コンクリート打設です。\n"
    ".で始まる行\n..二つの点\n以上";
const char kHtml[] =
    "<html><body><p>本日の作業は<b>打設</b>です。</p></body></html>";

// 7919 is odd, so the loop goes through all 256 byte values before it repeats: i = 0 gives 0, i =
// 1 gives 239. The attachment thus holds nulls, bare CRs and bare LFs, which a text-minded path
// would damage.
std::string PdfBytes() {
  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  for (int i = 0; i < 3000; ++i) pdf += static_cast<char>((i * 7919) % 256);
  pdf += "\n%%EOF\n";
  return pdf;
}

TEST_F(RealPeersTest, JapaneseMailSurvivesEachAuthMethodAndBothDecoders) {
  const std::string pdf = PdfBytes();
  // apop is for the fetch by FetchForBob, not for sending, so the four cases also cover both kinds
  // of POP3 login.
  struct Case {
    const char* name;
    int mode;
    int apop;
  } cases[] = {
      {"AUTH PLAIN", CQSMTPServerInfo::kAuthPlain, 0},
      {"AUTH LOGIN", CQSMTPServerInfo::kAuthLogin, 1},
      {"AUTH CRAM-MD5", CQSMTPServerInfo::kAuthCramMD5, 0},
      {"POP before SMTP", CQSMTPServerInfo::kAuthPopBeforeSmtp, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string mode = std::to_string(test.mode);
    std::string smtp_log = run_dir() + "/smtp-" + mode + ".log";
    // The POP login before sending and the later fetch are both given this path, so the password
    // check at the end covers both.
    std::string pop_log = run_dir() + "/pop-" + mode + ".log";
    CQSMTPConnection smtp;
    CQSMTPServerInfo info = PeerSettings(test.mode);
    info.SetLogPath(smtp_log.c_str());
    info.SetPOPServer("127.0.0.1", pop_port(), pop_log.c_str(), 1, 10);
    smtp.SetServerInfo(info);
    // Called for each mode, and expected to answer 1 for the AUTH modes too.
    ASSERT_EQ(1, smtp.LoginPOPBeforeSMTP()) << g_MailErrorCode;
    ASSERT_EQ(1, smtp.OpenProtocolLog());

    CQMailComposer mail;
    mail.from = "\"Yamada, Taro\" <alice@mail.test>";
    // bob is named four times across To, Cc and Bcc, which FetchForBob expects to result in a
    // single message.
    mail.to = Sjis("\"佐藤, 花子\" <bob@mail.test>, bob@mail.test");
    mail.cc = "Bob <bob@mail.test>";
    mail.bcc = "bob@mail.test";
    mail.subject = Sjis(kSubject);
    mail.text = Sjis(kText);
    mail.html_text = Sjis(kHtml);
    CQMailFileInfo* file = new CQMailFileInfo();
    file->SetFileName(Sjis("工事報告書_第３回.pdf").GetString(), nullptr);
    file->SetSourceRange(pdf.data(), static_cast<int>(pdf.size()));
    mail.attachments.AddTail(file);
    ASSERT_EQ(1, smtp.SendMessage(mail, 1))
        << g_MailErrorCode << " " << g_MailServerResponse.GetString();
    // The log is closed here because its contents are read back below.
    smtp.CloseLog();

    std::string raw = FetchForBob(test.apop, pop_log);
    ASSERT_FALSE(raw.empty());
    std::string path = run_dir() + "/fetched.eml";
    WriteFileBytes(path, raw);
    auto fields = DecodeWithPython(path);
    EXPECT_EQ(kSubjectDecoded, Field(fields, "subject"));
    EXPECT_EQ(kSubjectDecoded, Field(fields, "nkf_subject"));
    EXPECT_EQ("\"Yamada, Taro\" <alice@mail.test>", Field(fields, "from"));
    EXPECT_EQ("\"佐藤, 花子\" <bob@mail.test>, bob@mail.test",
              Field(fields, "to"));
    // The blind copy must not show in the mail that recipients get.
    EXPECT_EQ("", Field(fields, "bcc"));
    EXPECT_EQ(kTextDecoded, Lines(Field(fields, "text")));
    EXPECT_EQ(kTextDecoded, Lines(Field(fields, "nkf_text")));
    EXPECT_EQ(kHtml, Lines(Field(fields, "html")));
    EXPECT_EQ("工事報告書_第３回.pdf", Field(fields, "filename"));
    EXPECT_EQ("application/pdf", Field(fields, "type"));
    // Comparing inside EXPECT_TRUE keeps thousands of binary bytes out of the failure message.
    EXPECT_TRUE(Field(fields, "data") == pdf) << "attachment bytes differ";

    // Our own reader reads the fetched mail back.
    CQMailHeaderArray headers;
    CQMailMimePart* root = ParseMailPart(raw.data(), raw.data(),
                                         static_cast<int>(raw.size()), headers);
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1, root->Parse(1));
    EXPECT_EQ(kSubjectRead,
              Utf8(FindHeader(root->GetHeaders(), "subject")->value));
    CQPtrList<CQMailFileInfo> files;
    // The list only borrows the file infos from the part tree. With auto-delete off it leaves them
    // alone when it is destroyed, which happens after root is deleted; their data has to be read
    // before that.
    files.SetAutoDelete(0);
    ASSERT_EQ(1, root->CollectFiles(files));
    EXPECT_EQ("工事報告書_第３回.pdf", Utf8(files.GetHead()->GetFileName()));
    EXPECT_TRUE(
        std::string(reinterpret_cast<const char*>(files.GetHead()->GetData()),
                    files.GetHead()->GetDataSize()) == pdf);
    delete root;

    // Neither protocol log gives a password away.
    std::string logs = ReadFileBytes(smtp_log) + ReadFileBytes(pop_log);
    // The mask has to be present, or empty logs would pass the search for passwords below.
    EXPECT_NE(std::string::npos, logs.find("******"));
    for (const char* secret : {"secret", "c2VjcmV0", "YWjcI2CVZVpzH4KYu6NgsiI2",
                               "pa ss word", "cGEgc3Mgd29yZA=="}) {
      EXPECT_EQ(std::string::npos, logs.find(secret)) << secret;
    }
  }
}

}  // namespace
