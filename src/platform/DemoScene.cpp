/*
 * A component that turns its object by speed times frame time and can also place it on a level
 * circle around another transform. The class is hidden in an unnamed namespace, so
 * RegisterDemoTypes is the way in from outside.
 */
#include "platform/DemoScene.h"

#include <cmath>
#include <cstdio>

#include "core/Engine.h"

namespace ng {
namespace {

// Spins about its local Y and, when it has a centre, orbits it.
class DemoSpinner : public Component {
  NG_COMPONENT(DemoSpinner, Component)
 public:
  float degreesPerSecond = 90;
  float orbitRadius = 0;
  Ref<Transform> centre;
  bool report = false;  // logs its world position once a second

  static void Describe(TypeBuilder<DemoSpinner>& t) {
    t.Field("degreesPerSecond", &DemoSpinner::degreesPerSecond)
        .Field("orbitRadius", &DemoSpinner::orbitRadius)
        .Field("centre", &DemoSpinner::centre)
        .Field("report", &DemoSpinner::report);
  }

 protected:
  void Update() override {
    float dt = Time::deltaTime();
    transform().Rotate({0, degreesPerSecond * dt, 0});
    if (centre && orbitRadius > 0) {
      // The angle comes from the total time, not from summed steps, so the orbit gathers no error:
      // at 90 degrees per second, 1 s gives an offset of (0, 0, orbitRadius).
      float a = Time::time() * degreesPerSecond * Mathf::Deg2Rad;
      transform().SetPosition(centre->position() + Vector3{std::cos(a), 0, std::sin(a)} * orbitRadius);
    }
    // Counted in frames, so this is once a second only at 60 frames per second.
    if (report && Time::frameCount() % 60 == 0) {
      Vector3 p = transform().position();
      char line[160];
      std::snprintf(line, sizeof line, "demo: %s at (%.2f, %.2f, %.2f) after %.1f s", name().c_str(), p.x, p.y, p.z,
                    Time::time());
      Log::Info(line);
    }
  }
};

}  // namespace

void RegisterDemoTypes() { DemoSpinner::StaticType(); }

}  // namespace ng
