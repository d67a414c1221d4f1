/*
 * Tells the container how to build the agent's small services and under which interface each is
 * found. The two functions are separate batches: the status reporter needs only a request sender
 * and an ID source. Services that need the sender resolve it in their factory, so
 * IServerRequestSender must be registered by the time they are resolved, not when these functions
 * run.
 */
#include "service/container/ContainerServices.h"

#include "service/container/ClientMemberOfContainerSpecification.h"
#include "service/container/CompressionContainer.h"
#include "service/container/CryptographyContainer.h"
#include "service/container/MD5Checksum.h"
#include "service/container/RegistryBackupFileStorage.h"
#include "service/container/TempFileProvider.h"

namespace quil {

// The ID source is moved into the factory and copied into the reporter, so whatever it captures
// must live as long as the container's registration.
void RegisterClientStatusReporter(TContainer& AContainer, TClientIdSource AClientId) {
  AContainer
      .RegisterType<TClientStatusReporter>([clientId = std::move(AClientId)](TContainer& C) {
        return std::make_shared<TClientStatusReporter>(C.Resolve<IServerRequestSender>(), clientId);
      })
      .Implements<IClientStatusReporter>()
      .AsSingleton();
}

void RegisterAgentContainerServices(TContainer& AContainer) {
  AContainer.RegisterType<TCompressionContainer>().Implements<ICompression>().AsSingleton();
  AContainer.RegisterType<TCryptographyContainer>().Implements<ICryptography>().AsSingleton();
  AContainer
      .RegisterType<TClientMemberOfContainerSpecification>([](TContainer& C) {
        return std::make_shared<TClientMemberOfContainerSpecification>(C.Resolve<IServerRequestSender>());
      })
      .Implements<IClientMemberOfContainersSpecification>()
      .AsSingleton();
  AContainer.RegisterType<TTempFileProvider>().Implements<ITempFileProvider>().AsSingleton();
  AContainer.RegisterType<TMD5Checksum>().Implements<IMD5Checksum>().AsSingleton();
  // Without AsSingleton each resolution builds a new store; nothing is lost, as the class keeps
  // its data in the registry.
  AContainer.RegisterType<TRegistryBackupFileStorage>().Implements<IBackupFileStorage>();
}

} // namespace quil
