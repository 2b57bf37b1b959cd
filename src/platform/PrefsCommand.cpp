/*
 * Checks the words first and opens the store only for a well-formed command, so a mistyped call
 * leaves the data folder alone. Results go to out and problems to err.
 */
#include "platform/PrefsCommand.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "platform/SqlitePrefStore.h"

namespace ng {
namespace {

int Usage(std::ostream& err, const std::string& problem) {
  err << "prefs: " << problem << "\n"
      << "usage: nailgame prefs dump [--data-dir DIR]\n"
      << "       nailgame prefs get KEY [--data-dir DIR]\n"
      << "       nailgame prefs set KEY TEXT [--data-dir DIR]\n";
  return 2;
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args, const std::string& dataDir, std::ostream& out,
                    std::ostream& err) {
  if (args.empty()) return Usage(err, "missing command");
  const std::string& command = args[0];
  // The count includes the command word itself, so a TEXT with spaces must arrive as one argument;
  // 0 marks an unknown command.
  const size_t wanted = command == "dump" ? 1 : command == "get" ? 2 : command == "set" ? 3 : 0;
  if (wanted == 0) return Usage(err, "unknown command '" + command + "'");
  if (args.size() != wanted) return Usage(err, "wrong number of arguments for '" + command + "'");

  auto store = SqlitePrefStore::Open(dataDir);
  // A store running from memory would answer "nothing there" or swallow the write: say so instead.
  if (!store->Persistent()) {
    err << "prefs: cannot use the preferences in '" << dataDir << "'\n";
    return 1;
  }

  if (command == "dump") {
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    // The visit keeps each value's own type, so integers are dumped without quotes.
    for (const auto& [key, value] : store->All()) std::visit([&, &k = key](const auto& v) { all[k] = v; }, value);
    // Hand-edited files can hold text that is not UTF-8; show it rather than fail.
    out << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }

  const std::string& key = args[1];
  if (command == "get") {
    auto all = store->All();
    auto it = all.find(key);
    if (it == all.end()) {
      err << "prefs: no key '" << key << "'\n";
      return 1;
    }
    // Text comes out raw here, without the quotes and escapes of dump.
    std::visit([&](const auto& v) { out << v << "\n"; }, it->second);
    return 0;
  }

  // Replaces an integer with text too: after setting 5, GetInt on that key answers its default.
  store->SetString(key, args[2]);
  store->Flush();
  // SetString returns no status; a write that failed leaves its key pending, which makes
  // Persistent false.
  if (!store->Persistent()) {
    err << "prefs: could not save '" << key << "' in " << store->FilePath() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace ng
