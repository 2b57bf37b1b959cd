// Loading prefab and scene files: every member of the format, references inside a file and to
// other prefabs, nested prefab copies, cycles, and that a failed load leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Content.h"
#include "core/Engine.h"
#include "core/Prefab.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {
enum class PfMode { Idle, Fast };
}  // namespace
// Pairs each spelling a file may use with the enumerator's number, so the numbers have to follow
// the enum above: Idle 0, Fast 1. A spelling that is not listed here fails the load, as
// bad_enum.json does with "Slow".
NG_ENUM_NAMES(PfMode, {"Idle", 0}, {"Fast", 1})

namespace {
// Written by the Awake of both test components, so the order of its entries is the order in which
// objects woke. It is global and outlives a single test, which is why SetUp empties it.
std::vector<std::string> g_hooks;

// Carries one field for each kind of plain value the tests read from a file. The initialisers
// matter too: a file that leaves a field out must end up with them, which is checked for speed on
// "Head".
class PfMover : public Component {
  NG_COMPONENT(PfMover, Component)
 public:
  float speed = 1;
  int count = 0;
  std::string label;
  Vector3 offset;
  Quaternion tilt;
  Color tint;
  bool flag = false;
  std::vector<float> weights;
  PfMode mode = PfMode::Idle;
  // Its only effect is on count, so a test can tell which copy of the object an operation call
  // really reached.
  void Bump() { ++count; }
  // The strings given here are the keys used in the files and the names that appear in error
  // messages. The loader knows a field only by its entry here, so a misspelt key such as "sped" is
  // reported as unknown.
  static void Describe(TypeBuilder<PfMover>& t) {
    t.Field("speed", &PfMover::speed)
        .Field("count", &PfMover::count)
        .Field("label", &PfMover::label)
        .Field("offset", &PfMover::offset)
        .Field("tilt", &PfMover::tilt)
        .Field("tint", &PfMover::tint)
        .Field("flag", &PfMover::flag)
        .Field("weights", &PfMover::weights)
        .Field("mode", &PfMover::mode)
        .Op("Bump", &PfMover::Bump);
  }

 protected:
  void Awake() override { g_hooks.push_back(name() + ".Awake"); }
};

// Holds the reference kinds: an object, a transform, a component, a list, an operation call, and a
// field the files point at another prefab. All of them are stored as Ref, or contain one, so they
// can go empty when their target is destroyed.
class PfLinks : public Component {
  NG_COMPONENT(PfLinks, Component)
 public:
  Ref<GameObject> target;
  Ref<Transform> pivot;
  Ref<PfMover> mover;
  std::vector<Ref<GameObject>> list;
  OperationCall onTap;
  Ref<GameObject> spawn;
  // Set by Awake and deliberately absent from Describe, so no file can supply the value.
  bool awakeSawLiveMover = false;  // runtime only
  static void Describe(TypeBuilder<PfLinks>& t) {
    t.Field("target", &PfLinks::target)
        .Field("pivot", &PfLinks::pivot)
        .Field("mover", &PfLinks::mover)
        .Field("list", &PfLinks::list)
        .Field("onTap", &PfLinks::onTap)
        .Field("spawn", &PfLinks::spawn);
  }

 protected:
  void Awake() override {
    g_hooks.push_back(name() + ".Awake");
    // The null test comes first because several files use this component without a mover; the flag
    // then stays false. It becomes true only if the reference was already wired when Awake ran and
    // points at an object in a live scene, not at the template's object.
    awakeSawLiveMover = mover && mover->gameObject()->scene()->IsLive();
  }
};

// The pure virtual Act makes this type impossible to construct. It is registered so that
// abstract.json gets the "is abstract" error and not the one for an unknown type.
class PfAbstract : public Component {
  NG_COMPONENT(PfAbstract, Component)
 public:
  virtual void Act() = 0;
};

// Supplies the live scene that Instantiate, LoadScene and GameObject::Create fill. Several tests
// compare exact template counts, so they depend on starting with an empty template scene.
struct Prefabs : ::testing::Test {
  TestScene ts;
  void SetUp() override {
    Content::SetRoot(NG_TEST_DATA_DIR);
    // Files name component types by string, so the types are touched here before any test loads a
    // file.
    PfMover::StaticType();
    PfLinks::StaticType();
    PfAbstract::StaticType();
    g_hooks.clear();
  }
  // Takes a path with slashes, such as "Arm/Hand", and answers null when nothing is found, so that
  // a missing child shows up as a failed expectation.
  static GameObject* Child(GameObject* go, std::string_view path) {
    Transform* t = go->transform().Find(path);
    return t ? t->gameObject() : nullptr;
  }
};

}  // namespace

