// The command line: which arguments make a run, the /D switch, and the names no terminal may be
// sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ps {

// `args` holds the tool's own name first, as main receives it. True when the transfer type is
// UPL with at least five arguments or DNL with at least four.
bool ArgumentsFit(const std::vector<std::string>& args);

// /D, in any letter case, as the fifth or sixth argument.
bool DebugSwitchGiven(const std::vector<std::string>& args);

// The name ("Terminalname", "vonDatei", "nachDatei") of the first of the terminal name and the
// two file names that holds a control byte. Such a byte would end the command line it is sent in
// (CR, LF) or garble the terminal's side of it, so the run refuses it before anything is sent.
std::optional<std::string> ArgumentWithControlByte(const std::vector<std::string>& args);

// The run's status for such an argument.
std::string ControlByteStatus(const std::string& argument_name);

}  // namespace ps
