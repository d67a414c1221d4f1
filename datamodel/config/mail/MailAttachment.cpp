/*
 * Fills, copies and compares mail attachments of both kinds. A full constructor first sets the
 * kind and then hands its values to Init, which stores them and marks the attachment new. File
 * names are cut down to their last part when they are set, so copying and comparing can use the
 * stored name as it is.
 */
#include "datamodel/config/mail/MailAttachment.h"

#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

std::string MailAttachmentBaseName(std::string_view AName) {
  const auto separator = AName.find_last_of("/\\:");
  // "C:\docs\a.pdf" and "C:a.pdf" both give "a.pdf". A trailing separator gives an empty name: in
  // "docs/" it is at index 4, and substr(5) starts exactly at the end, which is allowed.
  std::string_view name = separator == std::string_view::npos ? AName : AName.substr(separator + 1);
  if (name == "." || name == "..")
    return {};
  return std::string(name);
}

void TCustomMailAttachment::SetFileName(const std::string& AValue) {
  FFileName = MailAttachmentBaseName(AValue);
}

void TCustomMailAttachment::Init(const std::string& AFileId, const std::string& AFilePath, const std::string& AMailId,
                                 const std::string& AContentID, const std::string& AFileName) {
  SetID(AFileId);
  FFilePath = AFilePath;
  FMailId = AMailId;
  FContentID = AContentID;
  // Only an empty name falls back to the path: with no name, "/tmp/out/report.pdf" gives
  // "report.pdf". The test comes before the shortening, so a name such as "docs/" still counts as
  // given and ends up empty.
  SetFileName(AFileName.empty() ? AFilePath : AFileName);
  SetAction(TElementAction::eaAdd);
}

void TCustomMailAttachment::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass<TCustomMailAttachment>(*this, ASource)) {
    FFilePath = source->FFilePath;
    FMailId = source->FMailId;
    FContentID = source->FContentID;
    FFileName = source->FFileName;
    FAttachmentKind = source->FAttachmentKind;
    FCanDeleteAfterSend = source->FCanDeleteAfterSend;
  }
}

bool TCustomMailAttachment::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TCustomMailAttachment*>(&AObj);
  // The cast accepts either kind, so the class comparison is what keeps a document and a file
  // apart when their fields agree. The ID is not compared.
  return other && &ClassInfo() == &other->ClassInfo() && FFilePath == other->FFilePath && FMailId == other->FMailId &&
         FContentID == other->FContentID && FFileName == other->FFileName &&
         FAttachmentKind == other->FAttachmentKind && FCanDeleteAfterSend == other->FCanDeleteAfterSend;
}

TQuilDocumentMailAttachment::TQuilDocumentMailAttachment() {
  FAttachmentKind = TMailAttachmentKind::akQuilDocument;
}

// Delegating to the default constructor sets the kind before Init runs; Init itself does not touch
// it.
TQuilDocumentMailAttachment::TQuilDocumentMailAttachment(const std::string& AFileId, const std::string& AFilePath,
                                                         const std::string& AMailId, const std::string& AContentID,
                                                         const std::string& AFileName)
    : TQuilDocumentMailAttachment() {
  Init(AFileId, AFilePath, AMailId, AContentID, AFileName);
}

TFileMailAttachment::TFileMailAttachment() {
  // The base class defaults to akQuilDocument, so without this line a file would be taken for a
  // document.
  FAttachmentKind = TMailAttachmentKind::akFile;
}

TFileMailAttachment::TFileMailAttachment(const std::string& AFileId, const std::string& AFilePath,
                                         const std::string& AMailId, const std::string& AContentID,
                                         const std::string& AFileName)
    : TFileMailAttachment() {
  Init(AFileId, AFilePath, AMailId, AContentID, AFileName);
}

QUIL_DEFINE_CLASSES(TCustomMailAttachment, TQuilDocumentMailAttachment, TFileMailAttachment);

} // namespace quil
