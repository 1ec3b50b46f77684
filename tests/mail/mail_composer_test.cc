// The composer and the MIME parts writer.
#include "mail/mail_composer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "mail/mail_error.h"
#include "mail/mail_tables.h"
#include "mail/mime_part.h"
#include "tests/mail/mail_test_util.h"

namespace {

// Holds a small valid mail that each test changes only where it matters.
class ComposerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMailError();
    mail.date = 0;  // no Date field: the texts below stay fixed
    mail.from = "Taro <taro@mail.test>";
    mail.to = "hanako@mail.test";
    mail.subject = "Hello";
    mail.text = "Line 1\r\nLine 2";
  }
  // Copies the text, so a result stays comparable after the next Build() on the same composer.
  std::string Built() { return mail.GetMessage(); }
  CQMailComposer mail;
};

// The sender's name gains quotes, an address without a name goes into angle brackets after an
// extra blank, and the body gains the final CR LF that mail.text lacks.
TEST_F(ComposerTest, PlainMessageLayout) {
  ASSERT_EQ(1, mail.Build());
  EXPECT_EQ(
      "From: \"Taro\" <taro@mail.test>\r\n"
      "To:  <hanako@mail.test>\r\n"
      "Subject: Hello\r\n"
      "Content-Type: text/plain; charset=iso-2022-jp\r\n"
      "Content-Transfer-Encoding: 7bit\r\n"
      "Content-Disposition: inline\r\n"
      "\r\n"
      "Line 1\r\nLine 2\r\n",
      Built());
}

TEST_F(ComposerTest, DateFieldUsesTheCurrentTime) {
  mail.date = 1700000000;
  ASSERT_EQ(1, mail.Build());
  CQString date;
  // The expected text comes from the same formatter, so the test does not depend on the machine's
  // time zone. Position 0 in the next check makes Date the first field, directly followed by From.
  FormatMailDate(1700000000, 1, date);
  EXPECT_EQ(0u, Built().find(std::string(date.GetString()) + "\r\nFrom: "));
}

TEST_F(ComposerTest, AddressEdgeCases) {
  // Blank means empty or spaces only. A blank From gives 200, and no recipient in To, Cc and Bcc
  // together gives 201; a Bcc alone is enough.
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* cc;
    const char* bcc;
    int ok;
    int code;
  } cases[] = {
      {"only Bcc", "a@mail.test", "", "", "hidden@mail.test", 1, 0},
      {"no recipient", "a@mail.test", " ", "", "", 0, 201},
      {"blank From", "   ", "b@mail.test", "", "", 0, 200},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The cases share one composer and one global code, so the code is cleared for each of them.
    ClearMailError();
    mail.from = test.from;
    mail.to = test.to;
    mail.cc = test.cc;
    mail.bcc = test.bcc;
    EXPECT_EQ(test.ok, mail.Build());
    EXPECT_EQ(test.code, g_MailErrorCode);
    if (test.ok) {
      EXPECT_EQ(std::string::npos, Built().find("To:"));
      // The Bcc address must not show in the message text, yet CollectRecipients still has to
      // return it, or the mail would never reach that person.
      EXPECT_EQ(std::string::npos, Built().find("hidden"));
      CQStringList recipients;
      EXPECT_EQ(1, CollectRecipients(mail, recipients));
      EXPECT_STREQ("hidden@mail.test", recipients.GetHead());
    } else {
      // The first case built a message, so an empty text here also shows that a failed Build()
      // leaves no earlier result behind.
      EXPECT_STREQ("", mail.GetMessage());
    }
  }
}

TEST_F(ComposerTest, EmptySubjectWritesNoField) {
  mail.subject = "";
  ASSERT_EQ(1, mail.Build());
  EXPECT_EQ(std::string::npos, Built().find("Subject"));
}

