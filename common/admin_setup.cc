// The administrator password of a fresh site: set from the console, or
// through a one-time set-up link that the console prints.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exception.h"
#include "base/file_system.h"
#include "base/password_hash.h"
#include "base/signed_token.h"
#include "base/sjis.h"
#include "base/stdio_file.h"
#include "common/cgi_app_system.h"
#include "platform/os_crypto.h"

namespace {

// Each byte becomes two hex digits, so the token text has 32 characters.
constexpr size_t kSetupTokenBytes = 16;

// One line of `input` without its line end; empty at the end of input.
CQString ReadLine(FILE* input) {
  char buffer[1024] = "";
  // fgets takes at most 1023 characters here; the rest of a longer line would come back from the
  // next call.
  if (fgets(buffer, sizeof(buffer), input) == nullptr) return CQString();
  CQString line(buffer);
  while (!line.IsEmpty() && (line.GetString()[line.GetLength() - 1] == '\n' ||
                             line.GetString()[line.GetLength() - 1] == '\r')) {
    line = line.Left(line.GetLength() - 1);
  }
  return line;
}

}  // namespace

void CQCGIAppSystem::GetAdminSetupFilePath(CQString& out) {
  out.Format("%s/%s", GetDatabaseDirectory(), "admin_setup.txt");
}

// The clear token goes to the caller alone. The file gets one line, the expiry in seconds, a space
// and the digest: a start time of 1000000 gives 1003600 as the expiry.
void CQCGIAppSystem::MakeAdminSetupToken(CQString& out) {
  std::string bytes(kSetupTokenBytes, '\0');
  if (OsRandomBytes(bytes.data(), bytes.size()) != 0) ThrowError(kErrCrypto);
  out.Empty();
  // The unsigned type keeps bytes from 0x80 up at two digits; a negative char would be widened and
  // print as eight.
  for (unsigned char c : bytes) {
    CQString pair;
    pair.Format("%02x", c);
    out.Append(pair);
  }
  CQString digest, line, path;
  // The digest covers the hex text, not the raw bytes, because IsAdminSetupTokenValid receives
  // that text. Both must use the same secret and the label "setup".
  MakeKeyedDigest(GetServerSecret(), "setup", out.GetString(), digest);
  line.Format("%lld %s",
              static_cast<long long>(GetStartTime() + kAdminSetupTokenAge),
              digest.GetString());
  GetAdminSetupFilePath(path);
  MakeDirectories(path.GetString(), 1);
  CQStdioFile file;
  // The file is created with its private mode before the digest is written into it.
  if (!CreatePrivateFile(path.GetString()) ||
      !file.Open(path.GetString(), CQFile::modeCreate | CQFile::modeWrite |
                                       CQFile::shareExclusive |
                                       CQFile::typeText)) {
    ThrowError(kErrFileOpen, path.GetString());
  }
  file.WriteString(line.GetString());
  file.Close();
}

int CQCGIAppSystem::IsAdminSetupTokenValid(const char* token) {
  if (token == nullptr || *token == '\0') return 0;
  CQString path, line;
  GetAdminSetupFilePath(path);
  ReadPasswordFile(path, line);
  int space = line.FindChar(' ');
  // Without a set-up file the line stays empty, no space is found and the token is refused.
  if (space <= 0) return 0;
  long long expiry = strtoll(line.Left(space).GetString(), nullptr, 10);
  // The expiry second itself is already too late: a token made at 1000 holds through 4599.
  if (expiry <= GetStartTime()) return 0;
  CQString digest;
  MakeKeyedDigest(GetServerSecret(), "setup", token, digest);
  // The comparison time must not reveal how much of the digest matched.
  return TextsEqualConstantTime(digest.GetString(),
                                line.GetString() + space + 1);
}

void CQCGIAppSystem::RunAdminPasswordCommand() {
  FILE* input = GetController().GetInputStream();
  CQString password = ReadLine(input);
  CQString retype = ReadLine(input);
  // An empty password is refused here because the storing rules take it as a request to remove the
  // password file.
  if (password.IsEmpty()) ThrowError(kErrArgMissing);
  StoreAdminPassword(password.GetString(), retype.GetString());
  GetController().Write("OK\n");
}

void CQCGIAppSystem::RunConsoleCommand(int argc, char** argv) {
  const char* command = GetConsoleCommand();
  if (command != nullptr && CompareNoCaseSjis(command, "admin_password") == 0) {
    RunAdminPasswordCommand();
    return;
  }
  if (command != nullptr && CompareNoCaseSjis(command, "admin_setup") == 0) {
    CQString token, line;
    MakeAdminSetupToken(token);
    const char* base = GetConsoleArgument();
    line.Format("%s?_d=system&setup=%s\n",
                base != nullptr ? base : GetExecutableName(),
                token.GetString());
    GetController().Write(line.GetString());
    return;
  }
  CQSystem::RunConsoleCommand(argc, argv);
}
