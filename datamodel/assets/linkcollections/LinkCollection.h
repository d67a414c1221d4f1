#pragma once
// The n:m relations of a record: one link item per linked target, each with its own edit
// state. Removing a link only marks it deleted; ResetAction ends an editing pass and drops
// the deleted links.

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/mapping/ListItemClass.h"
#include "datamodel/assets/linkcollections/LinkCollectionItem.h"

namespace quil {

using TInitItemProc = std::function<void(TLinkItem& AItem)>;

// Links grouped by their parent ID; frees the links when it owns them.
class TLinksByParentId {
public:
  explicit TLinksByParentId(bool AOwnsLinks) : FOwnsLinks(AOwnsLinks) {}
  ~TLinksByParentId();
  TLinksByParentId(const TLinksByParentId&) = delete;
  TLinksByParentId& operator=(const TLinksByParentId&) = delete;
  void Add(TLinkItem* ALink) { FLinks.emplace(ALink->GetParentId(), ALink); }
  const std::multimap<std::string, TLinkItem*>& Links() const noexcept { return FLinks; }
  bool OwnsLinks() const noexcept { return FOwnsLinks; }

private:
  bool FOwnsLinks;
  std::multimap<std::string, TLinkItem*> FLinks;
};

class TLinkCollectionBase : public TQuilData, public IListItemClass {
  QUIL_RECORD(TLinkCollectionBase, TQuilData);

public:
  TLinkCollectionBase();
  ~TLinkCollectionBase() override;

  // The record that owns the relation; not owned, none once it is gone.
  TQuilData* GetOwner() const noexcept { return FOwner.Get(); }
  void SetOwner(TQuilData* AValue) { FOwner = AValue; }
  // Raised with the changed link whenever a link's own change event fires.
  TNotifyEvent& GetOnLinkChanged() noexcept { return FOnLinkChanged; }
  // The class of the links this collection creates; none for a collection made by the base
  // constructor alone.
  const TClassInfo* GetLinkItemClass() const noexcept { return FLinkItemClass; }
  // The class every link is or derives from: a typed collection's link class, which its code
  // relies on; none for the others, whose links may be of any link class.
  const TClassInfo* ListItemClass(const TObjectListBase& AList) const override;
  TObjectList<TLinkItem>& GetLinks() noexcept { return FLinks; }
  const TObjectList<TLinkItem>& GetLinks() const noexcept { return FLinks; }

  // The new link, a revived deleted one, or none when the ID is linked already. A link class
  // that is not the collection's ListItemClass raises EArgumentException.
  virtual TLinkItem* AddTargetItemId(const std::string& ATargetItemId, const TInitItemProc& AInit = nullptr);
  virtual TLinkItem* AddTargetItemId(const std::string& ATargetItemId, const TClassInfo* ALinkItemClass,
                                     const TInitItemProc& AInit = nullptr);
  // Marks the link deleted; it stays in the list until ResetAction.
  void RemoveTargetItemId(const std::string& ATargetItemId);
  // Takes the link out of the list; the caller owns it. None when no link has the ID.
  std::unique_ptr<TLinkItem> ExtractTargetItemId(const std::string& ATargetItemId);
  // The first link whose ID equals ATargetItemId ignoring case, deleted links included.
  TLinkItem* FindLink(const std::string& ATargetItemId) const;
  void DeleteAllLinks();
  void Clear();
  std::size_t CalcActiveLinkCount() const;
  // The loaded targets of the links that are not deleted, in list order; not owned.
  std::unique_ptr<TObjectList<TQuilData>> GetLinkedTargetObjects() const;
  static std::unique_ptr<TLinksByParentId> GroupLinksByParentId(std::span<TLinkItem* const> ALinks, bool AOwnsLinks);

