/*
 * Declares what documents and links hold and how each property is stored. A common base keeps the
 * shared fields, mostly without a mapping; the document and the link then map the same properties
 * in their own way, so a file name is writable on the document but read-only on the link. Both are
 * read from views and written to separate tables. A link can own the object of a new document,
 * which refers back to it without owning it. Document ID and description are reached through
 * virtual getters, because the derived classes take them from different places.
 */
#pragma once
// Documents (files, file links, hyperlinks, virtual files) and their links to items. A link's ID
// is derived from its document and item, so one pair always has one link ID.

#include <cstdint>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/data/RecordRef.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "platform/rtl/Classes.h"
#include "platform/typeinfo/SetterPolicies.h"

namespace quil {

// Tells where the content is found; a new document starts as asFileRepository, the first value.
QUIL_ENUM(TDocumentSource, std::uint8_t, asFileRepository, asFileLink, asHyperLink, asVirtualFile);

// Base of documents and links. It names no table itself: properties without a mapping here are
// stored only where a derived class declares them again with one. The edit-tracking setters differ
// from SetDocumentId and UpdateLastModification, which leave the edit state to the caller.
class TCustomDocument : public TQuilData {
  QUIL_RECORD(TCustomDocument, TQuilData);
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_VIA(std::string, DocumentId, GetDocumentId, SetDocumentId);
  QUIL_PROPERTY(std::int64_t, FileSize, 0);
  QUIL_PROPERTY_VIA(std::string, Description, GetDescription, SetDescription);
  QUIL_PROPERTY(TDateTime, CreationDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, ContentId, {});
  QUIL_PROPERTY(bool, IsVisibleForWeb, false);
  QUIL_PROPERTY(TDocumentSource, DocumentSource, TDocumentSource::asFileRepository);
  QUIL_PROPERTY(std::string, DocumentSourceLocator, {});
  // An empty ID is written as NULL, so a document without a known creator holds no empty text in
  // the column.
  QUIL_PROPERTY(std::string, CreatorId, {}, Mapping{}, DatabaseMapping{"CreatorId", {dmoSetNullIfEmpty}});
  // The names come with the row that is read and are never written back; only the IDs are saved.
  QUIL_PROPERTY(std::string, CreatorName, {}, Direct, Mapping{}, DatabaseMapping{"CreatorName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LastModifierId, {}, Mapping{}, DatabaseMapping{"LastModifierId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, LastModifierName, {}, Direct, Mapping{},
                DatabaseMapping{"LastModifierName", {dmoReadOnly}});
  // Has a setter of its own that ignores an equal time, so setting the same moment again is no
  // edit.
  QUIL_PROPERTY_SETTER(TDateTime, LastModifiedDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, IsEmbedded, false, Mapping{});
  QUIL_PROPERTY(std::string, FileName, {});
  QUIL_PROPERTY(std::string, Path, {});
  // The lock fields have only a serialization mapping: they travel with a serialized document but
  // are not part of its database row.
  QUIL_PROPERTY(bool, IsLocked, false, Direct, SerializationMapping{});
  QUIL_PROPERTY(bool, IsLockedForCurrentUser, false, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, LockedByUserName, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(TDateTime, LockedAt, 0.0, AsDateTime, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, LockedOnMachine, {}, Direct, SerializationMapping{});

public:
  ~TCustomDocument() override;
  // Raised from the destructor of this base class, when the derived parts no longer exist.
  // Handlers should use the pointer to recognise the document, not to read derived data.
  TNotifyEvent& GetOnBeforeDestruction() noexcept { return FOnBeforeDestruction; }
  // Virtual because a link shows a joined text instead of the stored field. Code that needs the
  // text to display should call this and not read FDescription.
  virtual std::string GetDescription() const { return FDescription; }
  virtual std::string GetDocumentId() const { return FDocumentId; }
  // No edit-state change.
  virtual void SetDocumentId(const std::string& AValue);
  // Blanks around the text are dropped.
  void SetDescription(const std::string& AValue);
  // The creator too, for a new document or one without a creator. No edit-state change.
  void UpdateLastModification(const std::string& AUserId, TDateTime ADateTime);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Protected so that derived classes can set it without a setter. TDocumentData answers
  // GetDocumentId from its record ID instead of this field.
  std::string FDocumentId;
  std::string FDescription;

private:
  TNotifyEvent FOnBeforeDestruction;
};

// One item that a document is linked to, as listed in the document's Links. It names a view and no
// table for writing. Its record ID is not mapped but follows from document and item, and is
// rebuilt whenever one of them changes through its setter.
class TDocumentLinkItem : public TQuilData {
  QUIL_RECORD(TDocumentLinkItem, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_Attachments_Links_Items"});
  using enum TDatabaseMappingOption;
  // The property and its column have different names; the mapped name is the one that has to match
  // the database.
  QUIL_PROPERTY_SETTER(std::string, DocumentId, {}, Mapping{"AttachmentId"},
                       DatabaseMapping{"AttachmentId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(TDateTime, CreationDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, CreatorId, {}, Mapping{});
  QUIL_PROPERTY(std::string, CreatorName, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, ItemKind, TQuilItemKind::aiNone, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // To be called after each change of FDocumentId or FItemId, or the ID would still describe the
  // former pair.
  void UpdateId();
};

// Needed because a document points to the link that owns it, while the link class is derived and
// declared further down.
class TDocumentLink;

// The document record itself, read from a view and written to its own table. Its document ID and
// record ID are one value. Tags, links and the document type need care of their own when copying,
// so Assign handles each member by name.
class TDocumentData : public TCustomDocument {
  QUIL_RECORD(TDocumentData, TCustomDocument, ObjectMapping{}, MappedTableName{"VW_SYS_Attachments"},
              MappedWriteTableName{"SYS_Attachments"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"AttachmentID"}, DatabaseMapping{"AttachmentID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // The accessor declarations from here on add a mapping to properties whose values live in the
  // base class; they create no second field.
  QUIL_PROPERTY_ACCESSORS(std::string, FileName, Mapping{});
  // Serialized only, so the path is not saved with the document's row.
  QUIL_PROPERTY_ACCESSORS(std::string, Path, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ContentId, Mapping{"ContentId"},
                          DatabaseMapping{"ContentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::int64_t, FileSize, Mapping{});
  QUIL_PROPERTY_VIA(std::string, Description, GetDescription, SetDescription, Mapping{});
  QUIL_PROPERTY(bool, IsExternal, false, Mapping{});
  QUIL_PROPERTY(std::string, ExternalMail, {}, Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Mapping{});
  // Kept sorted, and watched: a change made directly in the list marks the document as edited.
  QUIL_OBJECT(TStringList, Tags, (), Mapping{});
  QUIL_PROPERTY(std::string, Location, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(TDocumentSource, DocumentSource, Mapping{"AttachmentSource"});
  QUIL_PROPERTY_ACCESSORS(std::string, DocumentSourceLocator, Mapping{"AttachmentSourceLocator"});
  // Only this ID is stored. Clearing it also drops the type object, and setting a type object
  // writes its ID here.
  QUIL_PROPERTY_SETTER(std::string, DocumentTypeId, {}, Mapping{},
                       DatabaseMapping{"DocumentTypeId", {dmoSetNullIfEmpty}});
  // Supplied by the view and never written, so it shows the number as of the last read and does
  // not follow changes to Links.
  QUIL_PROPERTY(std::int32_t, LinkCount, 0, Direct, Mapping{}, DatabaseMapping{"LinkCount", {dmoReadOnly}});
  QUIL_OBJECT(TObjectList<TDocumentLinkItem>, Links, (true), Mapping{});
  // The parent of a document is its folder; an empty parent is stored as NULL.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(TQUILItemKinds, CategoryTags, {}, Mapping{});

public:
  TDocumentData();
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiAttachment; }
  std::string GetDocumentId() const override { return GetID(); }
  void SetDocumentId(const std::string& AValue) override;
  // Null while no type object has been set, even if DocumentTypeId holds an ID from the database.
  TDocumentDocumentType* GetDocumentType() const noexcept { return FDocumentType.Get(); }
  void SetDocumentType(TDocumentDocumentType* AValue);
  // Always an edit, even with the same lines.
  void SetTags(const TStringList& AValue);
  // The open file of a document being uploaded or read; neither persisted nor copied, and
  // closed with the document.
  TFileStream* GetFileStream() const noexcept { return FFileStream.get(); }
  // Takes ownership; a stream set earlier is closed when it is replaced.
  void SetFileStream(std::unique_ptr<TFileStream> AValue) noexcept { FFileStream = std::move(AValue); }
  TDocumentLink* GetOwnerLinkRef() const noexcept { return FOwnerLinkRef; }
  // Called by the link when it takes the document over. The pointer is not owned and does not keep
  // the link alive.
  void SetOwnerLinkRef(TDocumentLink* AValue) noexcept { FOwnerLinkRef = AValue; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void WatchTags();
  // Not mapped: the stored DocumentTypeId is what survives saving and reading.
  TRecordRef<TDocumentDocumentType> FDocumentType;
  TDocumentLink* FOwnerLinkRef = nullptr; // the link owns this document
  std::unique_ptr<TFileStream> FFileStream;
};

// Connects one document with one item and can be serialized by itself. Its ID is a hash of the two
// IDs, so it must be rebuilt after either changes. Values that belong to the document, such as
// name, size and source, are repeated here for display and are read-only in the database.
class TDocumentLink : public TCustomDocument, public ISerializable {
  QUIL_RECORD(TDocumentLink, TCustomDocument, ObjectMapping{}, MappedTableName{"VW_SYS_Attachments_Links"},
              MappedWriteTableName{"SYS_Attachments_Links"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_VIA(std::string, DocumentId, GetDocumentId, SetDocumentId, Mapping{"AttachmentId"});
  // Changing the item marks the link as edited and gives it a new ID, which is also its key in the
  // table.
  QUIL_PROPERTY_SETTER(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, ItemKind, TQuilItemKind::aiNone, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsVisibleForWeb, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, FileName, Mapping{}, DatabaseMapping{"FileName", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::int64_t, FileSize, Mapping{}, DatabaseMapping{"FileSize", {dmoReadOnly}});
  // The link's own remark, trimmed when set and saved with the link.
  QUIL_PROPERTY_SETTER(std::string, LinkDescription, {}, Mapping{});
  // The document's text as the view delivers it, never saved through the link. Together with
  // LinkDescription it forms what GetDescription returns.
  QUIL_PROPERTY_SETTER(std::string, DocumentDescription, {}, Mapping{},
                       DatabaseMapping{"AttachmentComment", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, ContentId, Mapping{}, DatabaseMapping{"ContentId", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(TDocumentSource, DocumentSource, Mapping{"AttachmentSource"},
                          DatabaseMapping{"AttachmentSource", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, DocumentSourceLocator, Mapping{"AttachmentSourceLocator"},
                          DatabaseMapping{"AttachmentSourceLocator", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"}, DatabaseMapping{"FolderId", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(bool, IsEmbedded, DatabaseMapping{"IsEmbedded", {dmoReadOnly}});
  // True unless set otherwise, so a link to a document that belongs elsewhere has to clear it.
  QUIL_PROPERTY(bool, IsOwnerOfDocument, true, Mapping{});

public:
  TDocumentLink() = default;
  ~TDocumentLink() override;
  // Returns the joined text, not the field that SetDescription writes. To change what is shown,
  // set LinkDescription or DocumentDescription.
  std::string GetDescription() const override { return FMergedDescription; }
  void SetDocumentId(const std::string& AValue) override;
  // Stays owned by the link; the pointer is valid until another object is set or the link is
  // destroyed. Null when the link carries no new document.
  TCustomDocument* GetObjectOfNewDocument() const noexcept { return FObjectOfNewDocument.get(); }
  void SetObjectOfNewDocument(std::unique_ptr<TCustomDocument> AValue);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Notifies the listeners of OnChanged after a pending action has been reset.
  void ResetAction() override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  void UpdateId();
  // To be called after each change of either description, including changes that bypass the
  // setters, as copying and reading do.
  void UpdateMergedComment();
  std::unique_ptr<TCustomDocument> FObjectOfNewDocument;
  // Derived from the two descriptions and not stored; it exists so that the getter need not join
  // them each time.
  std::string FMergedDescription;
};

// Adds no members: it differs from its base only as a type with a mapping declaration of its own,
// which names no table.
class TWebInterfaceDocumentLink : public TDocumentLink {
  QUIL_RECORD(TWebInterfaceDocumentLink, TDocumentLink, ObjectMapping{}, Implements<ISerializable>{});
};

} // namespace quil
