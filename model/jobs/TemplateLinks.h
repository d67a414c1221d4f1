/*
 * Each concrete record takes the template's ID from the shared base and adds the ID of its
 * partner. Both are marked as key fields, so a row is identified by the pair, while ID is mapped
 * without the key option.
 */
#pragma once
// Records that tie a template to a job, a container or a client.

#include <string>

#include "core/data/QuilData.h"

namespace quil {

// Names no table of its own; the derived records do that.
class TTemplateLink : public TQuilData {
  QUIL_RECORD(TTemplateLink, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  QUIL_PROPERTY(std::string, TemplateId, {}, DatabaseMapping{"TemplateId", {dmoKeyField}}, Mapping{});
};

class TTemplateJobLink : public TTemplateLink {
  QUIL_RECORD(TTemplateJobLink, TTemplateLink, ObjectMapping{}, MappedTableName{"SYS_Templates_Jobs"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, JobId, {}, DatabaseMapping{"JobId", {dmoKeyField}}, Mapping{});
  // Counts as aiHDQuery until set, so a link to another kind of job has to set it along with
  // JobId.
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiHDQuery, Mapping{});
};

class TContainerTemplateLink : public TTemplateLink {
  QUIL_RECORD(TContainerTemplateLink, TTemplateLink, ObjectMapping{}, MappedTableName{"SYS_Containers_Templates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, ContainerId, {}, DatabaseMapping{"ContainerId", {dmoKeyField}}, Mapping{});
};

class TClientTemplateLink : public TTemplateLink {
  QUIL_RECORD(TClientTemplateLink, TTemplateLink, ObjectMapping{}, MappedTableName{"CLT_Clients_Templates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, ClientId, {}, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(bool, IsPersistent, true, Mapping{});
};

} // namespace quil
