// Singleton: one instance of a component type, reachable from anywhere once it has awoken.
//
//   class Arena : public Singleton<Arena> { NG_COMPONENT(Arena, Singleton<Arena>) ... };
//   if (Arena* a = Arena::Instance()) a->Reset();
//
// The instance is registered before its Awake runs and reads as null once it is destroyed.
// Templates (prefab assets) never register.
#pragma once
#include "core/Component.h"
#include "core/Log.h"

namespace ng {

template <class T, class Base = Component>
class Singleton : public Base {
 public:
  static T* Instance() { return instance_.get(); }

 protected:
  void EngineAwake() override {
    if (instance_ && instance_.get() != static_cast<T*>(this))
      Log::Warning("a second " + std::string(T::StaticType().Name()) + " took over as the instance");
    instance_ = static_cast<T*>(this);
    Base::EngineAwake();
  }

 private:
  static inline Ref<T> instance_;
};

}  // namespace ng
