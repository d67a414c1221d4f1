/*
 * Synchronises one list of data items with another in three passes: delete what the source lacks,
 * index what is left of the target by ID, then assign or add. IDs are compared ignoring case
 * throughout. Surviving target items keep their object and place, while new ones go to the end, so
 * the target need not end up in source order.
 */
#include "model/jobs/ListUpdate.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/data/QuilData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil::jobs_detail {

namespace {
// Has to agree with TIdEqual: IDs that differ only in case need the same hash, or lookups would
// miss them.
struct TIdHash {
  std::size_t operator()(const std::string& s) const noexcept { return static_cast<std::size_t>(TextHash(s)); }
};
struct TIdEqual {
  bool operator()(const std::string& a, const std::string& b) const noexcept { return SameText(a, b); }
};
const TQuilData& Data(const TObject* AItem) { return *static_cast<const TQuilData*>(AItem); }
} // namespace

void UpdateDataList(const TObjectListBase& ASource, TObjectListBase& ATarget) {
  std::unordered_set<std::string, TIdHash, TIdEqual> LSourceIds;
  for (std::size_t i = 0; i < ASource.Count(); ++i) LSourceIds.insert(Data(ASource.ObjectAt(i)).GetID());
  for (std::size_t i = ATarget.Count(); i-- > 0;)
    if (!LSourceIds.contains(Data(ATarget.ObjectAt(i)).GetID())) ATarget.Delete(i);

  // Filled only after the deletions, so it holds no pointer to a deleted item.
  std::unordered_map<std::string, TQuilData*, TIdHash, TIdEqual> LTargets;
  for (std::size_t i = 0; i < ATarget.Count(); ++i) {
    auto* LItem = static_cast<TQuilData*>(ATarget.ObjectAt(i));
    LTargets.insert_or_assign(LItem->GetID(), LItem);
  }
  // of several source items with one ID the last one counts, at its own place
  std::vector<const TQuilData*> LKept;
  std::unordered_set<std::string, TIdHash, TIdEqual> LSeen;
  // Walking backwards meets the last duplicate first. Source a1, b, a2 (a1 and a2 sharing an ID)
  // gives LKept a2, b, which the reversed loop below handles as b, a2.
  for (std::size_t i = ASource.Count(); i-- > 0;) {
    const auto& LItem = Data(ASource.ObjectAt(i));
    if (LSeen.insert(LItem.GetID()).second) LKept.push_back(&LItem);
  }
  for (auto it = LKept.rbegin(); it != LKept.rend(); ++it) {
    const TQuilData& LSource = **it;
    if (auto f = LTargets.find(LSource.GetID()); f != LTargets.end()) {
      f->second->Assign(LSource);
    } else {
      auto LObject = LSource.ClassInfo().Create();
      static_cast<TQuilData&>(*LObject).Assign(LSource);
      ATarget.AddObject(std::move(LObject));
    }
  }
}

} // namespace quil::jobs_detail
