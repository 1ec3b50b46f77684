// The MIME reader: header blocks, parameters, multiparts, our own
// composer's output and mails written by Python's email package.
#include "mail/mime_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/mime_coder.h"
#include "mail/mail_composer.h"
#include "mail/mail_error.h"
#include "tests/mail/mail_test_util.h"
#include "tests/temp_dir.h"

namespace {

// Parses a whole message; the text must outlive the part.
std::unique_ptr<CQMailMimePart> Read(const std::string& text,
                                     CQMailHeaderArray& headers) {
  CQMailMimePart* part = ParseMailPart(text.data(), text.data(),
                                       static_cast<int>(text.size()), headers);
  // Until the part is wrapped below nobody owns it, so a failed Parse has to delete it here. The
  // caller then gets null, just as when ParseMailPart fails.
  if (part != nullptr && !part->Parse(1)) {
    delete part;
    part = nullptr;
  }
  return std::unique_ptr<CQMailMimePart>(part);
}

// The texts are copies, but the file pointers still belong to the part tree and are valid only
// while the root lives.
struct Collected {
  std::string plain, html;
  std::vector<const CQMailFileInfo*> files;
};

Collected Collect(CQMailMimePart* root) {
  Collected out;
  // A single part has no children to collect, so its own text counts as the plain text. The check
  // also justifies the cast below.
  if (!root->IsMultiPart()) {
    out.plain = root->GetText();
    return out;
  }
  auto* multi = static_cast<CQMailMultiPart*>(root);
  CQPtrList<CQMailMimePart> plain, html;
  // The lists only borrow parts from the tree. With auto delete on, leaving this function would
  // destroy parts that the root still owns.
  plain.SetAutoDelete(0);
  html.SetAutoDelete(0);
  multi->CollectTextParts(plain, html);
  // Only the first text of each kind is kept; the strings stay empty when there is none.
  if (plain.GetHead() != nullptr) out.plain = plain.GetHead()->GetText();
  if (html.GetHead() != nullptr) out.html = html.GetHead()->GetText();
  CQPtrList<CQMailFileInfo> files;
  files.SetAutoDelete(0);
  multi->CollectFiles(files);
  for (CQPosition pos = files.GetHeadPosition(); pos != nullptr;) {
    out.files.push_back(files.GetNext(pos));
  }
  return out;
}

std::string Bytes(const CQMailFileInfo* file) {
  // The explicit size keeps NUL bytes, which a plain C string would stop at.
  return std::string(reinterpret_cast<const char*>(file->GetData()),
                     file->GetDataSize());
}

TEST(HeaderBlockTest, EndsAtCrLfAndRefusesALoneLf) {
  CQMailHeaderArray headers;
  int body = 0;
  std::string good = "A: 1\r\nB: 2\r\n\r\nbody";
  ASSERT_EQ(1, ParseHeaderBlock(good.data(), static_cast<int>(good.size()),
                                headers, &body));
  // Two header lines of 6 bytes and the blank line of 2 put the body at offset 14.
  EXPECT_EQ(14, body);
  // The lookup ignores case and blanks around the name.
  EXPECT_STREQ("2", FindHeader(headers, " b ")->value.GetString());

  CQMailHeaderArray bad_headers;
  ClearMailError();
  std::string bad = "A: 1\n\nbody";
  EXPECT_EQ(0, ParseHeaderBlock(bad.data(), static_cast<int>(bad.size()),
                                bad_headers, &body));
  EXPECT_EQ(401, g_MailErrorCode);

  // The text ends before any blank line. That is not an error, but body becomes -1, so a caller
  // must check it before using it as an offset.
  CQMailHeaderArray open_headers;
  std::string open = "A: 1\r\n";
  EXPECT_EQ(1, ParseHeaderBlock(open.data(), static_cast<int>(open.size()),
                                open_headers, &body));
  EXPECT_EQ(-1, body);
}

TEST(HeaderBlockTest, FoldedSubjectOfTwoEncodedWordsIsOneValue) {
  CQString one = Sjis("工事"), two = Sjis("報告");
  // The words announce iso-2022-jp, so the bytes have to be in that code before they are
  // base64-encoded.
  ConvertSjisToJis(one);
  ConvertSjisToJis(two);
  CQString b1, b2;
  EncodeBase64(one.GetString(), one.GetLength(), b1);
  EncodeBase64(two.GetString(), two.GetLength(), b2);
  // The second word is spelled with an upper-case charset and a lower-case "b", which must be
  // accepted too. The line break and blank between two encoded words are not part of the value.
  std::string text = std::string("Subject: =?iso-2022-jp?B?") + b1.GetString() +
                     "?=\r\n =?ISO-2022-JP?b?" + b2.GetString() + "?=\r\n\r\n";
  CQMailHeaderArray headers;
  int body = 0;
  ASSERT_EQ(1, ParseHeaderBlock(text.data(), static_cast<int>(text.size()),
                                headers, &body));
  EXPECT_EQ("工事報告", Utf8(FindHeader(headers, "subject")->value));
}

TEST(HeaderParameterTest, FileNameForms) {
  CQString jis = Sjis("図面");
  ConvertSjisToJis(jis);
  std::string percent;
  // Escapes every byte of the name, the ISO-2022-JP escape sequences included; the ESC byte
  // becomes "%1B", for instance.
  for (const char* p = jis.GetString(); *p; ++p) {
    // Room for "%", two hex digits and the terminating NUL.
    char hex[4];
    snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(*p));
    percent += hex;
  }
  struct Case {
    // The numbered form splits one name over several parameters: only the first piece names the
    // charset, and a piece without the final asterisk, such as ".pdf", is taken literally. E5 9B
    // B3 and E9 9D A2 are the two characters of "図面". An empty file name counts as none.
    std::string value;
    const char* want;  // UTF-8; null: none found
  } cases[] = {
      {"attachment; filename=\"plan.pdf\"", "plan.pdf"},
      {"attachment; filename*=iso-2022-jp''" + percent + ".pdf", "図面.pdf"},
      {"attachment; filename*=utf-8''%E5%9B%B3%E9%9D%A2.pdf", "図面.pdf"},
      {"attachment;\r\n filename*0*=utf-8''%E5%9B%B3; filename*1*=%E9%9D%A2; "
       "filename*2=.pdf",
       "図面.pdf"},
      {"attachment; filename=\"\"", nullptr},
      {"inline", nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.value);
    CQString out;
    int found = DecodeHeaderParameter(test.value.c_str(), out);
    if (test.want == nullptr) {
      EXPECT_EQ(0, found);
    } else {
      EXPECT_EQ(1, found);
      EXPECT_EQ(test.want, Utf8(out));
    }
  }
}

