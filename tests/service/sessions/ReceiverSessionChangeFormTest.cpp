// Session-change and power codes as the receiver turns them into its four events.

#include "service/sessions/ReceiverSessionChangeForm.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(ReceiverSessionChangeForm, CodesBecomeEventsAndOthersAreIgnored) {
  test::TempDir dir;
  TReceiverSessionChangeForm::TSources sources;
  sources.UtmpFile = dir / "utmp";
  sources.PowerPipe = false;
  TReceiverSessionChangeForm form(nullptr, std::move(sources));
  std::vector<std::string> events;
  form.OnUserLoggedOn = [&](std::int32_t AId) { events.push_back("on " + std::to_string(AId)); };
  form.OnUserLoggedOff = [&](std::int32_t AId) { events.push_back("off " + std::to_string(AId)); };
  form.OnSystemSuspend = [&] { events.push_back("suspend"); };
  form.OnSystemResume = [&] { events.push_back("resume"); };
  form.HandleSessionChange(5, 12);
  form.HandleSessionChange(6, 12);
  form.HandleSessionChange(7, 12); // a lock: not a logon
  form.HandlePowerBroadcast(4);
  form.HandlePowerBroadcast(7); // resume after a user's wake-up: the automatic one follows
  form.HandlePowerBroadcast(18);
  EXPECT_EQ((std::vector<std::string>{"on 12", "off 12", "suspend", "resume"}), events);

  // An event nobody handles is skipped.
  form.OnSystemSuspend = nullptr;
  form.HandlePowerBroadcast(4);
  EXPECT_EQ(4u, events.size());
}
