/*
 * Builds a notice strip in code and keeps at most one in use through a shared reference. Show
 * either rewrites the live notice and restarts its clock, or assembles a new object tree in the
 * active scene. Update then ages the notice and destroys its root object, strip and label
 * included. Expiry does not clear the reference: Current relies on it reading null once the
 * component is gone.
 */
#include "screens/SaveNotice.h"

#include "core/GameObject.h"
#include "core/ProcessState.h"
#include "core/Scene.h"
#include "core/Time.h"
#include "core/UI.h"

namespace ng {
namespace {
Ref<SaveNotice> g_current;
ResetHook g_resetNotice([] { g_current = Ref<SaveNotice>(); });

GameObject* Element(const char* name, GameObject* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                    Vector2 size, Vector2 pos) {
  return RectTransform::CreateElement(name, parent, anchorMin, anchorMax, pivot, size, pos);
}
}  // namespace

SaveNotice* SaveNotice::Current() { return g_current.get(); }

SaveNotice* SaveNotice::Show(const std::string& text) {
  if (SaveNotice* n = g_current.get()) {
    n->label_->SetText(text);
    n->shownFor = 0;
    return n;
  }
  Scene* scene = Scene::Active();
  if (!scene || !scene->IsLive()) return nullptr;
  GameObject* root = GameObject::Create(kObjectName);
  root->SetActive(false);  // every part in place before the canvas registers
  root->AddComponent<Canvas>()->sortOrder = kSortOrder;
  // Stretched between the parent's top corners, so width 0 means the full width; 120 tall,
  // starting 200 below the top.
  GameObject* strip = Element("Strip", root, {0, 1}, {1, 1}, {0.5f, 1}, {0, 120}, {0, -200});
  auto* image = strip->AddComponent<Image>();
  image->sprite = "rounded";
  image->color = Color{0.1f, 0.1f, 0.12f, 0.85f};
  image->raycastTarget = false;  // shown only: presses reach the game below
  GameObject* label = Element("Label", strip, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* t = label->AddComponent<Text>();
  t->text = text;
  t->fontSize = 44;
  auto* notice = root->AddComponent<SaveNotice>();
  notice->label_ = t;
  g_current = notice;
  root->SetActive(true);
  return notice;
}

const std::string& SaveNotice::text() const {
  // Static, so the returned reference stays valid when there is no label.
  static const std::string none;
  return label_ ? label_->text : none;
}

void SaveNotice::Update() {
  shownFor += Time::unscaledDeltaTime();
  if (shownFor >= kShownSeconds) Destroy(gameObject());
}

}  // namespace ng