TEST_F(Prefabs, ReadsEveryMemberIntoATemplateThatRunsNoHooks) {
  LoadResult r = Assets::LoadPrefab("prefabs/basic.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* root = r.root;
  // A prefab has exactly one root, and it appears both as root and as the only entry of roots.
  ASSERT_EQ(r.roots, std::vector<GameObject*>{root});
  EXPECT_EQ(root->scene(), &Assets::Templates());
  // The template scene is not live, which is what keeps Awake from running on anything built
  // there.
  EXPECT_FALSE(root->scene()->IsLive());
  EXPECT_EQ(root->name(), "Hammer");
  EXPECT_EQ(root->layer(), 4);
  EXPECT_EQ(root->transform().localPosition(), Vector3(1, 2, 3));
  ExpectNear(root->transform().localEulerAngles(), {0, 90, 0});
  EXPECT_EQ(root->transform().localScale(), Vector3(2, 2, 2));

  auto* m = root->GetComponent<PfMover>();
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->enabled());
  EXPECT_EQ(m->speed, 2.5f);
  EXPECT_EQ(m->count, 3);
  EXPECT_EQ(m->label, "heavy");
  EXPECT_EQ(m->offset, Vector3(0, 1, 0));
  EXPECT_EQ(m->tilt, Quaternion(0, 0, 1, 0));
  // The tolerance is smaller than one 8-bit colour step (1/255, about 0.004), so 127 or 129 in
  // place of 128 would fail.
  EXPECT_NEAR(m->tint.g, 128.0f / 255.0f, 1e-3f);
  EXPECT_TRUE(m->flag);
  EXPECT_EQ(m->weights, (std::vector<float>{1, 2.5f, 3}));
  EXPECT_EQ(m->mode, PfMode::Fast);

  // Children in file order, with their own members.
  ASSERT_EQ(root->transform().childCount(), 2);
  GameObject* head = root->transform().GetChild(0)->gameObject();
  EXPECT_EQ(head->name(), "Head");
  EXPECT_FALSE(head->activeSelf());
  EXPECT_EQ(head->transform().localPosition(), Vector3(0, 1, 0));
  EXPECT_EQ(head->GetComponent<PfMover>()->speed, 1.0f);  // unset fields keep their defaults
  GameObject* handle = root->transform().GetChild(1)->gameObject();
  EXPECT_EQ(handle->name(), "Handle");
  EXPECT_EQ(handle->transform().localScale(), Vector3(1, 3, 1));
  ASSERT_NE(Child(root, "Handle/Grip"), nullptr);
  EXPECT_EQ(Child(root, "Handle/Grip")->layer(), 7);
  EXPECT_EQ(Child(root, "Handle/Grip")->name(), "Grip");

  // Loading alone must wake nothing and add nothing to the live scene; only Instantiate below does
  // that.
  EXPECT_TRUE(g_hooks.empty());
  EXPECT_FALSE(m->isActiveAndEnabled());
  EXPECT_EQ(ts.scene().ObjectCount(), 0);

  // Cached: the second request reads nothing and builds nothing.
  int templates = Assets::Templates().ObjectCount();
  // Hammer, Head, Handle and Grip.
  EXPECT_EQ(templates, 4);
  EXPECT_EQ(Assets::LoadPrefab("prefabs/basic.json").root, root);
  // Different spellings of one path must lead to the same cache entry. If "./" or "errors/../"
  // were kept as written, a second template would be built and the count below would grow.
  EXPECT_EQ(Assets::LoadPrefab("prefabs/./basic.json").root, root);
  EXPECT_EQ(Assets::LoadPrefab("prefabs/errors/../basic.json").root, root);
  EXPECT_EQ(Assets::Templates().ObjectCount(), templates);

  // A live copy comes to life; the inactive Head does not awake, the disabled mover does.
  GameObject* live = Instantiate(root);
  EXPECT_EQ(live->scene(), &ts.scene());
  EXPECT_EQ(g_hooks, std::vector<std::string>{"Hammer.Awake"});
  EXPECT_FALSE(live->GetComponent<PfMover>()->isActiveAndEnabled());
  EXPECT_EQ(live->GetComponent<PfMover>()->weights, m->weights);
}

