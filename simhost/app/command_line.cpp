// Parsing the vantrel-sim command line: "init DIR", or "[run] [SCENARIO] [options]".
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace vsim {
namespace {

std::optional<double> Number(const std::string &s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool TakesValue(const std::string &name) {
  return name == "--root" || name == "--until" || name == "--step" || name == "--render" || name == "--save" ||
         name == "--world" || name == "--deletion";
}

// Applies one option with its value; false with a message when the value does not do.
bool SetOption(const std::string &arg, const std::string &value, RunRequest &run, std::string &error) {
  if (arg == "--until" || arg == "--step") {
    const std::optional<double> v = Number(value);
    if (!v) {
      error = "option " + arg + ": not a number: " + value;
      return false;
    }
    if (arg == "--until" && *v < 0.0) {
      error = "option --until: must not be negative: " + value;
      return false;
    }
    if (arg == "--step" && *v <= 0.0) {
      error = "option --step: must be positive: " + value;
      return false;
    }
    (arg == "--until" ? run.until : run.step) = *v;
  } else if (arg == "--deletion") {
    if (value == "immediate") {
      run.deletion = simhost::Deletion::Immediate;
    } else if (value == "deferred") {
      run.deletion = simhost::Deletion::Deferred;
    } else {
      error = "option --deletion: expected immediate or deferred, not " + value;
      return false;
    }
  } else if (arg == "--root") {
    run.root = value;
  } else if (arg == "--render") {
    run.renderDir = value;
  } else if (arg == "--save") {
    run.saveFile = value;
  } else if (arg == "--world") {
    run.worldFile = value;
  }
  return true;
}

// The words left after the options: "init DIR", or "[run] [SCENARIO]".
bool TakeWords(const std::vector<std::string> &words, const std::string &option, CommandLine &out, std::string &error) {
  std::size_t w = 0;
  if (!words.empty() && words[0] == "init") {
    out.kind = CommandLine::Kind::Init;
    if (words.size() != 2) {
      error = words.size() < 2 ? "init needs a folder: vantrel-sim init DIR"
                               : "init takes one folder, not " + std::to_string(words.size() - 1);
      return false;
    }
    if (!option.empty()) {
      error = "init takes no option " + option;
      return false;
    }
    out.initDir = words[1];
    return true;
  }
  if (!words.empty() && words[0] == "run") w = 1;
  if (words.size() > w + 1) {
    error = "more than one scenario given: " + words[w] + " and " + words[w + 1];
    return false;
  }
  if (words.size() == w + 1) out.run.scenario = words[w];
  if (out.run.until / out.run.step > 1e12) {
    error = "options --until and --step: more than 10^12 frames";
    return false;
  }
  return true;
}

}  // namespace

std::string HelpText() {
  return "usage:\n"
         "  vantrel-sim init DIR                    lay out a fresh simulator folder in DIR (new or empty):\n"
         "                                          modules, class files, sample tracks and scenarios, and\n"
         "                                          an empty checkpoints/logs\n"
         "  vantrel-sim [run] [SCENARIO] [options]  fly a scenario; without one, the bundled demo race\n"
         "                                          (" +
         std::string(kDemoScenario) +
         ")\n"
         "\n"
         "options:\n"
         "  --root DIR        the simulator's folder (default: the current folder when it holds Modules/,\n"
         "                    else the folder the build or install laid out); the run works inside it, so\n"
         "                    race logs land in DIR/checkpoints/logs\n"
         "  --until T         stop once simulation time reaches T seconds (default 600, or a QUIT event)\n"
         "  --step DT         fixed frame step in seconds (default 0.02)\n"
         "  --render DIR      write every open display as DIR/<tag>-<vessel>-<Left|Right>.svg and .trace at\n"
         "                    each RENDER event (tag = its label, or the time) and at the end (tag \"end\")\n"
         "  --save FILE       write the scenario as it stands at the end\n"
         "  --world FILE      write a JSON dump of every vessel at the end\n"
         "  --deletion immediate|deferred\n"
         "                    how the host removes deleted vessels (default deferred: at the end of the frame)\n"
         "  --help            show this text\n"
         "\n"
         "A scenario path is tried as given, then below ROOT/Scenarios/ (\".scn\" may be left out).\n"
         "Options also take the form --option=VALUE.\n";
}

bool ParseCommandLine(const std::vector<std::string> &args, CommandLine &out, std::string &error) {
  out = CommandLine{};
  std::vector<std::string> words;
  std::string option;  // the last option given
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.kind = CommandLine::Kind::Help;
      return true;
    }
    if (arg == "--") {
      for (++i; i < args.size(); ++i) words.push_back(args[i]);
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      words.push_back(arg);
      continue;
    }
    std::string value;
    bool haveValue = false;
    if (const std::size_t eq = arg.find('='); eq != std::string::npos && arg.starts_with("--")) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      haveValue = true;
    }
    if (!TakesValue(arg)) {
      error = "unknown option " + arg + " (see --help)";
      return false;
    }
    if (!haveValue) {
      if (i + 1 >= args.size()) {
        error = "option " + arg + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (value.empty()) {
      error = "option " + arg + " needs a value";
      return false;
    }
    if (!SetOption(arg, value, out.run, error)) return false;
    option = arg;
  }

  return TakeWords(words, option, out, error);
}

}  // namespace vsim
