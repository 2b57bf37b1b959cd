/*
 * Runs the launch's remote configuration: loads settings, restores variables, sends up to two
 * requests and turns their answers into one numeric id. The blocking and the stepped launch share
 * PrepareLaunch, the URL building and the two response handlers, and differ only in how they wait.
 * Progress lives in Config's static members and, for the stepped launch, in g_stepped. The
 * first-time id must be settled before the every-time answer is handled, because that handler
 * joins both into the testing id.
 */
#include "tuning/Config.h"

#include <charconv>
#include <memory>
#include <optional>

#include "core/PercentEncoding.h"
#include "core/PrefStore.h"
#include "core/ProcessState.h"
#include "tuning/Constants.h"
#include "tuning/DVR.h"
#include "tuning/DynamicVariable.h"
#include "tuning/JSONUtils.h"
#include "tuning/OrlimoLog.h"

namespace ng {

// A named struct rather than a lambda because Config befriends it, which gives it access to the
// private testingId_.
struct ConfigReset {
  static void Run() {
    Config::isSetup = false;
    Config::settings.reset();
    Config::advertisingID.reset();
    Config::firstTimeId.reset();
    Config::everyTimeId.clear();
    Config::attributionPrefix = "888";
    Config::testingId_ = 0;
  }
};

namespace {
// Where a stepped launch is (Idle: none begun, or the process was reset).
struct SteppedLaunch {
  // Idle and Done both make StepGameLaunch answer true at once, so a loop waiting on it ends even
  // when no launch was begun.
  enum class Stage { Idle, Start, FirstTime, EveryTime, Done };
  Stage stage = Stage::Idle;
  std::unique_ptr<PolledFetch> fetch;
};
SteppedLaunch g_stepped;

// Drops a request still held along with the stage, so the next launch in this process starts from
// Idle.
ResetHook g_resetConfig([] {
  ConfigReset::Run();
  g_stepped.fetch.reset();
  g_stepped.stage = SteppedLaunch::Stage::Idle;
});
// Reads a delivered answer into the variables within what is left of the launch budget. The
// answer is the failure to report: the response itself when it was one, a network error when
// the budget ran out during the reading (nothing applied), else success (-1) with `id` set.
Fetcher::Response ReadWithinBudget(const Fetcher::Response& response, std::optional<std::string>& id) {
  if (response.errorCode >= 0) return response;
  // The callback lets the reading stop midway once the budget is spent; the id then comes back
  // empty and is reported as a network error.
  id = JSONUtils::ExtractIDAndUpdateDynamicVariables(response.message, [] { return Fetcher::BudgetLeft() <= 0; });
  if (!id) return Fetcher::Response(0, Fetcher::kNetworkError);
  return Fetcher::Response(-1, std::string());
}
}  // namespace

namespace {
// The unreserved characters of a URL, which a query value carries as they are.
bool PlainInQuery(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}
}  // namespace

// Keeps a value from breaking up the query: an app id "a&b" sent raw would end the ai field after
// "a".
std::string EncodeQueryValue(const std::string& value) { return PercentEncode(value, PlainInQuery); }

std::string Config::GetAppId() { return settings ? settings->GetAndroidID() : std::string(); }

std::string Config::BuildUrl(const std::string& path) {
  return "https://" + Constants::HOST_ADDRESS() + "/" + path + "?" + Constants::CONF_VERSION_FIELD + "=" +
         Constants::CONF_VERSION_VALUE + "&" + Constants::APPLICATION_ID_FIELD + "=" + EncodeQueryValue(GetAppId()) +
         "&" + Constants::DEVICE_ID_FIELD + "=" + EncodeQueryValue(advertisingID.value_or(std::string())) + "&" +
         Constants::USER_AGENT_FIELD + "=" + EncodeQueryValue(GetUserAgent());
}

bool Config::OnGameLaunch(const LaunchEnvironment& env) {
  if (!PrepareLaunch(env)) return false;
  ExecuteFetchRequests();
  return true;
}

bool Config::PrepareLaunch(const LaunchEnvironment& env) {
  // The flag is set before anything can fail, so a launch that finds no settings also uses up the
  // single attempt until a process reset.
  if (isSetup) return false;
  isSetup = true;

  if (!env.settingsFile.empty()) Settings::SetAssetPath(env.settingsFile);
  settings = Settings::LoadAsset();
  if (!settings) return false;  // no settings: defaults stay, nothing is asked

  OrlimoLog::debugEnabled = settings->IsDebugEnabled();

  DVR::Setup();
  DynamicVariable<bool>::RestoreAll();
  DynamicVariable<std::string>::RestoreAll();
  DynamicVariable<int64_t>::RestoreAll();
  DynamicVariable<double>::RestoreAll();

  if (env.makeWebRequests) Fetcher::InstallWebRequests(env.makeWebRequests(*settings));
  Fetcher::SetLimits({env.clock, env.stopRequested});

  // With no source the && stops early and the placeholder is used, as when Request answers false.
  // When Request accepts, the id arrives through the callback; a URL built before that carries an
  // empty di.
  bool asked = env.advertisingIds &&
               env.advertisingIds->Request([](const std::string& adId, bool tracking, const std::string& msgError) {
                 OnAdvertisingIDReceived(adId, tracking, msgError);
               });
  if (!asked) advertisingID = PLACEHOLDER_ADVERTISING_ID;
  return true;
}

bool Config::BeginGameLaunch(const LaunchEnvironment& env) {
  if (!PrepareLaunch(env)) return false;
  g_stepped.stage = SteppedLaunch::Stage::Start;
  return true;
}

bool Config::StepGameLaunch() {
  SteppedLaunch& l = g_stepped;
  using Stage = SteppedLaunch::Stage;
  // The stages are separate ifs, not a switch, so one call can start a request and poll it, or
  // finish the first and go straight on to the second.
  if (l.stage == Stage::Start) {
    if (!CanRequest()) {
      l.stage = Stage::Done;
      return true;
    }
    Fetcher::StartBudget(LAUNCH_BUDGET_SECONDS);
    PrefStore& prefs = Prefs::Get();
    // Only the marker's presence counts, not its value. A marker stored without an id gives "000",
    // the same id a failed first request gets.
    if (prefs.HasKey(FIRST_TIME_SAVE_ID)) {
      firstTimeId = prefs.HasKey(FIRST_TIME_ID_KEY) ? prefs.GetString(FIRST_TIME_ID_KEY) : std::string("000");
      l.stage = Stage::EveryTime;
      l.fetch = std::make_unique<PolledFetch>(BuildUrl(Constants::EVERY_TIME_APP_OPEN_REQUEST),
                                              &OnServerResponseForEverytime);
    } else {
      l.stage = Stage::FirstTime;
      l.fetch = std::make_unique<PolledFetch>(BuildUrl(Constants::FIRST_TIME_APP_OPEN_REQUEST),
                                              &OnServerResponseForFirstTime);
    }
  }
  if (l.stage == Stage::FirstTime) {
    if (!l.fetch->Poll()) return false;
    // The every-time URL is built now, after the first answer, as the blocking launch does.
    l.stage = Stage::EveryTime;
    l.fetch =
        std::make_unique<PolledFetch>(BuildUrl(Constants::EVERY_TIME_APP_OPEN_REQUEST), &OnServerResponseForEverytime);
  }
  if (l.stage == Stage::EveryTime) {
    if (!l.fetch->Poll()) return false;
    l.fetch.reset();
    l.stage = Stage::Done;
  }
  return true;
}

bool Config::CanRequest() {
  if (GetAppId().empty()) {
    OrlimoLog::Warning("Could not request remote configuration for empty App Id");
    return false;
  }
  if (Constants::HOST_ADDRESS().empty()) {
    OrlimoLog::Warning("Could not request remote configuration for empty host");
    return false;
  }
  return true;
}

// The tracking flag and the error text are ignored. An empty id becomes ERROR_ID, which stays
// distinct from the placeholder used when nothing could be asked.
void Config::OnAdvertisingIDReceived(const std::string& adID, bool, const std::string&) {
  advertisingID = adID.empty() ? std::string(ERROR_ADVERTISING_ID) : adID;
}

void Config::ExecuteFetchRequests() {
  if (!CanRequest()) return;
  // Started once for both requests, so time spent on the first is taken from the second.
  Fetcher::StartBudget(LAUNCH_BUDGET_SECONDS);
  PrefStore& prefs = Prefs::Get();
  if (prefs.HasKey(FIRST_TIME_SAVE_ID)) {
    firstTimeId = prefs.HasKey(FIRST_TIME_ID_KEY) ? prefs.GetString(FIRST_TIME_ID_KEY) : std::string("000");
  } else {
    Fetcher::BlockingFetch(BuildUrl(Constants::FIRST_TIME_APP_OPEN_REQUEST), &OnServerResponseForFirstTime);
  }
  // A quit during the first request leaves the rest of the launch undone and nothing stored.
  if (Fetcher::StopRequested()) return;
  Fetcher::BlockingFetch(BuildUrl(Constants::EVERY_TIME_APP_OPEN_REQUEST), &OnServerResponseForEverytime);
}

void Config::OnServerResponseForFirstTime(const Fetcher::Response& response) {
  const Fetcher::Response failure = ReadWithinBudget(response, firstTimeId);
  if (failure.errorCode >= 0) {
    OrlimoLog::ErrorFormat(
        "There was an error trying to fetch dynamic config for first time. Error code is {0} with message {1}.",
        failure.errorCode, failure.message);
    // Also replaces the empty id left by a reading that was cut short, so the dereference below
    // always has a value. Being stored with the marker, "000" is what later launches use.
    firstTimeId = "000";
  }
  PrefStore& prefs = Prefs::Get();
  prefs.SetInt(FIRST_TIME_SAVE_ID, 1);
  prefs.SetString(FIRST_TIME_ID_KEY, *firstTimeId);
  prefs.Flush();
}

void Config::OnServerResponseForEverytime(const Fetcher::Response& response) {
  std::optional<std::string> segment;
  const Fetcher::Response failure = ReadWithinBudget(response, segment);
  if (failure.errorCode < 0) {
    // Appends rather than assigns, and only the process reset clears it, so each further delivery
    // makes the composed id longer.
    everyTimeId += *segment;
  } else {
    OrlimoLog::ErrorFormat(
        "There was an error trying to fetch dynamic config for every time. Error code is {0} with message {1}.",
        failure.errorCode, failure.message);
    everyTimeId += "000";
  }
  // Joined as text, not added: "888", "012" and "034" give 888012034, and two failed requests give
  // 888000000.
  std::string composed = attributionPrefix + firstTimeId.value_or(std::string()) + everyTimeId;
  int32_t id = 0;
  auto [end, ec] = std::from_chars(composed.data(), composed.data() + composed.size(), id);
  // The whole text must be a number that fits 32 bits. "88801x000" stops at the x, and the ten
  // digits 8880123034 overflow; both are logged and leave the testing id 0.
  if (composed.empty() || ec != std::errc() || end != composed.data() + composed.size()) {
    OrlimoLog::ErrorFormat("The testing identifier fetched from the server is invalid: {0}", composed);
    id = 0;
  }
  testingId_ = id;
}

}  // namespace ng
