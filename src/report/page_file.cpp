#include "report/page_file.h"

#include "common/safe_file.h"
#include "report/display_text.h"

namespace ps::report {

std::string WritePage(const std::string& path, const std::string& page) {
  ReplacementFile file;
  std::string failed = file.Open(path);
  if (failed.empty()) failed = file.Append(page);
  if (failed.empty()) failed = file.Commit(page.size());
  if (failed.empty()) return {};
  // The replacement's own words are Latin-1, as the tool prints them.
  std::u16string reason;
  for (const char c : failed) reason += static_cast<char16_t>(static_cast<unsigned char>(c));
  return "cannot write the page " + path + ": " + DisplayText(reason);
}

}  // namespace ps::report
