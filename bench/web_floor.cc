// The floor of the web benchmark: the least a C++ CGI program can do,
// printing one fixed page.
#include <cstdio>

int main() {
  std::fputs(
      "Content-Type: text/html; charset=Shift_JIS\r\n\r\n"
      "<!DOCTYPE html><html lang=\"ja\"><head>"
      "<meta name=\"ROBOTS\" content=\"NONE\">"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=Shift_JIS\"><title>Bench</title></head><body>"
      "<div>header</div><p>a fixed page of about the size of the template "
      "page</p><div>footer</div></body></html>",
      stdout);
  return 0;
}
