// Every test starts from a clean process state.
#include <gtest/gtest.h>

#include "core/ProcessState.h"
#include "flow/GameTypes.h"

namespace {
class ResetListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { ng::ResetProcessState(); }
  void OnTestEnd(const testing::TestInfo&) override { ng::ResetProcessState(); }
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  ng::RegisterGameTypes();
  // The listener list takes ownership of the pointer, so nothing here deletes it. Appending before
  // RUN_ALL_TESTS makes the reset apply from the first test on.
  testing::UnitTest::GetInstance()->listeners().Append(new ResetListener);
  return RUN_ALL_TESTS();
}
