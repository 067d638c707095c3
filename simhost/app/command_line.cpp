// Parsing the vantrel-sim command line with CLI11: the subcommands init, run (the default),
// check and report. CLI11 does the reading; the messages are our own, naming the option or word.
#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#ifndef VANTREL_VERSION
// Used when the build passes no version of its own; --version then prints "vantrel-sim unknown".
#define VANTREL_VERSION "unknown"
#endif

namespace vsim {
namespace {

// The whole text must be one finite number. from_chars stops at the first character it can't use,
// so "1.5s" leaves end short of the text's end and is refused, as are an empty text, a leading
// space and a leading plus. "inf" and "nan" do parse, and isfinite turns them away. The locale
// plays no part: the decimal mark is a dot.
std::optional<double> Number(const std::string &s) {
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// These must match the names the Parser gives to Add: WithCommand puts "run" before a first word
// that is not listed here. The order also settles ties in Nearest, where the earlier command wins.
constexpr const char *kCommands[] = {"run", "init", "check", "report", "help"};

// Exact, letter case included, while Distance ignores case. So "Check" is no command here, but
// Nearest finds "check" at distance 0 and suggests it.
bool IsCommand(const std::string &word) {
  return std::find(std::begin(kCommands), std::end(kCommands), word) != std::end(kCommands);
}

// Edits between two words, a swap of neighbours counting as one, letter case aside.
std::size_t Distance(const std::string &a, const std::string &b) {
  // tolower is defined only for values an unsigned char can hold (and EOF), so a char that may be
  // negative is converted first.
  const auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // d[i][j] is the distance between the first i letters of a and the first j of b. Row and column
  // 0 compare with an empty word, which costs one edit per letter.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = fold(a[i - 1]) == fold(b[j - 1]);
      // The cheapest of dropping a letter of a, adding a letter of b, or replacing one by the
      // other, which is free when they are the same. "repot" becomes "report" by one addition, so
      // the distance is 1.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
      // The last two letters of each prefix are the same pair crossed over. For "rnu" against
      // "run", d[1][1] + 1 gives 1, where two replacements would cost 2. Both indexes must be
      // above 1, as d[i - 2][j - 2] is read.
      if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) && fold(a[i - 2]) == fold(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The command a mistyped word most likely meant: at most two edits away, and at most half its
// letters changed.
std::optional<std::string> Nearest(const std::string &word) {
  std::optional<std::string> best;
  // One more than the largest distance allowed, so that the strict comparison below admits 2 at
  // most and a later command must be nearer to replace an earlier one.
  std::size_t bestDistance = 3;
  for (const char *command : kCommands) {
    const std::size_t d = Distance(word, command);
    // The second test keeps short words from matching almost anything: "ru" is one edit from "run"
    // and passes with 2 <= 2, but "r" is two edits away and fails with 4 <= 1.
    if (d < bestDistance && 2 * d <= word.size()) {
      best = command;
      bestDistance = d;
    }
  }
  return best;
}

// A near command wins, and the places tried are then left out of the message. TakeHelp passes an
// empty `tried`, having looked for no scenario; Misplaced passes the lookup's own message.
std::string UnknownCommand(const std::string &word, const std::string &tried) {
  if (const std::optional<std::string> meant = Nearest(word))
    return "unknown command '" + word + "'; did you mean '" + *meant + "'?";
  return "unknown command '" + word + "', and no scenario by that name" + (tried.empty() ? "" : " (" + tried + ")") +
         "; vantrel-sim help lists the commands";
}

// A word that cannot be a path: no dot, no folder separator. Only such a word is taken for a
// mistyped command when no scenario goes by it.
bool PlainWord(const std::string &word) { return word.find_first_of("./\\") == std::string::npos; }

// A number option read as text, so that the messages are ours; `rule` says what else it must be.
struct NumberOption {
  std::string name, text;
  // Written only once the text has been read and `fits` accepts it, so an option left out keeps
  // the default that the request already holds.
  double *target;
  // A plain function pointer: the lambdas given for it must capture nothing.
  bool (*fits)(double);
  const char *rule;
};

using simhost::Done;
using simhost::Refused;
using simhost::Result;

// Stops at the first option refused; targets of the options before it are written by then, so a
// caller must drop the request on refusal.
Result<> TakeNumbers(const std::vector<NumberOption> &options) {
  for (const NumberOption &o : options) {
    // Empty text is read as "option not given". Callers run NonEmpty first, or "--until=" would
    // quietly mean the default.
    if (o.text.empty()) continue;
    const std::optional<double> v = Number(o.text);
    if (!v) return Refused("option " + o.name + ": not a number: " + o.text);
    // For "--step 0" the text is a number but fails v > 0, giving "option --step: must be
    // positive: 0".
    if (!o.fits(*v)) return Refused("option " + o.name + ": " + o.rule + ": " + o.text);
    *o.target = *v;
  }
  return Done{};
}

// What CLI11 left over: unknown options, or words beyond what the command takes.
Result<> Leftovers(const CLI::App *command, const std::string &what, std::size_t words) {
  // Filled because Add allows extras on each command; without that CLI11 would throw for them and
  // these messages would not be reached.
  const std::vector<std::string> rest = command->remaining();
  if (rest.empty()) return Done{};
  // Options are looked for before the surplus words are counted, so an unknown option is named
  // even when it follows a stray word. Its value is cut off: "--bogus=3" is reported as "--bogus".
  // A lone "-" counts as a word.
  for (const std::string &r : rest)
    if (r.size() > 1 && r[0] == '-')
      return Refused(command->get_name() == "init" ? "init takes no option " + r.substr(0, r.find('='))
                                                   : "unknown option " + r.substr(0, r.find('=')) +
                                                         " (see vantrel-sim help " + command->get_name() + ")");
  // `words` is what the command's own positional already took, so the number covers both: two
  // folders taken and one word left over read "not 3". Callers that pass 0 report the leftovers
  // alone.
  return Refused(what + std::to_string(words + rest.size()) + ": " + rest.front());
}

// The options whose values must not be empty ("--render=" is a mistake, not a wish).
Result<> NonEmpty(const std::vector<std::pair<const CLI::Option *, std::string *>> &options) {
  // An option left out and one given as "--render=" both leave an empty string; only count() tells
  // them apart. The strings are reached by pointer, as they hold their values only after the
  // parse.
  for (const auto &[option, value] : options)
    if (option->count() > 0 && value->empty()) return Refused("option " + option->get_name() + " needs a value");
  return Done{};
}

// Help in our words: each command's usage line as it is typed, positionals without CLI11's type
// names, options as CLI11 lists them.
class HelpFormatter : public CLI::Formatter {
 public:
  // Keyed by the command's name. The top-level app has no entry in usage_ and gets the bare
  // program name.
  std::string make_usage(const CLI::App *app, std::string) const override {
    const auto found = usage_.find(app->get_name());
    return "Usage: " + (found == usage_.end() ? std::string("vantrel-sim") : found->second) + "\n";
  }
  // The value's name alone: what an option excludes its description says.
  std::string make_option_opts(const CLI::Option *option) const override {
    // Positionals, flags (type size 0) and options with no type name show nothing after their
    // name.
    if (option->get_positional() || option->get_type_size() == 0 || option->get_type_name().empty()) return {};
    return " " + option->get_type_name();
  }
  void Usage(const std::string &command, std::string usage) { usage_[command] = std::move(usage); }
  // Throws std::out_of_range for a command without a usage line. TopHelp asks only for those in
  // Commands(), which Add has registered.
  const std::string &UsageOf(const std::string &command) const { return usage_.at(command); }

 private:
  std::map<std::string, std::string> usage_;
};

constexpr const char *kEveryCommand =
    "-q (--quiet) and -v (--verbose) go with every command: see vantrel-sim help. Options also take the form "
    "--option=VALUE.";

// CLI11 holds references to the members below and to the CommandLine given to the constructor, and
// writes through them while parsing. Both objects must therefore stay where they are until the
// words are read and the Take functions are done.
struct Parser {
  CLI::App app{
      "vantrel-sim: the stand-in simulator for Vantrel MFD. It flies scenarios headless with the real "
      "modules, lays out simulator folders, checks track files and reports race logs.",
      "vantrel-sim"};
  std::shared_ptr<HelpFormatter> formatter = std::make_shared<HelpFormatter>();
  // Owned by app, like the option pointers below; they are valid as long as the Parser lives.
  CLI::App *init = nullptr, *run = nullptr, *check = nullptr, *report = nullptr, *help = nullptr;
  bool quiet = false, verbose = false;
  bool impliedRun = false;  // no command was given: the run is meant
  // Lists although each command takes one word at most, so that surplus words arrive here and the
  // Take functions can refuse them in their own wording.
  std::vector<std::string> runWords, initWords, helpWords;
  // Kept as text: TakeNumbers reads the numbers and TakeRun the deletion, so bad values get our
  // messages and not CLI11's conversion errors.
  std::string until, step, deletion, checkSpeed, checkStep;
  // Kept so that NonEmpty, and TakeRun for --deletion, can ask whether the option was given at
  // all.
  CLI::Option *renderOption = nullptr, *saveOption = nullptr, *worldOption = nullptr, *rootOption = nullptr;
  CLI::Option *htmlOption = nullptr, *untilOption = nullptr, *stepOption = nullptr, *speedOption = nullptr,
              *checkStepOption = nullptr, *deletionOption = nullptr;
  CLI::Option *ghostOption = nullptr, *bodyOption = nullptr, *reportBodyOption = nullptr;

  explicit Parser(CommandLine &out) {
    // Options read the same on every system: on Windows too "/x" is a path, never an option.
    app.allow_windows_style_options(false);
    // Subcommands take over the app's settings when they are created, so the formatter, the option
    // style and what AddTopLevel sets must all come before the first Add.
    app.formatter(formatter);
    AddTopLevel();
    AddRun(out.run);
    AddInit(out.init);
    AddCheck(out.check);
    AddReport(out.report);
    AddHelp();
    // Replaces the help flag inherited from the app, whose description speaks of the top-level
    // text.
    for (CLI::App *sub : Commands()) sub->set_help_flag("-h,--help", "show this command's options");
  }

  // The order here is the order of the commands in the top-level help. The pointers are null until
  // the constructor's Add calls have run.
  std::vector<CLI::App *> Commands() const { return {run, init, check, report, help}; }

  // Null for an unknown name: TakeHelp refuses it, HelpText falls back to the top-level text.
  CLI::App *Command(const std::string &name) const {
    for (CLI::App *sub : Commands())
      if (sub->get_name() == name) return sub;
    return nullptr;
  }

  // The name must also stand in kCommands. The usage line goes to the formatter, which serves both
  // the command's own help and the table in TopHelp.
  CLI::App *Add(const char *name, const std::string &usage, const std::string &description, const char *footer) {
    CLI::App *sub = app.add_subcommand(name, description);
    formatter->Usage(name, usage);
    sub->footer(std::string(footer) + "\n" + kEveryCommand);
    // Unknown words and options are kept for Leftovers to name, not thrown at once.
    sub->allow_extras();
    return sub;
  }

  void AddTopLevel() {
    app.set_help_flag("-h,--help", "show this text; with a command, the command's own");
    app.set_version_flag("--version", std::string("vantrel-sim ") + VANTREL_VERSION, "print the version");
    app.add_flag("-q,--quiet", quiet, "say nothing but errors and warnings");
    app.add_flag("-v,--verbose", verbose, "say more about what is done");
    // An option a command doesn't know is offered to the app, so "run my.scn -q" still reaches the
    // quiet flag defined here.
    app.fallthrough();
    // With one command at most, a second command word is an ordinary word to the first: "help run"
    // passes "run" to help's COMMAND.
    app.require_subcommand(0, 1);
  }

  void AddInit(InitRequest &i) {
    init = Add("init", "vantrel-sim init [--update] DIR",
               "lay out a simulator folder in DIR (new or empty): modules, class files, sample tracks and scenarios, "
               "and an empty checkpoints/logs",
               "Exit codes: 0 laid out or refreshed; 1 a folder that cannot be laid out (not empty, not a folder) or "
               "a file not refreshed; 2 a bad command line.");
    // Zero or more words are accepted, so a missing or a second folder reaches TakeInit and its
    // messages.
    init->add_option("DIR", initWords, "the folder, one only")->expected(0, -1);
    init->add_flag("--update", i.update,
                   "refresh the modules and vessel classes of an existing simulator folder from the build's, "
                   "leaving tracks, scenarios, logs and Orbiter.cfg as they are");
  }

  // Texts and flags are written straight into the request. The numbers and --deletion go to the
  // Parser's own strings and reach the request in TakeRun.
  void AddRun(RunRequest &r) {
    run = Add("run", "vantrel-sim [run] [SCENARIO] [options]",
              "fly a scenario; without one, the bundled demo race (" + std::string(kDemoScenario) + ")",
              "Without a command the run is meant; vantrel-sim help says how a scenario is told from a command.\n"
              "Exit codes: 0 flown; 1 a scenario with an error or not found, a course with errors (flown all the "
              "same), an output not written, a race log lost or not whole; 2 a bad command line.");
    run->add_option("SCENARIO", runWords,
                    "one scenario file, tried as given, then below ROOT/Scenarios/ (\".scn\" may be left out)")
        ->expected(0, -1);
    rootOption = run->add_option("--root", r.root,
                                 "the simulator's folder (default: the current folder when it holds Modules/, else "
                                 "the folder the build or install laid out); the run works inside it, so race logs "
                                 "land in DIR/checkpoints/logs");
    rootOption->type_name("DIR");
    untilOption =
        run->add_option("--until", until, "stop once simulation time reaches T seconds (default 600, or a QUIT event)")
            ->type_name("T");
    stepOption = run->add_option("--step", step, "fixed frame step in seconds (default 0.02)")->type_name("DT");
    renderOption = run->add_option("--render", r.renderDir,
                                   "write every open display as DIR/<tag>-<vessel>-<Left|Right>.svg and .trace at "
                                   "each RENDER event (tag = its label, or the time) and at the end (tag \"end\"), "
                                   "and DIR/index.html that shows them");
    renderOption->type_name("DIR");
    saveOption = run->add_option("--save", r.saveFile, "write the scenario as it stands at the end");
    saveOption->type_name("FILE");
    worldOption = run->add_option("--world", r.worldFile, "write a JSON dump of every vessel at the end");
    worldOption->type_name("FILE");
    deletionOption =
        run->add_option("--deletion", deletion,
                        "how the host removes deleted vessels: immediate, or deferred to the end of the frame "
                        "(the default)")
            ->type_name("immediate|deferred");
    ghostOption = run->add_option("--ghost", r.ghostLog,
                                  "fly the race recorded in this race log again as a ghost beside the focus vessel, "
                                  "in step with its race timer");
    ghostOption->type_name("LOG");
    // That --render must go with it is tested in TakeRun, not declared to CLI11.
    run->add_flag("--png", r.png, "with --render: every render also as PNG (rsvg-convert)");
  }

  void AddCheck(CheckRequest &c) {
    check = Add("check", "vantrel-sim check TRACK... [options]",
                "read track files as the instrument does and report their mistakes as file:line: error|warning: "
                "message; with --verbose also each course's length and legs",
                "Exit codes: 0 no errors (warnings allowed); 1 errors (a track missing or unreadable among them), or "
                "warnings with --strict; 2 a bad command line.");
    // Being required, a missing track makes CLI11 throw RequiredError, which ReadWords turns into
    // "check needs a track".
    check
        ->add_option("TRACK", c.tracks,
                     "a track file, tried as given, then as the instrument resolves a typed name "
                     "(ROOT/checkpoints/NAME, with .chkpt added)")
        ->required();
    check->add_option("--root", c.root, "the simulator's folder, for tracks given by name")->type_name("DIR");
    speedOption = check
                      ->add_option("--speed", checkSpeed,
                                   "the speed [m/s] at which every checkpoint is flown, for the frame-skip test "
                                   "(default: each checkpoint's MaxSpeed; none without one)")
                      ->type_name("V");
    checkStepOption = check->add_option("--step", checkStep, "the frame step [s] of the frame-skip test (default 0.02)")
                          ->type_name("DT");
    check->add_flag("--strict", c.strict, "exit 1 on warnings too");
    bodyOption = check->add_option("--body", c.body,
                                   "the body the courses are flown on, for their legs' lengths (default Earth)");
    bodyOption->type_name("NAME");
  }

  void AddReport(ReportRequest &p) {
    report = Add("report", "vantrel-sim report LOG... [options]",
                 "splits, leg times, speeds and places from race logs; a folder stands for every log in it",
                 "Exit codes: 0 done; 1 a log or a --course file that could not be read at all, or an output not "
                 "written; 2 a bad command line.");
    report->add_option("LOG", p.logs, "a race log (.html) or a folder of them")->required();
    auto *csv =
        report->add_flag("--csv", p.csv, "the splits as CSV, one line per checkpoint of each run (not with --json)");
    auto *json = report->add_flag("--json", p.json, "the report as JSON (not with --csv)");
    // Works in either order; CLI11 throws the clash as a ParseError, and MessageOf words it.
    csv->excludes(json);
    htmlOption = report->add_option("--html", p.htmlFile,
                                    "also write a page: a legend of the runs, the splits table, the course map "
                                    "with each run's ground track, altitude and speed against race time with "
                                    "each checkpoint's band and limit, and the gap to the leader");
    htmlOption->type_name("OUT");
    report->add_flag("--best", p.best,
                     "keep the best time per course and vessel class in ROOT/checkpoints/logs/best.json");
    report->add_option("--root", p.root, "the simulator's folder, for --best and for the courses' files")
        ->type_name("DIR");
    // Each --course takes exactly one file, so a word after it is still a LOG, and take_all keeps
    // the files of repeated options instead of refusing the repeat.
    report
        ->add_option("--course", p.courses,
                     "the course's track file, for its checkpoints' names, bands and limits and why a run stopped "
                     "(default: the track the logs name, in ROOT/checkpoints/ of the logs' root); may be given for "
                     "each course")
        ->type_name("FILE")
        ->expected(1)
        ->take_all();
    reportBodyOption = report
                           ->add_option("--body", p.body,
                                        "the body the courses are flown on, for distances when no finished run "
                                        "logged its course length (default Earth)")
                           ->type_name("NAME");
  }

  void AddHelp() {
    help = Add("help", "vantrel-sim help [COMMAND]", "the commands and what they take, or one command's options",
               "Exit codes: 0 shown; 2 no such command.");
    help->add_option("COMMAND", helpWords, "run, init, check, report or help")->expected(0, -1);
  }

  // The usage of every command, the options of every command and of the run (the command meant
  // when none is given), how a scenario is told from a command, the diagnostics and the exit codes.
  std::string TopHelp() const {
    std::string text = app.get_description() + "\n\nUsage:\n";
    std::size_t width = 0;
    // The longest usage line sets the column. That is run's, with 38 characters; init's has 31 and
    // so gets 38 - 31 + 2 = 9 spaces before its description.
    for (const CLI::App *sub : Commands()) width = std::max(width, formatter->UsageOf(sub->get_name()).size());
    for (const CLI::App *sub : Commands()) {
      const std::string &usage = formatter->UsageOf(sub->get_name());
      text += "  " + usage + std::string(width - usage.size() + 2, ' ') + sub->get_description() + "\n";
    }
    text += "\nOptions of every command:\n";
    for (const CLI::Option *o : app.get_options()) text += formatter->make_option(o, false);
    text += "\nOptions of run:\n";
    // Positionals already show in the usage line, and the help flag is listed above among the
    // options of every command.
    for (const CLI::Option *o :
         run->get_options([this](const CLI::Option *o) { return o->nonpositional() && o != run->get_help_ptr(); }))
      text += formatter->make_option(o, false);
    text += "\n" + std::string(kScenarioOrCommand) + "\n\n" + kDiagnostics + "\n\n" + kExitCodes;
    return text;
  }

  // Puts into words what WithCommand, PlainWord and Misplaced do together; a change to any of them
  // must be made here too.
  static constexpr const char *kScenarioOrCommand =
      "Without a command, vantrel-sim runs: \"vantrel-sim my.scn\" is \"vantrel-sim run my.scn\", and no word at\n"
      "all flies the demo race. The first word that is no option is then the scenario: a word with a dot\n"
      "or a slash always is; a plain word is when the run finds a scenario by it (as given, or below\n"
      "ROOT/Scenarios/, \".scn\" added), and is refused as an unknown command when it finds none. A\n"
      "scenario named like a command is flown with \"vantrel-sim run NAME\". Options also take the form\n"
      "--option=VALUE.";
  static constexpr const char *kDiagnostics =
      "Errors and warnings go to standard error as \"file:line: error|warning: message\" (\"file:\" alone\n"
      "for a file as a whole), or \"vantrel-sim: error|warning: message\" where no file is at fault.";
  static constexpr const char *kExitCodes =
      "Exit codes, of every command:\n"
      "  0  done (warnings allowed)\n"
      "  1  findings: a scenario or a track with errors, a failed flight, a race log lost or not read,\n"
      "     an output not written; with check --strict, warnings too\n"
      "  2  a bad command line\n";
};

std::string MessageOf(const CLI::ParseError &e) {
  std::string what = e.what();
  // CLI11 names the option first ("--until: ..."); ours say "option --until ...".
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&e)) {
    // Only the part before the colon is kept, so a text such as "--until: ..." becomes "option
    // --until needs a value".
    const std::size_t colon = what.find(':');
    return "option " + what.substr(0, colon) + " needs a value";
  }
  if (what.starts_with("--")) return "option " + what;
  return what;
}

}  // namespace

std::string HelpText(const std::string &command) {
  // The Parser needs a request to bind its options to, but nothing is parsed here: building it is
  // enough to have the help texts.
  CommandLine unused;
  const Parser parser(unused);
  const CLI::App *sub = command.empty() ? nullptr : parser.Command(command);
  return sub ? sub->help() : parser.TopHelp();
}

namespace {

bool GlobalFlag(const std::string &word) {
  return word == "-q" || word == "--quiet" || word == "-v" || word == "--verbose";
}

// Without a command the run is meant: "vantrel-sim --render r x.scn" is "vantrel-sim run ...".
std::vector<std::string> WithCommand(const std::vector<std::string> &given, bool &implied) {
  std::vector<std::string> args = given;
  // Flags that go with every command may stand before it, so they are skipped to find the word
  // that decides. "-q my.scn" becomes "-q run my.scn", "-q" alone becomes "-q run", and "-q check
  // a.chkpt" stays as it is.
  std::size_t first = 0;
  while (first < args.size() && GlobalFlag(args[first])) ++first;
  // The size test comes first and guards args[first]. Help and version requests get no "run"
  // before them, or "--help" would show run's help and not the top-level text.
  implied = first == args.size() ||
            (!IsCommand(args[first]) && args[first] != "--help" && args[first] != "-h" && args[first] != "--version");
  if (implied) args.insert(args.begin() + static_cast<std::ptrdiff_t>(first), "run");
  return args;
}

// CLI11's reading of the words; a request for help or the version ends the parse with its text.
Result<> ReadWords(Parser &parser, const std::vector<std::string> &args, CommandLine &out) {
  // The order of the handlers matters: the other exceptions caught here all derive from
  // ParseError, so its handler must stay last or it would take them as well.
  try {
    // CLI11's parse of a vector takes the words from the back, so they are handed over in reverse.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp &) {
    out.kind = CommandLine::Kind::Help;
    // The top level's help covers every command; a command's covers its own.
    out.helpText = parser.TopHelp();
    for (CLI::App *sub : parser.Commands())
      if (sub->parsed()) out.helpText = sub->help();
  } catch (const CLI::CallForVersion &) {
    // The version goes out the same way as help: as a text to print, with nothing to run.
    out.kind = CommandLine::Kind::Help;
    out.helpText = std::string("vantrel-sim ") + VANTREL_VERSION + "\n";
  } catch (const CLI::ExtrasError &e) {
    // An option no command knows reaches the top level: name it as the command's.
    std::string what = e.what();
    // CLI11's message lists the words after ": ". The first is taken and cut at a space or "=", so
    // "--bogus=3" is named "--bogus"; without ": " the message is read from its start.
    std::string word = what.substr(what.find(": ") == std::string::npos ? 0 : what.find(": ") + 2);
    word = word.substr(0, word.find(' '));
    word = word.substr(0, word.find('='));
    return Refused(parser.init->parsed() ? "init takes no option " + word
                                         : "unknown option " + word + " (see vantrel-sim help)");
  } catch (const CLI::RequiredError &e) {
    return Refused(parser.check->parsed()    ? "check needs a track: vantrel-sim check TRACK..."
                   : parser.report->parsed() ? "report needs a race log or a folder of them: vantrel-sim report LOG..."
                                             : MessageOf(e));
  } catch (const CLI::ParseError &e) {
    return Refused(MessageOf(e));
  }
  return Done{};
}

Result<> TakeHelp(const Parser &parser, CommandLine &out) {
  out.kind = CommandLine::Kind::Help;
  // Comes before the count below, so an unknown option is named before any complaint about the
  // number of words.
  if (Result<> r = Leftovers(parser.help, "help takes one command, not ", parser.helpWords.size()); !r) return r;
  if (parser.helpWords.size() > 1)
    return Refused("help takes one command, not " + std::to_string(parser.helpWords.size()));
  if (parser.helpWords.empty()) {
    out.helpText = parser.TopHelp();
    return Done{};
  }
  const std::string &word = parser.helpWords[0];
  const CLI::App *sub = parser.Command(word);
  // "help rnu" ends here with a suggestion of "run".
  if (!sub) return Refused(UnknownCommand(word, {}));
  out.helpText = sub->help();
  return Done{};
}

Result<> TakeInit(const Parser &parser, CommandLine &out) {
  out.kind = CommandLine::Kind::Init;
  if (Result<> r = Leftovers(parser.init, "init takes one folder, not ", parser.initWords.size()); !r) return r;
  if (parser.initWords.size() > 1)
    return Refused("init takes one folder, not " + std::to_string(parser.initWords.size()));
  // Covers both no word at all and an empty one, as in init "".
  if (parser.initWords.empty() || parser.initWords[0].empty())
    return Refused("init needs a folder: vantrel-sim init DIR");
  out.init.dir = parser.initWords[0];
  return Done{};
}

Result<> TakeCheck(Parser &parser, CommandLine &out) {
  out.kind = CommandLine::Kind::Check;
  if (Result<> r = Leftovers(parser.check, "unexpected words: ", 0); !r) return r;
  // Must come before TakeNumbers, which takes empty text for an option not given.
  if (Result<> r = NonEmpty({{parser.speedOption, &parser.checkSpeed},
                             {parser.checkStepOption, &parser.checkStep},
                             {parser.bodyOption, &out.check.body}});
      !r)
    return r;
  // Zero is refused for --speed, so a speed of 0 in the request can only mean that the option was
  // left out.
  return TakeNumbers(
      {{"--speed", parser.checkSpeed, &out.check.speed, [](double v) { return v > 0.0; }, "must be positive"},
       {"--step", parser.checkStep, &out.check.step, [](double v) { return v > 0.0; }, "must be positive"}});
}

Result<> TakeReport(const Parser &parser, CommandLine &out) {
  out.kind = CommandLine::Kind::Report;
  if (Result<> r = Leftovers(parser.report, "unexpected words: ", 0); !r) return r;
  // --course may be repeated and fills a list, while NonEmpty looks at single strings; each file
  // is tested here instead.
  for (const std::string &c : out.report.courses)
    if (c.empty()) return Refused("option --course needs a value");
  return NonEmpty({{parser.htmlOption, &out.report.htmlFile}, {parser.reportBodyOption, &out.report.body}});
}

// Without a command, a first word that was meant for one: a command after options, or a command
// mistyped. Told before whatever else the words of another command would be.
Result<> Misplaced(const Parser &parser, const ScenarioLookup &lookup, const std::string &root) {
  // Only an implied run is examined: with "run check" the user asked for a scenario named like a
  // command, and it goes through.
  if (!parser.impliedRun || parser.runWords.empty()) return Done{};
  const std::string &word = parser.runWords[0];
  if (word.empty()) return Done{};  // the run refuses it
  // For "--step 0.1 check", WithCommand sees an option first and inserts "run", so "check" ends up
  // as the scenario word and is caught here.
  if (IsCommand(word))
    return Refused("the command " + word + " comes before its options: vantrel-sim " + word + " [options]");
  if (!PlainWord(word)) return Done{};
  // Without a lookup the scenario counts as not found, with nothing to say about where it was
  // sought.
  const Result<> found = lookup ? lookup(word, root) : Result<>(Refused({}));
  return found ? Result<>(Done{}) : Refused(UnknownCommand(word, found.problem().message));
}

Result<> TakeRun(Parser &parser, CommandLine &out, const ScenarioLookup &lookup) {
  out.kind = CommandLine::Kind::Run;
  RunRequest &run = out.run;
  if (Result<> r = Misplaced(parser, lookup, run.root); !r) return r;
  if (Result<> r = Leftovers(parser.run, "unexpected words: ", 0); !r) return r;
  if (parser.runWords.size() > 1)
    return Refused("more than one scenario given: " + parser.runWords[0] + " and " + parser.runWords[1]);
  // An empty word is no scenario: it used to fly the demo, which only no word at all asks for.
  if (parser.runWords.size() == 1 && parser.runWords[0].empty()) return Refused("an empty scenario name");
  // With no word the scenario stays empty, which stands for the demo.
  if (parser.runWords.size() == 1) run.scenario = parser.runWords[0];
  if (Result<> r = NonEmpty({{parser.renderOption, &run.renderDir},
                             {parser.saveOption, &run.saveFile},
                             {parser.worldOption, &run.worldFile},
                             {parser.ghostOption, &run.ghostLog},
                             {parser.rootOption, &run.root},
                             {parser.untilOption, &parser.until},
                             {parser.stepOption, &parser.step},
                             {parser.deletionOption, &parser.deletion}});
      !r)
    return r;
  // --until may be 0 but --step may not; the division further down relies on that.
  if (Result<> r =
          TakeNumbers({{"--until", parser.until, &run.until, [](double v) { return v >= 0.0; }, "must not be negative"},
                       {"--step", parser.step, &run.step, [](double v) { return v > 0.0; }, "must be positive"}});
      !r)
    return r;
  // Without the option the request keeps its default, Deferred. The values are matched exactly,
  // letter case included.
  if (parser.deletionOption->count() > 0) {
    if (parser.deletion == "immediate") {
      run.deletion = simhost::Deletion::Immediate;
    } else if (parser.deletion == "deferred") {
      run.deletion = simhost::Deletion::Deferred;
    } else {
      return Refused("option --deletion: expected immediate or deferred, not " + parser.deletion);
    }
  }
  // An empty folder here means --render was not given, as NonEmpty has already refused an empty
  // value.
  if (run.png && run.renderDir.empty()) return Refused("option --png: renders are taken with --render DIR");
  // The defaults make 600 / 0.02 = 30000 frames; 1e9 seconds at 1e-4 would make 1e13 and are
  // refused. A step so small that the quotient overflows gives infinity, which is refused too.
  if (run.until / run.step > 1e12) return Refused("options --until and --step: more than 10^12 frames");
  return Done{};
}

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string> &given, const ScenarioLookup &lookup) {
  // Declared before the Parser, whose options write into it.
  CommandLine out;
  Parser parser(out);
  // WithCommand runs before ReadWords is entered and sets impliedRun, which Misplaced needs even
  // when the reading fails.
  if (Result<> read = ReadWords(parser, WithCommand(given, parser.impliedRun), out); !read) {
    // An option of another command is no news when the command itself was mistyped.
    if (Result<> misplaced = Misplaced(parser, lookup, out.run.root); !misplaced) return misplaced.problem();
    // Stands when the first word was not misplaced, or when the parse failed before any run word
    // was stored.
    return read.problem();
  }
  // Help or version flags end here, before the other checks. The help command gets its kind only
  // in TakeHelp, so it still passes through them.
  if (out.kind == CommandLine::Kind::Help) return out;
  if (parser.quiet && parser.verbose) return Refused("options --quiet and --verbose exclude each other");
  out.verbosity = parser.quiet ? Verbosity::Quiet : parser.verbose ? Verbosity::Verbose : Verbosity::Normal;
  // One command has been parsed by now, given or inserted by WithCommand, so the last branch can
  // only be run.
  Result<> taken = parser.init->parsed()     ? TakeInit(parser, out)
                   : parser.check->parsed()  ? TakeCheck(parser, out)
                   : parser.report->parsed() ? TakeReport(parser, out)
                   : parser.help->parsed()   ? TakeHelp(parser, out)
                                             : TakeRun(parser, out, lookup);
  if (!taken) return taken.problem();
  return out;
}

}  // namespace vsim
