#pragma once
// The attachments of a mail: a stored document of the system or a file on disk.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"

namespace quil {

QUIL_ENUM(TMailAttachmentKind, std::uint8_t, akQuilDocument, akFile);

// The name of a file without any folder or drive: the text after the last slash, backslash or
// colon. "." and ".." name no file and give an empty name.
std::string MailAttachmentBaseName(std::string_view AName);

// The base of both kinds; persisted only through them, and never made on its own. FileName is always a base name, so
// that no attachment name can lead out of the folder a program saves it in.
class TCustomMailAttachment : public TQuilData {
  QUIL_RECORD(TCustomMailAttachment, TQuilData);
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  // the mail's ID is part of the key
  QUIL_PROPERTY(std::string, MailId, {}, Direct, Mapping{}, DatabaseMapping{"MailId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, ContentID, {}, Direct, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, FileName, {}, Mapping{});
  QUIL_PROPERTY(TMailAttachmentKind, AttachmentKind, TMailAttachmentKind::akQuilDocument, Direct, Mapping{});
  QUIL_PROPERTY(bool, CanDeleteAfterSend, true, Direct);
  QUIL_PROPERTY(std::string, FilePath, {}, Direct);

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Called on every attachment of a mail that could not be sent.
  virtual void MailSendFailedNotification() {}

protected:
  // Only the two kinds are made.
  TCustomMailAttachment() = default;
  // The full constructors' step: ID, path, mail, content ID and name (without a name, the file
  // name of the path), then the attachment is new (eaAdd).
  void Init(const std::string& AFileId, const std::string& AFilePath, const std::string& AMailId,
            const std::string& AContentID, const std::string& AFileName);
};

class TQuilDocumentMailAttachment : public TCustomMailAttachment {
  QUIL_RECORD(TQuilDocumentMailAttachment, TCustomMailAttachment, ObjectMapping{},
              MappedTableName{"VW_SYS_EMails_Out_Attachments_Documents"},
              MappedWriteTableName{"SYS_EMails_Out_Attachments"});
  QUIL_PROPERTY_ACCESSORS(std::string, FilePath, SerializationMapping{});

public:
  TQuilDocumentMailAttachment();
  TQuilDocumentMailAttachment(const std::string& AFileId, const std::string& AFilePath, const std::string& AMailId,
                              const std::string& AContentID, const std::string& AFileName);
  const std::string& GetFilePath() const { return FFilePath; }
  void SetFilePath(const std::string& AValue) { FFilePath = AValue; }
};

class TFileMailAttachment : public TCustomMailAttachment {
  QUIL_RECORD(TFileMailAttachment, TCustomMailAttachment, ObjectMapping{},
              MappedTableName{"VW_SYS_EMails_Out_Attachments_Files"},
              MappedWriteTableName{"SYS_EMails_Out_Attachments"});
  QUIL_PROPERTY_ACCESSORS(std::string, FilePath, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, CanDeleteAfterSend, Mapping{});

public:
  TFileMailAttachment();
  TFileMailAttachment(const std::string& AFileId, const std::string& AFilePath, const std::string& AMailId,
                      const std::string& AContentID, const std::string& AFileName);
  const std::string& GetFilePath() const { return FFilePath; }
  void SetFilePath(const std::string& AValue) { FFilePath = AValue; }
  bool GetCanDeleteAfterSend() const { return FCanDeleteAfterSend; }
  void SetCanDeleteAfterSend(bool AValue) { FCanDeleteAfterSend = AValue; }
  // A file that was not sent is kept.
  void MailSendFailedNotification() override { FCanDeleteAfterSend = false; }
};

using TMailAttachmentList = TObjectList<TCustomMailAttachment>;

} // namespace quil
