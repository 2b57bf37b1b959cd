// Instantiate: deep copies with references remapped into the copy, hooks after the whole copy
// exists, poses and scenes of the copy, and the component overload.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "core/Prefab.h"
#include "support/AllocCounter.h"
#include "support/MathExpect.h"
#include "support/TestScene.h"

using namespace ng;
using ng::testing_support::ExpectNear;
using ng::testing_support::TestScene;

namespace {
std::vector<std::string> g_log;

class ClProbe : public Component {
  NG_COMPONENT(ClProbe, Component)
 public:
  int hits = 0;
  float weight = 1;
  void Hit() { ++hits; }
  static void Describe(TypeBuilder<ClProbe>& t) {
    t.Field("hits", &ClProbe::hits).Field("weight", &ClProbe::weight).Op("Hit", &ClProbe::Hit);
  }

 protected:
  void Awake() override { g_log.push_back(name() + ".Awake"); }
  void OnEnable() override { g_log.push_back(name() + ".OnEnable"); }
};

// Inherits the probe's fields and adds one: both levels must be copied.
class ClLoudProbe : public ClProbe {
  NG_COMPONENT(ClLoudProbe, ClProbe)
 public:
  std::string shout = "hey";
  static void Describe(TypeBuilder<ClLoudProbe>& t) { t.Field("shout", &ClLoudProbe::shout); }
};

struct ClSlot {
  Ref<Transform> at;
  int n = 0;
  static void DescribeStruct(FieldListBuilder<ClSlot>& b) { b.Field("at", &ClSlot::at).Field("n", &ClSlot::n); }
};

class ClHolder : public Component {
  NG_COMPONENT(ClHolder, Component)
 public:
  Ref<GameObject> self;
  Ref<Transform> childT;
  Ref<ClProbe> probe;
  Ref<GameObject> outside;
  std::vector<Ref<ClProbe>> many;
  OperationCall call;
  std::vector<ClSlot> slots;
  std::string label;
  Vector3 offset;
  // What Awake saw (runtime only, not copied).
  bool awakeSawOwnProbe = false;
  static void Describe(TypeBuilder<ClHolder>& t) {
    t.Field("self", &ClHolder::self)
        .Field("childT", &ClHolder::childT)
        .Field("probe", &ClHolder::probe)
        .Field("outside", &ClHolder::outside)
        .Field("many", &ClHolder::many)
        .Field("call", &ClHolder::call)
        .Field("slots", &ClHolder::slots)
        .Field("label", &ClHolder::label)
        .Field("offset", &ClHolder::offset);
  }

 protected:
  void Awake() override {
    g_log.push_back(name() + ".Awake");
    awakeSawOwnProbe = probe && probe->transform().IsChildOf(&transform());
  }
  void OnEnable() override { g_log.push_back(name() + ".OnEnable"); }
};

// The original:
//   Root   ClHolder, layer 2, pose (1,2,3) / 90 deg about Y / scale 2
//     A    ClProbe hits 3, at (0,1,0)
//       B  ClLoudProbe, and a disabled ClProbe hits 7
//     Off  inactive, ClProbe
//   Outside (another root) ClProbe
struct Original {
  GameObject* root;
  GameObject* a;
  GameObject* b;
  GameObject* off;
  GameObject* outside;
  ClHolder* holder;
  ClProbe* aProbe;
  ClLoudProbe* bLoud;
  ClProbe* bSecond;
  ClProbe* outsideProbe;

  explicit Original(Scene& s) {
    root = s.CreateObject("Root");
    a = s.CreateObject("A", &root->transform());
    b = s.CreateObject("B", &a->transform());
    off = s.CreateObject("Off", &root->transform());
    outside = s.CreateObject("Outside");
    root->SetLayer(2);
    root->transform().SetLocalPositionAndRotation({1, 2, 3}, Quaternion::Euler(0, 90, 0));
    root->transform().SetLocalScale({2, 2, 2});
    a->transform().SetLocalPosition({0, 1, 0});
    off->SetActive(false);
    off->AddComponent<ClProbe>();
    aProbe = a->AddComponent<ClProbe>();
    aProbe->hits = 3;
    aProbe->weight = 0.5f;
    bLoud = b->AddComponent<ClLoudProbe>();
    bLoud->shout = "HEY";
    bLoud->hits = 9;
    bSecond = b->AddComponent<ClProbe>();
    bSecond->hits = 7;
    bSecond->SetEnabled(false);
    outsideProbe = outside->AddComponent<ClProbe>();
    holder = root->AddComponent<ClHolder>();
    holder->self = root;
    holder->childT = &b->transform();
    holder->probe = bLoud;
    holder->outside = outside;
    holder->many = {aProbe, outsideProbe, bSecond};
    holder->call = {aProbe, "Hit"};
    holder->slots = {{&b->transform(), 5}, {&outside->transform(), 6}};
    holder->label = "main";
    holder->offset = {4, 5, 6};
  }
};

GameObject* ChildAt(GameObject* go, int i) { return go->transform().GetChild(i)->gameObject(); }

struct Clone : ::testing::Test {
  TestScene ts;
  void SetUp() override { g_log.clear(); }
};

// The same checks for an original in the live scene and one in a template scene.
struct CloneFrom : Clone, ::testing::WithParamInterface<bool> {};
}  // namespace

