/*
 * Binds the user-session interfaces to their classes, using factory functions where a constructor
 * needs arguments.
 */
#include "service/usersessions/UserSessionServices.h"

#include "agentruntime/interfaces/GlobalTypes.h"
#include "service/usersessions/AdvancedProcess.h"
#include "service/usersessions/ParleyCommunicator.h"
#include "service/usersessions/UserLoginTimeQuery.h"
#include "service/usersessions/WmiQuery.h"

namespace quil {

void RegisterUserSessionServices(TContainer& AContainer) {
  AContainer.RegisterType<TProcessFactory>().Implements<IProcessFactory>().AsSingleton();
  AContainer
      .RegisterType<TWindowsUserLoginTimeQuery>([](TContainer&) {
        // Each call makes a new query, since the login time lookup walks two at once. It must be a
        // shared_ptr: the query's GetEnumerator calls shared_from_this, which throws on an object
        // without such an owner.
        return std::make_shared<TWindowsUserLoginTimeQuery>([] { return std::make_shared<TWMIQuery>(); });
      })
      .Implements<IUserLoginTimeQuery>()
      .AsSingleton();
  AContainer
      .RegisterType<TParleyCommunicator>([](TContainer&) {
        return std::make_shared<TParleyCommunicator>(GClientId.Get(), false, std::string(), true,
                                                     GServerListProvider.Get(), GPrimaryMac.Get());
      })
      .Implements<IParleyCommunicator>()
      .AsTransient();
}

} // namespace quil