TEST(MultiPartReaderTest, LastPartWithoutClosingDelimiterIsDropped) {
  std::string text =
      "Content-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
      "prologue\r\n--XX\r\nContent-Type: text/plain\r\n\r\none\r\n"
      "--XX\r\nContent-Type: application/octet-stream\r\n\r\nraw\r\n";
  CQMailHeaderArray headers;
  // The second delimiter closes "one", but nothing closes the octet-stream part, so it may not
  // turn up as a file. Text before the first delimiter becomes the root's own text.
  auto root = Read(text, headers);
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("prologue\r\n", root->GetText());
  Collected parts = Collect(root.get());
  EXPECT_EQ("one\r\n", parts.plain);
  EXPECT_TRUE(parts.files.empty());
}

TEST(MultiPartReaderTest, AttachmentWithoutNameIsNoname) {
  std::string text =
      "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
      "--XX\r\nContent-Type: application/octet-stream\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nAQID\r\n--XX--\r\n";
  CQMailHeaderArray headers;
  auto root = Read(text, headers);
  ASSERT_NE(nullptr, root);
  Collected parts = Collect(root.get());
  ASSERT_EQ(1u, parts.files.size());
  // Neither a name nor a file name parameter is given, so the default name has to appear, while
  // the base64 body is still decoded to its three bytes.
  EXPECT_STREQ("noname", parts.files[0]->GetFileName());
  EXPECT_EQ("\x01\x02\x03", Bytes(parts.files[0]));
}

