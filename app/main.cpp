// The game binary: options, the prefs and check-content subcommands, and the game itself.
#include <iostream>
#include <string>
#include <vector>

#include "GameLauncher.h"
#include "core/Scene.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/CommandLine.h"
#include "platform/DataDir.h"
#include "platform/PrefsCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ng::LaunchOptions opt;
  std::string error;
  if (!ng::ParseLaunchOptions(args, opt, error)) {
    std::cerr << "nailgame: " << error << "\n\n" << ng::UsageText();
    return 2;
  }
  if (opt.help) {
    std::cout << ng::UsageText();
    return 0;
  }
  if (!opt.command.empty()) {
    if (opt.command[0] == "prefs") {
      std::vector<std::string> rest(opt.command.begin() + 1, opt.command.end());
      std::string dir = ng::ResolveDataDir(opt.dataDir);
      if (dir.empty()) {
        std::cerr << "nailgame: no data folder: set HOME or pass --data-dir\n";
        return 1;
      }
      return ng::RunPrefsCommand(rest, dir, std::cout, std::cerr);
    }
    if (opt.command[0] == "check-content") {
      if (opt.command.size() > 1) {
        std::cerr << "nailgame: check-content takes no arguments\n\n" << ng::UsageText();
        return 2;
      }
      // Checking instantiates each level once, so it needs the game's types and a scene.
      ng::RegisterGameTypes();
      ng::Scene scene;
      ng::Scene::SetActive(&scene);
      std::vector<ng::ContentProblem> problems;
      // The geometric checks run here (not at the game's start); they fail the content only
      // with --strict until the shipped levels are required to pass them.
      ng::ContentCheckOptions options;
      const bool strict = opt.strict || ng::kShippedGeometryRequired;
      options.geometry = strict ? ng::GeometryCheck::Require : ng::GeometryCheck::Report;
      bool ok = ng::CheckContent(opt.contentDir.empty() ? NG_CONTENT_DIR : opt.contentDir, problems, options);
      scene.Clear();
      ng::Scene::SetActive(nullptr);
      size_t uncounted = 0;
      for (const ng::ContentProblem& p : problems) {
        std::cerr << p.file << ": " << p.message << "\n";
        if (!ng::Counts(p, options)) ++uncounted;
      }
      if (uncounted > 0)
        std::cerr << "nailgame: " << uncounted << " geometric finding(s) above are not counted; --strict counts them\n";
      if (!ok) return 1;
      std::cout << "content ok\n";
      return 0;
    }
    std::cerr << "nailgame: unknown command " << opt.command[0] << "\n\n" << ng::UsageText();
    return 2;
  }
  if (opt.contentDir.empty()) opt.contentDir = NG_CONTENT_DIR;
  return ng::RunGame(opt);
}
