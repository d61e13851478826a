// Stands in for an ODBC driver that a user names in their own odbc.ini: when the driver manager
// loads it, it writes the CapPrm and CapEff lines of /proc/self/status into the file that
// PS_CAP_RECORD names, showing which capabilities any such library would run with. It offers no
// ODBC function, so the connection fails after loading, as the tests expect.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void RecordCapabilities() {
  const char* record = std::getenv("PS_CAP_RECORD");
  if (record == nullptr) return;
  FILE* status = std::fopen("/proc/self/status", "r");
  FILE* out = std::fopen(record, "w");
  char line[256];
  while (status != nullptr && out != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "CapPrm:", 7) == 0 || std::strncmp(line, "CapEff:", 7) == 0) {
      std::fputs(line, out);
    }
  }
  if (status != nullptr) std::fclose(status);
  if (out != nullptr) std::fclose(out);
}

}  // namespace
