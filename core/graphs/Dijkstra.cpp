#include "core/graphs/Dijkstra.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <unordered_set>

namespace quil {

// Each node the search meets gets a number on first sight; its bookkeeping lives in arrays
// under that number, found through one open-addressing table, so that a search allocates per
// growth of its arrays and not per node.
//
// The open list is an indexed heap: ordered by travelled cost, then by the order in which
// the nodes entered the list, which is the order a scan of the list in entry order would
// choose. A node whose cost drops is pushed again; entries that no longer tell its cost are
// skipped when they come up.
struct TDijkstra::TState {
  enum class TPhase : std::uint8_t { Open, Finished };
  // A node's number is the order in which it entered the open list.
  struct THeapEntry {
    double Cost;
    std::uint32_t Index;
    bool operator>(const THeapEntry& AOther) const {
      return Cost != AOther.Cost ? Cost > AOther.Cost : Index > AOther.Index;
    }
  };
  static constexpr std::uint32_t CNone = UINT32_MAX;

  struct TEntry {
    IDijkstraNodePtr Node;
    double Cost; // the travelled cost, as the node holds it
    TPhase Phase;
    bool HasParent; // set by the search, or left in the node by its owner
  };
  // Per node, under its number.
  std::vector<TEntry> Nodes;

  // Node to number: linear probing over a power-of-two table, at most half full.
  std::vector<std::pair<IDijkstraNode*, std::uint32_t>> Table;

  std::priority_queue<THeapEntry, std::vector<THeapEntry>, std::greater<>> Heap;
  double Width = 0;
  IDijkstraNode* ForcedGoal = nullptr;

  // The address itself, in steps of the smallest allocation: nodes made one after another
  // land side by side, as neighbours in a graph mostly are, which keeps the probes in cache.
  std::size_t Slot(const IDijkstraNode* ANode) const noexcept {
    return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(ANode) >> 4) & (Table.size() - 1);
  }

  // The node's place in the table, or the free place where it goes. The table grows first
  // when one more node would fill it beyond half, so that the free place stays valid.
  std::size_t Probe(const IDijkstraNode* ANode) {
    if ((Nodes.size() + 1) * 2 > Table.size())
      Grow();
    const std::size_t mask = Table.size() - 1;
    std::size_t i = Slot(ANode);
    while (Table[i].first != ANode && Table[i].first != nullptr)
      i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    const std::size_t size = std::max<std::size_t>(64, Table.size() * 2);
    Table.assign(size, {nullptr, 0});
    const std::size_t mask = size - 1;
    for (std::uint32_t n = 0; n < Nodes.size(); ++n) {
      std::size_t i = Slot(Nodes[n].Node.get());
      while (Table[i].first != nullptr)
        i = (i + 1) & mask;
      Table[i] = {Nodes[n].Node.get(), n};
    }
  }

  void Push(std::uint32_t AIndex) {
    const TEntry& node = Nodes[AIndex];
    // Never taken: no entry needed (a NaN cost lands here too).
    if (node.Cost < Unreachable)
      Heap.push({node.Cost, AIndex});
  }

  // A node met for the first time enters the open list with the cost it holds.
  std::uint32_t Append(const IDijkstraNodePtr& ANode, std::size_t ASlot) {
    const auto index = static_cast<std::uint32_t>(Nodes.size());
    Table[ASlot] = {ANode.get(), index};
    if (Nodes.capacity() == 0)
      Nodes.reserve(1024);
    Nodes.push_back({ANode, ANode->GetTravelledCost(), TPhase::Open, ANode->GetParent() != nullptr});
    return index;
  }

  void SetCost(std::uint32_t AIndex, double ACost, const IDijkstraNodePtr& AParent) {
    TEntry& node = Nodes[AIndex];
    node.Cost = ACost;
    node.HasParent = AParent != nullptr;
    node.Node->SetTravelledCost(ACost);
    node.Node->SetParent(AParent);
  }
};

