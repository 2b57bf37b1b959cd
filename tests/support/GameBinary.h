// RunGameBinary: runs the game binary the build made with `args` (standard error dropped) and
// answers its exit status and standard output, for the tests of what a script or a support
// person sees.
//   GameBinaryRun r = RunGameBinary("--headless --autoplay 4 --seed 9 --data-dir " + dir);
#pragma once
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <string>

namespace ng::testing_support {

struct GameBinaryRun {
  int status = -1;  // -1: did not start or did not exit normally
  std::string out;
};

inline GameBinaryRun RunGameBinary(const std::string& args) {
  std::string cmd = std::string(NG_GAME_BINARY) + " " + args + " 2>/dev/null";
  GameBinaryRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace ng::testing_support
