#pragma once
// The folder classes of the console's item trees. Each tree has its own class so that a folder
// knows the kind of item it holds; they differ only in the item kind and folder type they
// answer. A folder that names no item kind of its own has none, and its folder type is its
// item kind unless it names another.

#include "core/folders/FolderData.h"

namespace quil {

#define QUIL_FOLDER_ITEM_KIND(KIND)                                                                                    \
  TQuilItemKind GetQuilItemKind() const override {                                                                     \
    return TQuilItemKind::KIND;                                                                                        \
  }
#define QUIL_FOLDER_TYPE(KIND)                                                                                         \
  TQuilItemKind GetFolderType() const override {                                                                       \
    return TQuilItemKind::KIND;                                                                                        \
  }

class TLicenseProductFolder : public TFolderData {
  QUIL_RECORD(TLicenseProductFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiLicenseProduct)
};

class TLicenseCoefficientFolder : public TFolderData {
  QUIL_RECORD(TLicenseCoefficientFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiLicenseCoefficient)
};

class TQueryFolderData : public TFolderData {
  QUIL_RECORD(TQueryFolderData, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_TYPE(aiQuery)
};

class THDQueryFolderData : public TFolderData {
  QUIL_RECORD(THDQueryFolderData, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_TYPE(aiHDQuery)
};

class TReportFolderData : public TFolderData {
  QUIL_RECORD(TReportFolderData, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_TYPE(aiReport)
};

class TReportJobFolderData : public TFolderData {
  QUIL_RECORD(TReportJobFolderData, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_TYPE(aiReportJob)
  TQuilItemKind GetQuilItemKind() const override { return GetFolderType(); }
};

class TKnowledgebaseFolder : public TFolderData {
  QUIL_RECORD(TKnowledgebaseFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiKBArticle)
};

class TJobCollectionFolder : public TFolderData {
  QUIL_RECORD(TJobCollectionFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_TYPE(aiJobTemplate)
};

class TRolloutTemplateFolder : public TFolderData {
  QUIL_RECORD(TRolloutTemplateFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiRolloutTemplate)
};

class TDriverPackageFolder : public TFolderData {
  QUIL_RECORD(TDriverPackageFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiDriverPackage)
};

class TOperatingSystemFolder : public TFolderData {
  QUIL_RECORD(TOperatingSystemFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiOperatingSystem)
};

class TBootImageFolder : public TFolderData {
  QUIL_RECORD(TBootImageFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiBootImage)
};

class TAnswerFileFolder : public TFolderData {
  QUIL_RECORD(TAnswerFileFolder, TFolderData, ObjectMapping{});

public:
  QUIL_FOLDER_ITEM_KIND(aiAnswerFile)
};

#undef QUIL_FOLDER_ITEM_KIND
#undef QUIL_FOLDER_TYPE

} // namespace quil
