#include "core/graphs/Dijkstra.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace quil {

// The open list is an indexed heap: ordered by travelled cost, then by the order in which
// the nodes entered the list, which is the order a scan of the list in entry order would
// choose. A node whose cost drops is pushed again; entries that no longer tell its cost are
// skipped when they come up.
struct TDijkstra::TState {
  struct TOpenNode {
    IDijkstraNodePtr Node;
    std::uint64_t Entry;
  };
  struct THeapEntry {
    double Cost;
    std::uint64_t Entry;
    IDijkstraNode* Node;
    bool operator>(const THeapEntry& AOther) const {
      return Cost != AOther.Cost ? Cost > AOther.Cost : Entry > AOther.Entry;
    }
  };

  std::unordered_map<IDijkstraNode*, TOpenNode> ToProcess;
  std::priority_queue<THeapEntry, std::vector<THeapEntry>, std::greater<>> Heap;
  std::unordered_map<IDijkstraNode*, IDijkstraNodePtr> Finished;
  std::uint64_t NextEntry = 0;
  double Width = 0;
  IDijkstraNode* ForcedGoal = nullptr;

  void Push(IDijkstraNode* ANode, std::uint64_t AEntry) {
    double cost = ANode->GetTravelledCost();
    // Never taken: no entry needed (a NaN cost lands here too).
    if (cost < Unreachable)
      Heap.push({cost, AEntry, ANode});
  }

  void Append(const IDijkstraNodePtr& ANode) {
    std::uint64_t entry = NextEntry++;
    ToProcess.emplace(ANode.get(), TOpenNode{ANode, entry});
    Push(ANode.get(), entry);
  }
};

TDijkstra::TDijkstra() : FState(std::make_unique<TState>()) {}

TDijkstra::~TDijkstra() = default;

TDijkstraResult TDijkstra::CalculatePath(const IDijkstraNodePtr& AStart,
                                         std::vector<IDijkstraNodePtr>& APath, double AWidth,
                                         const IDijkstraNodePtr& AForcedGoal) {
  APath.clear();
  struct TResetOnExit {
    TDijkstra& Owner;
    ~TResetOnExit() { Owner.Reset(); }
  } resetOnExit{*this};

  TState& state = *FState;
  state.Width = AWidth;
  state.ForcedGoal = AForcedGoal.get();
  bool forcedGoalSeen = !AForcedGoal || AStart == AForcedGoal;
  if (!AStart)
    return forcedGoalSeen ? TDijkstraResult::drNoPathFound
                          : TDijkstraResult::drForcedGoalNotFound;

  if (AStart->GetWidth() >= AWidth)
    state.Append(AStart);

  while (IDijkstraNode* node = TryGetLowestNode()) {
    if (IsGoal(*node)) {
      APath = BuildPath(*node);
      return TDijkstraResult::drSuccess;
    }
    const double travelled = node->GetTravelledCost();
    const IDijkstraNodePtr& self = state.Finished.at(node);
    for (const IDijkstraNodePtr& child : node->GetChildren()) {
      if (!child)
        continue;
      if (child.get() == state.ForcedGoal)
        forcedGoalSeen = true;
      if (state.Finished.contains(child.get()) || child->GetWidth() < AWidth)
        continue;
      double cost = child->GetCost() + travelled;
      auto open = state.ToProcess.find(child.get());
      if (!child->GetParent() || child->GetTravelledCost() > cost) {
        child->SetTravelledCost(cost);
        child->SetParent(self);
        if (open != state.ToProcess.end())
          state.Push(child.get(), open->second.Entry);
      }
      if (open == state.ToProcess.end())
        state.Append(child);
    }
  }
  return forcedGoalSeen ? TDijkstraResult::drNoPathFound
                        : TDijkstraResult::drForcedGoalNotFound;
}

IDijkstraNode* TDijkstra::TryGetLowestNode() {
  TState& state = *FState;
  while (!state.Heap.empty()) {
    TState::THeapEntry top = state.Heap.top();
    state.Heap.pop();
    auto open = state.ToProcess.find(top.Node);
    if (open == state.ToProcess.end() || open->second.Entry != top.Entry ||
        top.Node->GetTravelledCost() != top.Cost)
      continue; // stale: taken already, or its cost dropped since
    IDijkstraNodePtr node = std::move(open->second.Node);
    state.ToProcess.erase(open);
    IDijkstraNode* raw = node.get();
    state.Finished.emplace(raw, std::move(node));
    return raw;
  }
  return nullptr;
}

bool TDijkstra::IsGoal(IDijkstraNode& ANode) const {
  if (FState->ForcedGoal == nullptr)
    return ANode.IsGoal(FState->Width);
  return &ANode == FState->ForcedGoal && FState->Width <= ANode.GetWidth();
}

std::vector<IDijkstraNodePtr> TDijkstra::BuildPath(IDijkstraNode& ANode) const {
  std::vector<IDijkstraNodePtr> path{FState->Finished.at(&ANode)};
  // Parent links that the caller left in a node could loop; the search's own never do.
  std::unordered_set<IDijkstraNode*> seen{&ANode};
  for (IDijkstraNodePtr parent = ANode.GetParent(); parent && seen.insert(parent.get()).second;
       parent = parent->GetParent())
    path.push_back(parent);
  std::reverse(path.begin(), path.end());
  return path;
}

void TDijkstra::Reset() {
  TState& state = *FState;
  for (auto& [raw, open] : state.ToProcess) {
    open.Node->SetTravelledCost(0);
    open.Node->SetParent(nullptr);
  }
  for (auto& [raw, node] : state.Finished) {
    node->SetTravelledCost(0);
    node->SetParent(nullptr);
  }
  state.ToProcess.clear();
  state.Finished.clear();
  state.Heap = {};
  state.NextEntry = 0;
  state.ForcedGoal = nullptr;
}

} // namespace quil
