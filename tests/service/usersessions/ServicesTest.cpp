// The user-session services as the container hands them out.

#include "core/services/Process.h"
#include "service/usersessions/ParleyCommunicator.h"
#include "service/usersessions/UserLoginTimeQuery.h"
#include "service/usersessions/UserSessionServices.h"
#include "tests/service/usersessions/UtmpFixture.h"

#include <gtest/gtest.h>

using namespace quil;

TEST(UserSessionServices, ResolveToWorkingServices) {
  test::TUtmpFixture utmp({});
  TContainer container;
  RegisterUserSessionServices(container);
  container.Build();
  auto factory = container.Resolve<IProcessFactory>();
  ASSERT_TRUE(factory);
  auto process = factory->CreateProcess("/bin/true", "");
  EXPECT_TRUE(process->Run());
  EXPECT_EQ(factory, container.Resolve<IProcessFactory>());
  EXPECT_EQ(0, container.Resolve<IUserLoginTimeQuery>()->GetLoginTimeOfUser("nobody"));
  // Nobody is logged on: a new communicator each time, none of them connected.
  auto parley = container.Resolve<IParleyCommunicator>();
  EXPECT_EQ(TParleyState::psNoUser, parley->GetState());
  EXPECT_NE(parley, container.Resolve<IParleyCommunicator>());
}
