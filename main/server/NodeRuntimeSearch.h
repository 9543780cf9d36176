#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovarin {

// Where the local server's Node.js runtime is looked for, first hit wins: the bundle's
// own runtime, `node` and then `nodejs` on the PATH the server child gets (a version
// manager's install, a distribution's package), the fixed install places, and the newest
// entry of the home's nvm folder. Pure of state; any thread.
namespace NodeRuntimeSearch {

struct Places {
  std::optional<std::string> bundledNode = {};  // the bundle's runtime when it has an executable one
  std::string bundleRuntimeFolder = {};         // <resources>/runtime; empty without a bundle
  std::string pathVariable = {};                // the child's PATH
  std::vector<std::string> fixedPaths = {};
  std::string homeDirectory = {};  // empty: no nvm folder to look in
};

[[nodiscard]] std::optional<std::string> find(const Places& places);

// Every place find() looks, for the line that says none had a runtime.
[[nodiscard]] std::string placesLooked(const Places& places);

// The absolute folders of a PATH value, in order; empty and relative entries name the
// working folder, which may be anyone's, and are left out.
[[nodiscard]] std::vector<std::string> searchFolders(const std::string& pathVariable);

}  // namespace NodeRuntimeSearch
}  // namespace tovarin
