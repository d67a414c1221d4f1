#include "datamodel/config/mail/MailAttachment.h"

#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

std::string MailAttachmentBaseName(std::string_view AName) {
  const auto LSeparator = AName.find_last_of("/\\:");
  std::string_view LName = LSeparator == std::string_view::npos ? AName : AName.substr(LSeparator + 1);
  if (LName == "." || LName == "..") return {};
  return std::string(LName);
}

void TCustomMailAttachment::SetFileName(const std::string& AValue) { FFileName = MailAttachmentBaseName(AValue); }

void TCustomMailAttachment::Init(const std::string& AFileId, const std::string& AFilePath, const std::string& AMailId,
                                 const std::string& AContentID, const std::string& AFileName) {
  SetID(AFileId);
  FFilePath = AFilePath;
  FMailId = AMailId;
  FContentID = AContentID;
  SetFileName(AFileName.empty() ? AFilePath : AFileName);
  SetAction(TElementAction::eaAdd);
}

void TCustomMailAttachment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass<TCustomMailAttachment>(*this, ASource)) {
    FFilePath = LSource->FFilePath;
    FMailId = LSource->FMailId;
    FContentID = LSource->FContentID;
    FFileName = LSource->FFileName;
    FAttachmentKind = LSource->FAttachmentKind;
    FCanDeleteAfterSend = LSource->FCanDeleteAfterSend;
  }
}

bool TCustomMailAttachment::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TCustomMailAttachment*>(&AObj);
  return LOther && &ClassInfo() == &LOther->ClassInfo() && FFilePath == LOther->FFilePath &&
         FMailId == LOther->FMailId && FContentID == LOther->FContentID && FFileName == LOther->FFileName &&
         FAttachmentKind == LOther->FAttachmentKind && FCanDeleteAfterSend == LOther->FCanDeleteAfterSend;
}

TQuilDocumentMailAttachment::TQuilDocumentMailAttachment() { FAttachmentKind = TMailAttachmentKind::akQuilDocument; }

TQuilDocumentMailAttachment::TQuilDocumentMailAttachment(const std::string& AFileId, const std::string& AFilePath,
                                                         const std::string& AMailId, const std::string& AContentID,
                                                         const std::string& AFileName)
    : TQuilDocumentMailAttachment() {
  Init(AFileId, AFilePath, AMailId, AContentID, AFileName);
}

TFileMailAttachment::TFileMailAttachment() { FAttachmentKind = TMailAttachmentKind::akFile; }

TFileMailAttachment::TFileMailAttachment(const std::string& AFileId, const std::string& AFilePath,
                                         const std::string& AMailId, const std::string& AContentID,
                                         const std::string& AFileName)
    : TFileMailAttachment() {
  Init(AFileId, AFilePath, AMailId, AContentID, AFileName);
}

QUIL_DEFINE_CLASSES(TCustomMailAttachment, TQuilDocumentMailAttachment, TFileMailAttachment);

} // namespace quil
