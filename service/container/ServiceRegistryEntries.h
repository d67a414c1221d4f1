#pragma once
// The registry entries that describe the agent to the system: the service's description and
// the version shown among installed programs. Only keys that exist are written.

namespace quil {

inline constexpr const char* AgentServiceDescription =
    "Quil Agent: manages this computer for the Quil client-management platform";

// Every error is swallowed.
void WriteServiceRegistryEntries() noexcept;

} // namespace quil