TEST_P(CloneFrom, CopiesTheHierarchyAndRemapsReferencesIntoIt) {
  const bool fromTemplate = GetParam();
  std::unique_ptr<Scene> templates;
  if (fromTemplate) templates = std::make_unique<Scene>(false);
  Original o(fromTemplate ? *templates : ts.scene());
  g_log.clear();

  GameObject* c = Instantiate(o.root);
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, o.root);
  EXPECT_EQ(c->scene(), &ts.scene());
  EXPECT_EQ(c->transform().parent(), nullptr);

  // Structure, names, flags, layers, poses, in child order.
  EXPECT_EQ(c->name(), "Root");
  EXPECT_EQ(c->layer(), 2);
  EXPECT_EQ(c->transform().localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(c->transform().localRotation(), o.root->transform().localRotation());
  EXPECT_EQ(c->transform().localScale(), Vector3(2, 2, 2));
  ASSERT_EQ(c->transform().childCount(), 2);
  GameObject* a = ChildAt(c, 0);
  GameObject* off = ChildAt(c, 1);
  ASSERT_EQ(a->transform().childCount(), 1);
  GameObject* b = ChildAt(a, 0);
  EXPECT_EQ(a->name(), "A");
  EXPECT_EQ(b->name(), "B");
  EXPECT_EQ(off->name(), "Off");
  EXPECT_FALSE(off->activeSelf());
  EXPECT_EQ(a->transform().localPosition(), Vector3(0, 1, 0));

  // Components with their fields, base fields included, and enabled flags.
  ASSERT_EQ(b->components().size(), 2u);
  auto* loud = dynamic_cast<ClLoudProbe*>(b->components()[0].get());
  auto* second = dynamic_cast<ClProbe*>(b->components()[1].get());
  ASSERT_TRUE(loud && second);
  EXPECT_EQ(loud->shout, "HEY");
  EXPECT_EQ(loud->hits, 9);
  EXPECT_EQ(second->hits, 7);
  EXPECT_FALSE(second->enabled());
  EXPECT_EQ(a->GetComponent<ClProbe>()->weight, 0.5f);

  // References: inside ones point into the copy, outside ones stay.
  auto* h = c->GetComponent<ClHolder>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->self.get(), c);
  EXPECT_EQ(h->childT.get(), &b->transform());
  EXPECT_EQ(h->probe.get(), loud);
  EXPECT_EQ(h->outside.get(), o.outside);
  ASSERT_EQ(h->many.size(), 3u);
  EXPECT_EQ(h->many[0].get(), a->GetComponent<ClProbe>());
  EXPECT_EQ(h->many[1].get(), o.outsideProbe);
  EXPECT_EQ(h->many[2].get(), second);
  ASSERT_EQ(h->slots.size(), 2u);
  EXPECT_EQ(h->slots[0].at.get(), &b->transform());
  EXPECT_EQ(h->slots[0].n, 5);
  EXPECT_EQ(h->slots[1].at.get(), &o.outside->transform());
  EXPECT_EQ(h->label, "main");
  EXPECT_EQ(h->offset, Vector3(4, 5, 6));
  EXPECT_EQ(h->call.op, "Hit");
  EXPECT_EQ(h->call.target.get(), a->GetComponent<ClProbe>());
  EXPECT_TRUE(h->call.Invoke());
  EXPECT_EQ(a->GetComponent<ClProbe>()->hits, 4);
  EXPECT_EQ(o.aProbe->hits, 3);

  // The original is untouched.
  EXPECT_EQ(o.holder->self.get(), o.root);
  EXPECT_EQ(o.holder->probe.get(), o.bLoud);

  // A copy of the copy remaps to the newest copy.
  GameObject* c2 = Instantiate(c);
  auto* h2 = c2->GetComponent<ClHolder>();
  EXPECT_EQ(h2->self.get(), c2);
  EXPECT_TRUE(h2->probe->transform().IsChildOf(&c2->transform()));
  EXPECT_EQ(h2->outside.get(), o.outside);
}