TDijkstra::TDijkstra() : FState(std::make_unique<TState>()) {}

TDijkstra::~TDijkstra() = default;

TDijkstraResult TDijkstra::CalculatePath(const IDijkstraNodePtr& AStart, std::vector<IDijkstraNodePtr>& APath,
                                         double AWidth, const IDijkstraNodePtr& AForcedGoal) {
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
    return forcedGoalSeen ? TDijkstraResult::drNoPathFound : TDijkstraResult::drForcedGoalNotFound;

  if (AStart->GetWidth() >= AWidth)
    state.Push(state.Append(AStart, state.Probe(AStart.get())));

  for (std::uint32_t index = TryGetLowestNode(); index != TState::CNone; index = TryGetLowestNode()) {
    IDijkstraNode& node = *state.Nodes[index].Node;
    if (IsGoal(node)) {
      APath = BuildPath(index);
      return TDijkstraResult::drSuccess;
    }
    const double travelled = state.Nodes[index].Cost;
    const IDijkstraNodePtr self = state.Nodes[index].Node;
    for (const IDijkstraNodePtr& child : node.GetChildren()) {
      if (!child)
        continue;
      if (child.get() == state.ForcedGoal)
        forcedGoalSeen = true;
      const std::size_t slot = state.Probe(child.get());
      std::uint32_t open = state.Table[slot].first != nullptr ? state.Table[slot].second : TState::CNone;
      if ((open != TState::CNone && state.Nodes[open].Phase == TState::TPhase::Finished) || child->GetWidth() < AWidth)
        continue;
      const double cost = child->GetCost() + travelled;
      const bool met = open != TState::CNone;
      // a node met for the first time holds what its owner left in it, which counts
      if (!met)
        open = state.Append(child, slot);
      if (!state.Nodes[open].HasParent || state.Nodes[open].Cost > cost) {
        state.SetCost(open, cost, self);
        if (met)
          state.Push(open);
      }
      if (!met)
        state.Push(open);
    }
  }
  return forcedGoalSeen ? TDijkstraResult::drNoPathFound : TDijkstraResult::drForcedGoalNotFound;
}

std::uint32_t TDijkstra::TryGetLowestNode() {
  TState& state = *FState;
  while (!state.Heap.empty()) {
    const TState::THeapEntry top = state.Heap.top();
    state.Heap.pop();
    TState::TEntry& node = state.Nodes[top.Index];
    if (node.Phase != TState::TPhase::Open || node.Cost != top.Cost)
      continue; // stale: taken already, or its cost dropped since
    node.Phase = TState::TPhase::Finished;
    return top.Index;
  }
  return TState::CNone;
}

bool TDijkstra::IsGoal(IDijkstraNode& ANode) const {
  if (FState->ForcedGoal == nullptr)
    return ANode.IsGoal(FState->Width);
  return &ANode == FState->ForcedGoal && FState->Width <= ANode.GetWidth();
}

std::vector<IDijkstraNodePtr> TDijkstra::BuildPath(std::uint32_t AIndex) const {
  const IDijkstraNodePtr& goal = FState->Nodes[AIndex].Node;
  std::vector<IDijkstraNodePtr> path{goal};
  // Parent links that the caller left in a node could loop; the search's own never do.
  std::unordered_set<IDijkstraNode*> seen{goal.get()};
  for (IDijkstraNodePtr parent = goal->GetParent(); parent && seen.insert(parent.get()).second;
       parent = parent->GetParent())
    path.push_back(parent);
  std::reverse(path.begin(), path.end());
  return path;
}

void TDijkstra::Reset() {
  TState& state = *FState;
  for (const TState::TEntry& node : state.Nodes) {
    node.Node->SetTravelledCost(0);
    node.Node->SetParent(nullptr);
  }
  state.Nodes.clear();
  std::fill(state.Table.begin(), state.Table.end(), std::pair<IDijkstraNode*, std::uint32_t>{});
  state.Heap = {};
  state.ForcedGoal = nullptr;
}

} // namespace quil
