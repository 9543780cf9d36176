#pragma once

#include <functional>
#include <string>

namespace tovarin {

// A FIFO planted where the code under test expects a file, with no writer: code that
// opens it as a reader and waits would wait forever.
class PlantedFifo final {
 public:
  explicit PlantedFifo(const std::string& path);
  ~PlantedFifo();
  PlantedFifo(const PlantedFifo&) = delete;
  PlantedFifo& operator=(const PlantedFifo&) = delete;

  bool made() const { return handle_ >= 0; }

  // Runs `use` on a thread of its own; whether it finished without anybody writing to
  // the FIFO. `seconds` bounds a hang, it does not measure speed: a reader still waiting
  // then is let go with an empty file, so that the test goes on either way.
  bool finishesWithoutAWriter(const std::function<void()>& use, double seconds = 30);

 private:
  // A writer that comes and goes at once: a reader waiting in open() goes on.
  void releaseWaitingReader() const;

  int handle_ = -1;  // O_PATH: the FIFO wherever it is moved, opened neither way
};

}  // namespace tovarin
