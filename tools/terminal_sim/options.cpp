/*
 * Turns argv into Options, a help request or a usage error. A Parser holds the Options being built
 * and two tables keyed by option name: flags that take no value, and options whose handler checks
 * a value and returns an error text or nothing. Run walks the arguments once and stops at the
 * first error or at --help. A later occurrence of an option overwrites an earlier one, while stop,
 * code and text faults for the same phase merge into one PhaseFault.
 */
#include "terminal_sim/options.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace ps::terminal {
namespace {

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool IsThreeDigitCode(std::string_view text) {
  return text.size() == 3 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Splits "PHASE:VALUE" at its first colon; the value may itself hold colons.
std::optional<std::pair<Phase, std::string>> ParsePhaseValue(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto phase = ParsePhase(text.substr(0, colon));
  if (!phase) return std::nullopt;
  return std::make_pair(*phase, std::string(text.substr(colon + 1)));
}

class Parser {
 public:
  ParseResult Run(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      std::string_view arg = argv[i];
      std::optional<std::string> inline_value;
      // Only long options may carry an inline value, split at the first '='. "--reply=USER:331
      // x=y" gives option "--reply" and value "USER:331 x=y".
      if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
        inline_value = std::string(arg.substr(eq + 1));
        arg = arg.substr(0, eq);
      }
      // --help wins only if it is reached before an error, so "--bogus --help" reports the unknown
      // option.
      if (arg == "--help") return HelpRequested{};
      if (const auto flag = flags_.find(arg); flag != flags_.end()) {
        // A flag written as "--once=1" is refused rather than having its value dropped.
        if (inline_value) return UsageError{std::string(arg) + " takes no value"};
        flag->second();
        continue;
      }
      const auto valued = valued_.find(arg);
      if (valued == valued_.end()) return UsageError{"unknown option " + std::string(arg)};
      // A separate value is the next argument whatever it looks like, so "--greeting --once" makes
      // "--once" the greeting. The ++i below consumes it, so the loop does not treat it as an
      // option.
      if (!inline_value && i + 1 >= argc) return UsageError{std::string(arg) + " needs a value"};
      const std::string value = inline_value ? *inline_value : std::string(argv[++i]);
      if (auto error = valued->second(value)) return UsageError{std::string(arg) + ": " + *error};
    }
    return options_;
  }

 private:
  using ValueHandler = std::function<std::optional<std::string>(const std::string&)>;

  // Stop faults are allowed at every phase, including the two body phases that carry no reply
  // line.
  std::optional<std::string> SetStop(const std::string& value, Stop stop) {
    const auto phase = ParsePhase(value);
    if (!phase) return "unknown phase \"" + value + "\"";
    options_.faults.at[*phase].stop = stop;
    return std::nullopt;
  }

  std::optional<std::string> SetCode(const std::string& value) {
    const auto parsed = ParsePhaseValue(value);
    // Code and text faults need a phase that sends a reply line, so upload-body and
    // download-blocks are refused. The code must be exactly three decimal digits, so "USER:31" and
    // "USER:3a1" both fail.
    if (!parsed || !IsReplyPhase(parsed->first) || !IsThreeDigitCode(parsed->second)) {
      return "expected REPLY-PHASE:CODE with a three-digit code, got \"" + value + "\"";
    }
    options_.faults.at[parsed->first].code = parsed->second;
    return std::nullopt;
  }

  std::optional<std::string> SetReplyText(const std::string& value) {
    const auto parsed = ParsePhaseValue(value);
    if (!parsed || !IsReplyPhase(parsed->first)) {
      return "expected REPLY-PHASE:TEXT, got \"" + value + "\"";
    }
    // An empty TEXT, as in "USER:", is accepted and makes the reply an empty line.
    options_.faults.at[parsed->first].text = parsed->second;
    return std::nullopt;
  }

