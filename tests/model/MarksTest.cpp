// Marks: arc-length layout on curved splines, region frames and facings (with the class-wide
// lastRotation), hits drawn from the tuning value, walking a model's regions through to the end,
// the part fly-in delay and the ads policy's piece report, and regions authored in a prefab.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ads/AdsManager.h"
#include "core/Content.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Prefab.h"
#include "core/ProcessState.h"
#include "core/Random.h"
#include "model/BezierSpline.h"
#include "model/MarkRegion.h"
#include "model/MarksManager.h"
#include "model/ModelPart.h"
#include "support/TestScene.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"

namespace ng {
namespace {

using testing_support::TestScene;

constexpr const char* kLayoutError = "_num must be less than _precision";

::testing::AssertionResult Near(Vector3 a, Vector3 b, float eps = 1e-4f) {
  if (Vector3::Distance(a, b) <= eps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float degrees = 0.05f) {
  float angle = Quaternion::Angle(a, b);
  if (angle <= degrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ by " << angle << " degrees";
}

// Set on the variable itself: values the tunable's range refuses (0, -7) still show how the
// region draws from an empty range.
void SetMaxHits(int64_t v) { DVR::NAILS_MAX_HITS_NEEDED().value = v; }

// Arc length of a curve from 0 to t, measured independently of the layout with a fine step.
template <class Curve>
float ArcTo(const Curve& curve, float t, int steps = 20000) {
  double sum = 0;
  Vector3 prev = curve(0.0f);
  for (int i = 1; i <= steps; ++i) {
    Vector3 q = curve(t * static_cast<float>(i) / static_cast<float>(steps));
    sum += Vector3::Distance(prev, q);
    prev = q;
  }
  return static_cast<float>(sum);
}

// The sample index k (point at t = k / precision) a laid-out point sits on; -1 when none.
template <class Curve>
int SampleIndexOf(const Curve& curve, Vector3 p, int precision) {
  for (int k = 0; k <= precision; ++k)
    if (Vector3::Distance(curve(static_cast<float>(k) / static_cast<float>(precision)), p) < 1e-5f) return k;
  return -1;
}

// A strongly uneven curve: the parameter runs slowly near the start and fast near the end, so
// marks spaced evenly in t would be visibly unevenly spaced along the curve.
const Vector3 kC0{0, 0, 0}, kC1{0.2f, 0.2f, 0}, kC2{0.4f, 6, 0}, kC3{8, 1, 0};

// ---- curve and layout -------------------------------------------------------------------

TEST(MarksLayout, CurvePointFollowsTheCubicBezier) {
  TestScene s;
  auto* sp = GameObject::Create("Spline")->AddComponent<BezierSpline>();
  sp->p0 = {1, 2, 3};
  sp->p1 = {4, -1, 0};
  sp->p2 = {-2, 5, 1};
  sp->p3 = {7, 0, -3};
  struct Case {
    float t;
    Vector3 expected;
  };
  const Case cases[] = {
      {0.0f, sp->p0},
      {1.0f, sp->p3},
      {0.5f, (sp->p0 + sp->p1 * 3 + sp->p2 * 3 + sp->p3) / 8.0f},
      {0.25f, sp->p0 * (27.0f / 64) + sp->p1 * (27.0f / 64) + sp->p2 * (9.0f / 64) + sp->p3 * (1.0f / 64)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(sp->GetPointAtTime(c.t), c.expected)) << "t=" << c.t;

  BezierSpline made({1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4});
  EXPECT_EQ(made.p0, Vector3(1, 1, 1));
  EXPECT_EQ(made.p3, Vector3(4, 4, 4));
}

TEST(MarksLayout, MarksAreEvenlySpacedByArcLengthOnACurvedSpline) {
  TestScene s;
  auto* go = GameObject::Create("Spline");
  // The spline's own pose never offsets or turns its points.
  go->transform().SetPosition({10, -4, 2});
  go->transform().SetRotation(Quaternion::Euler(30, 60, 0));
  auto* sp = go->AddComponent<BezierSpline>();
  sp->p0 = kC0;
  sp->p1 = kC1;
  sp->p2 = kC2;
  sp->p3 = kC3;
  const int N = 6, precision = 300;
  sp->CalculatePoints(N, precision);
  ASSERT_EQ(sp->points.size(), static_cast<size_t>(N));

  auto curve = [&](float t) { return bezier::PointAtTime(kC0, kC1, kC2, kC3, t); };
  // The measured length stops at the last sample, (precision - 1) / precision.
  // "Measured" is the chord sum over the samples t = i / precision, here in double precision.
  auto measuredTo = [&](int sample) {
    double sum = 0;
    for (int i = 1; i <= sample; ++i)
      sum += Vector3::Distance(curve(static_cast<float>(i - 1) / precision), curve(static_cast<float>(i) / precision));
    return static_cast<float>(sum);
  };
  // The measured length stops at the last sample, (precision - 1) / precision.
  EXPECT_NEAR(sp->length, measuredTo(precision - 1), 1e-3f);
  EXPECT_LT(sp->length, ArcTo(curve, 1.0f));

  std::vector<float> arcs;
  for (int j = 0; j < N; ++j) {
    const int k = SampleIndexOf(curve, sp->points[static_cast<size_t>(j)], precision);
    ASSERT_GE(k, 0) << "mark " << j << " is not on a curve sample";
    const float target = sp->length * static_cast<float>(j) / static_cast<float>(N);
    // Mark j sits on the sample right after the first one whose running length reaches j/N of
    // the length (mark 0 on the start itself).
    if (j == 0) {
      EXPECT_EQ(k, 0);
    } else {
      EXPECT_GE(measuredTo(k - 1), target - 1e-4f) << "mark " << j;
      EXPECT_LT(measuredTo(k - 2), target + 1e-4f) << "mark " << j;
    }
    arcs.push_back(ArcTo(curve, static_cast<float>(k) / precision));
  }
  EXPECT_EQ(sp->points[0], curve(0));
  const float spacing = sp->length / N;
  for (int j = 1; j < N; ++j) EXPECT_NEAR(arcs[j] - arcs[j - 1], spacing, spacing * 0.05f) << "gap " << j;
  // The last mark sits near (N - 1)/N; the end point carries no mark.
  EXPECT_GT(Vector3::Distance(sp->points.back(), curve(1)), spacing * 0.9f);

  // On this curve even steps in t would be far from even along the curve.
  const float tGap0 = ArcTo(curve, 1.0f / N), tGapLast = ArcTo(curve, 1.0f) - ArcTo(curve, (N - 1.0f) / N);
  EXPECT_GT(std::fabs(tGap0 - tGapLast), spacing * 0.5f);
}

TEST(MarksLayout, TooManyMarksLogOncePerLayoutAndStillLayOut) {
  TestScene s;
  auto* sp = GameObject::Create("Spline")->AddComponent<BezierSpline>();
  sp->p1 = {1, 0, 0};
  sp->p2 = {2, 1, 0};
  sp->p3 = {3, 0, 0};
  struct Case {
    int num, precision, errors;
  };
  const Case cases[] = {{10, 10, 0}, {11, 10, 1}, {40, 10, 1}, {3, 300, 0}};
  for (const Case& c : cases) {
    LogCapture cap;
    sp->CalculatePoints(c.num, c.precision);
    EXPECT_EQ(cap.Count(kLayoutError), c.errors) << c.num << " of " << c.precision;
    if (c.errors) {
      EXPECT_TRUE(cap.HasLine(LogLevel::Error, kLayoutError));
    }
    ASSERT_EQ(sp->points.size(), static_cast<size_t>(c.num));
    for (Vector3 p : sp->points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  // Forty marks on ten samples: several share one sample, and they never walk backwards.
  sp->CalculatePoints(40, 10);
  std::set<float> distinctX;
  for (size_t j = 1; j < sp->points.size(); ++j) {
    EXPECT_GE(sp->points[j].x, sp->points[j - 1].x);
    distinctX.insert(sp->points[j].x);
  }
  EXPECT_LT(distinctX.size(), sp->points.size());
}

TEST(MarksLayout, UnusableCountsReadAsTheNearestUsableOnes) {
  TestScene s;
  auto* sp = GameObject::Create("Spline")->AddComponent<BezierSpline>();
  sp->p0 = {1, 1, 1};
  sp->p3 = {5, 1, 1};
  LogCapture cap;
  sp->CalculatePoints(3, 0);  // no samples: every mark at the start, nothing undefined
  ASSERT_EQ(sp->points.size(), 3u);
  for (Vector3 p : sp->points) EXPECT_EQ(p, sp->p0);
  EXPECT_EQ(sp->length, 0.0f);
  sp->CalculatePoints(-2, 300);
  EXPECT_TRUE(sp->points.empty());
}

// ---- regions ------------------------------------------------------------------------------

struct RegionFixture {
  TestScene scene;
  GameObject* root = GameObject::Create("Model");
  MarksManager* manager = root->AddComponent<MarksManager>();

  MarkRegion* AddRegion(const char* name, Transform* parent, int marks, Vector3 p1, Vector3 p2, Vector3 p3,
                        MarkType type = MarkType::NailLevel) {
    auto* go = GameObject::Create(name, parent ? parent : &root->transform());
    auto* r = go->AddComponent<MarkRegion>();
    r->MarksNumber = marks;
    r->RegionType = type;
    r->p1 = p1;
    r->p2 = p2;
    r->p3 = p3;
    return r;
  }
  // A straight run along the region's local +X, three units long.
  MarkRegion* AddLine(const char* name, int marks, Transform* parent = nullptr) {
    return AddRegion(name, parent, marks, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
  }
};

TEST(MarksRegion, ControlPointsTurnWithTheRegionButP0DoesNotAndScaleIsIgnored) {
  RegionFixture f;
  MarkRegion* r = f.AddRegion("R", nullptr, 5, {0, 2, 0}, {3, 2, 0}, {3, 0, 1});
  r->p0 = {1, 0, 0};
  r->CalculatePoints();
  const std::vector<Vector3> unturned = r->points;

  const Quaternion turn = Quaternion::Euler(0, 90, 0);
  f.root->transform().SetRotation(turn);  // the region turns through its parent
  f.root->transform().SetLocalScale({3, 0.5f, 2});
  r->transform().SetLocalScale({4, 4, 4});
  EXPECT_TRUE(Near(r->P1(), turn * r->p1));
  EXPECT_TRUE(Near(r->P2(), turn * r->p2));
  EXPECT_TRUE(Near(r->P3(), turn * r->p3));
  EXPECT_TRUE(Near(r->GetPointAtTime(0), r->p0));  // not turned
  EXPECT_TRUE(Near(r->GetPointAtTime(1), turn * r->p3));
  const float t = 0.3f, u = 0.7f;
  EXPECT_TRUE(Near(r->GetPointAtTime(t), r->p0 * (u * u * u) + r->P1() * (3 * u * u * t) + r->P2() * (3 * u * t * t) +
                                             r->P3() * (t * t * t)));

  // Turned, the layout is the curve of (p0, P1, P2, P3): p0 stays put, so it is not simply the
  // unturned layout turned. Scaled, nothing changes.
  r->CalculatePoints();
  const std::vector<Vector3> turnedScaled = r->points;
  f.root->transform().SetLocalScale({1, 1, 1});
  r->transform().SetLocalScale({1, 1, 1});
  r->CalculatePoints();
  ASSERT_EQ(r->points.size(), unturned.size());
  EXPECT_TRUE(Near(r->points[0], r->p0));
  bool differsFromTurnedLayout = false;
  for (size_t j = 0; j < r->points.size(); ++j) {
    EXPECT_TRUE(Near(turnedScaled[j], r->points[j])) << "mark " << j;
    differsFromTurnedLayout |= !Near(r->points[j], turn * unturned[j], 1e-3f);
  }
  EXPECT_TRUE(differsFromTurnedLayout);

  // Positions are the region's world position plus the offsets.
  r->transform().SetPosition({5, 6, 7});
  EXPECT_TRUE(Near(r->GetTargetPosition(2).Position, Vector3(5, 6, 7) + r->points[2]));
}

TEST(MarksRegion, EachMarkFacesTheNextAndTheLastKeepsTheFacingBefore) {
  RegionFixture f;
  // A quarter circle-ish arc in the region's XY plane, the region tilted and turned.
  MarkRegion* r = f.AddRegion("R", nullptr, 5, {0, 2, 0}, {1, 3, 0}, {3, 3, 0});
  r->transform().SetRotation(Quaternion::Euler(20, 45, 10));
  r->transform().SetPosition({1, 1, 1});
  r->CalculatePoints();
  const Vector3 up = r->transform().up();

  std::vector<MarkDetails> marks;
  for (int i = 0; i < r->MarksNumber; ++i) marks.push_back(r->GetTargetPosition(i));
  for (int i = 0; i + 1 < r->MarksNumber; ++i) {
    const Quaternion q = marks[static_cast<size_t>(i)].Rotation;
    const Vector3 toNext =
        (marks[static_cast<size_t>(i) + 1].Position - marks[static_cast<size_t>(i)].Position).normalized();
    EXPECT_TRUE(Near(q * Vector3::forward(), toNext)) << "mark " << i;
    // Up as close as it can be to the region's up: perpendicular to forward, in their plane.
    const Vector3 markUp = q * Vector3::up();
    const Vector3 wanted = (up - toNext * Vector3::Dot(up, toNext)).normalized();
    EXPECT_TRUE(Near(markUp, wanted)) << "mark " << i;
  }
  EXPECT_TRUE(SameRotation(marks.back().Rotation, marks[marks.size() - 2].Rotation));
  EXPECT_TRUE(SameRotation(MarkRegion::lastRotation, marks[marks.size() - 2].Rotation));
  for (const MarkDetails& m : marks) EXPECT_EQ(m.Type, MarkType::NailLevel);
}

TEST(MarksRegion, OneAndTwoMarkRegionsAndGivenRotations) {
  RegionFixture f;
  const Quaternion carried = Quaternion::Euler(0, 0, 33);
  MarkRegion::lastRotation = carried;

  // One mark: at B(0), facing the region's world rotation; lastRotation untouched.
  MarkRegion* one = f.AddRegion("One", nullptr, 1, {0, 0, 4}, {0, 1, 4}, {0, 2, 4}, MarkType::NailScrew);
  one->p0 = {0.5f, 0, 0};
  one->transform().SetPosition({2, 0, 0});
  one->transform().SetRotation(Quaternion::Euler(0, 70, 0));
  one->CalculatePoints();
  MarkDetails m = one->GetTargetPosition(0);
  EXPECT_TRUE(Near(m.Position, Vector3(2.5f, 0, 0)));
  EXPECT_TRUE(SameRotation(m.Rotation, one->transform().rotation()));
  EXPECT_EQ(m.Type, MarkType::NailScrew);
  EXPECT_EQ(MarkRegion::lastRotation, carried);

  // Two marks: mark 0 faces mark 1; mark 1 takes mark 0's facing through lastRotation.
  MarkRegion* two = f.AddLine("Two", 2);
  two->transform().SetRotation(Quaternion::Euler(0, -90, 0));  // local +X runs along world +Z
  two->CalculatePoints();
  MarkDetails a = two->GetTargetPosition(0), b = two->GetTargetPosition(1);
  EXPECT_TRUE(Near(a.Rotation * Vector3::forward(), (b.Position - a.Position).normalized()));
  EXPECT_TRUE(SameRotation(b.Rotation, a.Rotation));
  EXPECT_TRUE(SameRotation(MarkRegion::lastRotation, a.Rotation));

  // A given rotation is used as is and leaves lastRotation alone.
  const Quaternion given = Quaternion::Euler(10, 20, 30);
  MarkDetails g = two->GetTargetPosition(0, given);
  EXPECT_EQ(g.Rotation, given);
  EXPECT_TRUE(SameRotation(MarkRegion::lastRotation, a.Rotation));

  // An index outside the points is the region's own position.
  two->transform().SetPosition({-3, 4, 9});
  EXPECT_TRUE(Near(two->GetTargetPosition(7).Position, Vector3(-3, 4, 9)));
}

TEST(MarksRegion, LastRotationCarriesAcrossRegionsAndModelsUntilTheProcessResets) {
  RegionFixture f;
  MarkRegion* first = f.AddLine("First", 3);
  first->transform().SetRotation(Quaternion::Euler(0, 30, 0));
  first->CalculatePoints();
  const Quaternion facing = first->GetTargetPosition(1).Rotation;

  // Another model, a region of no marks: its one mark takes the carried facing.
  GameObject* other = GameObject::Create("OtherModel");
  auto* empty = GameObject::Create("Empty", &other->transform())->AddComponent<MarkRegion>();
  empty->transform().SetPosition({0, 5, 0});
  empty->CalculatePoints();
  EXPECT_TRUE(empty->points.empty());
  MarkDetails m = empty->GetTargetPosition(0);
  EXPECT_TRUE(Near(m.Position, Vector3(0, 5, 0)));
  EXPECT_TRUE(SameRotation(m.Rotation, facing));

  ResetProcessState();
  EXPECT_EQ(MarkRegion::lastRotation, Quaternion::identity());
}

TEST(MarksRegion, AZeroLengthCurvePutsEveryMarkAtTheStartFacingTheRegion) {
  RegionFixture f;
  MarkRegion* r = f.AddRegion("Dot", nullptr, 4, {}, {}, {});
  r->transform().SetPosition({1, 2, 3});
  r->transform().SetRotation(Quaternion::Euler(0, 45, 0));
  r->CalculatePoints();
  EXPECT_EQ(r->length, 0.0f);
  ASSERT_EQ(r->points.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    MarkDetails m = r->GetTargetPosition(i);
    EXPECT_TRUE(Near(m.Position, Vector3(1, 2, 3)));
    EXPECT_TRUE(SameRotation(m.Rotation, r->transform().rotation())) << "mark " << i;
  }
}

// ---- hits ---------------------------------------------------------------------------------

TEST(MarksHits, DrawnAfreshFromOneUpToTheTuningValueExcluded) {
  RegionFixture f;
  MarkRegion* r = f.AddLine("R", 3);
  r->CalculatePoints();
  struct Case {
    int64_t maxHits;
    int lo, hi;
  };  // hits seen must cover [lo, hi] exactly
  const Case cases[] = {{10, 1, 9}, {4, 1, 3}, {2, 1, 1}, {1, 1, 1}, {0, 1, 1}, {-7, 1, 1}};
  for (const Case& c : cases) {
    SetMaxHits(c.maxHits);
    Random::InitState(1234);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) seen.insert(r->GetTargetPosition(i % 3).Hits);
    EXPECT_EQ(*seen.begin(), c.lo) << "max " << c.maxHits;
    EXPECT_EQ(*seen.rbegin(), c.hi) << "max " << c.maxHits;
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1)) << "max " << c.maxHits;
  }

  // The same seed gives the same draws; recomputing a mark draws again.
  SetMaxHits(10);
  std::vector<int> run1, run2;
  Random::InitState(99);
  for (int i = 0; i < 20; ++i) run1.push_back(r->GetTargetPosition(0).Hits);
  Random::InitState(99);
  for (int i = 0; i < 20; ++i) run2.push_back(r->GetTargetPosition(0).Hits);
  EXPECT_EQ(run1, run2);
  EXPECT_GT(std::set<int>(run1.begin(), run1.end()).size(), 1u);
}

// ---- walking the regions ------------------------------------------------------------------

struct WalkFixture : RegionFixture {
  MarkRegion* a;  // on the manager's own object
  MarkRegion* b;  // a child
  MarkRegion* c;  // b's child: played after b
  MarkRegion* d;  // no marks
  MarkRegion* e;  // the last one
  MarkRegion* skipped;

  WalkFixture() {
    a = root->AddComponent<MarkRegion>();
    a->MarksNumber = 2;
    a->p1 = {0, 0, 1};
    a->p2 = {0, 0, 2};
    a->p3 = {0, 0, 3};
    auto* hidden = GameObject::Create("Hidden", &root->transform());
    hidden->SetActive(false);
    skipped = hidden->AddComponent<MarkRegion>();
    skipped->MarksNumber = 9;
    b = AddLine("B", 3);
    b->transform().SetPosition({0, 10, 0});
    c = AddLine("C", 1, &b->transform());
    c->RegionType = MarkType::NailScrew;
    d = AddLine("D", 0);
    d->transform().SetPosition({0, 0, -20});
    e = AddLine("E", 2);
  }
};

TEST(MarksWalk, ResetCollectsActiveRegionsInHierarchyOrderAndLinksThem) {
  WalkFixture f;
  EXPECT_EQ(f.manager->Reset(), 2 + 3 + 1 + 0 + 2);
  ASSERT_EQ(f.manager->regions.size(), 5u);
  const MarkRegion* order[] = {f.a, f.b, f.c, f.d, f.e};
  const int starts[] = {0, 2, 5, 6, 6};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(f.manager->regions[i].get(), order[i]) << i;
    EXPECT_EQ(f.manager->regions[i]->RegionStartIndex, starts[i]) << i;
    if (i + 1 < 5) {
      EXPECT_EQ(f.manager->regions[i]->NextRegion.get(), order[i + 1]) << i;
    }
  }
  EXPECT_FALSE(f.e->NextRegion);
  EXPECT_TRUE(f.skipped->points.empty());  // never laid out
  EXPECT_EQ(f.manager->CurrentRegionIndex, 0);
  EXPECT_EQ(f.manager->CurrentMarkIndex, 0);

  // A second Reset starts over.
  float delay;
  bool finished;
  f.manager->PrepareTargetMark(true, delay, finished);
  f.manager->PrepareTargetMark(true, delay, finished);
  EXPECT_EQ(f.manager->CurrentRegionIndex, 1);
  EXPECT_EQ(f.manager->Reset(), 8);
  EXPECT_EQ(f.manager->CurrentRegionIndex, 0);
  EXPECT_EQ(f.manager->CurrentMarkIndex, 0);
  EXPECT_EQ(f.manager->PiecesFinished, 0);
}

TEST(MarksWalk, WalksEveryMarkThenReportsFinishedWithoutMoving) {
  WalkFixture f;
  f.manager->Reset();
  const Quaternion beforeD = Quaternion::Euler(1, 2, 3);

  struct Step {
    MarkRegion* region;
    int mark;
    int pieces;
  };
  const Step steps[] = {{f.a, 1, 0}, {f.b, 0, 1}, {f.b, 1, 1}, {f.b, 2, 1},
                        {f.c, 0, 2}, {f.d, 0, 3}, {f.e, 0, 4}, {f.e, 1, 4}};
  MarkDetails first = f.manager->ComputeCurrentMark();
  EXPECT_TRUE(Near(first.Position, f.a->transform().position() + f.a->points[0]));
  for (const Step& s : steps) {
    if (s.region == f.d) MarkRegion::lastRotation = beforeD;
    float delay = -1;
    bool finished = true;
    MarkDetails m = f.manager->PrepareTargetMark(true, delay, finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(delay, 0.0f);
    EXPECT_EQ(f.manager->regions[static_cast<size_t>(f.manager->CurrentRegionIndex)].get(), s.region);
    EXPECT_EQ(f.manager->CurrentMarkIndex, s.mark);
    EXPECT_EQ(f.manager->PiecesFinished, s.pieces);
    EXPECT_EQ(m.Type, s.region->RegionType);
    const Vector3 local = s.region->points.empty() ? Vector3::zero() : s.region->points[static_cast<size_t>(s.mark)];
    EXPECT_TRUE(Near(m.Position, s.region->transform().position() + local));
    if (s.region == f.d) {
      EXPECT_EQ(m.Rotation, beforeD);  // a region of no marks: lastRotation
    }
  }

  // At the last mark of the last region: finished, nothing moves, the same mark with new hits.
  std::set<int> hits;
  for (int i = 0; i < 30; ++i) {
    float delay = -1;
    bool finished = false;
    MarkDetails m = f.manager->PrepareTargetMark(true, delay, finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(f.manager->CurrentRegionIndex, 4);
    EXPECT_EQ(f.manager->CurrentMarkIndex, 1);
    EXPECT_EQ(f.manager->PiecesFinished, 4);
    EXPECT_TRUE(Near(m.Position, f.e->transform().position() + f.e->points[1]));
    hits.insert(m.Hits);
  }
  EXPECT_GT(hits.size(), 1u);
}

TEST(MarksWalk, WithoutIncrementTheCurrentMarkIsRecomputed) {
  WalkFixture f;
  f.manager->Reset();
  float delay;
  bool finished;
  f.manager->PrepareTargetMark(true, delay, finished);
  f.manager->PrepareTargetMark(true, delay, finished);
  for (int i = 0; i < 3; ++i) {
    MarkDetails m = f.manager->PrepareTargetMark(false, delay, finished);
    EXPECT_FALSE(finished);
    EXPECT_EQ(f.manager->CurrentRegionIndex, 1);
    EXPECT_EQ(f.manager->CurrentMarkIndex, 0);
    EXPECT_TRUE(Near(m.Position, f.b->transform().position() + f.b->points[0]));
  }
  EXPECT_EQ(f.manager->PiecesFinished, 1);
}

TEST(MarksWalk, AModelWithoutRegionsHasNoMarks) {
  TestScene s;
  auto* manager = GameObject::Create("Bare")->AddComponent<MarksManager>();
  EXPECT_EQ(manager->Reset(), 0);
  EXPECT_EQ(manager->ComputeCurrentMark().Type, MarkType::None);
  float delay = -1;
  bool finished = false;
  manager->PrepareTargetMark(true, delay, finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(delay, 0.0f);
  manager->PrepareTargetMark(false, delay, finished);
  EXPECT_FALSE(finished);
}

// ---- part fly-in and the ads policy --------------------------------------------------------

struct FlyInFixture : RegionFixture {
  ModelPart* roof;
  ModelPart* door;
  MarkRegion* r0;  // brings the roof
  MarkRegion* r1;  // no part
  MarkRegion* r2;  // brings the door, one mark
  AdsManager* ads = GameObject::Create("Ads")->AddComponent<AdsManager>();

  FlyInFixture() {
    roof = GameObject::Create("Roof", &root->transform())->AddComponent<ModelPart>();
    roof->transform().SetLocalPosition({0, 2, 0});
    door = GameObject::Create("Door", &root->transform())->AddComponent<ModelPart>();
    door->transform().SetLocalPosition({1, 0, 0});
    r0 = AddLine("R0", 2);
    r0->neededPart = roof;
    r1 = AddLine("R1", 2);
    r2 = AddLine("R2", 1);
    r2->neededPart = door;
    manager->Reset();
    roof->AnimateReset();
    door->AnimateReset();
  }
};

TEST(MarksFlyIn, APartFliesInWhenItsRegionBeginsAndTheObstacleWaitsForIt) {
  FlyInFixture f;
  ASSERT_EQ(AdsManager::Instance(), f.ads);
  float delay = -1;
  bool finished = true;
  f.manager->PrepareTargetMark(false, delay, finished);  // the level's first mark
  EXPECT_EQ(delay, MarksManager::kPartFlyInDelay);
  EXPECT_EQ(delay, 0.55f);
  EXPECT_FALSE(finished);
  f.scene.Advance(0.6f);
  EXPECT_TRUE(Near(f.roof->transform().localPosition(), Vector3(0, 2, 0)));
  EXPECT_TRUE(Near(f.roof->transform().localScale(), Vector3::one()));
  EXPECT_EQ(f.door->transform().localScale(), Vector3::zero());  // not its region yet

  struct Step {
    float delay;
    int pieces;
  };
  const Step steps[] = {{0, 0}, {0, 1}, {0, 1}, {0.55f, 2}};  // R0.1, R1.0, R1.1, R2.0
  for (const Step& s : steps) {
    f.manager->PrepareTargetMark(true, delay, finished);
    EXPECT_EQ(delay, s.delay);
    EXPECT_EQ(f.manager->PiecesFinished, s.pieces);
  }
  EXPECT_EQ(f.manager->regions[static_cast<size_t>(f.manager->CurrentRegionIndex)].get(), f.r2);
  f.scene.Advance(0.6f);
  EXPECT_TRUE(Near(f.door->transform().localPosition(), Vector3(1, 0, 0)));
  EXPECT_TRUE(Near(f.door->transform().localScale(), Vector3::one()));

  // A finished call that stays on a region's only mark asks the part in again.
  f.manager->PrepareTargetMark(true, delay, finished);
  EXPECT_TRUE(finished);
  EXPECT_EQ(delay, 0.55f);
  EXPECT_EQ(f.manager->PiecesFinished, 2);
  f.scene.Advance(0.6f);
  EXPECT_TRUE(Near(f.door->transform().localPosition(), Vector3(1, 0, 0)));
}

TEST(MarksFlyIn, RegionsStillWalkWithoutAnAdsPolicyOrAPart) {
  FlyInFixture f;
  Destroy(f.ads->gameObject());
  Destroy(f.roof->gameObject());
  ASSERT_EQ(AdsManager::Instance(), nullptr);
  float delay = -1;
  bool finished = true;
  f.manager->PrepareTargetMark(false, delay, finished);
  EXPECT_EQ(delay, 0.0f);  // the part is gone
  f.manager->PrepareTargetMark(true, delay, finished);
  f.manager->PrepareTargetMark(true, delay, finished);
  EXPECT_EQ(f.manager->CurrentRegionIndex, 1);
  EXPECT_EQ(f.manager->PiecesFinished, 1);
}

// ---- authored data ------------------------------------------------------------------------

TEST(MarksPrefab, RegionsAuthoredInJsonLoadCloneAndPlay) {
  TestScene s;
  RegisterMarksTypes();
  ModelPart::StaticType();
  Content::SetRoot(NG_TEST_DATA_DIR);
  LoadResult tpl = Assets::LoadPrefab("marks/two_regions.json");
  ASSERT_TRUE(tpl) << tpl.error;

  GameObject* model = Instantiate(tpl.root);
  ASSERT_NE(model, nullptr);
  auto* manager = model->GetComponent<MarksManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(manager->isEditMode);
  auto* part = model->transform().Find("Lid")->gameObject()->GetComponent<ModelPart>();
  ASSERT_NE(part, nullptr);

  EXPECT_EQ(manager->Reset(), 4 + 1);
  ASSERT_EQ(manager->regions.size(), 2u);
  MarkRegion* screws = manager->regions[0].get();
  MarkRegion* nails = manager->regions[1].get();
  EXPECT_EQ(screws->gameObject()->name(), "Screws");
  EXPECT_TRUE(screws->showTransformGizmos);
  EXPECT_EQ(screws->RegionType, MarkType::NailScrew);
  EXPECT_EQ(screws->MarksNumber, 4);
  EXPECT_EQ(screws->precision, 120);
  EXPECT_EQ(screws->p0, Vector3(0, 0, 0));
  EXPECT_EQ(screws->p3, Vector3(2, 0, 0));
  EXPECT_EQ(screws->neededPart.get(), part);  // the clone's own part, not the template's
  EXPECT_EQ(nails->RegionType, MarkType::NailLevel);
  EXPECT_EQ(nails->precision, 300);
  EXPECT_FALSE(nails->neededPart);
  EXPECT_EQ(nails->RegionStartIndex, 4);

  part->AnimateReset();
  float delay;
  bool finished;
  MarkDetails m = manager->PrepareTargetMark(false, delay, finished);
  EXPECT_EQ(delay, 0.55f);
  EXPECT_EQ(m.Type, MarkType::NailScrew);
  // The region is turned 90 degrees about Y in the file: its +X run heads along world -Z.
  MarkDetails next = manager->PrepareTargetMark(true, delay, finished);
  const Vector3 run = (next.Position - m.Position).normalized();
  EXPECT_NEAR(run.x, 0.0f, 1e-4f);
  EXPECT_LT(run.z, -0.9f);
  EXPECT_TRUE(Near(m.Rotation * Vector3::forward(), run, 1e-3f));
}

}  // namespace
}  // namespace ng
