#include "tests/support/PlantedFifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace tovarin {

PlantedFifo::PlantedFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) return;
  handle_ = ::open(path.c_str(), O_PATH | O_CLOEXEC);
}

PlantedFifo::~PlantedFifo() {
  if (handle_ >= 0) ::close(handle_);
}

bool PlantedFifo::finishesWithoutAWriter(const std::function<void()>& use, double seconds) {
  std::future<void> done = std::async(std::launch::async, use);
  const bool finished = done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready;
  // The reader counts itself while it waits, so a writer that does not wait finds it.
  while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) releaseWaitingReader();
  done.get();
  return finished;
}

void PlantedFifo::releaseWaitingReader() const {
  const std::string name = "/proc/self/fd/" + std::to_string(handle_);
  const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer >= 0) ::close(writer);
}

}  // namespace tovarin
