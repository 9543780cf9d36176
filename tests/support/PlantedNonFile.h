#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/PlantedFifo.h"

namespace tovarin {

// Something that is not a regular file, planted where the code under test expects its
// own data file: a FIFO, a link to one, a folder, a link to another program's file.
struct PlantedNonFile {
  const char* name;
  // Plants at `path`, using `elsewhere` for what a link points to; the FIFO, if any.
  std::function<std::shared_ptr<PlantedFifo>(const std::string& path, const std::string& elsewhere)> plant;

  // Every kind, for a table of cases. The other program's file holds {"x": 7}.
  static std::vector<PlantedNonFile> all();
};

}  // namespace tovarin