INSTANTIATE_TEST_SUITE_P(LiveAndTemplate, CloneFrom, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Template" : "Live"; });

TEST_F(Clone, HooksRunInHierarchyOrderAfterEveryReferenceIsSet) {
  Scene templates(false);
  Original o(templates);
  GameObject* c = Instantiate(o.root);
  // Root's holder awakes first, yet already sees B's probe of the copy. The disabled probe on
  // B awakes without OnEnable; the inactive Off gets nothing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Root.Awake", "Root.OnEnable", "A.Awake", "A.OnEnable", "B.Awake",
                                             "B.OnEnable", "B.Awake"}));
  EXPECT_TRUE(c->GetComponent<ClHolder>()->awakeSawOwnProbe);
  EXPECT_TRUE(c->GetComponent<ClHolder>()->isActiveAndEnabled());

  g_log.clear();
  ChildAt(c, 1)->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Off.Awake", "Off.OnEnable"}));

  // Under an inactive parent nothing awakes until the parent turns on.
  g_log.clear();
  GameObject* shelf = GameObject::Create("Shelf");
  shelf->SetActive(false);
  GameObject* stored = Instantiate(o.root, &shelf->transform());
  EXPECT_TRUE(g_log.empty());
  EXPECT_FALSE(stored->GetComponent<ClHolder>()->isActiveAndEnabled());
  shelf->SetActive(true);
  EXPECT_EQ(g_log.front(), "Root.Awake");
  EXPECT_TRUE(stored->GetComponent<ClHolder>()->awakeSawOwnProbe);
}

TEST_F(Clone, PlacesTheCopyUnderTheParentAndInItsScene) {
  Scene templates(false);
  Original o(templates);
  GameObject* holder = GameObject::Create("Holder");
  holder->transform().SetLocalPositionAndRotation({10, 0, 0}, Quaternion::Euler(0, 90, 0));

  // Local pose kept under the new parent.
  GameObject* kept = Instantiate(o.root, &holder->transform());
  EXPECT_EQ(kept->transform().parent(), &holder->transform());
  EXPECT_EQ(kept->transform().localPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(holder->transform().childCount(), 1);

  // World pose given; local scale kept.
  Quaternion turn = Quaternion::Euler(0, 45, 0);
  GameObject* placed = Instantiate(o.root, &holder->transform(), {5, 5, 5}, turn);
  EXPECT_EQ(placed->transform().parent(), &holder->transform());
  ExpectNear(placed->transform().position(), {5, 5, 5});
  EXPECT_LT(Quaternion::Angle(placed->transform().rotation(), turn), 0.01f);
  EXPECT_EQ(placed->transform().localScale(), Vector3(2, 2, 2));
  GameObject* free = Instantiate(o.root, nullptr, {0, 0, 7}, turn);
  EXPECT_EQ(free->transform().parent(), nullptr);
  ExpectNear(free->transform().position(), {0, 0, 7});

  // Another live scene when the parent lives there.
  Scene other;
  GameObject* there = other.CreateObject("There");
  GameObject* moved = Instantiate(o.root, &there->transform());
  EXPECT_EQ(moved->scene(), &other);
  EXPECT_EQ(moved->GetComponent<ClHolder>()->self.get(), moved);
  EXPECT_TRUE(moved->GetComponent<ClHolder>()->isActiveAndEnabled());
}

TEST_F(Clone, ACopyPlacedInsideItsOwnOriginalCopiesTheOriginalOnly) {
  Original o(ts.scene());
  GameObject* c = Instantiate(o.root, &o.a->transform());
  EXPECT_EQ(c->transform().parent(), &o.a->transform());
  ASSERT_EQ(c->transform().childCount(), 2);
  GameObject* a = ChildAt(c, 0);
  ASSERT_EQ(a->transform().childCount(), 1);  // just B, not the copy itself
  EXPECT_EQ(ChildAt(a, 0)->name(), "B");
  EXPECT_EQ(c->GetComponent<ClHolder>()->self.get(), c);
  EXPECT_EQ(o.a->transform().childCount(), 2);  // B, then the copy
}

TEST_F(Clone, TheComponentOverloadReturnsTheCopysMatchingComponent) {
  Scene templates(false);
  Original o(templates);
  // The disabled second probe, not the first probe on B.
  ClProbe* copy = Instantiate(o.bSecond);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, o.bSecond);
  EXPECT_EQ(copy->hits, 7);
  EXPECT_FALSE(copy->enabled());
  EXPECT_EQ(copy->gameObject()->name(), "B");
  EXPECT_EQ(copy->gameObject()->transform().parent(), nullptr);  // B alone becomes the copy
  EXPECT_EQ(copy->gameObject()->components()[1].get(), copy);

  ClHolder* h = Instantiate(o.holder, nullptr, {0, 3, 0}, Quaternion::identity());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->self.get(), h->gameObject());
  ExpectNear(h->transform().position(), {0, 3, 0});
}

