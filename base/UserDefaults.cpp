#include "base/UserDefaults.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/AtomicFile.h"
#include "base/DataFile.h"
#include "base/Log.h"
#include "base/ProcessEnvironment.h"

namespace tovarin {
namespace {

// What is wrong with a file that is there but gives no settings.
std::string problemOf(const DataFile& file) { return file.kind == DataFile::Kind::text ? "unreadable file" : file.reason; }

// A file that gives no settings and could not be set aside stays as it is for the whole
// run: `settable` is false then, and nothing is saved over it.
Json readObject(const std::string& path, bool& settable) {
  settable = true;
  DataFile file = DataFile::read(path);
  if (file.kind == DataFile::Kind::missing) return Json::object();
  if (file.kind == DataFile::Kind::text) {
    auto parsed = parseJson(file.text);
    if (parsed && parsed->is_object()) return std::move(*parsed);
  }
  // Kept aside rather than overwritten, next to any kept at earlier launches.
  if (auto aside = atomic_file::setAside(path, path + ".unreadable")) {
    log("defaults: " + problemOf(file) + " set aside as " + *aside);
  } else {
    log("defaults: " + problemOf(file) + " could not be set aside, and is left as it is: " + path);
    settable = false;
  }
  return Json::object();
}

// Without its folder nothing can be saved; said once here rather than at every change.
bool folderIsReady(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error) return true;
  log("defaults: cannot create " + folder.string() + ": " + error.message() + "; settings last only until the program ends");
  return false;
}

}  // namespace

std::string UserDefaults::standardPath() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (configHome && configHome[0] == '/') {
    base = configHome;
  } else {
    base = ProcessEnvironment::shared().homeDirectory() + "/.config";
  }
  return base + "/TheTovarin/defaults.json";
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)), values_(readObject(path_, saves_)) {
  if (saves_) saves_ = folderIsReady(path_);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return jsonString(values_, key);
}

int64_t UserDefaults::integer(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto whole = jsonInteger(values_, key)) return *whole;
  if (auto number = jsonNumber(values_, key)) {
    if (std::fabs(*number) < 9.2e18) return static_cast<int64_t>(*number);
  }
  return 0;
}

double UserDefaults::number(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return jsonNumber(values_, key).value_or(0.0);
}

bool UserDefaults::boolean(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (auto flag = jsonBool(values_, key)) return *flag;
  if (auto number = jsonNumber(values_, key)) return *number != 0;
  return false;
}

bool UserDefaults::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void UserDefaults::setString(const std::string& key, const std::string& value) { store(key, value); }
void UserDefaults::setInteger(const std::string& key, int64_t value) { store(key, value); }
void UserDefaults::setNumber(const std::string& key, double value) {
  if (std::isfinite(value)) store(key, value);
}
void UserDefaults::setBoolean(const std::string& key, bool value) { store(key, value); }

void UserDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (values_.erase(key) > 0) save();
}

void UserDefaults::store(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  if (values_.contains(key) && values_[key] == value) return;
  values_[key] = std::move(value);
  save();
}

void UserDefaults::save() const {
  if (!saves_) return;
  const std::string text = values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  if (auto failure = atomic_file::replace(path_, text)) log("defaults: cannot save " + path_ + ": " + *failure);
}

}  // namespace tovarin
