#include "platform/linux/LinuxActivityDesktop.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tovarin {
namespace {

bool isWayland(const std::optional<std::string>& sessionType) {
  if (sessionType) return *sessionType == "wayland";
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return type && std::strcmp(type, "wayland") == 0;
}

std::shared_ptr<DesktopEntryIndex> makeIndex(const LinuxActivityDesktop::Options& options) {
  return std::make_shared<DesktopEntryIndex>(
      options.applicationFolders.empty() ? DesktopEntryIndex::defaultFolders() : options.applicationFolders,
      options.locale.value_or(DesktopEntryIndex::defaultLocale()));
}

}  // namespace

LinuxActivityDesktop::LinuxActivityDesktop(MainLoop& loop, Options options)
    : loop_(loop),
      options_(std::move(options)),
      entries_(makeIndex(options_)),
      idle_(options_.displayName),
      titles_(options_.displayName) {}

// The watchers end first (they are declared last), so no thread announces any more.
LinuxActivityDesktop::~LinuxActivityDesktop() = default;

void LinuxActivityDesktop::setObserver(std::weak_ptr<ActivityDesktopObserver> observer) {
  assert(loop_.isMainThread());
  *observer_ = std::move(observer);
  if (!watching_) startWatching();
}

void LinuxActivityDesktop::startWatching() {
  watching_ = true;
  // Under Wayland an X server is only a compatibility layer that sees none of the
  // native windows: what it says would be wrong, so nothing is asked of it.
  if (!isWayland(options_.sessionType)) {
    watcher_ = std::make_unique<X11FrontmostWatcher>(
        options_.displayName, entries_, [this](std::optional<RunningApplication> app) {
          announce([app = std::move(app)](ActivityDesktopObserver& observer) { observer.frontApplicationChanged(app); });
        });
  }
  LogindWatcher::Changes changes;
  changes.sleep = [this](bool asleep) {
    announce([asleep](ActivityDesktopObserver& observer) { observer.sleepChanged(asleep); });
  };
  changes.lock = [this](bool locked) {
    announce([locked](ActivityDesktopObserver& observer) { observer.screenLockChanged(locked); });
  };
  changes.session = [this](bool active) {
    announce([active](ActivityDesktopObserver& observer) { observer.sessionActiveChanged(active); });
  };
  logind_ = std::make_unique<LogindWatcher>(options_.systemBusAddress, std::move(changes));
}

void LinuxActivityDesktop::announce(std::function<void(ActivityDesktopObserver&)> tell) {
  loop_.post([slot = std::weak_ptr<Observer>(observer_), tell = std::move(tell)] {
    const auto observer = slot.lock();
    if (!observer) return;
    if (auto alive = observer->lock()) tell(*alive);
  });
}

std::optional<RunningApplication> LinuxActivityDesktop::frontmostApplication() {
  return watcher_ ? watcher_->frontmost() : std::nullopt;
}

double LinuxActivityDesktop::secondsSinceLastInput() {
  if (!watcher_) return std::nan("");
  return idle_.idleSeconds().value_or(std::nan(""));
}

bool LinuxActivityDesktop::accessibilityTrusted() { return watcher_ && watcher_->connected(); }

std::optional<std::string> LinuxActivityDesktop::focusedWindowTitle(const RunningApplication& app) {
  if (!watcher_) return std::nullopt;
  return titles_.title(static_cast<std::uint32_t>(app.window));
}

std::optional<std::string> LinuxActivityDesktop::installedName(const std::string& id) {
  const std::optional<DesktopEntryIndex::Entry> entry = entries_->find(id);
  if (!entry) return std::nullopt;
  return entry->name;
}

}  // namespace tovarin