TEST_F(Prefabs, ReferencesResolveInsideTheFileAndToOtherPrefabs) {
  LoadResult r = Assets::LoadPrefab("prefabs/links.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* rig = r.root;
  GameObject* arm = Child(rig, "Arm");
  GameObject* hand = Child(rig, "Arm/Hand");
  ASSERT_TRUE(arm && hand);
  auto* links = rig->GetComponent<PfLinks>();
  EXPECT_EQ(links->target.get(), hand);
  EXPECT_EQ(links->pivot.get(), &arm->transform());
  EXPECT_EQ(links->mover.get(), hand->GetComponent<PfMover>());
  ASSERT_EQ(links->list.size(), 4u);
  EXPECT_EQ(links->list[0].get(), rig);
  EXPECT_EQ(links->list[1].get(), rig);
  EXPECT_EQ(links->list[2].get(), arm);
  // A null entry keeps its place in the list and is not dropped, so the size stays 4 and the
  // indices match the file.
  EXPECT_EQ(links->list[3].get(), nullptr);
  // The call ends up holding the component that has the operation, not the object it sits on. An
  // object with no such component is an error, see bad_op.json below.
  EXPECT_EQ(links->onTap.target.get(), hand->GetComponent<PfMover>());
  EXPECT_EQ(links->onTap.op, "Bump");

  // A prefab field points at the other file's template, through the same cache.
  LoadResult coin = Assets::LoadPrefab("prefabs/coin.json");
  ASSERT_TRUE(coin);
  EXPECT_EQ(links->spawn.get(), coin.root);

  // A copy's references move into the copy; the prefab field still names the template.
  GameObject* live = Instantiate(rig);
  auto* liveLinks = live->GetComponent<PfLinks>();
  GameObject* liveHand = Child(live, "Arm/Hand");
  EXPECT_EQ(liveLinks->target.get(), liveHand);
  EXPECT_EQ(liveLinks->mover.get(), liveHand->GetComponent<PfMover>());
  EXPECT_EQ(liveLinks->list[0].get(), live);
  // Proves the order inside Instantiate: references are moved into the copy before Awake runs.
  // Otherwise mover would still name the template's hand, whose scene is not live.
  EXPECT_TRUE(liveLinks->awakeSawLiveMover);
  EXPECT_EQ(liveLinks->spawn.get(), coin.root);
  // The call's target moved into the copy as well: the live hand counts 1 while the template's
  // hand stays at 0.
  EXPECT_TRUE(liveLinks->onTap.Invoke());
  EXPECT_EQ(liveHand->GetComponent<PfMover>()->count, 1);
  EXPECT_EQ(hand->GetComponent<PfMover>()->count, 0);

  GameObject* spawned = Instantiate(liveLinks->spawn.get());
  EXPECT_EQ(spawned->name(), "Coin");
  EXPECT_EQ(spawned->scene(), &ts.scene());
  EXPECT_EQ(spawned->GetComponent<PfMover>()->speed, 5.0f);
}

TEST_F(Prefabs, PrefabChildrenAreCopiesWithTheirRootOverridden) {
  LoadResult r = Assets::LoadPrefab("prefabs/nested.json");
  ASSERT_TRUE(r) << r.error;
  GameObject* coin = Assets::LoadPrefab("prefabs/coin.json").root;
  GameObject* tray = r.root;
  ASSERT_EQ(tray->transform().childCount(), 3);
  GameObject* left = tray->transform().GetChild(0)->gameObject();
  GameObject* right = tray->transform().GetChild(1)->gameObject();
  EXPECT_EQ(left->name(), "Left");
  EXPECT_EQ(right->name(), "Right");
  EXPECT_EQ(tray->transform().GetChild(2)->gameObject()->name(), "Plain");
  EXPECT_NE(left, coin);
  EXPECT_EQ(left->transform().localPosition(), Vector3(-1, 0, 0));
  // The speed and the "Shine" child come from the coin file; the outer file can override only
  // members of the copy's root.
  EXPECT_EQ(left->GetComponent<PfMover>()->speed, 5.0f);
  EXPECT_EQ(left->transform().GetChild(0)->gameObject()->name(), "Shine");
  EXPECT_TRUE(left->activeSelf());

  EXPECT_FALSE(right->activeSelf());
  EXPECT_EQ(right->layer(), 3);
  EXPECT_EQ(right->transform().localScale(), Vector3(0.5f, 0.5f, 0.5f));
  ExpectNear(right->transform().localEulerAngles(), {0, 0, 90});

  // References of the outer file reach into the copies by their new names.
  auto* links = tray->GetComponent<PfLinks>();
  EXPECT_EQ(links->target.get(), Child(tray, "Right/Shine"));
  EXPECT_EQ(links->mover.get(), left->GetComponent<PfMover>());

  // The coin file was built once for both copies: tray + plain + 2 copies of 2 + the template.
  EXPECT_EQ(Assets::Templates().ObjectCount(), 8);
  EXPECT_EQ(coin->transform().position(), Vector3(0, 0, 0));  // overrides touch only the copies
}

TEST_F(Prefabs, SceneFilesBuildLiveRootsWithReferencesBetweenThem) {
  // An object that exists beforehand shows that loading a scene adds to the live scene and does
  // not replace it: 1 + 3 roots give the 4 expected below.
  GameObject::Create("AlreadyThere");
  LoadResult r = LoadScene("prefabs/scene.json");
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r.roots.size(), 3u);
  EXPECT_EQ(r.root, r.roots[0]);
  GameObject* board = r.roots[0];
  GameObject* player = r.roots[1];
  GameObject* bonus = r.roots[2];
  EXPECT_EQ(board->name(), "Board");
  EXPECT_EQ(player->name(), "Player");
  EXPECT_EQ(bonus->name(), "Bonus");
  for (GameObject* g : r.roots) EXPECT_EQ(g->scene(), &ts.scene());
  EXPECT_EQ(ts.scene().Roots().size(), 4u);
  EXPECT_EQ(bonus->transform().position(), Vector3(0, 2, 0));
  EXPECT_EQ(bonus->GetComponent<PfMover>()->speed, 5.0f);

  auto* links = board->GetComponent<PfLinks>();
  GameObject* hand = Child(player, "Hand");
  EXPECT_EQ(links->target.get(), hand);
  EXPECT_EQ(links->mover.get(), hand->GetComponent<PfMover>());
  EXPECT_EQ(links->pivot.get(), &board->transform());
  // Board wakes before Hand, yet its mover was already live. So every root has to be built and
  // wired before the first Awake runs; waking the roots one by one as they are built would break
  // this.
  EXPECT_TRUE(links->awakeSawLiveMover);
  EXPECT_EQ(g_hooks, (std::vector<std::string>{"Board.Awake", "Hand.Awake", "Bonus.Awake"}));

  // Only the coin stays as a template (the prefab field needs it); the scene's own template
  // objects are gone.
  GameObject* coin = Assets::LoadPrefab("prefabs/coin.json").root;
  EXPECT_EQ(links->spawn.get(), coin);
  // Coin and its child Shine.
  EXPECT_EQ(Assets::Templates().ObjectCount(), 2);

  // Loading the same scene again makes a second, independent set.
  LoadResult again = LoadScene("prefabs/scene.json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.roots[0]->GetComponent<PfLinks>()->target.get(), Child(again.roots[1], "Hand"));
  // The first object plus two sets of three: 1 + 3 + 3.
  EXPECT_EQ(ts.scene().Roots().size(), 7u);
}

// Every kind of error: one exact message naming the file and the JSON path, logged once,
// nothing left in the template scene or the live scene, and nothing cached as good.
TEST_F(Prefabs, FailedLoadsReportOneErrorAndLeaveNothingBehind) {
  // The scene flag picks the loader, LoadScene or LoadPrefab. The error is compared as a whole, so
  // a change to the wording of a message has to be made here too.
  struct Case {
    const char* file;
    bool scene;
    std::string error;
  };
  const std::string e = "prefabs/errors/";
  // Added only to the error for an unknown member of a prefab copy, where the set of allowed
  // members is smaller than for an ordinary child.
  const std::string copyOnly = " (a prefab copy overrides only name, active, layer, position, rotation, scale)";
  // A message reads file, JSON path, reason. When a nested file fails, its whole message becomes
  // the reason of the outer one: nested_bad.json first names its own /children/1/prefab, then
  // wrong_type.json with the path inside that file. A lone "/" is the top of the document.
  const std::vector<Case> cases = {
      {"wrong_type.json", false, e + "wrong_type.json: /children/0/components/1/speed: expected a number"},
      {"unknown_type.json", false,
       e + "unknown_type.json: /components/1/type: unknown component type \"PfNoSuchType\""},
      {"unknown_field.json", false,
       e + "unknown_field.json: /children/0/components/0/sped: unknown field \"sped\" of PfMover"},
      {"unknown_member.json", false, e + "unknown_member.json: /children/1/colour: unknown member \"colour\""},
      {"abstract.json", false, e + "abstract.json: /components/0/type: component type \"PfAbstract\" is abstract"},
      {"missing_type.json", false, e + "missing_type.json: /components/0: a component needs a \"type\""},
      {"dangling.json", false, e + "dangling.json: /components/0/target: dangling reference \"Arm/Nope\""},
      {"wrong_component.json", false,
       e + "wrong_component.json: /components/0/mover: the referenced object has no component of the field's type"},
      {"bad_op.json", false,
       e + "bad_op.json: /components/1/onTap: no component of the referenced object has the operation \"Nope\""},
      {"bad_vector.json", false, e + "bad_vector.json: /components/0/weights/2: expected a number"},
      {"bad_pose.json", false, e + "bad_pose.json: /children/0/position: expected [x, y, z]"},
      {"bad_scale.json", false, e + "bad_scale.json: /scale: expected [x, y, z] or a number"},
      {"bad_layer.json", false, e + "bad_layer.json: /layer: expected an integer"},
      {"bad_enum.json", false, e + "bad_enum.json: /components/0/mode: unknown value \"Slow\""},
      {"bad_ref_shape.json", false,
       e + "bad_ref_shape.json: /components/0/target: expected {\"ref\": \"path\"} or {\"prefab\": \"file\"}"},
      {"not_object.json", false, e + "not_object.json: /: expected an object"},
      {"unparsable.json", false, e + "unparsable.json: not valid JSON (byte 15)"},
      {"absent.json", false, e + "absent.json: cannot be read"},
      {"nested_missing.json", false,
       e + "nested_missing.json: /children/0/prefab: " + e + "absent.json: cannot be read"},
      {"nested_bad.json", false,
       e + "nested_bad.json: /children/1/prefab: " + e +
           "wrong_type.json: /children/0/components/1/speed: expected a number"},
      {"instance_member.json", false,
       e + "instance_member.json: /children/0/components: unknown member \"components\"" + copyOnly},
      {"field_prefab_missing.json", false,
       e + "field_prefab_missing.json: /components/0/spawn: " + e + "absent.json: cannot be read"},
      // Fails after a good nested prefab was built: that one is taken back too.
      {"late_failure.json", false, e + "late_failure.json: /components/0/target: dangling reference \"Nope\""},
      {"scene_bad.json", true, e + "scene_bad.json: /objects/1/components/0/speed: expected a number"},
      {"scene_member.json", true, e + "scene_member.json: /lights: unknown member \"lights\""},
  };

  // With three objects already in the live scene, a failed load that removed too much would be
  // noticed as well as one that left something behind.
  GameObject::Create("Bystander");
  GameObject::Create("Other", &GameObject::Create("Parent")->transform());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int live = ts.scene().ObjectCount();
    int templates = Assets::Templates().ObjectCount();
    // A failed file must not be remembered as loaded: the second attempt has to give the same
    // error and log it again. The capture is created inside the loop, so each attempt is counted
    // by itself.
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second attempt reads the file again
      LogCapture cap;
      std::string path = e + c.file;
      LoadResult r = c.scene ? LoadScene(path) : Assets::LoadPrefab(path);
      EXPECT_FALSE(r);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.root, nullptr);
      EXPECT_TRUE(r.roots.empty());
      // One line in total, also for nested failures: the inner file's error must not be logged
      // separately before the outer one reports it.
      EXPECT_EQ(cap.Lines().size(), 1u);
      EXPECT_TRUE(cap.HasLine(LogLevel::Error, c.error));
      EXPECT_EQ(ts.scene().ObjectCount(), live);
      EXPECT_EQ(Assets::Templates().ObjectCount(), templates);
    }
  }
  // scene_bad.json fails at its second object, so this also shows that the first one was not woken
  // before the whole file had been read.
  EXPECT_TRUE(g_hooks.empty());
}

