// CameraFit: the game camera's framing for every screen shape. It sits on the camera's arm (the
// node under the camera pivot that carries the camera's authored turn; the camera and its shake
// hang below it) and places the arm every frame so that what the player must see fills the free
// part of the screen: between the HUD at the top and the banner's place at the bottom.
//
//   {"name": "CameraArm", "rotation": [26, -49.4, 0],
//    "components": [{"type": "CameraFit", "camera": {"ref": "CameraRig/CameraPivot/CameraArm/Camera"},
//                    "playArea": {"ref": "HUD/PlayArea"}, "presentArea": {"ref": "EndScreen/PresentArea"},
//                    "bannerArea": {"ref": "BannerSpace/Strip"}}],
//    "children": [{"name": "Camera", "components": [{"type": "Camera"}, {"type": "CameraShake"}]}]}
//
// Only the arm's distance and offset change, never the view's direction: the pivot still glides
// and turns onto each mark (CameraHandler), and the view turns with it. In play the subject is the
// model at rest (every part in its place, measured once per model) and the tool's whole working
// swing at the tool holder (both tools' strike, rise, rest and mistake poses, sampled from their
// state machines once); the presentation (Present) frames the model alone, as the cylinder it
// sweeps while it turns, inside the end screen's free area; Play frames the work again. The two
// framings blend on InOutQuint over the given time, with the pivot's moves.
//
// Without a model under the arena's model holder (none yet, or moved into the offer's preview)
// the arm stays where it was; before any model it keeps its authored offset.
#pragma once
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Mesh.h"
#include "core/Object.h"

namespace ng {

class Camera;
class Model;
class RectTransform;
class Tool;
class Transform;

class CameraFit : public Component {
  NG_COMPONENT(CameraFit, Component)
 public:
  Ref<Camera> camera;              // the camera on this arm
  Ref<RectTransform> playArea;     // free area in play: below the HUD
  Ref<RectTransform> presentArea;  // free area at the presentation: below the stars and money
  Ref<RectTransform> bannerArea;   // the banner's place: nothing is framed below its top edge
  float margin = 0.03f;            // of the free area's height, kept clear on every side
  float topShare = 0.2f;           // of the spare height, the share left above the subject

  static void Describe(TypeBuilder<CameraFit>& t);

  // Blend to the presentation's framing, or back to play's, over `seconds`.
  void Present(float seconds);
  void Play(float seconds);
  bool presenting() const { return presentTarget_; }

  // A rectangle in normalised device coordinates (-1..1, y up).
  struct Area {
    float xMin = -1, xMax = 1, yMin = -1, yMax = 1;
  };
  // Where a camera turned `rotation` (vertical field `fieldOfView` degrees, `aspect` width / height)
  // stands nearest to the points while they all project inside `area`: touching it on the axis
  // that binds, centred across on the other, and on the vertical one with `topShare` of the spare
  // height above them. Every point stays at least `nearest` in front. False for no points.
  static bool Solve(const Vector3* points, int count, Quaternion rotation, float fieldOfView, float aspect, Area area,
                    float topShare, float nearest, Vector3& position);

  // The box around the model's meshes with every part at its resting place and full size, in
  // the model's own frame.
  static Bounds RestBounds(const Model& model);
  // The box around a tool's meshes over the poses of its working states (all but "Show" and
  // "Away"), in the tool's own frame.
  static Bounds SwingBounds(const Tool& tool);

  // The free area (play or presentation) as the screen is laid out now, in NDC.
  Area FreeArea(bool presentation) const;

 protected:
  void LateUpdate() override;

 private:
  bool Subject(bool presentation, std::vector<Vector3>& out);
  void Measure(Model& model);

  bool presentTarget_ = false;
  float blend_ = 0;  // 0 play, 1 presentation (before easing)
  float blendFrom_ = 0;
  float blendTime_ = 0, blendDuration_ = 0;

  Ref<Model> measured_;
  Bounds rest_{};         // the model's rest box, in its frame
  float restRadius_ = 0;  // its reach from its turning axis
  Vector3 axis_{};        // the turning axis's foot, in the model's frame
  Ref<Tool> swingOf_[2];
  Bounds swing_{};  // both tools' swing, in the tool holder's frame
  bool hasSwing_ = false;
  std::vector<Vector3> points_;
  std::vector<Vector3> presentPoints_;
  // The last solve of each subject and what it was asked: Solve is a pure function, so asked the
  // same again, bit for bit (the model at rest, most frames), it answers the same without solving.
  struct SolveMemo {
    static constexpr int kKey = 12;  // rotation, field of view, aspect, area, top share, nearest
    std::vector<Vector3> points;
    float key[kKey] = {};
    bool valid = false, found = false;
    Vector3 position{};
  };
  static bool SolveOnce(SolveMemo& memo, const std::vector<Vector3>& points, Quaternion rotation, float fieldOfView,
                        float aspect, Area area, float topShare, float nearest, Vector3& position);
  SolveMemo playMemo_, presentMemo_;
};

}  // namespace ng