TEST_F(Clone, DestroyedPartsAreNotCopiedAndBadArgumentsFail) {
  Original o(ts.scene());
  // Destroyed this frame (memory still held): left out of the copy, references to them empty.
  Destroy(o.aProbe);
  Destroy(o.off);
  GameObject* c = Instantiate(o.root);
  EXPECT_EQ(c->transform().childCount(), 1);
  EXPECT_EQ(ChildAt(c, 0)->GetComponent<ClProbe>(), nullptr);
  auto* h = c->GetComponent<ClHolder>();
  EXPECT_EQ(h->many[0].get(), nullptr);
  EXPECT_EQ(h->call.target.get(), nullptr);

  LogCapture cap;
  GameObject* gone = GameObject::Create("Gone");
  Destroy(gone);
  int count = ts.scene().ObjectCount();
  EXPECT_EQ(Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
  EXPECT_EQ(Instantiate(gone), nullptr);
  EXPECT_EQ(Instantiate(o.root, &gone->transform()), nullptr);
  EXPECT_EQ(Instantiate(static_cast<ClProbe*>(nullptr)), nullptr);
  EXPECT_EQ(Instantiate(o.aProbe), nullptr);
  EXPECT_EQ(ts.scene().ObjectCount(), count);
  EXPECT_EQ(cap.Lines().size(), 5u);
  for (auto& l : cap.Lines()) EXPECT_EQ(l.level, LogLevel::Error);
}

// A clone destroyed and the same hierarchy cloned again, round after round, as a level does with
// its obstacles: the released copies give back all they held (the heap is the same after more
// rounds), each copy carries the original's values, and a reference to an earlier copy stays
// empty.
TEST_F(Clone, CloningAndDestroyingTheSameHierarchyAgainGivesItsMemoryBack) {
  Scene templates(false);
  Original o(templates);
  o.holder->label = "a label longer than a short text's inline room";
  o.bLoud->shout = "a shout longer than a short text's inline room";
  g_log.reserve(4096);
  Ref<ClHolder> first;
  GameObject* live = nullptr;
  auto round = [&] {
    if (live) Destroy(live);
    live = Instantiate(o.root);
    ts.Step();  // the destroyed copy is released at the end of the frame
  };
  round();
  first = live->GetComponent<ClHolder>();
  for (int i = 0; i < 3; ++i) round();
  const int64_t before = testing_support::LiveHeapBytes();
  for (int i = 0; i < 5; ++i) round();
  EXPECT_EQ(testing_support::LiveHeapBytes() - before, 0);

  EXPECT_FALSE(first);
  auto* h = live->GetComponent<ClHolder>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->label, o.holder->label);
  ASSERT_EQ(h->many.size(), 3u);
  EXPECT_EQ(h->many[1].get(), o.outsideProbe);  // outside the copy: kept as it was
  EXPECT_TRUE(h->many[0]->transform().IsChildOf(&live->transform()));
  ASSERT_EQ(h->slots.size(), 2u);
  EXPECT_EQ(h->slots[0].n, 5);
  auto* loud = ChildAt(ChildAt(live, 0), 0)->GetComponent<ClLoudProbe>();
  ASSERT_NE(loud, nullptr);
  EXPECT_EQ(loud->shout, o.bLoud->shout);
  EXPECT_EQ(live->transform().childCount(), 2);
  EXPECT_EQ(ts.scene().ObjectCount(), 4);  // the copy's four objects; the earlier ones released
}
