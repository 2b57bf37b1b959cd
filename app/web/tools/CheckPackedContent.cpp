// The web build's content check, run by the build (under node) on the content it packs into the
// page's data: the same check the desktop runs at every start. The page's content never changes
// after the build, so the page itself does not repeat it (half a second of a first visit).
//
//   node nailgame-check-content.js CONTENT_DIR STAMP    (writes STAMP when the content passes)
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Content.h"
#include "core/PrefStore.h"
#include "core/Services.h"
#include "flow/GameTypes.h"
#include "model/ContentCheck.h"
#include "platform/HeadlessRuntime.h"
#include "platform/LocalAdNetwork.h"
#include "platform/LocalSocial.h"
#include "tuning/DVR.h"

using namespace ng;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nailgame-check-content CONTENT_DIR STAMP\n");
    return 2;
  }
  Content::SetRoot(argv[1]);
  Prefs::Install(std::make_unique<MemoryPrefStore>());
  Services::Install(std::make_unique<LocalAdNetwork>(LocalAdOptions{}));
  Services::Install(std::make_unique<LocalSocial>());
  DVR::Setup();
  HeadlessRuntime runtime;
  RegisterGameTypes();
  RegisterLocalAdTypes();
  std::vector<ContentProblem> problems;
  const bool playable = CheckContent(argv[1], problems);
  for (const ContentProblem& p : problems)
    if (p.kind == ProblemKind::Unplayable) std::fprintf(stderr, "%s: %s\n", p.file.c_str(), p.message.c_str());
  if (!playable) {
    std::fprintf(stderr, "unplayable content: the web build refuses it\n");
    return 1;
  }
  std::FILE* stamp = std::fopen(argv[2], "w");
  if (!stamp) return 1;
  std::fputs("content checked\n", stamp);
  return std::fclose(stamp) == 0 ? 0 : 1;
}