TEST_F(Prefabs, CyclesFailWithTheChainOfFiles) {
  struct Case {
    const char* file;
    std::string error;
  };
  const std::string self = "prefabs/cycle_self.json", a = "prefabs/cycle_a.json", b = "prefabs/cycle_b.json";
  // Each chain starts at the requested file and ends where a file still being loaded is asked for
  // again. Loading A opens B, and B asks for A, giving A -> B -> A; starting at B gives the same
  // loop turned round.
  const std::vector<Case> cases = {
      // A child that is the file itself.
      {"prefabs/cycle_self.json", self + ": /children/0/prefab: prefab cycle: " + self + " -> " + self},
      // A's child is B, and B's prefab field names A: reported where the loop closes.
      {"prefabs/cycle_a.json",
       a + ": /children/0/prefab: " + b + ": /components/0/spawn: prefab cycle: " + a + " -> " + b + " -> " + a},
      {"prefabs/cycle_b.json",
       b + ": /components/0/spawn: " + a + ": /children/0/prefab: prefab cycle: " + b + " -> " + a + " -> " + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LogCapture cap;
    LoadResult r = Assets::LoadPrefab(c.file);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(cap.Count(c.error), 1);
    // Every file in the loop was only partly built, so all of them are taken back.
    EXPECT_EQ(Assets::Templates().ObjectCount(), 0);
  }
}

TEST_F(Prefabs, AFailureKeepsTemplatesThatWereLoadedBefore) {
  GameObject* coin = Assets::LoadPrefab("prefabs/coin.json").root;
  ASSERT_NE(coin, nullptr);
  // A Ref goes empty when its object is destroyed. That makes it stronger evidence than comparing
  // pointers, since a rebuilt template could happen to get the old address.
  Ref<GameObject> coinRef = coin;
  int templates = Assets::Templates().ObjectCount();
  // The rollback may remove only what this load added, not everything in the template scene.
  EXPECT_FALSE(Assets::LoadPrefab("prefabs/errors/late_failure.json"));
  EXPECT_TRUE(coinRef);
  EXPECT_EQ(Assets::LoadPrefab("prefabs/coin.json").root, coin);
  EXPECT_EQ(Assets::Templates().ObjectCount(), templates);
}

TEST_F(Prefabs, ClearDropsTemplatesAndADestroyedTemplateIsBuiltAgain) {
  LoadResult links = Assets::LoadPrefab("prefabs/links.json");
  ASSERT_TRUE(links);
  GameObject* live = Instantiate(links.root);
  Ref<GameObject> coin = live->GetComponent<PfLinks>()->spawn;
  ASSERT_TRUE(coin);

  Assets::Clear();
  EXPECT_EQ(Assets::Templates().ObjectCount(), 0);
  EXPECT_FALSE(coin);                                  // the live copy's prefab field went empty
  EXPECT_TRUE(live->GetComponent<PfLinks>()->target);  // its own references are untouched

  LoadResult fresh = Assets::LoadPrefab("prefabs/coin.json");
  ASSERT_TRUE(fresh);
  // Destroyed behind the cache's back: the entry still exists but its root is dead. LoadPrefab has
  // to notice that and build the file again, not hand out the dead object.
  Destroy(fresh.root);
  LoadResult rebuilt = Assets::LoadPrefab("prefabs/coin.json");
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(rebuilt.root->IsAlive());
  // Coin and Shine once; the destroyed pair no longer counts.
  EXPECT_EQ(Assets::Templates().ObjectCount(), 2);
}