TEST_F(ComposerTest, HtmlAlternativeAndAttachments) {
  mail.html_text = "<p>hi</p>";
  ASSERT_EQ(1, mail.Build());
  std::string alternative = Built();
  // Without attachments the outermost part is multipart/alternative and no MIME-Version field is
  // written. The attachments added below change both.
  EXPECT_EQ(std::string::npos, alternative.find("MIME-Version"));
  EXPECT_NE(
      std::string::npos,
      alternative.find("Content-Type: multipart/alternative;\r\n boundary=\""));
  EXPECT_NE(std::string::npos,
            alternative.find("Content-Type: text/html; charset=iso-2022-jp"));

  std::string bytes = "\x01\x02\x03";
  // The three bytes 01 02 03 become "AQID" in base64, the body searched for below.
  CQMailFileInfo* file = new CQMailFileInfo();
  // The upper-case extension still has to find application/pdf, while the name keeps its spelling.
  file->SetFileName("plan.PDF", nullptr);
  file->SetSourceRange(bytes.data(), 3);
  mail.attachments.AddTail(file);
  CQMailFileInfo* empty = new CQMailFileInfo();
  // No source range is set, so the part has headers and an empty body: the blank line is followed
  // directly by the next delimiter.
  empty->SetFileName("empty.txt", nullptr);
  mail.attachments.AddTail(empty);
  ASSERT_EQ(1, mail.Build());
  std::string mixed = Built();
  EXPECT_NE(std::string::npos, mixed.find("MIME-Version: 1.0\r\nContent-Type: "
                                          "multipart/mixed;\r\n boundary=\""));
  EXPECT_NE(
      std::string::npos,
      mixed.find("\r\n\r\nThis is a multi-part message in MIME format.\r\n--"));
  // The mixed part encloses the alternative one, so its header has to come first.
  EXPECT_LT(mixed.find("multipart/mixed"), mixed.find("multipart/alternative"));
  EXPECT_NE(
      std::string::npos,
      mixed.find("Content-Type: application/pdf;\r\n name=\"plan.PDF\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment;\r\n "
                 "filename=\"plan.PDF\"\r\n\r\nAQID\r\n"));
  EXPECT_NE(std::string::npos,
            mixed.find("filename=\"empty.txt\"\r\n\r\n\r\n--"));  // empty body
}

TEST_F(ComposerTest, JapaneseAttachmentNameIsEncodedInsideTheQuotes) {
  std::string bytes(100, 'x');
  CQMailFileInfo* file = new CQMailFileInfo();
  // The encoded word stands inside the quotes of both name and filename, and the type is still
  // found from the extension.
  file->SetFileName(Sjis("見積書.xlsx").GetString(), nullptr);
  file->SetSourceRange(bytes.data(), 100);
  mail.attachments.AddTail(file);
  ASSERT_EQ(1, mail.Build());
  std::string built = Built();
  EXPECT_NE(
      std::string::npos,
      built.find(
          "Content-Type: application/x-excel;\r\n name=\"=?iso-2022-jp?B?"));
  EXPECT_NE(std::string::npos, built.find(" filename=\"=?iso-2022-jp?B?"));
}

TEST_F(ComposerTest, BuildingTwiceDiffersOnlyInBoundaries) {
  mail.html_text = "<p>x</p>";
  ASSERT_EQ(1, mail.Build());
  std::string first = Built();
  ASSERT_EQ(1, mail.Build());
  std::string second = Built();
  // Matches a run of dashes, at least eight digits, a dot and ten digits. Replacing each boundary
  // by "B" leaves everything else to be compared byte for byte.
  std::regex boundary("-----------------[0-9]{8,}\\.[0-9]{10}");
  EXPECT_EQ(std::regex_replace(first, boundary, "B"),
            std::regex_replace(second, boundary, "B"));
}

TEST(MimePartTest, WriterDetails) {
  CQMailMultiPart* empty = NewMailPart("multipart/mixed", 1, 1);
  CQMemData out;
  // A multipart without children succeeds but writes nothing, not even a delimiter.
  EXPECT_EQ(1, empty->Write(out));
  EXPECT_EQ(0, out.GetSize());
  delete empty;

  CQMailMultiPart a, b;
  // Two boundaries made back to back must differ, since nested multiparts in one message need
  // distinct delimiters.
  a.MakeBoundary();
  b.MakeBoundary();
  std::string first = a.GetContent().boundary.GetString();
  EXPECT_EQ(0u, first.find("-----------------"));
  // Index 17 is the first character after the dashes, so the prefix is not longer than expected.
  EXPECT_NE('-', first[17]);
  EXPECT_NE(first, std::string(b.GetContent().boundary.GetString()));

  CQMailSinglePart part;
  part.SetTransferEncoding(7);
  EXPECT_STREQ("7bit", part.GetTransferEncodingName());
  EXPECT_EQ(7, part.GetContent().transfer_encoding_id);

  // The extension is given without its dot and matched in any case; an unknown or empty one falls
  // back to application/octet-stream.
  EXPECT_STREQ("image/jpeg", GetMimeTypeByExtension("JPG"));
  EXPECT_STREQ("application/octet-stream", GetMimeTypeByExtension("xyz"));
  EXPECT_STREQ("application/octet-stream", GetMimeTypeByExtension(""));

  CQMailFileInfo info;
  // An empty path gives the stand-by name "noname", whereas a blank name passed to SetFileName is
  // refused with 0.
  info.SetPath("", nullptr);
  EXPECT_STREQ("noname", info.GetFileName());
  EXPECT_EQ(0, info.SetFileName("   ", nullptr));
  // The name starts after the last slash and the type follows the last dot, so "v2" plays no part.
  info.SetPath("dir/sub/report.v2.zip", nullptr);
  EXPECT_STREQ("report.v2.zip", info.GetFileName());
  EXPECT_STREQ("application/zip", info.GetMimeType());
}

}  // namespace
