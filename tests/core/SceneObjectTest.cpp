/*
 * Builds small trees of objects in a TestScene, steps whole frames and checks which hooks run and
 * in what order, what searches and references find, how world poses follow the parents, and how
 * operations and finger input reach a component. Components made for these tests append
 * "<object>.<hook>" to one shared list, g_calls, so the order across objects can be seen. It is
 * emptied before each test, and again within some tests to drop the frames that only lead up to a
 * check. Some changes act at once and others wait for a Step, so where each Step stands matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Engine.h"
#include "support/AllocCounter.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::TestScene;

namespace {
std::vector<std::string> g_calls;

// Records every hook as "<object>.<hook>".
class Recorder : public Component {
  NG_COMPONENT(Recorder, Component)
 public:
  // Called after "Update" has been noted, so the entry is there even when the callback destroys
  // the object.
  std::function<void(Recorder&)> onUpdate;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }

 private:
  void Note(const char* hook) { g_calls.push_back(name() + "." + hook); }
};

class Marker : public Component {
  NG_COMPONENT(Marker, Component)
};

class TheOne : public Singleton<TheOne> {
  NG_COMPONENT(TheOne, Singleton<TheOne>)
};

struct SceneObjects : ::testing::Test {
  TestScene ts;
  void SetUp() override { g_calls.clear(); }
};
}  // namespace

// Awake and OnEnable run inside AddComponent, Start only with the first frame. The Step after
// SetActive(false) adds nothing, and switching on again gives OnEnable but no second Awake. Pause,
// OnDisable and OnDestroy are noted without another Step.
TEST_F(SceneObjects, HooksRunInTheDocumentedOrder) {
  GameObject* a = GameObject::Create("A");
  a->AddComponent<Recorder>();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
  g_calls.clear();
  ts.Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Start", "A.Update", "A.LateUpdate"}));
  g_calls.clear();
  a->SetActive(false);
  ts.Step();
  a->SetActive(true);
  ts.scene().SetPaused(true);
  Destroy(a);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.OnDisable", "A.OnEnable", "A.Pause", "A.OnDisable", "A.OnDestroy"}));
}

namespace {
// Each has some of the per-frame hooks; the walks skip a component for the hooks it lacks.
class OnlyUpdate : public Component {
  NG_COMPONENT(OnlyUpdate, Component)
 protected:
  void Update() override { g_calls.push_back(name() + ".Update"); }
};
class OnlyLate : public Component {
  NG_COMPONENT(OnlyLate, Component)
 protected:
  void LateUpdate() override { g_calls.push_back(name() + ".LateUpdate"); }
};
class FixedAndUpdate : public Component {
  NG_COMPONENT(FixedAndUpdate, Component)
 public:
  int fixedSteps = 0;  // counted apart: how many fall in a frame depends on the clock

 protected:
  void FixedUpdate() override { ++fixedSteps; }
  void Update() override { g_calls.push_back(name() + ".Update"); }
};
// An override that calls the base, and a type that gets its hook from its base.
class CallsBase : public Component {
  NG_COMPONENT(CallsBase, Component)
 protected:
  void Update() override {
    Component::Update();
    g_calls.push_back(name() + ".Update");
  }
};
class InheritsUpdate final : public OnlyUpdate {
  NG_COMPONENT(InheritsUpdate, OnlyUpdate)
};
}  // namespace

TEST_F(SceneObjects, HooksComeFromTheTypeWhereverTheOverrideIs) {
  EXPECT_EQ(Component::StaticType().Hooks(), 0u);
  // The mask has a bit for each per-frame hook: InheritsUpdate shows Update as 2 and OnlyLate
  // shows LateUpdate as 4, so the 3 here is FixedUpdate's 1 plus 2. InheritsUpdate has no override
  // of its own, so its bit comes from the base type.
  EXPECT_EQ(FixedAndUpdate::StaticType().Hooks(), 3u);
  EXPECT_EQ(OnlyLate::StaticType().Hooks(), 4u);
  EXPECT_EQ(InheritsUpdate::StaticType().Hooks(), 2u);
  GameObject::Create("A")->AddComponent<CallsBase>();
  GameObject::Create("B")->AddComponent<InheritsUpdate>();
  // Two frames are dropped and the next two checked, so a component that lost its hook after its
  // first calls would show.
  ts.Step(2);
  g_calls.clear();
  ts.Step(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Update", "B.Update", "A.Update", "B.Update"}));
}

TEST_F(SceneObjects, EachComponentGetsItsOwnHooksInEnableOrderAcrossChanges) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  GameObject* c = GameObject::Create("C");
  GameObject* d = GameObject::Create("D");
  a->AddComponent<OnlyUpdate>();
  b->AddComponent<OnlyLate>();
  auto* cf = c->AddComponent<FixedAndUpdate>();
  auto* late = d->AddComponent<OnlyLate>();
  ts.Step(2);
  g_calls.clear();
  ts.Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Update", "C.Update", "B.LateUpdate", "D.LateUpdate"}));

  // A hole in the list, closed at the frame's end, and the others keep their own hooks.
  Destroy(b);
  ts.Step();
  g_calls.clear();
  ts.Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A.Update", "C.Update", "D.LateUpdate"}));

  // Enabled again, a component goes to the end of the order with its hooks.
  a->SetActive(false);
  late->SetEnabled(false);
  // C stays on throughout and so comes to the front: C, then A, then the newly made E. The first
  // frame after these changes is dropped and the one after it is checked.
  a->SetActive(true);
  late->SetEnabled(true);
  GameObject* e = GameObject::Create("E");
  auto* ef = e->AddComponent<FixedAndUpdate>();
  ts.Step();
  g_calls.clear();
  ts.Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Update", "A.Update", "E.Update", "D.LateUpdate"}));
  // Fixed steps at their own rate, one second's worth in a second of frames, to both.
  const int before = cf->fixedSteps, newBefore = ef->fixedSteps;
  ts.Advance(1.0f);
  // The clock may stand anywhere between two fixed steps when the second begins, so the count can
  // be one off the rounded value. Both components are there for the same steps, so their counts
  // must agree exactly.
  EXPECT_NEAR(cf->fixedSteps - before, static_cast<int>(std::lround(1.0f / Time::fixedDeltaTime())), 1);
  EXPECT_EQ(ef->fixedSteps - newBefore, cf->fixedSteps - before);
}

// The child itself is not switched off, but its parent is, so its Awake is held back until the
// parent comes on and then runs together with OnEnable. The Step in between must not trigger it.
TEST_F(SceneObjects, InactiveObjectsAwakeOnFirstActivationOnly) {
  GameObject* parent = GameObject::Create("P");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("C", &parent->transform());
  child->AddComponent<Recorder>();
  ts.Step();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  ts.Step();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"C.Awake", "C.OnEnable", "C.Start", "C.Update", "C.LateUpdate"}));
  // A disabled component still awakes with its object but gets no OnEnable or Update.
  g_calls.clear();
  GameObject* d = GameObject::Create("D");
  d->SetActive(false);
  auto* r = d->AddComponent<Recorder>();
  r->SetEnabled(false);
  d->SetActive(true);
  ts.Step();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "D.Awake"), 1);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "D.Update"), 0);
}

TEST_F(SceneObjects, ComponentEnabledDuringUpdateWaitsForNextFrame) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  // This component is enabled again from A's Update, so it joins the list while that list is being
  // walked. Were the walk to run up to the new end, B would get Start and Update in the same
  // frame.
  auto* rb = b->AddComponent<Recorder>();
  rb->SetEnabled(false);
  auto* ra = a->AddComponent<Recorder>();
  ra->onUpdate = [&](Recorder&) { rb->SetEnabled(true); };
  ts.Step();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.Update"), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.Start"), 0);
  ts.Step();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.Start"), 1);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "B.Update"), 1);
}

TEST_F(SceneObjects, RefsTestFalseOnceDestroyedEvenFromInsideACallback) {
  GameObject* parent = GameObject::Create("Parent");
  GameObject* child = GameObject::Create("Child", &parent->transform());
  auto* mark = child->AddComponent<Marker>();
  // One reference to each kind of thing that goes with the parent: the object, its child, the
  // child's component and the child's transform. Destroying the parent alone must empty all four.
  Ref<GameObject> refParent = parent;
  Ref<GameObject> refChild = child;
  Ref<Marker> refMark = mark;
  Ref<Transform> refTransform = &child->transform();
  auto* rec = parent->AddComponent<Recorder>();
  bool sawDeadInSameCallback = false;
  rec->onUpdate = [&](Recorder& self) {
    Destroy(self.gameObject());
    // Presence tests see it gone at once; the memory is still there until the frame ends.
    sawDeadInSameCallback =
        !refParent && !refChild && !refMark && !refTransform && self.gameObject()->name() == "Parent";
  };
  ts.Step();
  EXPECT_TRUE(sawDeadInSameCallback);
  EXPECT_FALSE(refChild);
  EXPECT_EQ(refMark.get(), nullptr);
  EXPECT_TRUE(ts.scene().Roots().empty());
  EXPECT_EQ(ts.scene().ObjectCount(), 0);
  // A new object in the reused slot does not revive the old reference.
  GameObject* fresh = GameObject::Create("Fresh");
  EXPECT_FALSE(refParent);
  EXPECT_TRUE(Ref<GameObject>(fresh));
  // Destroying twice is harmless.
  Destroy(fresh);
  Destroy(fresh);
  ts.Step();
}

TEST_F(SceneObjects, DestroyingAComponentLeavesItsObject) {
  GameObject* a = GameObject::Create("A");
  auto* m = a->AddComponent<Marker>();
  Ref<Marker> ref = m;
  Destroy(m);
  EXPECT_FALSE(ref);
  // The lookup misses the component before any Step, while the object's own list is read only
  // after one, when the end of the frame has cleared it out.
  EXPECT_EQ(a->GetComponent<Marker>(), nullptr);
  ts.Step();
  EXPECT_TRUE(a->components().empty());
  EXPECT_TRUE(Ref<GameObject>(a));
}

TEST_F(SceneObjects, SearchesAreDepthFirstParentFirstSkippingInactive) {
  //  R
  //  ├─ A
  //  │  └─ A1
  //  ├─ B (inactive)
  //  │  └─ B1
  //  └─ C
  GameObject* r = GameObject::Create("R");
  GameObject* a = GameObject::Create("A", &r->transform());
  GameObject* a1 = GameObject::Create("A1", &a->transform());
  GameObject* b = GameObject::Create("B", &r->transform());
  GameObject* b1 = GameObject::Create("B1", &b->transform());
  GameObject* c = GameObject::Create("C", &r->transform());
  for (GameObject* g : {r, a, a1, b, b1, c}) g->AddComponent<Marker>();
  b->SetActive(false);
  auto names = [](const std::vector<Marker*>& v) {
    std::string s;
    for (auto* m : v) s += m->name() + " ";
    return s;
  };
  EXPECT_EQ(names(r->GetComponentsInChildren<Marker>()), "R A A1 C ");
  EXPECT_EQ(names(r->GetComponentsInChildren<Marker>(true)), "R A A1 B B1 C ");
  EXPECT_EQ(r->GetComponentInChildren<Marker>()->name(), "R");  // the start object is included
  EXPECT_EQ(b->GetComponentInChildren<Marker>(), nullptr);      // an inactive start is skipped
  EXPECT_EQ(a1->GetComponentInParent<Marker>()->name(), "A1");
  EXPECT_EQ(r->transform().Find("A/A1"), &a1->transform());
  EXPECT_EQ(r->transform().Find("A/Nope"), nullptr);
  EXPECT_EQ(ts.scene().Find("C"), c);
  EXPECT_EQ(ts.scene().Find("B1"), nullptr);
  // Sibling order is kept and can be changed.
  c->transform().SetSiblingIndex(0);
  EXPECT_EQ(names(r->GetComponentsInChildren<Marker>()), "R C A A1 ");
}

TEST_F(SceneObjects, WorldPoseComposesAndReparentingKeepsIt) {
  GameObject* p = GameObject::Create("P");
  p->transform().SetLocalPosition({1, 0, 0});
  p->transform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
  p->transform().SetLocalScale({2, 2, 2});
  GameObject* c = GameObject::Create("C", &p->transform());
  c->transform().SetLocalPosition({0, 0, 1});
  // Parent turned +90 about Y: its forward is world +X; scaled by 2.
  Vector3 w = c->transform().position();
  // (0, 0, 1) scaled by 2 is (0, 0, 2), turned to face +X it is (2, 0, 0), and the parent's (1, 0,
  // 0) makes it (3, 0, 0). The pose has now been read once, so the move below has to refresh it.
  EXPECT_NEAR(w.x, 3, 1e-4f);
  EXPECT_NEAR(w.z, 0, 1e-4f);
  // Moving the parent moves the child (cached world poses refresh).
  p->transform().SetPosition({0, 5, 0});
  EXPECT_NEAR(c->transform().position().y, 5, 1e-4f);
  // Reparent to the root keeping the world pose.
  Vector3 before = c->transform().position();
  c->transform().SetParent(nullptr);
  Vector3 after = c->transform().position();
  EXPECT_NEAR(Vector3::Distance(before, after), 0, 1e-4f);
  EXPECT_NEAR(c->transform().lossyScale().x, 2, 1e-4f);
  // Setting a world pose under a parent.
  c->transform().SetParent(&p->transform(), false);
  // The parent is turned by 90 degrees and scaled by 2, so the local values have to be worked back
  // from the world pose; storing (7, 8, 9) as the local position would put the child elsewhere.
  c->transform().SetPositionAndRotation({7, 8, 9}, Quaternion::Euler(0, 45, 0));
  EXPECT_NEAR(Vector3::Distance(c->transform().position(), {7, 8, 9}), 0, 1e-4f);
  EXPECT_NEAR(Quaternion::Angle(c->transform().rotation(), Quaternion::Euler(0, 45, 0)), 0, 0.05f);
  // A cycle is refused.
  p->transform().SetParent(&c->transform());
  // c is a child of p at this point, so p would have become its own ancestor. The call leaves p at
  // the root.
  EXPECT_EQ(p->transform().parent(), nullptr);
}

TEST_F(SceneObjects, SingletonRegistersOnAwakeAndGoesAwayOnDestroy) {
  EXPECT_EQ(TheOne::Instance(), nullptr);
  GameObject* g = GameObject::Create("One");
  // Switched off before the component is added, so AddComponent does not run Awake, and
  // registration can be seen to depend on Awake.
  g->SetActive(false);
  auto* one = g->AddComponent<TheOne>();
  EXPECT_EQ(TheOne::Instance(), nullptr);  // not awake yet
  g->SetActive(true);
  EXPECT_EQ(TheOne::Instance(), one);
  Destroy(g);
  EXPECT_EQ(TheOne::Instance(), nullptr);
}

TEST_F(SceneObjects, OperationsAreCalledByName) {
  struct Counter : Component {
    NG_COMPONENT(Counter, Component)
   public:
    int hits = 0;
    void Hit() { ++hits; }
    // Makes the field and the method known by these names. CallOperation reaches Hit through "Hit"
    // and returns false for a name that is not listed.
    static void Describe(TypeBuilder<Counter>& t) { t.Field("hits", &Counter::hits).Op("Hit", &Counter::Hit); }
  };
  auto* c = GameObject::Create("C")->AddComponent<Counter>();
  EXPECT_TRUE(CallOperation(*c, "Hit"));
  EXPECT_FALSE(CallOperation(*c, "Miss"));
  EXPECT_EQ(c->hits, 1);
  EXPECT_EQ(TypeRegistry::Find("Counter"), &Counter::StaticType());
  EXPECT_TRUE(Counter::StaticType().IsA(Component::StaticType()));
  OperationCall call{c, "Hit"};
  EXPECT_TRUE(call.Invoke());
  // No Step follows, so the stored call must notice at once that its target is gone, and report
  // false.
  Destroy(c);
  EXPECT_FALSE(call.Invoke());
}

TEST_F(SceneObjects, FingerInputGetsOnePressPerFinger) {
  struct Finger : Component {
    NG_COMPONENT(Finger, Component)
   public:
    int downs = 0, ups = 0;
    void Down() { ++downs; }
    void Up() { ++ups; }
    static void Describe(TypeBuilder<Finger>& t) { t.Op("Down", &Finger::Down).Op("Up", &Finger::Up); }
  };
  GameObject* g = GameObject::Create("Input");
  auto* f = g->AddComponent<Finger>();
  auto* in = g->AddComponent<FingerInput>();
  in->onFingerDown = {f, "Down"};
  in->onFingerUp = {f, "Up"};
  auto& sys = ts.scene().System<InputSystem>();
  // These events carry no position (the third value is false). They lie in the queue until the
  // next Step, and a second Down or Up for a finger already in that state is dropped.
  PointerEvent down{PointerPhase::Down, {}, false, 0};
  PointerEvent up{PointerPhase::Up, {}, false, 0};
  sys.Queue(down);
  sys.Queue(down);  // a doubled down is one press
  ts.Step();
  sys.Queue(up);
  sys.Queue(up);
  ts.Step();
  EXPECT_EQ(f->downs, 1);
  EXPECT_EQ(f->ups, 1);
  // The UI router takes presses with a position before the game sees them.
  sys.SetUiRouter([](const PointerEvent&) { return true; });
  // The finger was lifted above, so without the router this would count as a new press and make
  // downs 2.
  sys.Queue({PointerPhase::Down, {10, 10}, true, 0});
  ts.Step();
  EXPECT_EQ(f->downs, 1);
}

namespace {
class Mover : public Component {
  NG_COMPONENT(Mover, Component)
 protected:
  void Update() override { transform().SetLocalPosition(transform().localPosition() + Vector3{0.01f, 0, 0}); }
};
}  // namespace

TEST_F(SceneObjects, SteadyFramesAllocateNothing) {
  GameObject* root = GameObject::Create("Root");
  std::vector<Transform*> all{&root->transform()};
  Transform* parent = &root->transform();
  for (int i = 0; i < 60; ++i) {
    GameObject* g = GameObject::Create("N", parent);
    if (i % 3 == 0) g->AddComponent<Mover>();
    if (i % 2 == 0) g->AddComponent<Marker>();
    all.push_back(&g->transform());
    // Chains five deep: objects 0 to 4 hang one under the other, then object 5 starts again at the
    // root. That gives 12 chains, with a Mover on every third object and a Marker on every second.
    parent = (i % 5 == 4) ? &root->transform() : &g->transform();
  }
  // Objects come and go before the measured frames: the update list settles.
  Destroy(GameObject::Create("Gone"));
  ts.Step(3);
  auto before = ng::testing_support::AllocationCount();
  float sum = 0;
  for (int i = 0; i < 10; ++i) {
    ts.Step();
    // Reading position() makes the refresh of world poses part of what is measured. The sum also
    // shows that objects really moved: with all of them at zero it would stay 0.
    for (Transform* t : all) sum += t->position().x;
  }
  EXPECT_EQ(ng::testing_support::AllocationCount() - before, 0u);
  EXPECT_GT(sum, 0.0f);
}