  Options options_;
  // The handlers capture this and write into this Parser's options_. --silent sets the same stop
  // as --silent-at greeting, and whichever comes later on the command line wins.
  std::map<std::string_view, std::function<void()>> flags_{
      {"--once", [this] { options_.once = true; }},
      {"--silent", [this] { options_.faults.at[Phase::kGreeting].stop = Stop::kSilent; }},
      {"--corrupt-crc", [this] { options_.faults.corrupt_crc = true; }},
      {"--lowercase-crc", [this] { options_.faults.lowercase_crc = true; }},
      {"--stream-forever", [this] { options_.faults.stream_forever = true; }},
  };
  // Each handler returns an error text or nullopt, and Run puts the option name in front of the
  // error.
  std::map<std::string_view, ValueHandler> valued_{
      {"--address",
       [this](const std::string& v) -> std::optional<std::string> {
         options_.address = v;
         return std::nullopt;
       }},
      {"--port",
       [this](const std::string& v) -> std::optional<std::string> {
         // A value outside 0 to 65535 fails the uint16_t parse. 0 is accepted and lets bind pick a
         // free port.
         const auto port = ParseNumber<std::uint16_t>(v);
         if (!port) return "not a port number: \"" + v + "\"";
         options_.port = *port;
         return std::nullopt;
       }},
      {"--dir",
       [this](const std::string& v) -> std::optional<std::string> {
         options_.dir = v;
         return std::nullopt;
       }},
      {"--transcript",
       [this](const std::string& v) -> std::optional<std::string> {
         options_.transcript = v;
         return std::nullopt;
       }},
      {"--greeting",
       [this](const std::string& v) -> std::optional<std::string> {
         options_.greeting = v;
         return std::nullopt;
       }},
      {"--silent-at", [this](const std::string& v) { return SetStop(v, Stop::kSilent); }},
      {"--close-at", [this](const std::string& v) { return SetStop(v, Stop::kClose); }},
      {"--reset-at", [this](const std::string& v) { return SetStop(v, Stop::kReset); }},
      {"--code-at", [this](const std::string& v) { return SetCode(v); }},
      {"--reply", [this](const std::string& v) { return SetReplyText(v); }},
      {"--delay-ms",
       [this](const std::string& v) -> std::optional<std::string> {
         const auto ms = ParseNumber<int>(v);
         // Negative delays are refused; 0 means no wait, the same as the default.
         if (!ms || *ms < 0) return "not a number of milliseconds: \"" + v + "\"";
         options_.faults.delay_ms = *ms;
         return std::nullopt;
       }},
      {"--split",
       [this](const std::string& v) -> std::optional<std::string> {
         const auto piece = ParseNumber<std::size_t>(v);
         // 0 is refused, so an explicit --split always cuts writes. Leaving the option out keeps
         // the default of whole writes.
         if (!piece || *piece == 0) return "not a positive piece size: \"" + v + "\"";
         options_.faults.split = *piece;
         return std::nullopt;
       }},
      {"--declare-length",
       [this](const std::string& v) -> std::optional<std::string> {
         // Any value that fits unsigned long long is taken, 0 included. The begin line sends it as
         // given, whatever the file's real size.
         const auto length = ParseNumber<unsigned long long>(v);
         if (!length) return "not a length: \"" + v + "\"";
         options_.faults.declared_length = *length;
         return std::nullopt;
       }},
  };
};

}  // namespace

// Each call uses a fresh Parser, so nothing carries over between calls.
ParseResult ParseOptions(int argc, char** argv) { return Parser().Run(argc, argv); }

// This text is kept in step with the flags_ and valued_ tables by hand.
std::string UsageText() {
  return R"(Usage: portalshuttle-terminal [OPTION]...
Plays the terminal's side of the portalshuttle line protocol on a TCP port.

  --address A          IPv4 address to listen on (default 127.0.0.1)
  --port P             TCP port (default 5010; 0 picks a free port, shown in the ready line)
  --dir D              folder holding the terminal's files (default .)
  --once               serve one connection, then exit
  --transcript FILE    append every received command line, and "DATA <n> bytes" per download
  --help               show this text

Faults (PHASE is one of greeting, USER, PASS, UPLOADFILE, DELETEFILE, DOWNLOADFILE-BEGIN,
DOWNLOADFILE-END, upload-body, download-blocks; the last two take stop faults only):
  --silent             accept but never greet (same as --silent-at greeting)
  --silent-at PHASE    stop answering, keep the connection open until the peer closes it
  --close-at PHASE     close the connection instead of answering
  --reset-at PHASE     reset the connection (RST) instead of answering
  --code-at PHASE:CODE answer with the three-digit CODE instead of the right one
  --reply PHASE:TEXT   send TEXT as the reply line at PHASE
  --greeting TEXT      greeting line (default "200 portalshuttle-terminal ready")
  --delay-ms N         wait N ms before every reply
  --split N            send reply lines and upload framing lines in pieces of N bytes, 20 ms apart
  --corrupt-crc        the upload's end line carries a wrong CRC
  --lowercase-crc      the upload's end line carries its CRC in lower-case digits
  --declare-length N   the upload's begin line declares N bytes instead of the file's size
  --stream-forever     upload: after the begin line send filler bytes without end until the peer
                       closes
)";
}

}  // namespace ps::terminal
