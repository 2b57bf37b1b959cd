// PrefsCommand: `nailgame prefs ...`, for looking at and fixing a player's preferences by hand.
//   prefs dump           every key and value as one JSON object (texts as strings, integers as numbers)
//   prefs get KEY        the value; exit status 1 when the key is missing
//   prefs set KEY TEXT   stores TEXT as a text value
// Exit status 2 with the usage for anything else.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace ng {

// args are the words after "prefs", with --data-dir already taken out (see TakeDataDirOption);
// dataDir is the resolved data folder holding prefs.db.
int RunPrefsCommand(const std::vector<std::string>& args, const std::string& dataDir, std::ostream& out,
                    std::ostream& err);

}  // namespace ng
