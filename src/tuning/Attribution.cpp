// The attribution slot of the service locator. It lives with the publisher SDK, its only user,
// so the engine core stays free of it; a process reset puts the do-nothing default back.
#include <memory>

#include "core/ProcessState.h"
#include "core/Services.h"

namespace ng {
namespace {

class NoAttributionService final : public AttributionService {
 public:
  void SetSubVersion(const std::string&, int32_t) override {}
  void Connect(const std::string&) override {}
  void SendEvent(const std::string&, const std::string&) override {}
  void SendEvent(const std::string&, const std::string&, const std::string&) override {}
};

std::unique_ptr<AttributionService>& Slot() {
  static std::unique_ptr<AttributionService> slot;
  return slot;
}

ResetHook g_resetAttribution([] { Slot().reset(); });

}  // namespace

AttributionService& Services::Attribution() {
  auto& s = Slot();
  if (!s) s = std::make_unique<NoAttributionService>();
  return *s;
}

void Services::Install(std::unique_ptr<AttributionService> s) { Slot() = std::move(s); }

}  // namespace ng
