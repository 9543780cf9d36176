#include "tests/support/PlantedNonFile.h"

#include <filesystem>
#include <fstream>

namespace tovarin {

std::vector<PlantedNonFile> PlantedNonFile::all() {
  namespace fs = std::filesystem;
  return {
      {"FIFO", [](const std::string& path, const std::string&) { return std::make_shared<PlantedFifo>(path); }},
      {"link to a FIFO",
       [](const std::string& path, const std::string& elsewhere) {
         auto fifo = std::make_shared<PlantedFifo>(elsewhere);
         fs::create_symlink(elsewhere, path);
         return fifo;
       }},
      {"folder",
       [](const std::string& path, const std::string&) {
         fs::create_directory(path);
         return std::shared_ptr<PlantedFifo>();
       }},
      {"link to another program's file",
       [](const std::string& path, const std::string& elsewhere) {
         std::ofstream(elsewhere) << "{\"x\": 7}";
         fs::create_symlink(elsewhere, path);
         return std::shared_ptr<PlantedFifo>();
       }},
  };
}

}  // namespace tovarin
