// portalshuttle: moves one file between a terminal and this server and records the run.
#include <string>
#include <vector>

#include "driver/run.h"
#include "host/application.h"

int main(int argc, char** argv) {
  ps::Application().SetTitleFromPath(argc > 0 ? argv[0] : "portalshuttle");
  const std::vector<std::string> args(argv, argv + argc);
  // -1 becomes the process status 255.
  return ps::RunTransfer(args, ps::RealRunServices()) & 0xFF;
}
