/*
 * Touches FingerInput's type info, then calls the animator, render and UI registration functions.
 */
#include "core/EngineTypes.h"

#include "core/Animator.h"
#include "core/Input.h"
#include "core/Rendering.h"
#include "core/UI.h"

namespace ng {

void RegisterEngineTypes() {
  FingerInput::StaticType();
  RegisterAnimatorTypes();
  RegisterRenderTypes();
  RegisterUiTypes();
}

}  // namespace ng