  // The links are brought in line with the source's (matched by ID ignoring case); owner and
  // link class stay. Assigning the collection itself does nothing. A source link that is not of
  // the collection's ListItemClass raises EArgumentException before anything changes.
  void Assign(const TObject& ASource) override;
  // The links follow: their parent ID becomes the new ID.
  void SetID(const std::string& AValue) override;
  void ResetAction() override;
  void ForceAction(TElementAction AValue) override;
  // The links state-equal in list order (the collection's own ID is its owner's, not persisted).
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  void SetLinkItemClass(const TClassInfo* AValue) { FLinkItemClass = AValue; }
  // From now on every link is of the link class.
  void KeepLinksOfLinkItemClass() noexcept { FLinksOfLinkItemClassOnly = true; }
  void LinksChanged(TObject* AItem, TCollectionChangedAction AAction);
  void SingleLinkChanged(TObject* ASender);
  void NotifyIfModified();

  TRecordRef<TQuilData> FOwner;
  TNotifyEvent FOnLinkChanged;
  const TClassInfo* FLinkItemClass = nullptr;
  bool FLinksOfLinkItemClassOnly = false;
  TObjectList<TLinkItem> FLinks{true};

private:
  TSubscription FLinksSubscription;
  std::unordered_map<const TObject*, TSubscription> FLinkSubscriptions;
};

class TLinkCollection : public TLinkCollectionBase {
  QUIL_RECORD(TLinkCollection, TLinkCollectionBase, ObjectMapping{});
  QUIL_OBJECT_VIA(TObjectList<TLinkItem>, Links, GetLinks, SerializationMapping{}, ListElementName{"Links"});

public:
  // Links of the ready-made class.
  TLinkCollection();
  TObjectList<TLinkItem>& GetLinks() noexcept { return FLinks; }
  const TObjectList<TLinkItem>& GetLinks() const noexcept { return FLinks; }
  explicit TLinkCollection(const TClassInfo& ALinkItemClass);
};

// The typed collection: targets of class T, links of class TLink, and no link of another class
// (a document, Assign or AddTargetItemId with another class is refused).
template <class T, class TLink>
class TLinkCollectionOf : public TLinkCollection {
  static_assert(std::is_base_of_v<TLinkItem, TLink>, "links derive from TLinkItem");

public:
  using TInitLinkProc = std::function<void(TLink& AItem)>;
  TLinkCollectionOf() : TLinkCollection(TLink::StaticClassInfo()) { KeepLinksOfLinkItemClass(); }

  TLink* AddTargetItemId(const std::string& ATargetItemId, const TInitItemProc& AInit = nullptr) override {
    return static_cast<TLink*>(TLinkCollection::AddTargetItemId(ATargetItemId, AInit));
  }
  TLinkItem* AddTargetItemId(const std::string& ATargetItemId, const TClassInfo* ALinkItemClass,
                             const TInitItemProc& AInit = nullptr) override {
    return TLinkCollection::AddTargetItemId(ATargetItemId, ALinkItemClass, AInit);
  }
  TLink* AddTargetItemId(const std::string& ATargetItemId, const TInitLinkProc& AInit) {
    return AddTargetItemId(ATargetItemId, TInitItemProc([&AInit](TLinkItem& i) { AInit(static_cast<TLink&>(i)); }));
  }
  std::unique_ptr<TLink> ExtractTargetItemId(const std::string& ATargetItemId) {
    return std::unique_ptr<TLink>(static_cast<TLink*>(TLinkCollection::ExtractTargetItemId(ATargetItemId).release()));
  }
  TLink* FindLink(const std::string& ATargetItemId) const {
    return static_cast<TLink*>(TLinkCollection::FindLink(ATargetItemId));
  }
  TLink* LinkAt(std::size_t AIndex) const { return static_cast<TLink*>(FLinks[AIndex]); }
  std::unique_ptr<TObjectList<T>> GetLinkedTargetObjects() const {
    auto list = std::make_unique<TObjectList<T>>(false);
    for (TLinkItem* link : FLinks)
      if (!link->IsDeleted())
        if (auto target = dynamic_cast<T*>(link->GetTargetItem()))
          list->Add(target);
    return list;
  }
};

} // namespace quil