TEST(MimeReaderTest, ReadsBackWhatTheComposerWrites) {
  CQMailComposer mail;
  mail.from = "a@mail.test";
  mail.to = "b@mail.test";
  mail.subject = Sjis("工程会議のお知らせ（第２回）と資料の確認について");
  mail.text = Sjis("各位\r\n会議は１０時からです。");
  mail.html_text = Sjis("<p>会議は<b>１０時</b>から</p>");
  std::string pdf = "%PDF\x00\xff\x10 binary";
  pdf[4] = '\0';
  CQMailFileInfo* file = new CQMailFileInfo();
  file->SetFileName(Sjis("議事録（案）.pdf").GetString(), nullptr);
  file->SetSourceRange(pdf.data(), static_cast<int>(pdf.size()));
  mail.attachments.AddTail(file);
  ASSERT_EQ(1, mail.Build());
  // The parsed parts refer to this text, so it is a copy that stays in place until the end of the
  // test.
  std::string text = mail.GetMessage();

  CQMailHeaderArray headers;
  auto root = Read(text, headers);
  ASSERT_NE(nullptr, root);
  // The subject is too long for one encoded word, so this also covers joining the folded words
  // again. Both sides are compared as UTF-8 to keep a failure readable.
  EXPECT_EQ(Utf8(mail.subject),
            Utf8(FindHeader(root->GetHeaders(), "Subject")->value));
  Collected parts = Collect(root.get());
  // The composer ends each text body with CR LF, and the reader keeps it.
  EXPECT_EQ(Utf8(mail.text) + "\r\n", Utf8(parts.plain.c_str()));
  EXPECT_EQ(Utf8(mail.html_text) + "\r\n", Utf8(parts.html.c_str()));
  ASSERT_EQ(1u, parts.files.size());
  EXPECT_EQ("議事録（案）.pdf", Utf8(parts.files[0]->GetFileName()));
  EXPECT_STREQ("application/pdf", parts.files[0]->GetMimeType());
  EXPECT_TRUE(Bytes(parts.files[0]) == pdf);
}

TEST(MimeReaderTest, ReadsMailsOfPythonsEmailPackageInEachJapaneseCode) {
  TempDir temp("tovi-reader-");
  const std::string& dir = temp.path();
  const char* charsets[] = {"iso-2022-jp", "euc-jp", "utf-8"};
  for (const char* charset : charsets) {
    SCOPED_TRACE(charset);
    std::string path = dir + "/" + charset + ".eml";
    // The charset argument applies to the text body only, sent as 7bit for iso-2022-jp and as
    // base64 for the other two. The subject and file name are encoded by Python itself. A doubled
    // backslash reaches Python as its own newline escape.
    std::string script =
        "from email.message import EmailMessage\n"
        "import email.policy, sys\n"
        "m = EmailMessage()\n"
        "m['From'] = '\"山田, 太郎\" <taro@mail.test>'\n"
        "m['To'] = 'hanako@mail.test'\n"
        "m['Subject'] = '月次報告：第３四半期の進捗と課題について'\n"
        "m.set_content('お疲れ様です。\\n進捗は順調です。\\n', "
        "charset=sys.argv[2],"
        " cte='7bit' if sys.argv[2] == 'iso-2022-jp' else 'base64')\n"
        "m.add_attachment(bytes(range(256)), maintype='application', "
        "subtype='pdf',"
        " filename='進捗表.pdf')\n"
        "open(sys.argv[1], 'wb').write(m.as_bytes(policy=email.policy.SMTP))\n";
    WriteFileBytes(dir + "/make.py", script);
    RunCommand("/usr/bin/python3 '" + dir + "/make.py' '" + path + "' " +
               charset);
    std::string text = ReadFileBytes(path);
    // RunCommand answers no exit status, so a script that failed is noticed only here.
    ASSERT_FALSE(text.empty());
    CQMailHeaderArray headers;
    auto root = Read(text, headers);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("月次報告：第３四半期の進捗と課題について",
              Utf8(FindHeader(root->GetHeaders(), "subject")->value));
    Collected parts = Collect(root.get());
    // Lines() evens out CR LF and trailing line ends, which are not the point of this comparison.
    EXPECT_EQ("お疲れ様です。\n進捗は順調です。",
              Lines(Utf8(parts.plain.c_str())));
    ASSERT_EQ(1u, parts.files.size());
    EXPECT_EQ("進捗表.pdf", Utf8(parts.files[0]->GetFileName()));
    // All 256 byte values, NUL, CR and LF among them, must survive the base64 round trip
    // unchanged.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    EXPECT_TRUE(Bytes(parts.files[0]) == all);
  }
}

}  // namespace
