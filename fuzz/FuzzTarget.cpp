// One libFuzzer target per reader: this file is built once per entry of FuzzEntries.h with
// NG_FUZZ_ENTRY naming it (fuzz/CMakeLists.txt), e.g. fuzz-save calls ng::fuzz::SaveDocument.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ng::Log::SetStderrEnabled(false);  // every refused input would write a line
  ng::fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return ng::fuzz::NG_FUZZ_ENTRY(data, size); }
