#include "screens/Vibrator.h"

#include "core/ProcessState.h"

namespace ng {

namespace {
// A test that turned vibration off must not leave the next one silent.
ResetHook g_resetVibrator([] { Vibrator::SetEnabled(true); });
}  // namespace

}  // namespace ng
