/*
 * Checks the command line by position: args[1] is the transfer type, args[2] to args[4] are the
 * terminal and two file names, and args[5] is the upload flag or /D.
 */
#include "driver/arguments.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace ps {

bool ArgumentsFit(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  const std::string& type = args[1];
  // Five entries count the tool name, the type, the terminal, the source and the target.
  if (EqualsIgnoringCase(type, "DNL")) return args.size() >= 5;
  if (EqualsIgnoringCase(type, "UPL")) return args.size() >= 6;
  return false;
}

bool DebugSwitchGiven(const std::vector<std::string>& args) {
  return (args.size() > 5 && EqualsIgnoringCase(args[5], "/D")) ||
         (args.size() > 6 && EqualsIgnoringCase(args[6], "/D"));
}

std::optional<std::string> ArgumentWithControlByte(const std::vector<std::string>& args) {
  static constexpr std::array<const char*, 3> kNames = {"Terminalname", "vonDatei", "nachDatei"};
  // Stops at whichever is shorter, the three names or the arguments present, so a short command
  // line checks only what it has.
  for (std::size_t i = 0; i < kNames.size() && i + 2 < args.size(); ++i) {
    const std::string& value = args[i + 2];
    if (std::any_of(value.begin(), value.end(), IsControlByte)) return kNames[i];
  }
  return std::nullopt;
}

std::string ControlByteStatus(const std::string& argument_name) {
  return "Argument " + argument_name + " enth\xE4lt ein Steuerzeichen";
}

}  // namespace ps
