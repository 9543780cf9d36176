// TheTovarin: one single-instance desktop application. A second start hands its URLs
// (or a plain activation) to the running one and ends.

#include <memory>

#include "base/NetworkThread.h"
#include "main/config/AppConfig.h"
#include "main/config/Bundle.h"
#include "main/desktop/AppIdentity.h"
#include "platform/gtk/AppGtkApplication.h"
#include "program/AppProgram.h"

namespace {

// The version is the bundle's, as the About window shows it.
tovarin::AppGtkApplication::Usage usage() {
  return {
      "[the-tovarin://HOST…]",
      "Starts TheTovarin, or hands the links to the copy already running.\n"
      "the-tovarin://chat opens the conversation, quickadd quick add, tasks the task list,\n"
      "agenda and today today's agenda; any other link shows the main window.",
      tovarin::AppIdentity::version(tovarin::Bundle::main()),
  };
}

}  // namespace

int main(int argc, char** argv) {
  using tovarin::AppProgram;
  tovarin::AppGtkApplication application("com.orvik.TheTovarin", usage());
  std::unique_ptr<AppProgram> program;
  // Built on the first event of the primary instance, once GTK is initialised; a URL
  // that starts the program arrives before the launch and waits in the delegate.
  auto ensureProgram = [&]() -> AppProgram& {
    if (!program) program = std::make_unique<AppProgram>(application);
    return *program;
  };
  tovarin::AppGtkApplication::Events events;
  events.launch = [&] { ensureProgram().delegate().didFinishLaunching(); };
  events.open = [&](const std::vector<std::string>& urls) { ensureProgram().delegate().openUrls(urls); };
  events.reopen = [&] {
    if (program) program->delegate().reopen();
  };
  events.terminate = [&] {
    if (program) program->delegate().willTerminate();
  };
  events.resignActive = [&] {
    if (program) program->delegate().willResignActive();
  };
  // Without a home there is nowhere to keep anything: a plain word and a plain exit.
  if (!tovarin::AppConfig::prepareStandardDataDirectory()) return 1;
  const int status = application.run(argc, argv, std::move(events));
  // The termination steps have run. A request still in flight must not complete into
  // a queue that the program's end destroys.
  tovarin::NetworkThread::shared().stop();
  program.reset();
  return status;
}
